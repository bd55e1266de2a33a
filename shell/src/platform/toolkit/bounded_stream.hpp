#pragma once

// The platform folder's own (see gobject.hpp): no file outside platform/ includes it.

#include <gio/gio.h>

namespace orv::platform {

// Wraps a stream so it ends after `limit` bytes. WebKit reads a scheme
// response's stream to its end whatever length it was given, so a range
// answer must end where the range does. Any thread.
GInputStream* bounded_stream_new(GInputStream* base, goffset limit);

}  // namespace orv::platform
