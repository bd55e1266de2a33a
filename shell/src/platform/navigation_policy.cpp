/*
 * Decides what a web view may load, by comparing addresses with the origin of its start page.
 * keep_on_origin_of stores that origin in a Policy, which decide receives back as signal data for
 * each policy question WebKit asks. Navigations are admitted for the page's origin, embedded
 * players and empty documents; the response of the top frame is then held to a narrower test
 * without the players.
 */
#include "platform/navigation_policy.hpp"

#include <algorithm>
#include <string>

#include "core/embedded_players.hpp"
#include "platform/native.hpp"

namespace orv::platform {
namespace {

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) return {};
    return std::string(uri.substr(0, uri.find_first_of("/?#", scheme_end + 3)));
}

// A frame with nothing in it yet; the top frame of a new view starts there too.
bool is_empty_document(std::string_view uri) {
    return uri == "about:blank" || uri == "about:srcdoc";
}

bool is_player(std::string_view uri) {
    return std::any_of(embedded_player_origins.begin(), embedded_player_origins.end(),
                       [uri](std::string_view origin) { return is_at_origin(uri, origin); });
}

struct Policy {
    std::string origin;
};

// A navigation decision does not say which frame it is for, so it admits the
// players here and the response of the top frame is checked on its own below.
bool navigation_allowed(const Policy& policy, std::string_view uri) {
    return is_at_origin(uri, policy.origin) || is_player(uri) || is_empty_document(uri);
}

// Returning FALSE leaves the decision to WebKit's default handling, which goes on with the load;
// TRUE says it was settled here, so each refusal must call ignore first. A null address is treated
// as empty text and refused.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    const auto* policy = static_cast<const Policy*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (navigation_allowed(*policy, uri != nullptr ? uri : "")) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE) return FALSE;
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
            const std::string_view shown = uri != nullptr ? uri : "";
            // Players are left out on purpose: they passed the navigation test because the frame
            // was unknown there, and here the top frame is known.
            if (is_at_origin(shown, policy->origin) || is_empty_document(shown)) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

GtkWidget* open_no_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

}  // namespace

bool is_at_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty() || !uri.starts_with(origin)) return false;
    return uri.size() == origin.size() || std::string_view("/?#").find(uri[origin.size()]) != std::string_view::npos;
}

void keep_on_origin_of(WebKitWebView* view, std::string_view start_page) {
    connect_owned(view, "decide-policy", G_CALLBACK(decide), Policy{origin_of(start_page)});
    g_signal_connect(view, "create", G_CALLBACK(open_no_window), nullptr);
}

}  // namespace orv::platform
