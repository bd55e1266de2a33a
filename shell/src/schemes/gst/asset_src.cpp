// A GStreamer source for asset:// addresses. Media elements play through
// GStreamer, which never reaches the web view's scheme handlers; this element
// gives <video> the same addresses and the same confinement as the scheme.

#include <fcntl.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "core/identity.hpp"
#include "schemes/asset_scope.hpp"

namespace {

// Callbacks receive GstBaseSrc, GObject or GstURIHandler pointers and cast them to this struct,
// which works only while the parent is its first member.
struct OrvAssetSrc {
    GstBaseSrc parent;
    // Owned copy made by set_uri, null until then. It survives stop, so the element can be started
    // again, and is freed in finalize.
    gchar* uri;
    // -1 while no file is open, which is how stop knows whether there is anything to close.
    int fd;
    // Byte count taken once in start; get_size and fill rely on it without asking the file again.
    guint64 size;
};

struct OrvAssetSrcClass {
    GstBaseSrcClass parent_class;
};

void uri_handler_init(gpointer iface, gpointer);

// Also generates orv_asset_src_get_type and orv_asset_src_parent_class, which plugin_init and
// finalize use.
G_DEFINE_TYPE_WITH_CODE(OrvAssetSrc, orv_asset_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

std::vector<std::filesystem::path> roots() {
    // With the default XDG folders and an id of "x", the roots are ~/.local/share/x and
    // ~/.config/x.
    const std::string id(orv::identity::app_id);
    return {std::filesystem::path(g_get_user_data_dir()) / id, std::filesystem::path(g_get_user_config_dir()) / id};
}

// GstBaseSrc calls this before any fill. Each failure posts an element error first, because FALSE
// alone would not tell the application why playback stopped.
gboolean start(GstBaseSrc* base) {
    auto* self = reinterpret_cast<OrvAssetSrc*>(base);
    if (self->uri == nullptr) {
        GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("no asset address was given"), (nullptr));
        return FALSE;
    }
    // set_uri checks only the prefix; confinement to the roots is decided here, and the file
    // opened below is the resolved path, not the address as given.
    const auto resolved = orv::schemes::resolve_asset(self->uri, roots());
    if (std::holds_alternative<orv::schemes::AssetRefusal>(resolved)) {
        if (std::get<orv::schemes::AssetRefusal>(resolved) == orv::schemes::AssetRefusal::not_found) {
            GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("no such asset: %s", self->uri), (nullptr));
        } else {
            GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("outside the application's data folders: %s", self->uri),
                              (nullptr));
        }
        return FALSE;
    }
    const auto& path = std::get<std::filesystem::path>(resolved);
    self->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // The short circuit keeps fstat off an invalid descriptor, and errno then belongs to whichever
    // call failed.
    if (self->fd < 0 || ::fstat(self->fd, &info) != 0) {
        GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("could not open %s: %s", path.c_str(), std::strerror(errno)),
                          (nullptr));
        return FALSE;
    }
    self->size = static_cast<guint64>(info.st_size);
    return TRUE;
}

gboolean stop(GstBaseSrc* base) {
    auto* self = reinterpret_cast<OrvAssetSrc*>(base);
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    return TRUE;
}

gboolean get_size(GstBaseSrc* base, guint64* size) {
    *size = reinterpret_cast<OrvAssetSrc*>(base)->size;
    return TRUE;
}

// Any offset can be served at once, since fill reads with pread and keeps no file position between
// calls.
gboolean is_seekable(GstBaseSrc*) {
    return TRUE;
}

// Fills one buffer from a byte offset. Reads are cut at the size seen in start: with 10 bytes,
// offset 8 and length 4096, wanted is 2; the next call at offset 10 ends the stream.
GstFlowReturn fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
    auto* self = reinterpret_cast<OrvAssetSrc*>(base);
    if (offset >= self->size) return GST_FLOW_EOS;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    gsize done = 0;
    // The check above guarantees offset is below size, so the unsigned subtraction cannot wrap.
    const gsize wanted = std::min<guint64>(length, self->size - offset);
    while (done < wanted) {
        const ssize_t got = ::pread(self->fd, map.data + done, wanted - done, static_cast<off_t>(offset + done));
        // A signal may interrupt pread before it reads anything; that is a retry, not an error.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<gsize>(got);
    }
    gst_buffer_unmap(buffer, &map);
    // Reached when pread fails at once or the file has shrunk to offset or less since start. A
    // failure after some bytes still delivers those bytes.
    if (done == 0) {
        GST_ELEMENT_ERROR(base, RESOURCE, READ, ("could not read %s", self->uri), (nullptr));
        return GST_FLOW_ERROR;
    }
    // Trims the buffer to what was read, so unwritten memory is not passed downstream as media.
    gst_buffer_set_size(buffer, static_cast<gssize>(done));
    return GST_FLOW_OK;
}

// GObject requires chaining up, or the parent's own resources would never be released.
void finalize(GObject* object) {
    g_free(reinterpret_cast<OrvAssetSrc*>(object)->uri);
    G_OBJECT_CLASS(orv_asset_src_parent_class)->finalize(object);
}

void orv_asset_src_class_init(OrvAssetSrcClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    auto* element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element_class, "Orvane asset source", "Source/File",
                                          "Reads stored media under the application's data folders", "Orvane Studios");
    static GstStaticPadTemplate src_template =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    auto* base_class = GST_BASE_SRC_CLASS(klass);
    base_class->start = start;
    base_class->stop = stop;
    base_class->get_size = get_size;
    base_class->is_seekable = is_seekable;
    base_class->fill = fill;
}

void orv_asset_src_init(OrvAssetSrc* self) {
    self->uri = nullptr;
    self->fd = -1;
    self->size = 0;
}

GstURIType uri_type(GType) {
    return GST_URI_SRC;
}

const gchar* const* protocols(GType) {
    // GStreamer reads the list up to the null entry, and static storage keeps it valid after the
    // return.
    static const std::array<const gchar*, 2> list{"asset", nullptr};
    return list.data();
}

// The caller owns the returned copy; before an address is set, g_strdup passes the null through.
gchar* get_uri(GstURIHandler* handler) {
    return g_strdup(reinterpret_cast<OrvAssetSrc*>(handler)->uri);
}

// Refused from PAUSED on, because start has by then opened the file for the old address. A refusal
// leaves the stored address as it was.
gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
    auto* self = reinterpret_cast<OrvAssetSrc*>(handler);
    if (GST_STATE(self) >= GST_STATE_PAUSED) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the address cannot change while playing");
        return FALSE;
    }
    if (!std::string_view(uri).starts_with(orv::schemes::asset_prefix)) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not an asset address: %s", uri);
        return FALSE;
    }
    g_free(self->uri);
    self->uri = g_strdup(uri);
    return TRUE;
}

void uri_handler_init(gpointer iface, gpointer) {
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = uri_type;
    handler->get_protocols = protocols;
    handler->get_uri = get_uri;
    handler->set_uri = set_uri;
}

// The rank counts when GStreamer picks an element for an asset address among those that handle the
// protocol.
gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "orvaneassetsrc", GST_RANK_PRIMARY, orv_asset_src_get_type());
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvaneasset, "Stored media for the Orvane Presenter shell",
                  plugin_init, ORV_VERSION, "Proprietary", "orvane-presenter", "https://orvanestudios.com")
