#include "bridge/webkit_bridge.hpp"

#include <gio/gio.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "bridge/window_access.hpp"
#include "platform/gobject.hpp"
#include "platform/gtk_window.hpp"
#include "platform/navigation_policy.hpp"

// Generated from js/ by glib-compile-resources.
extern "C" GResource* orv_bridge_get_resource(void);

namespace orv::bridge {
namespace {

constexpr const char* handler_name = "orvane";
constexpr const char* script_resource = "/com/orvanestudios/presenter/bridge/bridge.js";

using UserScript = platform::GOwned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReply = platform::GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// The script is a function of the launch key; called with it, the key lives
// in its closure and nowhere the page or a frame can read.
std::string bridge_script(const std::string& launch_key) {
    const platform::GBytesPtr bytes(
        g_resource_lookup_data(orv_bridge_get_resource(), script_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return "(" + std::string(data, size) + ")(" + Json(launch_key).dump() + ");\n";
}

bool same_key(const Json& message, const std::string& launch_key) {
    if (!message.is_object()) return false;
    const auto found = message.find("key");
    if (found == message.end() || !found->is_string()) return false;
    const auto& shown = found->get_ref<const std::string&>();
    return shown.size() == launch_key.size() && CRYPTO_memcmp(shown.data(), launch_key.data(), shown.size()) == 0;
}

struct Attachment {
    WebKitBridge* bridge;
    platform::WindowRegistry* windows;
    std::string label;
    std::uint64_t window_id;
};

// Owns the WebKit reply until it is answered; an answer for a window that has
// gone meanwhile is dropped.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, platform::WindowRegistry* windows,
                 std::uint64_t window_id)
        : m_reply(webkit_script_message_reply_ref(reply)),
          m_context(platform::GRef<JSCContext>::share(context)),
          m_windows(windows),
          m_window_id(window_id) {}

    void answer(const Result<Json>& outcome) const {
        if (!m_windows->alive(m_window_id)) return;
        const std::string text = encode_outcome(outcome);
        const auto value = platform::GRef<JSCValue>::adopt(jsc_value_new_string(m_context.get(), text.c_str()));
        webkit_script_message_reply_return_value(m_reply.get(), value.get());
    }

  private:
    ScriptReply m_reply;
    platform::GRef<JSCContext> m_context;
    platform::WindowRegistry* m_windows;
    std::uint64_t m_window_id;
};

// Every frame of a view can post to the handler. Only the top frame of the
// app's own page holds the launch key, so anything else is dropped without a
// word: an answer, even a refusal, would tell a stranger the door is there.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* attachment = static_cast<Attachment*>(data);
    const platform::AppWindow* window = attachment->windows->find(attachment->window_id);
    if (window == nullptr || !platform::is_at_origin(window->uri(), attachment->bridge->trust().origin)) return TRUE;
    if (!jsc_value_is_string(value)) return TRUE;
    const platform::GText message(jsc_value_to_string(value));
    auto pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(value), attachment->windows, attachment->window_id);
    attachment->bridge->handle(message.get(), Caller{attachment->label},
                               [pending](const Result<Json>& outcome) { pending->answer(outcome); });
    return TRUE;
}

}  // namespace

std::string encode_outcome(const Result<Json>& outcome) {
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

WebKitBridge::WebKitBridge(const CommandTable& commands, EventHub& events, platform::WindowRegistry& windows,
                           AsyncExecutor run_async, PageTrust trust)
    : m_commands(commands),
      m_events(events),
      m_windows(windows),
      m_run_async(std::move(run_async)),
      m_trust(std::move(trust)) {}

void WebKitBridge::attach(WebKitUserContentManager* content, const std::string& label, std::uint64_t window_id) {
    const std::string script = bridge_script(m_trust.launch_key);
    // A top frame that somehow reached another origin never receives the key.
    const std::string own_pages = m_trust.origin + "/*";
    const std::array<const char*, 2> allowed{own_pages.c_str(), nullptr};
    const UserScript user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed.data(),
                                                        nullptr));
    webkit_user_content_manager_add_script(content, user_script.get());

    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    g_signal_connect_data(
        content, "script-message-with-reply-received::orvane", G_CALLBACK(on_message),
        new Attachment{this, &m_windows, label, window_id},
        [](gpointer data, GClosure*) { delete static_cast<Attachment*>(data); }, GConnectFlags{});
}

void WebKitBridge::handle(std::string_view message, const Caller& caller, const Reply& answer) {
    // Progress a command sent may still wait for its delivery; its answer must not overtake it.
    const Reply reply = [this, answer](const Result<Json>& outcome) {
        m_events.deliver_waiting();
        answer(outcome);
    };
    const Json parsed = Json::parse(message, nullptr, false);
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
    auto invocation = parse_invocation(message);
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
