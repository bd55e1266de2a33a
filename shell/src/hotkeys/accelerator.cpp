/*
 * Turns accelerator text into a KeyChord by splitting it at each "+", then reading the parts from
 * left to right. Every part but the last must be a modifier and adds its bit to the chord; the
 * last must be a key, which is stored under one canonical spelling. The first part that breaks
 * this ends the parse with its own reason, and no partial chord is returned.
 */
#include "hotkeys/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::hotkeys {
namespace {

using platform::Modifier;

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is defined only for unsigned char values and EOF, so the parameter type matters
    // for bytes above 127, such as those of UTF-8 letters.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<unsigned> modifier_named(std::string_view token) {
    static const std::array<std::pair<std::string_view, unsigned>, 12> modifiers = {{
        {"commandorcontrol", Modifier::control},
        {"cmdorctrl", Modifier::control},
        {"control", Modifier::control},
        {"ctrl", Modifier::control},
        {"shift", Modifier::shift},
        {"alt", Modifier::alt},
        {"option", Modifier::alt},
        {"command", Modifier::super},
        {"cmd", Modifier::super},
        {"super", Modifier::super},
        {"meta", Modifier::super},
        {"windows", Modifier::super},
    }};
    const std::string name = lower(token);
    for (const auto& [candidate, bit] : modifiers) {
        if (candidate == name) return bit;
    }
    return std::nullopt;
}

std::optional<std::string> key_named(std::string_view token) {
    if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0])) != 0) {
        // Letters are stored in upper case, so "b" and "B" give equal chords.
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(token[0]))));
    }
    const std::string name = lower(token);
    // Two or three characters leave at most two digits, so std::stoi can neither overflow nor see
    // an empty string. "f24" gives 24 and passes, "f25" is out of range, and "f05" is stopped by
    // its leading zero.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        const std::string digits = name.substr(1);
        if (std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            const int number = std::stoi(digits);
            if (number >= 1 && number <= 24 && digits[0] != '0') return "F" + digits;
        }
    }
    static const std::array<std::pair<std::string_view, std::string_view>, 20> keys = {{
        {"right", "Right"},   {"left", "Left"},           {"up", "Up"},
        {"down", "Down"},     {"home", "Home"},           {"end", "End"},
        {"pageup", "PageUp"}, {"pagedown", "PageDown"},   {"insert", "Insert"},
        {"delete", "Delete"}, {"backspace", "Backspace"}, {"tab", "Tab"},
        {"space", "Space"},   {"enter", "Enter"},         {"return", "Enter"},
        {"escape", "Escape"}, {"esc", "Escape"},          {"plus", "Plus"},
        {"minus", "Minus"},   {"period", "Period"},
    }};
    for (const auto& [candidate, canonical] : keys) {
        if (candidate == name) return std::string(canonical);
    }
    return std::nullopt;
}

std::vector<std::string_view> split_on_plus(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('+', start);
        // Empty parts are kept, so the caller can refuse them: "Ctrl++" gives "Ctrl", "" and "".
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

Result<platform::KeyChord> parse_accelerator(std::string_view text) {
    if (text.empty()) return fail("the shortcut is empty");
    const auto parts = split_on_plus(text);
    platform::KeyChord chord;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto part = parts[i];
        if (part.empty()) return fail("it has an empty part (write \"Plus\" for the + key)");
        const bool last = i + 1 == parts.size();
        if (const auto modifier = modifier_named(part)) {
            if (last) return fail("it names no key after its modifiers");
            // Bits are combined with OR, so naming a modifier twice changes nothing:
            // "Ctrl+Control+B" equals "Ctrl+B".
            chord.modifiers |= *modifier;
            continue;
        }
        if (!last) return fail("\u201c" + std::string(part) + "\u201d is not a modifier");
        const auto key = key_named(part);
        if (!key) return fail("\u201c" + std::string(part) + "\u201d is not a key that can be grabbed");
        chord.key = *key;
    }
    return chord;
}

}  // namespace orv::hotkeys
