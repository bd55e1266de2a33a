/*
 * Pins the exact strings that the media type, content policy and origin helpers produce. The
 * policy is searched for fragments, so directives may be reordered, but the sources inside a
 * checked fragment may not.
 */
#include <gtest/gtest.h>

#include "schemes/ui_assets.hpp"

namespace {

using namespace orv::schemes;

// Matching is by suffix, so the earlier dots in the worker's name do not matter. ".mjs" does not
// end in ".js" and needs an entry of its own.
TEST(UiAssets, ServesModulesAsJavaScript) {
    EXPECT_EQ(mime_for("/assets/pdf.worker.min.mjs"), "text/javascript; charset=utf-8");
    EXPECT_EQ(mime_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(mime_for("/font.woff2"), "font/woff2");
    EXPECT_EQ(mime_for("/unknown.xyz"), "application/octet-stream");
}

TEST(UiAssets, PolicyNamesTheLibraryServerOnlyWhereItBelongs) {
    const std::string policy = content_security_policy("http://127.0.0.1:3000");
    EXPECT_NE(policy.find("img-src 'self' asset: asset://localhost data: blob: http://127.0.0.1:3000;"),
              std::string::npos);
    EXPECT_NE(policy.find("connect-src 'self' asset: asset://localhost http://127.0.0.1:3000"), std::string::npos);
    // A deck may link a video the library server serves over plain http.
    EXPECT_NE(policy.find("media-src 'self' asset: asset://localhost blob: https: http://127.0.0.1:3000;"),
              std::string::npos);
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
}

// The fragment runs from the directive name to its semicolon, so an added frame source, even
// 'self', fails the test.
TEST(UiAssets, PolicyFramesOnlyTheEmbeddedPlayers) {
    const std::string policy = content_security_policy("http://127.0.0.1:3000");
    EXPECT_NE(policy.find("frame-src https://www.youtube.com https://player.vimeo.com https://drive.google.com;"),
              std::string::npos)
        << policy;
}

// The search for a path starts after "://", so those slashes are not taken for it, and the port
// stays.
TEST(UiAssets, OriginDropsPathAndTrailingSlash) {
    EXPECT_EQ(origin_of("http://127.0.0.1:3000"), "http://127.0.0.1:3000");
    EXPECT_EQ(origin_of("https://library.example.com/api/"), "https://library.example.com");
    EXPECT_EQ(origin_of("https://library.example.com/"), "https://library.example.com");
}

}  // namespace
