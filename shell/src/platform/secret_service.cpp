#include "platform/secret_service.hpp"

#include <libsecret/secret.h>

#include <functional>
#include <memory>

#include "platform/toolkit/gobject.hpp"

namespace orv::platform {
namespace {

const SecretSchema* credential_schema() {
    // Built on first use and kept for the life of the program, so the pointer stays valid for
    // calls that outlast a timeout.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.orvanestudios.presenter.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The null name ends the list. The two names above must match those passed to the lookup,
        // store and clear calls.
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// Completion of one asynchronous call. Shared with the callback, which may
// still arrive after a timeout gave up on it.
struct Completion {
    GRef<GAsyncResult> result;
};

struct Outcome {
    std::shared_ptr<Completion> completion;
    bool timed_out = false;
};

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// Runs one libsecret call on a private main context of the calling thread, so
// the wait neither blocks on the default context nor runs its other sources.
Outcome run_bounded(const Start& start, std::chrono::milliseconds timeout) {
    const GMainContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    const auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    auto completion = std::make_shared<Completion>();
    // The call owns its share of the completion until it calls back, exactly once.
    start(
        cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<Completion>> held(static_cast<std::shared_ptr<Completion>*>(data));
            (*held)->result = GRef<GAsyncResult>::share(result);
        },
        release_to_glib(std::shared_ptr<Completion>(completion)));

    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(timeout).count();
    const GSourcePtr wake(g_timeout_source_new(static_cast<guint>(timeout.count())));
    g_source_set_callback(
        wake.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake.get(), context.get());
    while (!completion->result && g_get_monotonic_time() < deadline) g_main_context_iteration(context.get(), TRUE);
    g_source_destroy(wake.get());

    const bool timed_out = !completion->result;
    if (timed_out) {
        // Give the cancelled call a moment to unwind; if it does not, its late
        // callback only fills a completion nobody reads.
        g_cancellable_cancel(cancellable.get());
        const gint64 grace = g_get_monotonic_time() + 200000;
        while (!completion->result && g_get_monotonic_time() < grace) g_main_context_iteration(context.get(), FALSE);
    }
    g_main_context_pop_thread_default(context.get());
    return Outcome{completion, timed_out};
}

std::string take_message(GError* error) {
    const GErrorPtr owned(error);
    return owned ? owned->message : "unknown error";
}

// A list of GObjects that owns them.
void free_objects(GList* list) {
    g_list_free_full(list, g_object_unref);
}

Error timed_out(std::chrono::milliseconds timeout) {
    // Whole-number division drops the fraction, so 2500 ms reads as "2 seconds".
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
    const auto service =
        GRef<SecretService>::adopt(secret_service_get_finish(outcome.completion->result.get(), &error));
    if (!service) return fail("credential store unavailable: " + take_message(error));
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
    const GOwned<gchar, secret_password_free> password(
        secret_password_lookup_finish(outcome.completion->result.get(), &error));
    if (error != nullptr) return fail("could not read credential: " + take_message(error));
    if (!password) return std::optional<std::string>();
    return std::optional<std::string>(password.get());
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
    if (secret_password_store_finish(outcome.completion->result.get(), &error) == FALSE) {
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
    if (secret_password_clear_finish(cleared.completion->result.get(), &error) == FALSE && error != nullptr) {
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
    const GOwned<GList, free_objects> left(secret_password_search_finish(searched.completion->result.get(), &error));
    if (error != nullptr) return refused(take_message(error));
    if (left) return refused("the keyring is locked, and it kept the credential");
    return {};
}

}  // namespace orv::platform
