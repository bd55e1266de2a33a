/*
 * A GLib input stream filter that passes bytes on from its base stream until a count runs out,
 * then reports end of stream. The count is set right after construction; reads and skips both draw
 * it down, so skipped bytes use up the limit too.
 */
#include "platform/toolkit/bounded_stream.hpp"

#include <algorithm>

namespace {

struct OrvBoundedStream {
    GFilterInputStream parent;
    goffset remaining;
};

struct OrvBoundedStreamClass {
    GFilterInputStreamClass parent_class;
};

G_DEFINE_TYPE(OrvBoundedStream, orv_bounded_stream, G_TYPE_FILTER_INPUT_STREAM)

gssize bounded_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    auto* self = reinterpret_cast<OrvBoundedStream*>(stream);
    if (self->remaining <= 0) return 0;
    // With 10 bytes left and a count of 4096, the base is asked for 10. Only what really arrived
    // is then taken off, and an error (-1) leaves the count alone.
    const gsize wanted = std::min<gsize>(count, static_cast<gsize>(self->remaining));
    GInputStream* base = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream));
    const gssize got = g_input_stream_read(base, buffer, wanted, cancellable, error);
    if (got > 0) self->remaining -= got;
    return got;
}

gssize bounded_skip(GInputStream* stream, gsize count, GCancellable* cancellable, GError** error) {
    auto* self = reinterpret_cast<OrvBoundedStream*>(stream);
    if (self->remaining <= 0) return 0;
    const gsize wanted = std::min<gsize>(count, static_cast<gsize>(self->remaining));
    GInputStream* base = g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream));
    const gssize skipped = g_input_stream_skip(base, wanted, cancellable, error);
    if (skipped > 0) self->remaining -= skipped;
    return skipped;
}

void orv_bounded_stream_class_init(OrvBoundedStreamClass* klass) {
    auto* stream_class = G_INPUT_STREAM_CLASS(klass);
    stream_class->read_fn = bounded_read;
    stream_class->skip = bounded_skip;
}

void orv_bounded_stream_init(OrvBoundedStream* self) {
    self->remaining = 0;
}

}  // namespace

namespace orv::platform {

GInputStream* bounded_stream_new(GInputStream* base, goffset limit) {
    // The filter holds its own reference to the base, so the caller still drops its own; closing
    // the filter closes the base.
    auto* stream = static_cast<OrvBoundedStream*>(
        g_object_new(orv_bounded_stream_get_type(), "base-stream", base, "close-base-stream", TRUE, nullptr));
    stream->remaining = limit;
    return G_INPUT_STREAM(stream);
}

}  // namespace orv::platform
