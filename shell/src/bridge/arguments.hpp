#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace orv::bridge {

enum class ArgType {
    text,
    nullable_text,  // present, as text or null
    boolean,
    integer,     // a whole number that fits in 64 bits
    byte_array,  // an array of whole numbers 0..255
    object,      // a JSON object checked against nested parameters
};

struct Param {
    std::string name;
    ArgType type;
    std::vector<Param> fields = {};  // only for ArgType::object
};

// Arguments that passed validation against their parameters. The getters
// cannot fail for a declared parameter, so handlers read them without checks.
class Args {
  public:
    explicit Args(Json object) : m_object(std::move(object)) {}

    [[nodiscard]] std::string text(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> nullable_text(std::string_view name) const;
    [[nodiscard]] bool boolean(std::string_view name) const;
    [[nodiscard]] std::int64_t integer(std::string_view name) const;
    [[nodiscard]] std::vector<std::uint8_t> bytes(std::string_view name) const;
    [[nodiscard]] Args object(std::string_view name) const;
    [[nodiscard]] const Json& raw() const { return m_object; }

  private:
    Json m_object;
};

// One call as the page sends it: {"command": name, "args": {...}}.
struct Invocation {
    std::string command;
    Json args;
};

// Fails with the bridge's own error text when the message is not an
// invocation; says nothing yet about whether the command exists.
Result<Invocation> parse_invocation(std::string_view message);
// The same for a message already parsed: a state write carries megabytes of
// text, and parsing it a second time held the main loop for as long again.
Result<Invocation> invocation_of(Json message);

// Checks arguments against parameters before any of a command's own work.
Result<Args> decode_args(std::string_view command, const Json& args, const std::vector<Param>& params);

}  // namespace orv::bridge
