#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orv::bridge {

// JSON text the shell already holds, answered to the page as it is: a large
// record is neither parsed here nor escaped into a string that the page would
// then parse twice. The text travels as the bytes of a binary value, which no
// other answer ever holds. Only text known to be JSON may be given.
Json raw_json(std::string_view text);

// The text of a value made by `raw_json`; nothing for any other value.
std::optional<std::string_view> raw_json_text(const Json& value);

}  // namespace orv::bridge
