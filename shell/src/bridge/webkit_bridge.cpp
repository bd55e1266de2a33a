#include "bridge/webkit_bridge.hpp"

#include <gio/gio.h>

#include "platform/gobject.hpp"
#include "platform/gtk_window.hpp"

// Generated from js/ by glib-compile-resources.
extern "C" GResource* orv_bridge_get_resource(void);

namespace orv::bridge {
namespace {

constexpr const char* handler_name = "orvane";
constexpr const char* script_resource = "/com/orvanestudios/presenter/bridge/bridge.js";

using UserScript = platform::GOwned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReply = platform::GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

std::string bridge_script() {
    const platform::GBytesPtr bytes(
        g_resource_lookup_data(orv_bridge_get_resource(), script_resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return {data, size};
}

struct Attachment {
    WebKitBridge* bridge;
    platform::WindowRegistry* windows;
    TrustedPage* trusted;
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

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* attachment = static_cast<Attachment*>(data);
    auto pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(value), attachment->windows, attachment->window_id);
    const platform::AppWindow* window = attachment->windows->find(attachment->window_id);
    if (window == nullptr || !(*attachment->trusted)(window->uri())) {
        pending->answer(fail("the bridge is only available to the application's own pages"));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        pending->answer(fail("invalid bridge message: not text"));
        return TRUE;
    }
    const platform::GText message(jsc_value_to_string(value));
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

WebKitBridge::WebKitBridge(const CommandTable& commands, EventHub& events, platform::WindowRegistry& windows,
                           AsyncExecutor run_async, TrustedPage trusted)
    : m_commands(commands),
      m_events(events),
      m_windows(windows),
      m_run_async(std::move(run_async)),
      m_trusted(std::move(trusted)) {}

void WebKitBridge::attach(WebKitUserContentManager* content, const std::string& label, std::uint64_t window_id) {
    static const std::string script = bridge_script();
    const UserScript user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, user_script.get());

    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    g_signal_connect_data(
        content, "script-message-with-reply-received::orvane", G_CALLBACK(on_message),
        new Attachment{this, &m_windows, &m_trusted, label, window_id},
        [](gpointer data, GClosure*) { delete static_cast<Attachment*>(data); }, GConnectFlags{});
}

void WebKitBridge::handle(std::string_view message, const Caller& caller, const Reply& answer) {
    // Progress a command sent may still wait for its delivery; its answer must not overtake it.
    const Reply reply = [this, answer](const Result<Json>& outcome) {
        m_events.deliver_waiting();
        answer(outcome);
    };
    const Json parsed = Json::parse(message, nullptr, false);
    if (parsed.is_object() && parsed.contains("event")) {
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
    m_commands.dispatch(*invocation, caller, m_run_async, reply);
}

}  // namespace orv::bridge
