#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orv::schemes {

// Serves the user interface compiled into the binary under app://ui/, every
// response carrying the content security policy.
void register_ui_scheme(WebKitWebContext* context, std::string content_security_policy);

}  // namespace orv::schemes
