#include <gtest/gtest.h>

#include "store/segment.hpp"

namespace {

using orv::store::blob_stem;
using orv::store::safe_segment;

TEST(SafeSegment, KeepsOnlyPortableCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ab-9_z", "Ab-9_z"},
        {"../../x", "------x"},
        {"a/b", "a-b"},
        {"a b", "a-b"},
        {"\xc3\xa9", "-"},             // one two-byte character becomes one "-"
        {"x\xf0\x9f\x8e\xac" "y", "x-y"},  // and so does a four-byte one
        {"", ""},
        {"C:\\evil", "C--evil"},
    };
    for (const auto& [id, safe] : cases) EXPECT_EQ(safe_segment(id), safe) << id;
}

TEST(SafeSegment, StemJoinsTheThreeSafeParts) { EXPECT_EQ(blob_stem("i/1", "v.2", "a 3"), "i-1-v-2-a-3"); }

}  // namespace
