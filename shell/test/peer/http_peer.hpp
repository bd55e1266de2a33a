#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv::testing {

// How one path answers. The faults (drop, stall, throttle) apply to the first
// `faulty_requests` requests of the route, so a test can make the first attempt
// fail and the second succeed.
struct PeerRoute {
    int status = 200;
    std::string body;
    std::filesystem::path file;  // served instead of `body` when set, straight from disk
    std::string content_type = "application/octet-stream";
    bool honour_ranges = true;               // false: answer every range with the whole file and 200
    bool declare_length = true;              // false: no Content-Length, the body ends when the connection closes
    std::optional<std::size_t> drop_after;   // close the connection after this many body bytes
    std::optional<std::size_t> stall_after;  // wait for release_stall() after this many body bytes
    std::size_t throttle_bytes = 0;          // send the body in pieces of this size...
    int throttle_pause_ms = 0;               // ...with this pause between them
    int faulty_requests = -1;                // -1: every request
};

struct PeerRequest {
    std::string path;
    std::optional<std::string> range;  // the Range header as sent
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, one thread per
// connection, every connection closed after one response unless the peer keeps
// connections open. Unknown paths answer 404. Stopped and joined by its destructor.
class HttpPeer {
  public:
    enum class Connections { close_after_response, keep_open };

    explicit HttpPeer(Connections connections = Connections::close_after_response);
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    void route(const std::string& path, PeerRoute route);
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] std::string base_url() const;
    [[nodiscard]] std::vector<PeerRequest> requests() const;
    // Connections accepted so far.
    [[nodiscard]] int connections() const;
    // Lets every stalled response carry on.
    void release_stall();
    // Blocks until some response is stalled, so a test acts while data has stopped.
    void wait_until_stalled();

  private:
    void accept_loop();
    // False when the connection must not carry another request.
    bool serve(int connection);
    bool send_body(int connection, const PeerRoute& route, std::int64_t from, std::int64_t length, bool faulty);
    bool stall();

    const Connections m_keep;
    int m_accepted = 0;
    std::set<int> m_open;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, PeerRoute, std::less<>> m_routes;
    std::map<std::string, int, std::less<>> m_served;
    std::vector<PeerRequest> m_requests;
    bool m_stopping = false;
    bool m_released = false;
    int m_stalled = 0;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace orv::testing
