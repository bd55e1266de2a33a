/*
 * Checks the two scheme servers by calling them directly as functions, with no web view involved.
 * Each request carries an address and an optional range header, and the tests inspect the status,
 * headers and body variant that come back. Successful bodies only describe what to send, a bundled
 * path or a slice of a file, so no content is read here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>

#include "schemes/asset_scheme.hpp"
#include "schemes/ui_scheme.hpp"
#include "store/tests/temp_dir.hpp"

namespace orv::schemes {
namespace {

using platform::BundledFile;
using platform::FileSlice;
using platform::SchemeRequest;

// Returns the first header whose name matches exactly, case included. An absent header gives "",
// so comparing with a non-empty value also proves presence.
std::string header(const platform::SchemeResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "";
}

struct UiCase {
    const char* uri;
    int status;
    const char* resource;  // the compiled-in path looked up, when the answer is one
};

TEST(UiServer, LooksUpTheDecodedPathOfTheUiHostOnly) {
    const auto serve = ui_server("default-src 'self'");
    for (const UiCase& c :
         {UiCase{"app://ui", 200, "/com/orvanestudios/presenter/ui/index.html"},
          UiCase{"app://ui/", 200, "/com/orvanestudios/presenter/ui/index.html"},
          UiCase{"app://ui/assets/a%20b.js?v=1#x", 200, "/com/orvanestudios/presenter/ui/assets/a b.js"},
          UiCase{"app://other/index.html", 404, nullptr}, UiCase{"app://uix/index.html", 404, nullptr},
          UiCase{"app://ui/bad%zzescape", 404, nullptr}}) {
        const auto response = serve(SchemeRequest{c.uri, std::nullopt});
        EXPECT_EQ(response.status, c.status) << c.uri;
        EXPECT_EQ(header(response, "Content-Security-Policy"), "default-src 'self'") << c.uri;
        const auto* bundled = std::get_if<BundledFile>(&response.body);
        // A 404 carries text instead of a BundledFile, so both sides become "" for those cases.
        EXPECT_EQ(bundled != nullptr ? bundled->path : "", c.resource != nullptr ? c.resource : "") << c.uri;
    }
}

// Member order matters: the file path and the server are both initialised from m_root, which must
// therefore be declared first.
class AssetServer : public ::testing::Test {
  protected:
    // The temporary stream is closed at the end of the statement, so all 10 bytes are on disk
    // before a test body runs.
    void SetUp() override { std::ofstream(m_file) << "0123456789"; }

    [[nodiscard]] std::string uri() const { return "asset://localhost" + m_file.string(); }

    orv::testing::TempDir m_root;
    std::filesystem::path m_file = m_root.path() / "clip.mp4";
    platform::SchemeServer m_serve = asset_server({m_root.path()});
};

TEST_F(AssetServer, AnswersAWholeFileARangeOrARefusal) {
    const auto whole = m_serve(SchemeRequest{uri(), std::nullopt});
    EXPECT_EQ(whole.status, 200);
    const auto* all = std::get_if<FileSlice>(&whole.body);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->offset, 0U);
    EXPECT_EQ(all->length, 10U);

    // Both ends of a range are inclusive: 2-5 covers 5 - 2 + 1 = 4 bytes.
    const auto part = m_serve(SchemeRequest{uri(), "bytes=2-5"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(header(part, "Content-Range"), "bytes 2-5/10");
    const auto* slice = std::get_if<FileSlice>(&part.body);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->offset, 2U);
    EXPECT_EQ(slice->length, 4U);

    // Only offsets 0 to 9 exist, so a range starting at 20 cannot be met; the answer gives the
    // real size instead.
    const auto beyond = m_serve(SchemeRequest{uri(), "bytes=20-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(header(beyond, "Content-Range"), "bytes */10");

    // A path outside the root is 403, while a missing file inside it is 404.
    EXPECT_EQ(m_serve(SchemeRequest{"asset://localhost/etc/passwd", std::nullopt}).status, 403);
    EXPECT_EQ(m_serve(SchemeRequest{uri() + ".missing", std::nullopt}).status, 404);
    for (const auto& response : {whole, part, beyond}) {
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "app://ui");
    }
}

}  // namespace
}  // namespace orv::schemes
