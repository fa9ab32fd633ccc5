#pragma once
#include "Window.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's braille display, reached through the braille server when one answers.
// Without a server nothing is shown and no key comes. The display is the program's only
// while its window has the focus; meanwhile the screen reader or the program that has the
// focus shows its own text there and gets the display's keys.
class IBraille {
  public:
    virtual ~IBraille() = default;
    // Shows `text` (UTF-8) on the display in place of what was there (an empty text blanks
    // it), and returns at once. Without the focus the text is kept and shown when the focus
    // comes back. A server that went away is looked for again with the next text.
    virtual void Write(const std::string& text) = 0;
    // The program's window has got (true) or lost the focus. `windowId` names the window to
    // the braille server's focus tracking (an X window id; 0 when there is none).
    virtual void SetFocus(bool focused, uint64_t windowId) = 0;
    // The oldest event of the display not yet taken: a key pressed on it, as the keyboard's
    // key-down it stands for, or BrailleLost once when a display that had a connection lost
    // it and could not be reached again at once.
    virtual std::optional<Event> TakeEvent() = 0;
    // `wake` runs, on any thread, whenever such an event comes in (so that a window waiting
    // for events can stop waiting). An empty one turns that off.
    virtual void SetKeyWake(std::function<void()> wake) = 0;
};

// One display-full of a text longer than the display: `length` characters from `begin`.
struct BrailleWindow {
    size_t begin = 0, length = 0;
    bool operator==(const BrailleWindow&) const = default;
};

// A blank cell: a space, or a braille pattern without dots (what contracted braille gives).
inline bool IsBrailleBlank(char32_t c) {
    return c == U' ' || c == U'\u2800';
}

// The display-fulls a text of `text.size()` characters pans through on a display of `cells`
// cells: each ends at a word's end wherever the word fits the display, the blanks between
// two of them are shown by neither, and only a word longer than the display is cut at its
// width. A text that fits (or a display without cells) is one window.
inline std::vector<BrailleWindow> BrailleWindows(std::u32string_view text, size_t cells) {
    std::vector<BrailleWindow> windows;
    const size_t n = text.size();
    if (cells == 0 || n <= cells) {
        windows.push_back({0, n});
        return windows;
    }
    size_t pos = 0;
    while (pos < n && IsBrailleBlank(text[pos]))
        ++pos;
    while (pos < n) {
        if (n - pos <= cells) {
            windows.push_back({pos, n - pos});
            break;
        }
        // The last blank at most one past the window's edge: the words before it fit.
        size_t end = pos + cells;
        while (end > pos && !IsBrailleBlank(text[end]))
            --end;
        if (end == pos) end = pos + cells; // one word wider than the display
        size_t shown = end;
        while (shown > pos && IsBrailleBlank(text[shown - 1]))
            --shown;
        windows.push_back({pos, shown - pos});
        pos = end;
        while (pos < n && IsBrailleBlank(text[pos]))
            ++pos;
    }
    if (windows.empty()) windows.push_back({0, 0}); // nothing but blanks
    return windows;
}

} // namespace platform
