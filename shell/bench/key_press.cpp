// Presses keys on the X display for the desktop benchmarks, one chord per line
// of standard input ("ctrl+Right"), and answers each with the wall-clock time
// in milliseconds at which the chord's key went down. Starting a new program
// for every key costs tens of milliseconds that no person's key press costs,
// so one long-lived connection sends them all.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Chord {
    std::vector<KeyCode> modifiers;
    KeyCode key = 0;
};

KeyCode modifier_code(Display* display, const std::string& name) {
    if (name == "ctrl") return XKeysymToKeycode(display, XK_Control_L);
    if (name == "shift") return XKeysymToKeycode(display, XK_Shift_L);
    if (name == "alt") return XKeysymToKeycode(display, XK_Alt_L);
    if (name == "super") return XKeysymToKeycode(display, XK_Super_L);
    return 0;
}

// Answers a chord with no key when a part of the line names nothing.
Chord parse(Display* display, const std::string& line) {
    Chord chord;
    std::stringstream parts(line);
    std::string part;
    std::vector<std::string> names;
    while (std::getline(parts, part, '+')) names.push_back(part);
    if (names.empty()) return chord;
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        const KeyCode code = modifier_code(display, names[index]);
        if (code == 0) return chord;
        chord.modifiers.push_back(code);
    }
    const KeySym symbol = XStringToKeysym(names.back().c_str());
    if (symbol != NoSymbol) chord.key = XKeysymToKeycode(display, symbol);
    return chord;
}

double now_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(since_epoch).count();
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key-press: could not connect to the X display named by DISPLAY\n");
        return 1;
    }
    int ignored = 0;
    if (XTestQueryExtension(display, &ignored, &ignored, &ignored, &ignored) == False) {
        std::fprintf(stderr, "key-press: the X display does not offer the XTEST extension\n");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const Chord chord = parse(display, line);
        if (chord.key == 0) {
            std::printf("error: no key is named %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        for (const KeyCode code : chord.modifiers) XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        const double pressed_at = now_ms();
        XTestFakeKeyEvent(display, chord.key, True, CurrentTime);
        XFlush(display);
        XTestFakeKeyEvent(display, chord.key, False, CurrentTime);
        std::for_each(chord.modifiers.rbegin(), chord.modifiers.rend(),
                      [display](KeyCode code) { XTestFakeKeyEvent(display, code, False, CurrentTime); });
        XSync(display, False);
        std::printf("%.3f\n", pressed_at);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
