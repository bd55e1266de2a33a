/*
 * Shares each grabbed key combination among the windows that asked for it. add grabs a chord for
 * its first holder, remove_all releases it with its last, and on_key passes events to the current
 * holders, all through m_holders.
 */
#include "hotkeys/shortcut_service.hpp"

#include <vector>

#include "hotkeys/accelerator.hpp"

namespace orv::hotkeys {

ShortcutService::ShortcutService(GrabberFactory make_grabber, Deliver deliver)
    : m_make_grabber(std::move(make_grabber)), m_deliver(std::move(deliver)) {}

Status ShortcutService::add(const std::string& window, const std::string& accelerator) {
    const auto refuse = [&accelerator](const Error& reason) {
        return fail("could not register the shortcut " + accelerator + ": " + reason.message);
    };
    const auto chord = parse_accelerator(accelerator);
    if (!chord) return refuse(chord.error());
    if (!m_grabber) {
        auto grabber =
            m_make_grabber([this](const platform::KeyChord& key, platform::KeyState state) { on_key(key, state); });
        if (!grabber) return refuse(grabber.error());
        m_grabber = std::move(*grabber);
    }
    auto held = m_holders.find(*chord);
    if (held == m_holders.end()) {
        // The entry is added only after the grab succeeds, so a refused chord leaves no holder
        // behind.
        if (auto grabbed = m_grabber->grab(*chord); !grabbed) return refuse(grabbed.error());
        held = m_holders.emplace(*chord, std::set<std::pair<std::string, std::string>>{}).first;
    }
    // Repeating the same text changes nothing, but "Ctrl+B" and "Control+B" from one window are
    // two entries and both are delivered.
    held->second.emplace(window, accelerator);
    return {};
}

void ShortcutService::remove_all(const std::string& window) {
    for (auto held = m_holders.begin(); held != m_holders.end();) {
        std::erase_if(held->second, [&window](const auto& holder) { return holder.first == window; });
        if (held->second.empty()) {
            // Released before the erase, which destroys the chord being passed.
            m_grabber->release(held->first);
            held = m_holders.erase(held);
        } else {
            ++held;
        }
    }
}

void ShortcutService::on_key(const platform::KeyChord& chord, platform::KeyState state) {
    const auto held = m_holders.find(chord);
    if (held == m_holders.end()) return;
    // Copied first: a page answering a press may register or release at once.
    const std::vector<std::pair<std::string, std::string>> holders(held->second.begin(), held->second.end());
    for (const auto& [window, accelerator] : holders) m_deliver(window, accelerator, state);
}

}  // namespace orv::hotkeys
