#pragma once

// The toolkit's side of the platform folder's public types, for its own .cpp
// files only; no file outside platform/ includes it (scripts/check-shell-style
// holds that), so WebKit and GTK stay behind the seam.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/toolkit/gobject.hpp"

namespace orv::platform {

// Both are owned by GTK: the window from gtk_window_new until its destroy
// signal, the view by the window that contains it.
struct NativeWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

struct NativePageContent {
    WebKitUserContentManager* content;
};

struct NativeReply {
    GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    GRef<JSCContext> context;
};

struct NativeWebContext {
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    // Made at the first use: WebKit needs the display, which a process that
    // opens no window may not have.
    GRef<WebKitWebContext> made;

    WebKitWebContext* context();
};

// Keeps the view on the origin of the page it was made for: its top frame
// never shows another origin, a frame loads only from that origin or an
// embedded player's, and nothing opens a window.
void keep_on_origin_of(WebKitWebView* view, std::string_view start_page);

// Hears the files the person picked, just before WebKit hands them to the page; never hears a cancel.
using FilesPicked = std::function<void(const std::vector<std::filesystem::path>& paths)>;

// Answers the page's request for files with our own chooser, modal on the view's window, so the
// shell knows which files the person picked. Main thread only.
void choose_files_for(WebKitWebView* view, WebKitFileChooserRequest* request, FilesPicked picked);

}  // namespace orv::platform
