/*
 * Keeps shown texts and pending keys in memory; a key or the loss is queued before the wake runs,
 * so the woken reader finds it.
 */
#include "FakeBraille.h"

namespace platform::fake {

void FakeBraille::Write(const std::string& text) {
    // A dropped text is not logged either.
    if (text.empty() || !Connected) return;
    Shown.push_back(text);
    log_.Write("braille", text);
}

std::optional<Event> FakeBraille::TakeEvent() {
    if (keys_.empty()) return std::nullopt;
    Event e = keys_.front();
    keys_.pop_front();
    return e;
}

void FakeBraille::Disconnect() {
    if (!Connected) return;
    Connected = false;
    keys_.push_back({EventType::BrailleLost, 0, 0});
    if (wake_) wake_();
}

void FakeBraille::Press(uint16_t key, uint8_t modifiers) {
    keys_.push_back({EventType::KeyDown, key, modifiers});
    if (wake_) wake_();
}

} // namespace platform::fake
