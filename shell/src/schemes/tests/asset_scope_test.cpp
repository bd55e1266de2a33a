/*
 * Checks which asset addresses resolve to a file and how range headers are read. The address tests
 * share a fixture that builds a fresh folder tree with two roots, one file inside them and one
 * outside, and removes it after each test. The range test needs no files and runs a table of
 * headers and sizes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "schemes/asset_scope.hpp"

namespace fs = std::filesystem;

namespace {

using namespace orv::schemes;

std::string encoded(const fs::path& path) {
    std::string out;
    for (const char c : path.string()) {
        if (c == '/') {
            out += "%2F";
        } else {
            out.push_back(c);
        }
    }
    return std::string(asset_prefix) + out;
}

class AssetScope : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orv-scope-XXXXXX").string();
        // mkdtemp writes the chosen name back into the pattern, which is why that string must be
        // mutable.
        m_base = ::mkdtemp(pattern.data());
        fs::create_directories(m_base / "data" / "blobs");
        fs::create_directories(m_base / "config");
        std::ofstream(m_base / "data" / "blobs" / "clip.bin") << "0123456789";
        std::ofstream(m_base / "secret.txt") << "outside";
        // The link's own path lies under a root but its target does not, so only following the
        // link shows that it leads out.
        fs::create_symlink(m_base / "secret.txt", m_base / "data" / "blobs" / "link.bin");
        m_roots = {m_base / "data", m_base / "config"};
    }
    void TearDown() override { fs::remove_all(m_base); }

    fs::path m_base;
    std::vector<fs::path> m_roots;
};

// The second address drops the path's leading slash because the prefix already ends in one, and
// the third shows that a query is ignored. The result is compared with the canonical path, as the
// temporary folder may itself be reached through a symlink.
TEST_F(AssetScope, ServesFilesUnderARootInEitherPathForm) {
    const fs::path clip = m_base / "data" / "blobs" / "clip.bin";
    for (const std::string& uri :
         {encoded(clip), std::string(asset_prefix) + clip.string().substr(1), encoded(clip) + "?v=1"}) {
        const auto resolved = resolve_asset(uri, m_roots);
        ASSERT_TRUE(std::holds_alternative<fs::path>(resolved)) << uri;
        EXPECT_EQ(std::get<fs::path>(resolved), fs::canonical(clip));
    }
}

// Covers a plain outside path, ".." in raw and encoded form, a symlink leading out, a wrong host,
// a wrong scheme, an encoded NUL, a cut-off escape and a root folder itself. All must give
// outside_scope; the cut-off escape does so even though no such file exists.
TEST_F(AssetScope, RefusesEveryWayOut) {
    const std::string blobs = (m_base / "data" / "blobs").string();
    const std::vector<std::string> refused = {
        encoded(m_base / "secret.txt"),
        std::string(asset_prefix) + blobs.substr(1) + "/../../secret.txt",
        std::string(asset_prefix) + blobs.substr(1) + "/%2e%2e/%2E%2E/secret.txt",
        encoded(m_base / "data" / "blobs" / "link.bin"),
        "asset://elsewhere/" + blobs.substr(1) + "/clip.bin",
        "file://" + blobs + "/clip.bin",
        std::string(asset_prefix) + blobs.substr(1) + "/clip.bin%00.txt",
        std::string(asset_prefix) + blobs.substr(1) + "/clip%2",
        encoded(m_base / "data"),
    };
    for (const auto& uri : refused) {
        const auto resolved = resolve_asset(uri, m_roots);
        ASSERT_TRUE(std::holds_alternative<AssetRefusal>(resolved)) << uri;
        EXPECT_EQ(std::get<AssetRefusal>(resolved), AssetRefusal::outside_scope) << uri;
    }
}

TEST_F(AssetScope, AMissingFileInsideARootIsNotFound) {
    // Only the file is missing; its folder exists under a root, which separates this answer from a
    // scope refusal.
    const auto resolved = resolve_asset(encoded(m_base / "data" / "blobs" / "gone.bin"), m_roots);
    ASSERT_TRUE(std::holds_alternative<AssetRefusal>(resolved));
    EXPECT_EQ(std::get<AssetRefusal>(resolved), AssetRefusal::not_found);
}

// For 100 bytes, "90-500" is cut to 90-99, "-10" means the last ten bytes and "-500" the whole
// file. A start at or past the end, or an empty suffix, is unsatisfiable. Reversed, multiple,
// non-numeric and too large values count as no range; the twenty-digit start does not fit in 64
// bits.
TEST(ParseRange, AnswersSingleRangesAndIgnoresTheRest) {
    struct Case {
        std::string header;
        std::uint64_t size;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // nullopt: whole file or unsatisfiable
        bool unsatisfiable;
    };
    const std::vector<Case> cases = {
        {"bytes=0-9", 100, std::pair{0, 9}, false},
        {"bytes=90-", 100, std::pair{90, 99}, false},
        {"bytes=90-500", 100, std::pair{90, 99}, false},
        {"bytes=-10", 100, std::pair{90, 99}, false},
        {"bytes=-500", 100, std::pair{0, 99}, false},
        {"bytes=100-", 100, std::nullopt, true},
        {"bytes=-0", 100, std::nullopt, true},
        {"bytes=0-", 0, std::nullopt, true},
        {"bytes=5-1", 100, std::nullopt, false},
        {"bytes=0-1,5-6", 100, std::nullopt, false},
        {"items=0-1", 100, std::nullopt, false},
        {"bytes=a-b", 100, std::nullopt, false},
        {"bytes=99999999999999999999-", 100, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_range(c.header, c.size);
        if (c.range) {
            ASSERT_TRUE(parsed && std::holds_alternative<ByteRange>(*parsed)) << c.header;
            EXPECT_EQ(std::get<ByteRange>(*parsed).first, c.range->first) << c.header;
            EXPECT_EQ(std::get<ByteRange>(*parsed).last, c.range->second) << c.header;
        } else if (c.unsatisfiable) {
            ASSERT_TRUE(parsed && std::holds_alternative<Unsatisfiable>(*parsed)) << c.header;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.header;
        }
    }
}

}  // namespace
