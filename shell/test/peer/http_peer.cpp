/*
 * Serves canned HTTP responses over loopback and can break them on purpose. One thread accepts
 * connections and starts a thread for each, which reads a request head, records it, copies the
 * matching route and sends the answer. The routes, counters and stop flags are shared under
 * m_mutex, while m_changed wakes both the responses that are stalled and the test waiting for a
 * stall. Sending happens without the lock, so one slow response does not block the others.
 */
#include "http_peer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

namespace orv::testing {

namespace {

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that hung up
// into a false return; otherwise SIGPIPE could end the whole test process.
bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// The search starts after the first line break, which skips the request line. Names match whatever
// their case, and spaces before the value are dropped.
std::optional<std::string> header(std::string_view head, std::string_view name) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string_view::npos) {
        at += 2;
        const auto line_end = head.find("\r\n", at);
        const auto line = head.substr(at, line_end == std::string_view::npos ? head.size() - at : line_end - at);
        const auto colon = line.find(':');
        // The lengths are compared first because std::equal reads name.size() characters from the
        // line without checking where it ends.
        if (colon != std::string_view::npos && colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
    }
    return std::nullopt;
}

}  // namespace

// The port is left at 0 for bind, so the system picks a free one and getsockname reads it back.
// The accepting thread starts last, when the listener and port are set.
HttpPeer::HttpPeer(Connections connections) : m_keep(connections) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 64) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("the test peer could not listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

HttpPeer::~HttpPeer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    ::shutdown(m_listener, SHUT_RDWR);
    // Joined before the listener is closed, so the thread cannot call accept4 on a closed
    // descriptor. After the join nothing adds to m_connections or m_open any more.
    m_acceptor.join();
    ::close(m_listener);
    {
        // A connection kept open waits for a request that will never come.
        std::lock_guard lock(m_mutex);
        for (const int connection : m_open) ::shutdown(connection, SHUT_RDWR);
    }
    // Joined without the lock, since each connection thread needs m_mutex to take itself out of
    // m_open before it ends.
    for (auto& connection : m_connections) connection.join();
}

void HttpPeer::route(const std::string& path, PeerRoute route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
    // Setting a route again restarts its count, so its faults apply afresh to the next requests.
    m_served[path] = 0;
}

std::string HttpPeer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string HttpPeer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

std::vector<PeerRequest> HttpPeer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int HttpPeer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

void HttpPeer::release_stall() {
    {
        std::lock_guard lock(m_mutex);
        // Stays set for the life of the peer, so a response that reaches its stall point later
        // does not wait either.
        m_released = true;
    }
    m_changed.notify_all();
}

void HttpPeer::wait_until_stalled() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stalled > 0 || m_stopping; });
}

void HttpPeer::accept_loop() {
    for (;;) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(m_mutex);
        // Checked under the lock after accept4 returns, so a connection that arrives during
        // shutdown is closed here and gets no thread.
        if (m_stopping) {
            if (connection >= 0) ::close(connection);
            return;
        }
        if (connection < 0) continue;
        ++m_accepted;
        m_open.insert(connection);
        m_connections.emplace_back([this, connection] {
            while (serve(connection) && m_keep == Connections::keep_open) {
            }
            // Erasing and closing under one lock keeps the destructor from shutting down a
            // descriptor number that has been closed and perhaps handed out again.
            std::lock_guard closing(m_mutex);
            m_open.erase(connection);
            ::close(connection);
        });
    }
}

// Counts itself as stalled before waiting, which is what wait_until_stalled() looks for. False
// means the peer is stopping and the response must be given up.
bool HttpPeer::stall() {
    std::unique_lock lock(m_mutex);
    ++m_stalled;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released || m_stopping; });
    --m_stalled;
    return !m_stopping;
}

