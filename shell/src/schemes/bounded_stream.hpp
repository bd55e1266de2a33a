#pragma once

#include <gio/gio.h>

namespace orv::schemes {

// Wraps a stream so it ends after `limit` bytes. WebKit reads a scheme
// response's stream to its end whatever length it was given, so a range
// answer must end where the range does.
GInputStream* bounded_stream_new(GInputStream* base, goffset limit);

}  // namespace orv::schemes
