#include "schemes/scheme_response.hpp"

namespace orv::schemes {

void finish_stream(WebKitURISchemeRequest* request, int status, const std::string& mime, GInputStream* body,
                   gint64 length, const ResponseHeaders& headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                  const ResponseHeaders& headers) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    finish_stream(request, status, mime, stream, static_cast<gint64>(g_bytes_get_size(body)), headers);
    g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text, const ResponseHeaders& headers) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    finish_bytes(request, status, "text/plain; charset=utf-8", bytes, headers);
    g_bytes_unref(bytes);
}

}  // namespace orv::schemes
