#pragma once

#include <string_view>

#include "core/version.hpp"

namespace orv::identity {

inline constexpr std::string_view app_id = "com.orvanestudios.presenter";
inline constexpr std::string_view product_name = "Orvane Presenter";
inline constexpr std::string_view description = "Orvane Presenter \u2014 guided portfolio presentation for sales calls";
// The name WebDriver clients ask for as browserName.
inline constexpr std::string_view automation_name = "orvane-presenter";

}  // namespace orv::identity
