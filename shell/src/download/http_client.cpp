#include "download/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <vector>

namespace orv::download {

namespace {

// Large enough that a fast loopback or LAN transfer is not dominated by
// per-chunk work (one write and one progress event each), small enough that
// memory stays flat.
constexpr long receive_buffer_bytes = 256L * 1024L;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    bool reusable = false;
    ~Handle() {
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
};

namespace {

// Easy handles whose last request ended well, kept with their open connection.
// A mirror fetches hundreds of files from one server; opening a connection for
// each costs the server more than sending a small file. One handle serves one
// request at a time, so a connection is never shared between threads.
class IdleHandles {
  public:
    static IdleHandles& instance() {
        static IdleHandles idle;
        return idle;
    }

    std::unique_ptr<HttpClient::Handle> take() {
        const std::scoped_lock lock(m_mutex);
        if (m_handles.empty()) return nullptr;
        auto handle = std::move(m_handles.back());
        m_handles.pop_back();
        return handle;
    }

    void give_back(std::unique_ptr<HttpClient::Handle> handle) {
        const std::scoped_lock lock(m_mutex);
        if (m_handles.size() < max_idle) m_handles.push_back(std::move(handle));
    }

  private:
    // A few more than the transfers a mirror runs at once.
    static constexpr std::size_t max_idle = 4;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<HttpClient::Handle>> m_handles;
};

struct Exchange {
    CURL* curl = nullptr;
    BodySink* sink = nullptr;
    bool head_sent = false;
    Status sink_failure;

    bool send_head() {
        head_sent = true;
        ResponseHead head;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
            head.content_length = static_cast<std::int64_t>(length);
        }
        sink_failure = sink->on_head(head);
        return sink_failure.ok();
    }
};

// Curl asks between its waits for data, at most a second apart even when
// nothing arrives and more often while anything moves.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* exchange = static_cast<Exchange*>(user);
    // Curl asks again while it winds down; the first failure is the answer.
    if (exchange->sink_failure.ok()) exchange->sink_failure = exchange->sink->on_wait();
    return exchange->sink_failure.ok() ? 0 : 1;
}

size_t on_body(char* data, size_t, size_t length, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    if (!exchange->head_sent && !exchange->send_head()) return 0;
    exchange->sink_failure = exchange->sink->on_chunk({data, length});
    // Answering fewer bytes than offered makes curl stop with a write error.
    return exchange->sink_failure.ok() ? length : 0;
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

HttpClient::~HttpClient() {
    if (m_handle && m_handle->reusable) IdleHandles::instance().give_back(std::move(m_handle));
}
HttpClient::HttpClient(HttpClient&& other) noexcept = default;

Result<HttpClient> HttpClient::create() {
    init_curl_once();
    if (auto idle = IdleHandles::instance().take()) {
        // Back to default settings; the open connection stays.
        curl_easy_reset(idle->curl);
        idle->reusable = false;
        return HttpClient(std::move(idle));
    }
    auto handle = std::make_unique<Handle>();
    handle->curl = curl_easy_init();
    if (handle->curl == nullptr) return fail("curl could not allocate a transfer handle");
    return HttpClient(std::move(handle));
}

Status HttpClient::get(const HttpGet& request, BodySink& sink,
                       const std::function<Error(const std::string&)>& transport_error) {
    CURL* curl = m_handle->curl;
    Exchange exchange{curl, &sink};
    m_handle->error_text[0] = '\0';
    const std::string range = request.range_from ? std::to_string(*request.range_from) + "-" : std::string();

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error_text.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    if (sink.on_wait) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.range_from) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());

    const CURLcode code = curl_easy_perform(curl);
    if (!exchange.sink_failure.ok()) return exchange.sink_failure;
    if (code != CURLE_OK) {
        const std::string detail =
            m_handle->error_text[0] != '\0' ? m_handle->error_text.data() : curl_easy_strerror(code);
        return transport_error(detail);
    }
    if (!exchange.head_sent && !exchange.send_head()) return exchange.sink_failure;
    // Only a handle whose request ended well goes back: after any failure the
    // next attempt starts on a connection of its own.
    m_handle->reusable = true;
    return {};
}

std::string status_with_reason(long status) {
    struct Reason {
        long code;
        const char* text;
    };
    static constexpr std::array<Reason, 48> reasons{{
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {511, "Network Authentication Required"},
    }};
    for (const auto& reason : reasons) {
        if (reason.code == status) return std::to_string(status) + " " + reason.text;
    }
    return std::to_string(status);
}

}  // namespace orv::download
