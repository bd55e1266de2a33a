/*
 * Registers a GApplication under the app id on the session bus and reads from it whether this
 * process is the primary instance or a remote one. A remote passes its activation on and takes the
 * forwarded role. In the primary, the same GApplication emits "activate" for such requests, and
 * on_forwarded hooks the caller's function to that signal, so the object has to be kept as long as
 * requests should be heard.
 */
#include "platform/single_instance.hpp"

#include <gio/gio.h>

#include <iostream>

#include "platform/main_thread.hpp"
#include "platform/toolkit/gobject.hpp"

namespace orv::platform {

struct SingleInstance::Native {
    GRef<GApplication> application;
};

SingleInstance::SingleInstance(std::unique_ptr<Native> native, Role role) : m_native(std::move(native)), m_role(role) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
// Defined here, where Native is complete: the unique_ptr cannot delete a type that is only
// declared, as it is in the header.
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::claim(const std::string& app_id, Claim claim) {
    expect_main_thread();
    // Every copy lets itself be replaced; only one started by the updater asks to replace.
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_ALLOW_REPLACEMENT |
                                                      (claim == Claim::take_over ? G_APPLICATION_REPLACE : 0));
    auto native = std::make_unique<Native>(Native{GRef<GApplication>::adopt(g_application_new(app_id.c_str(), flags))});
    GApplication* application = native->application.get();
    GError* raw_error = nullptr;
    if (g_application_register(application, nullptr, &raw_error) == FALSE) {
        const GErrorPtr error(raw_error);
        std::cerr << "running without a check for another running copy: " << error->message << '\n';
        return {std::move(native), Role::first};
    }
    // Meaningful only after a successful register, which settles who owns the name.
    if (g_application_get_is_remote(application) == FALSE) return {std::move(native), Role::first};
    // On a remote instance this emits nothing here; it sends the activation to the primary.
    g_application_activate(application);
    // The request is only queued; it must be on the bus before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application); bus != nullptr) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return {std::move(native), Role::forwarded};
}

void SingleInstance::on_forwarded(std::function<void()> bring_forward) {
    expect_main_thread();
    using Listener = std::function<void()>;
    connect_owned(m_native->application.get(), "activate",
                  G_CALLBACK(+[](GApplication*, gpointer data) { (*static_cast<Listener*>(data))(); }),
                  std::move(bring_forward));
}

}  // namespace orv::platform
