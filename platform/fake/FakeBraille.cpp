/*
 * Keeps the program's latest text apart from what the display shows: a write or a regained focus
 * passes the text through one step that records it, logs it and returns to its first display-full.
 * Panning moves only an index, which is turned into cells when they are asked for. Key presses and
 * the loss of the server wait in one queue until they are taken.
 */
#include "FakeBraille.h"
#include "platform/text/Utf8.h"
#include <algorithm>

namespace platform::fake {

namespace {

std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size())
        out += utf8::NextCodePoint(text, pos);
    return out;
}

} // namespace

void FakeBraille::Write(const std::string& text) {
    latest_ = text;
    hasText_ = true;
    if (Connected && Focused) Put(text);
}

void FakeBraille::SetFocus(bool focused, uint64_t windowId) {
    WindowId = windowId;
    if (Focused == focused) return;
    Focused = focused;
    if (Focused && Connected && hasText_) Put(latest_);
}

void FakeBraille::Put(const std::string& text) {
    window_ = 0;
    Shown.push_back(text);
    log_.Write("braille", text);
}

std::string FakeBraille::Showing() const {
    return Shown.empty() || !Connected || !Focused ? "" : Shown.back();
}

std::string FakeBraille::Window() const {
    const std::u32string text = CodePoints(Showing());
    const auto windows = BrailleWindows(text, Cells);
    // Raising Cells after a pan leaves fewer display-fulls, so window_ can lie past the last one;
    // it is then held to the last.
    const BrailleWindow w = windows[std::min(window_, windows.size() - 1)];
    std::string out;
    for (char32_t c : text.substr(w.begin, w.length))
        utf8::AppendUtf8(out, c);
    return out;
}

void FakeBraille::Pan(bool forward) {
    const size_t count = BrailleWindows(CodePoints(Showing()), Cells).size();
    if (forward && window_ + 1 < count) ++window_;
    if (!forward && window_ > 0) --window_;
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
    // Keys pressed earlier stay ahead of the loss in the queue.
    keys_.push_back({EventType::BrailleLost, 0, 0});
    if (wake_) wake_();
}

void FakeBraille::Press(uint16_t key, uint8_t modifiers) {
    // Its keys go to whichever window has the display.
    if (!Focused) return;
    keys_.push_back({EventType::KeyDown, key, modifiers});
    if (wake_) wake_();
}

} // namespace platform::fake
