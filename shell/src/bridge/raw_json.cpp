/*
 * Copies JSON text into a binary value's bytes and reads it back as a view into that value, which
 * must outlive the view.
 */
#include "bridge/raw_json.hpp"

#include <cstdint>
#include <vector>

namespace orv::bridge {

Json raw_json(std::string_view text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<std::string_view> raw_json_text(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace orv::bridge
