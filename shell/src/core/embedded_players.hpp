#pragma once

#include <array>
#include <string_view>

namespace orv {

// The only origins a page may frame: the players a deck link is turned into.
// Any other address in a deck is named on the Stage and never loaded.
inline constexpr std::array<std::string_view, 3> embedded_player_origins{
    "https://www.youtube.com",
    "https://player.vimeo.com",
    "https://drive.google.com",
};

}  // namespace orv
