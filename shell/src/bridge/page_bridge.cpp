#include "bridge/page_bridge.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "bridge/bridge_script.hpp"
#include "bridge/raw_json.hpp"
#include "bridge/window_access.hpp"
#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"
#include "platform/navigation_policy.hpp"

namespace orv::bridge {
namespace {

constexpr const char* handler_name = "orvane";

// The script is a function of the launch key; called with it, the key lives
// in its closure and nowhere the page or a frame can read.
std::string bridge_script(const std::string& launch_key) {
    return "(" + std::string(bridge_js) + ")(" + Json(launch_key).dump() + ");\n";
}

bool same_key(const Json& message, const std::string& launch_key) {
    if (!message.is_object()) return false;
    const auto found = message.find("key");
    if (found == message.end() || !found->is_string()) return false;
    const auto& shown = found->get_ref<const std::string&>();
    return shown.size() == launch_key.size() && CRYPTO_memcmp(shown.data(), launch_key.data(), shown.size()) == 0;
}

// Owns the page's reply until it is answered; an answer for a window that has
// gone meanwhile is dropped.
class PendingReply {
  public:
    PendingReply(platform::MessageReply reply, platform::WindowRegistry& windows, std::uint64_t window_id)
        : m_reply(std::move(reply)), m_windows(windows), m_window_id(window_id) {}

    void answer(const Result<Json>& outcome) const {
        if (!m_windows.alive(m_window_id)) return;
        m_reply.send(encode_outcome(outcome));
    }

  private:
    platform::MessageReply m_reply;
    platform::WindowRegistry& m_windows;
    std::uint64_t m_window_id;
};

}  // namespace

std::string encode_outcome(const Result<Json>& outcome) {
    if (outcome) {
        if (const auto text = raw_json_text(*outcome)) {
            std::string envelope = R"({"ok":)";
            envelope.reserve(envelope.size() + text->size() + 1);
            envelope += *text;
            envelope += '}';
            return envelope;
        }
    }
    Json envelope = Json::object();
    if (outcome) {
        envelope["ok"] = *outcome;
    } else {
        envelope["error"] = outcome.error().message;
    }
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string new_launch_key() {
    std::array<unsigned char, 32> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("the system gave no random bytes for the bridge's launch key");
    }
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string key;
    for (const unsigned char byte : random) {
        key += digits[byte >> 4];
        key += digits[byte & 0x0f];
    }
    return key;
}

PageBridge::PageBridge(const CommandTable& commands, EventHub& events, platform::WindowRegistry& windows,
                       AsyncExecutor run_async, PageTrust trust)
    : m_commands(commands),
      m_events(events),
      m_windows(windows),
      m_run_async(std::move(run_async)),
      m_trust(std::move(trust)) {}

void PageBridge::attach(platform::PageContent& content, const std::string& label, std::uint64_t window_id) {
    // A top frame that somehow reached another origin never receives the key.
    content.add_script(bridge_script(m_trust.launch_key), m_trust.origin + "/*");
    // Every frame of a view can post to the handler. Only the top frame of the
    // app's own page holds the launch key, so anything else is dropped without
    // a word: an answer, even a refusal, would tell a stranger the door is there.
    content.on_message(handler_name, [this, lease = m_lease.token(), label, window_id](
                                         const std::string& message, const platform::MessageReply& reply) {
        if (!lease.held()) return;
        const platform::AppWindow* window = m_windows.find(window_id);
        if (window == nullptr || !platform::is_at_origin(window->uri(), m_trust.origin)) return;
        auto pending = std::make_shared<PendingReply>(reply, m_windows, window_id);
        handle(message, Caller{label}, [pending](const Result<Json>& outcome) { pending->answer(outcome); });
    });
}

void PageBridge::handle(std::string_view message, const Caller& caller, const Reply& answer) {
    platform::expect_main_thread();
    // Progress a command sent may still wait for its delivery; its answer must not overtake it.
    // An asynchronous command may answer after the bridge has gone, as the
    // process ends.
    const Reply reply = [this, lease = m_lease.token(), answer](const Result<Json>& outcome) {
        if (!lease.held()) return;
        m_events.deliver_waiting();
        answer(outcome);
    };
    Json parsed = Json::parse(message, nullptr, false);
    if (!same_key(parsed, m_trust.launch_key)) return;
    if (parsed.contains("event")) {
        const auto& event = parsed["event"];
        if (!event.is_string()) {
            reply(fail("invalid bridge message: the event name must be text"));
            return;
        }
        // Page events pass through untouched: the shell does not read them.
        m_events.emit_to_all(event.get<std::string>(), parsed.value("payload", Json()));
        reply(Json());
        return;
    }
    auto invocation = invocation_of(std::move(parsed));
    if (!invocation) {
        reply(invocation.error());
        return;
    }
    // An unknown name keeps its own error; a known one outside the window's set is refused before any work.
    if (m_commands.find(invocation->command) != nullptr && !window_may_call(caller.window_label, invocation->command)) {
        reply(refused_for_window(caller.window_label, invocation->command));
        return;
    }
    m_commands.dispatch(*invocation, caller, m_run_async, reply);
}

}  // namespace orv::bridge
