/*
 * Answers WebKit custom scheme requests. Text is wrapped into bytes and bytes into a memory
 * stream, so all three entry points end in finish_stream, which builds the response and hands it
 * to the request.
 */
#include "schemes/scheme_response.hpp"

#include "platform/gobject.hpp"

namespace orv::schemes {

void finish_stream(WebKitURISchemeRequest* request, int status, const std::string& mime, GInputStream* body,
                   gint64 length, const ResponseHeaders& headers) {
    // adopt takes over the new reference, which is dropped when this function returns; the request
    // keeps its own.
    const auto response = platform::GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names as separate headers instead of replacing the earlier value.
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                  const ResponseHeaders& headers) {
    const auto stream = platform::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    finish_stream(request, status, mime, stream.get(), static_cast<gint64>(g_bytes_get_size(body)), headers);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text, const ResponseHeaders& headers) {
    // g_bytes_new copies the text, so the body outlives the caller's string while WebKit reads the
    // stream.
    const platform::GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    finish_bytes(request, status, "text/plain; charset=utf-8", bytes.get(), headers);
}

}  // namespace orv::schemes
