#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace orv::schemes {

using ResponseHeaders = std::vector<std::pair<std::string, std::string>>;

// Finishes a scheme request with a status, headers and a body stream of
// exactly `length` bytes.
void finish_stream(WebKitURISchemeRequest* request, int status, const std::string& mime, GInputStream* body,
                   gint64 length, const ResponseHeaders& headers);
void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                  const ResponseHeaders& headers);
void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text, const ResponseHeaders& headers);

}  // namespace orv::schemes
