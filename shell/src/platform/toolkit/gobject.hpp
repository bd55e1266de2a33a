#pragma once

// The platform folder's own: the RAII handles and callback plumbing of the
// GLib-based libraries. No file outside platform/ includes it, so no toolkit
// type reaches the rest of the shell (scripts/check-shell-style holds that).

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orv::platform {

// One counted reference to a GObject, given back when the handle goes.
template <class T>
class GRef {
  public:
    GRef() = default;
    GRef(const GRef& other) : m_object(other.m_object) {
        if (m_object != nullptr) g_object_ref(m_object);
    }
    GRef(GRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~GRef() {
        if (m_object != nullptr) g_object_unref(m_object);
    }

    // Takes over a reference the caller owns, as every *_new function returns.
    [[nodiscard]] static GRef adopt(T* object) { return GRef(object); }
    // Takes a reference of its own to an object someone else owns.
    [[nodiscard]] static GRef share(T* object) {
        if (object != nullptr) g_object_ref(object);
        return GRef(object);
    }

    [[nodiscard]] T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    explicit GRef(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

// Memory GLib hands out with g_malloc: strings, arrays, error texts.
struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
template <class T>
using GMemory = std::unique_ptr<T, GFreeDeleter>;
using GText = GMemory<char>;

// GLib's other counted and owned types, and the boxed types of libraries built
// on it, each given back by its own function.
template <class T, void (*Release)(T*)>
struct GReleaser {
    void operator()(T* value) const { Release(value); }
};
template <class T, void (*Release)(T*)>
using GOwned = std::unique_ptr<T, GReleaser<T, Release>>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GUriPtr = GOwned<GUri, g_uri_unref>;

using GSourcePtr = GOwned<GSource, g_source_unref>;
using GMainContextPtr = GOwned<GMainContext, g_main_context_unref>;

// Callback data handed to GLib, which gives it back through destroy_notify (or
// closure_notify for a signal) when the source or handler goes: the data has
// one owner at every moment and no call site writes new or delete.
template <class T>
[[nodiscard]] gpointer release_to_glib(T value) {
    return std::make_unique<T>(std::move(value)).release();
}
template <class T>
void destroy_notify(gpointer data) {
    const std::unique_ptr<T> owned(static_cast<T*>(data));
}
template <class T>
void closure_notify(gpointer data, GClosure*) {
    destroy_notify<T>(data);
}

// Connects a handler whose data lives exactly as long as the connection.
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler, T data) {
    return g_signal_connect_data(instance, signal, handler, release_to_glib(std::move(data)), closure_notify<T>,
                                 GConnectFlags{});
}

}  // namespace orv::platform
