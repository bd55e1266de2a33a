#include "platform/secret_service.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>

namespace orv::platform {
namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.orvanestudios.presenter.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Completion of one asynchronous call. Shared with the callback, which may
// still arrive after a timeout gave up on it.
struct Completion {
    GAsyncResult* result = nullptr;
    ~Completion() {
        if (result != nullptr) g_object_unref(result);
    }
};

struct Outcome {
    std::shared_ptr<Completion> completion;
    bool timed_out = false;
};

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one libsecret call on a private main context of the calling thread, so
// the wait neither blocks on the default context nor runs its other sources.
Outcome run_bounded(const Start& start, std::chrono::milliseconds timeout) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto completion = std::make_shared<Completion>();
    auto* holder = new std::shared_ptr<Completion>(completion);
    start(
        cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Completion>*>(data);
            (*held)->result = G_ASYNC_RESULT(g_object_ref(result));
            delete held;
        },
        holder);

    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(timeout).count();
    GSource* wake = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, context);
    while (completion->result == nullptr && g_get_monotonic_time() < deadline) g_main_context_iteration(context, TRUE);
    g_source_destroy(wake);
    g_source_unref(wake);

    const bool timed_out = completion->result == nullptr;
    if (timed_out) {
        // Give the cancelled call a moment to unwind; if it does not, its late
        // callback only fills a completion nobody reads.
        g_cancellable_cancel(cancellable);
        const gint64 grace = g_get_monotonic_time() + 200000;
        while (completion->result == nullptr && g_get_monotonic_time() < grace)
            g_main_context_iteration(context, FALSE);
    }
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return Outcome{completion, timed_out};
}

std::string take_message(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return message;
}

Error timed_out(std::chrono::milliseconds timeout) {
    return fail("credential store unavailable: no answer within " + std::to_string(timeout.count() / 1000) +
                " seconds (the keyring may be locked)");
}

// Reaches the service first, so an absent or unreachable keyring is told apart
// from a failure of the operation itself.
Status connect(std::chrono::milliseconds timeout) {
    const auto outcome =
        run_bounded([](GCancellable* cancellable, GAsyncReadyCallback done,
                       gpointer data) { secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, done, data); },
                    timeout);
    if (outcome.timed_out) return timed_out(timeout);
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(outcome.completion->result, &error);
    if (service == nullptr) return fail("credential store unavailable: " + take_message(error));
    g_object_unref(service);
    return {};
}

}  // namespace

SecretStore::SecretStore(std::string service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout) {}

Result<std::optional<std::string>> SecretStore::get(const std::string& account) const {
    if (auto connected = connect(m_timeout); !connected) return connected.error();
    const auto outcome = run_bounded(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_lookup(credential_schema(), cancellable, done, data, "service", m_service.c_str(),
                                   "account", account.c_str(), nullptr);
        },
        m_timeout);
    if (outcome.timed_out) return timed_out(m_timeout);
    GError* error = nullptr;
    gchar* password = secret_password_lookup_finish(outcome.completion->result, &error);
    if (error != nullptr) return fail("could not read credential: " + take_message(error));
    if (password == nullptr) return std::optional<std::string>();
    std::string value(password);
    secret_password_free(password);
    return std::optional<std::string>(std::move(value));
}

Status SecretStore::set(const std::string& account, const std::string& value) const {
    if (auto connected = connect(m_timeout); !connected) return connected;
    const std::string label = m_service + " " + account;
    const auto outcome = run_bounded(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_store(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                  cancellable, done, data, "service", m_service.c_str(), "account", account.c_str(),
                                  nullptr);
        },
        m_timeout);
    if (outcome.timed_out) return timed_out(m_timeout);
    GError* error = nullptr;
    if (secret_password_store_finish(outcome.completion->result, &error) == FALSE) {
        return fail("could not store credential: " + take_message(error));
    }
    return {};
}

Status SecretStore::remove(const std::string& account) const {
    const auto refused = [](const std::string& why) { return fail("could not delete credential: " + why); };
    if (auto connected = connect(m_timeout); !connected) return refused(connected.error().message);
    const auto cleared = run_bounded(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_clear(credential_schema(), cancellable, done, data, "service", m_service.c_str(), "account",
                                  account.c_str(), nullptr);
        },
        m_timeout);
    if (cleared.timed_out) return refused(timed_out(m_timeout).message);
    GError* error = nullptr;
    // FALSE without an error means nothing was deleted: there was nothing, or
    // a locked keyring hid what there was.
    if (secret_password_clear_finish(cleared.completion->result, &error) == FALSE && error != nullptr) {
        return refused(take_message(error));
    }
    // A locked keyring deletes nothing and says nothing, so what is left is
    // looked for among locked items too.
    const auto searched = run_bounded(
        [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_password_search(credential_schema(), SECRET_SEARCH_ALL, cancellable, done, data, "service",
                                   m_service.c_str(), "account", account.c_str(), nullptr);
        },
        m_timeout);
    if (searched.timed_out) return refused(timed_out(m_timeout).message);
    GList* left = secret_password_search_finish(searched.completion->result, &error);
    if (error != nullptr) return refused(take_message(error));
    const bool kept = left != nullptr;
    g_list_free_full(left, g_object_unref);
    if (kept) return refused("the keyring is locked, and it kept the credential");
    return {};
}

}  // namespace orv::platform
