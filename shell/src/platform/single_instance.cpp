#include "platform/single_instance.hpp"

#include <iostream>

namespace orv::platform {

SingleInstance SingleInstance::claim(const std::string& app_id, Claim claim) {
    // Every copy lets itself be replaced; only one started by the updater asks to replace.
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_ALLOW_REPLACEMENT |
                                                      (claim == Claim::take_over ? G_APPLICATION_REPLACE : 0));
    auto application = GRef<GApplication>::adopt(g_application_new(app_id.c_str(), flags));
    GError* raw_error = nullptr;
    if (g_application_register(application.get(), nullptr, &raw_error) == FALSE) {
        const GErrorPtr error(raw_error);
        std::cerr << "running without a check for another running copy: " << error->message << '\n';
        return {std::move(application), Role::first};
    }
    if (g_application_get_is_remote(application.get()) == FALSE) {
        return {std::move(application), Role::first};
    }
    g_application_activate(application.get());
    // The request is only queued; it must be on the bus before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application.get()); bus != nullptr) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return {std::move(application), Role::forwarded};
}

void SingleInstance::on_forwarded(std::function<void()> bring_forward) {
    m_bring_forward = std::make_unique<std::function<void()>>(std::move(bring_forward));
    g_signal_connect(m_application.get(), "activate",
                     G_CALLBACK(+[](GApplication*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
                     m_bring_forward.get());
}

}  // namespace orv::platform
