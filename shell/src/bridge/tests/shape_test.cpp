/*
 * Checks `conforms` and `describe` against shapes made with the builders. One record shape and one
 * value that fits it serve most of the checks; each failing case changes that value in a single
 * place, so the message must name that place.
 */
#include <gtest/gtest.h>

#include "bridge/shape.hpp"

namespace {

using orv::Json;
using namespace orv::bridge;

const Shape blob = shape::object({{"handle", shape::text()},
                                  {"sizeBytes", shape::integer()},
                                  {"thumb", shape::or_null(shape::text())},
                                  {"phase", shape::one_of({"connecting", "storing"})},
                                  {"labels", shape::array_of(shape::text())}});

Json fitting() {
    return Json{{"handle", "/b/1"}, {"sizeBytes", 5}, {"thumb", nullptr}, {"phase", "storing"}, {"labels", {"main"}}};
}

TEST(Conforms, AcceptsARecordWithExactlyItsFields) {
    EXPECT_TRUE(conforms(fitting(), blob).ok());
    EXPECT_TRUE(conforms(Json(), shape::nothing()).ok());
    // An allowed null passes before any field is looked for, so none is missing.
    EXPECT_TRUE(conforms(Json(), shape::or_null(blob)).ok());
}

TEST(Conforms, NamesThePathOfTheFirstValueThatDoesNotFit) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"sizeBytes", 1.5}}, "sizeBytes must be a whole number, not 1.5"},
        {Json{{"handle", nullptr}}, "handle must be text, not null"},
        {Json{{"thumb", 3}}, "thumb must be text or null, not 3"},
        {Json{{"phase", "resting"}}, R"(phase must be one of "connecting", "storing", not "resting")"},
        {Json{{"labels", {"main", 2}}}, "labels.1 must be text, not 2"},
        {Json{{"extra", true}}, "extra is not declared"},
    };
    for (const auto& [change, error] : cases) {
        Json value = fitting();
        // `update` replaces a key or adds one, which is how `extra` gets in; it cannot remove a
        // key, so the missing field is tested apart below.
        value.update(change);
        const auto checked = conforms(value, blob);
        ASSERT_FALSE(checked.ok()) << change;
        EXPECT_EQ(checked.error().message, error);
    }
    Json missing = fitting();
    missing.erase("thumb");
    EXPECT_EQ(conforms(missing, blob).error().message, "thumb is missing");
    // Without a field or element the path is empty, and the message says `the value` instead.
    EXPECT_EQ(conforms(Json(1), shape::nothing()).error().message, "the value must be null, not 1");
}

// Neither `nullable` nor `values` is written unless set, so a plain integer field has just its
// name and type.
TEST(DescribeShape, WritesTheContractTablesWords) {
    EXPECT_EQ(describe(shape::or_null(shape::array_of(shape::one_of({"a", "b"})))),
              (Json{{"type", "array"}, {"nullable", true}, {"items", {{"type", "text"}, {"values", {"a", "b"}}}}}));
    EXPECT_EQ(describe(shape::object({{"n", shape::integer()}})),
              (Json{{"type", "object"}, {"fields", Json::array({{{"name", "n"}, {"type", "integer"}}})}}));
}

}  // namespace
