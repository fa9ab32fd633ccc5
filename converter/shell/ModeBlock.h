#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace halvicor {
struct AppState;
struct WindowTimer;

// A window timer a screen owns: its switch and next due time live in AppState, the main
// loop calls `tick` every `intervalMs` while it is enabled, and at once when `done` says
// the work it watches has ended (so that the end is not left for the next interval).
struct ModeTimer {
    WindowTimer AppState::*state = nullptr; // nullptr: the row has no timer
    uint32_t intervalMs = 1000;
    void (*tick)(AppState&) = nullptr;
    bool (*done)(const AppState&) = nullptr; // nullptr: it ticks on its interval alone
};

// A key a row takes, or a run of them (vk::LetterA to vk::LetterZ). vk::Ctrl and vk::Shift
// stand for the Ctrl and Shift states: the key itself, or any key with only it held.
struct KeyRun {
    constexpr KeyRun(uint16_t key) : first(key), last(key) {}
    constexpr KeyRun(uint16_t from, uint16_t to) : first(from), last(to) {}
    uint16_t first, last;
};

// One row of the dispatcher's table: a screen's condition, its keys, its repaint, how the
// file list opens it, what it times and what it shows on the braille display. The
// dispatcher walks the rows in order and tests each row's condition when it reaches it, so
// a row sees the mode an earlier row has just set in the same key event.
struct ModeBlock {
    // The screen's name in install/Keys.tsv, whose key list for it a test holds against the
    // keys its rows take; rows of one screen share it. Empty for a row without keys.
    std::string_view name = {};
    bool (*active)(const AppState&) = nullptr;
    // nullptr: keys ignored
    void (*keys)(AppState&, uint16_t& key, uint8_t modifiers) = nullptr;
    // The keys `keys` is called with (RowTakesKey); every other key passes the row by.
    std::span<const KeyRun> takes = {};
    // The row also takes every row's openKey: its keys open the other screens (the list).
    bool opensScreens = false;
    // nullptr: the upper area stays black until the next key
    void (*redraw)(AppState&) = nullptr;

    // Opening from the file list: `openKey` (0: none) runs `open`, after stopping playback
    // when the screen works on the file. With `takesKey` the key ends there, so that the
    // new screen's own row, later in the table, does not take it as its first key.
    uint16_t openKey = 0;
    bool stopsPlayback = false;
    bool takesKey = false;
    void (*open)(AppState&) = nullptr;

    ModeTimer timer = {};

    // What the screen shows at its cursor, for the braille display: the text a sighted user
    // reads there, not how it is said. Asked after every event while the row is the first
    // active one; nullptr: the display keeps what it has.
    std::string (*shown)(const AppState&) = nullptr;

    // CurrentDir has changed on disk (a conversion has written a file there): a screen that
    // lists it reads it again, whatever screen is open. Called for every row that has it,
    // so that the work that changed the folder needs to know no screen; nullptr: nothing.
    void (*folderChanged)(AppState&) = nullptr;
};

using ModeTableView = std::span<const ModeBlock>;

} // namespace halvicor
