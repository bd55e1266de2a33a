/*
 * Pins down how identifiers become file names: each is escaped into a segment, and the item,
 * version and artifact segments are joined by "__". The purge and sweep of the blob folder rely on
 * these names being unambiguous.
 */
#include <gtest/gtest.h>

#include "store/segment.hpp"

namespace {

using orv::store::blob_stem;
using orv::store::file_segment;
using orv::store::is_blob_stem;
using orv::store::item_file_prefix;

// Escaping works on bytes, so the two UTF-8 bytes of one accented letter give "_c3_a9". The
// underscore is escaped as well, which leaves "_" free to mark an escape.
TEST(FileSegment, KeepsPortableCharactersAndEscapesEveryOtherByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Ab-9z", "Ab-9z"},
        {"a_b", "a_5fb"},
        {"../../x", "_2e_2e_2f_2e_2e_2fx"},
        {"a/b", "a_2fb"},
        {"a b", "a_20b"},
        {"\xc3\xa9", "_c3_a9"},
        {"", ""},
        {"C:\\evil", "C_3a_5cevil"},
    };
    for (const auto& [id, segment] : cases) EXPECT_EQ(file_segment(id), segment) << id;
}

TEST(FileSegment, NoTwoItemsShareTheStartOfTheirFileNames) {
    // Identifiers that the old rule ("-" joined, other characters made "-")
    // could not tell apart.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a", "a-b"}, {"a.b", "a-b"}, {"a", "a__b"}, {"a_", "a"}, {"a_5f", "a_"},
    };
    // Checked in both directions, since either id may be the shorter one. For example "a__b"
    // becomes "a_5f_5fb", which does not begin with "a__".
    for (const auto& [one, other] : pairs) {
        EXPECT_FALSE(blob_stem(other, "v", "x").starts_with(item_file_prefix(one))) << one << " / " << other;
        EXPECT_FALSE(blob_stem(one, "v", "x").starts_with(item_file_prefix(other))) << one << " / " << other;
    }
    EXPECT_EQ(blob_stem("i/1", "v.2", "a 3"), "i_2f1__v_2e2__a_203");
}

TEST(BlobStem, IsKnownFromTheNamesGivenBeforeSegmentsWereEscaped) {
    for (const std::string id : {"a", "", "_", "a__b", "a_5f", "\xc3\xa9", "../x", "550e8400-e29b-41d4"}) {
        EXPECT_TRUE(is_blob_stem(blob_stem(id, "v1", id))) << id;
    }
    // Refused for the wrong number of segments, a cut-off escape such as "_2", upper-case hex in
    // "_2F", or a bare ".".
    for (const std::string old : {"item-1-v1-a1", "a-b-v2-art", "item_1-v1-a1", "a_b-v_1-x", "a__b", "a__b__c__d",
                                  "a__b__c_", "a__b__c_2", "a__b__c_2F", "a.b__v__x"}) {
        EXPECT_FALSE(is_blob_stem(old)) << old;
    }
}

}  // namespace
