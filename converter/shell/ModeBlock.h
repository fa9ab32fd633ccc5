#pragma once
#include <cstdint>
#include <span>

namespace halvicor {
struct AppState;

// One row of the dispatcher's table: a screen's condition, its keys and its repaint.
// The dispatcher walks the rows in order and tests each row's condition when it reaches
// it, so a row sees the mode an earlier row has just set in the same key event.
struct ModeBlock {
    bool (*active)(const AppState&);
    void (*keys)(AppState&, uint16_t& key, uint8_t modifiers); // nullptr: keys ignored
    void (*redraw)(AppState&); // nullptr: the upper area stays black until the next key
};

using ModeTableView = std::span<const ModeBlock>;

} // namespace halvicor
