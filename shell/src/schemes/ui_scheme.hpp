#pragma once

#include <string>

#include "platform/uri_scheme.hpp"

namespace orv::schemes {

// Answers app://ui/ with the user interface compiled into the binary, every
// response carrying the content security policy. Runs on the main thread
// (through platform::WebContext::serve_scheme).
platform::SchemeServer ui_server(std::string content_security_policy);

}  // namespace orv::schemes
