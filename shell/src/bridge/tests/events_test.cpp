/*
 * Checks the text that reaches the page, both the script that delivers an event and the envelope
 * that answers a command.
 */
#include <gtest/gtest.h>

#include "bridge/events.hpp"
#include "bridge/page_bridge.hpp"
#include "bridge/raw_json.hpp"

namespace {

using orv::Json;

TEST(EventScript, PayloadTextCannotBreakOutOfTheScript) {
    const auto script =
        orv::bridge::event_script("stage-state", Json{{"title", "</script>\"); alert(1); (\"\u2028\xc3\xa9"}});
    EXPECT_EQ(script.find("\xe2\x80\xa8"), std::string::npos);  // raw line separator
    EXPECT_NE(script.find(R"(__deliver("stage-state", {"title":"</script>\"); alert(1); (\"\u2028\u00e9"});)"),
              std::string::npos)
        << script;
}

TEST(EncodeOutcome, CarriesValueOrErrorText) {
    EXPECT_EQ(orv::bridge::encode_outcome(Json{{"a", 1}}), R"({"ok":{"a":1}})");
    // A null answer still counts as success and keeps its `ok` key.
    EXPECT_EQ(orv::bridge::encode_outcome(Json()), R"({"ok":null})");
    // Held JSON goes as it is, not as a string of it.
    EXPECT_EQ(orv::bridge::encode_outcome(orv::bridge::raw_json(R"({"a":[1,"\u00e9"]})")),
              R"({"ok":{"a":[1,"\u00e9"]}})");
    EXPECT_EQ(orv::bridge::encode_outcome(orv::fail("database error: disk I/O error")),
              R"({"error":"database error: disk I/O error"})");
}

}  // namespace