bool HttpPeer::serve(int connection) {
    std::string head;
    std::array<char, 4096> buffer{};
    // A head may arrive in several pieces, so reading goes on until the blank line. Bytes received
    // beyond it are not kept for the next call, so a client has to wait for an answer before it
    // sends another request.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (got <= 0) return false;
        head.append(buffer.data(), static_cast<size_t>(got));
    }
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the two characters from 4,
    // "/a".
    const std::string path = head.substr(first_space + 1, second_space - first_space - 1);
    const auto range = header(head, "Range");

    PeerRoute route;
    bool known = false;
    bool faulty = false;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({path, range});
        if (auto found = m_routes.find(path); found != m_routes.end()) {
            known = true;
            // A copy, so that sending needs no lock and a test may replace the route meanwhile.
            route = found->second;
            // The count before this request decides: with faulty_requests at 1, the first request
            // sees 0 and is faulty, the second sees 1 and is not.
            const int served = m_served[path]++;
            faulty = route.faulty_requests < 0 || served < route.faulty_requests;
        }
    }
    const std::string connection_header =
        m_keep == Connections::keep_open ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (!known) {
        return send_all(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + connection_header + "\r\n");
    }

    std::int64_t size = 0;
    if (!route.file.empty()) {
        size = static_cast<std::int64_t>(std::filesystem::file_size(route.file));
    } else {
        size = static_cast<std::int64_t>(route.body.size());
    }
    int status = route.status;
    std::int64_t from = 0;
    std::string extra;
    if (status == 200 && range && route.honour_ranges && range->rfind("bytes=", 0) == 0) {
        // Only the start of the range is used, and the answer runs to the end. For a 10-byte body,
        // "bytes=4-7" gives from 4, the header "bytes 4-9/10" and a length of 6.
        from = std::stoll(range->substr(6));
        if (from >= size) {
            return send_all(connection, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                            std::to_string(size) + "\r\nContent-Length: 0\r\n" + connection_header +
                                            "\r\n");
        }
        status = 206;
        extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                std::to_string(size) + "\r\n";
    }
    const std::int64_t length = size - from;
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" +
                           "Content-Type: " + route.content_type + "\r\n" + extra + connection_header;
    if (route.declare_length) response += "Content-Length: " + std::to_string(length) + "\r\n";
    response += "\r\n";
    if (!send_all(connection, response)) return false;
    // Without a declared length only the end of the connection ends the body.
    return send_body(connection, route, from, length, faulty) && route.declare_length;
}

// Returns true only when the whole body went out, as the connection cannot carry another response
// after a short one. Faults act on routes with a body in memory; a file is sent without them.
bool HttpPeer::send_body(int connection, const PeerRoute& route, std::int64_t from, std::int64_t length, bool faulty) {
    if (!route.file.empty()) {
        const int fd = ::open(route.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        off_t offset = from;
        std::int64_t left = length;
        while (left > 0) {
            const ssize_t sent =
                ::sendfile(connection, fd, &offset, static_cast<size_t>(std::min<std::int64_t>(left, 1 << 30)));
            // Zero means the file ended early, for instance because it was cut short after its
            // size was read.
            if (sent <= 0) break;
            left -= sent;
        }
        ::close(fd);
        return left == 0;
    }
    std::string_view body = std::string_view(route.body).substr(static_cast<size_t>(from));
    std::size_t sent = 0;
    // The distance from here to a fault, or the whole rest when that fault does not apply.
    // Positions count the body bytes of this response, not offsets into the full body. With 10
    // bytes, throttle_bytes 3 and drop_after 4, the pieces are 3 and 1, and then the connection
    // drops.
    const auto limit = [&](const std::optional<std::size_t>& at) {
        return faulty && at && *at >= sent ? *at - sent : body.size();
    };
    while (!body.empty()) {
        std::size_t piece = body.size();
        if (faulty && route.throttle_bytes > 0) piece = std::min(piece, route.throttle_bytes);
        piece = std::min({piece, limit(route.drop_after), limit(route.stall_after)});
        // A fault at position 0 makes the first piece empty, so nothing is sent but the checks
        // below still run.
        if (piece > 0) {
            if (!send_all(connection, body.substr(0, piece))) return false;
            body.remove_prefix(piece);
            sent += piece;
        }
        if (faulty && route.drop_after && sent == *route.drop_after) return false;
        if (faulty && route.stall_after && sent == *route.stall_after) {
            if (!stall()) return false;
            // Without this the distance to the stall would stay 0 and the loop would never get
            // past this byte. It also ends the throttling and any later drop for this response.
            faulty = false;
        }
        if (faulty && route.throttle_pause_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(route.throttle_pause_ms));
        }
    }
    return true;
}

}  // namespace orv::testing
