/*
 * Answers a page's request for files with a GTK dialog. choose_files_for builds and shows the
 * dialog, then returns at once; the answer comes later, in the dialog's response signal. There
 * answer_request gathers the chosen paths, hands them to the shell's callback and then to WebKit,
 * or cancels the request when there are none.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/native.hpp"

namespace orv::platform {
namespace {

// Carries the request and the callback from choose_files_for to the response. It holds a reference
// of its own, since the dialog is answered after that call has returned.
struct OpenChooser {
    GRef<WebKitFileChooserRequest> request;
    FilesPicked picked;
};

std::vector<std::filesystem::path> picked_paths(GtkFileChooser* chooser) {
    std::vector<std::filesystem::path> paths;
    // GTK hands over both the list and the strings in it: names frees only the list's nodes, so
    // each string needs its own owner in the loop.
    const GOwned<GSList, g_slist_free> names(gtk_file_chooser_get_filenames(chooser));
    for (GSList* name = names.get(); name != nullptr; name = name->next) {
        const GText owned(static_cast<char*>(name->data));
        paths.emplace_back(owned.get());
    }
    return paths;
}

void answer_request(GtkDialog* dialog, int response, gpointer data) {
    const auto* open = static_cast<OpenChooser*>(data);
    auto* request = open->request.get();
    const auto paths =
        response == GTK_RESPONSE_ACCEPT ? picked_paths(GTK_FILE_CHOOSER(dialog)) : std::vector<std::filesystem::path>{};
    // Covers a cancelled or closed dialog, and also an accepted one whose choice has no local
    // path.
    if (paths.empty()) {
        webkit_file_chooser_request_cancel(request);
    } else {
        // Known to the shell before the page can ask for any of them.
        open->picked(paths);
        // WebKit reads a null-terminated array, so two paths make three entries. The pointers
        // borrow from paths, which must stay unchanged until the call below.
        std::vector<const char*> names;
        names.reserve(paths.size() + 1);
        for (const auto& path : paths) names.push_back(path.c_str());
        names.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, names.data());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void choose_files_for(WebKitWebView* view, WebKitFileChooserRequest* request, FilesPicked picked) {
    expect_main_thread();
    auto* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    const bool several = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
    auto* dialog =
        gtk_file_chooser_dialog_new(several ? "Choose files" : "Choose a file", parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), several ? TRUE : FALSE);
    if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
        // The chooser takes a reference of its own; the request keeps its one.
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), accepted);
    }
    // A dialog destroyed with its window never answers: the request, let go unanswered, tells
    // the page that nothing was chosen.
    connect_owned(dialog, "response", G_CALLBACK(answer_request),
                  OpenChooser{GRef<WebKitFileChooserRequest>::share(request), std::move(picked)});
    gtk_widget_show(dialog);
}

}  // namespace orv::platform
