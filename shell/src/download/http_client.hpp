#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"

namespace orv::download {

// What is known of a response once its body starts.
struct ResponseHead {
    long status = 0;
    std::optional<std::int64_t> content_length;  // absent when the response declared none
};

// Receives one response. A failure from either callback stops the transfer and
// becomes the answer of `get` unchanged.
struct BodySink {
    std::function<Status(const ResponseHead&)> on_head;
    std::function<Status(std::span<const char>)> on_chunk;
    // Optional. Asked many times a second while the request waits for its
    // answer or its next byte, so a stalled transfer can still be stopped.
    std::function<Status()> on_wait;
};

struct HttpGet {
    std::string url;
    std::optional<std::int64_t> range_from;   // sends "Range: bytes={n}-"
    std::chrono::milliseconds time_limit{0};  // whole request; zero means none
};

// One request on a libcurl easy handle with default settings. A handle whose
// request ended well is kept, with its open connection, for the next client.
// Only http and https are spoken, on the first request and across redirects: a
// download address never reads a local file or another protocol.
class HttpClient {
  public:
    // Fails with curl's own sentence; callers put it in their wording.
    static Result<HttpClient> create();
    ~HttpClient();
    HttpClient(HttpClient&& other) noexcept;
    HttpClient& operator=(HttpClient&&) = delete;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Opaque outside the client; named here so that idle ones can be kept.
    struct Handle;

    // Streams the body chunk by chunk into the sink. A transport failure answers
    // `transport_error(curl's sentence)`; a sink failure answers itself. The head
    // reaches the sink exactly once, before any chunk, even for an empty body.
    Status get(const HttpGet& request, BodySink& sink, const std::function<Error(const std::string&)>& transport_error);

  private:
    explicit HttpClient(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

// "404 Not Found": the code and its standard reason phrase.
std::string status_with_reason(long status);

}  // namespace orv::download
