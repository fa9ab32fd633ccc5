#include "AppState.h"
#include "Conversion.h"
#include "platform/Canvas.h"
#include "shell/Screen.h"
#include "shell/Tr.h"

#include <string>

namespace halvicor {

using platform::Color;
using platform::ICanvas;

namespace {

// Kept as users know it: the meter's segments, colours and texts where they always were.
constexpr int kTop = 10, kBottom = kListHeight - 10;

// A one-pixel pen line from (x1, kTop) to (x2, kBottom), x2 = x1 or x1 + 1, its last
// point left out as a pen draws it: the upper half in the first column, the lower half
// in the second.
void PenLine(ICanvas& c, int x1, int x2, Color colour) {
    const int middle = (kTop + kBottom) / 2;
    if (x1 == x2) {
        c.FillRoundRect(x1, kTop, x1 + 1, kBottom, 0, 0, colour);
        return;
    }
    c.FillRoundRect(x1, kTop, x1 + 1, middle, 0, 0, colour);
    c.FillRoundRect(x2, middle, x2 + 1, kBottom, 0, 0, colour);
}

Color SegmentColour(int k, int i) {
    auto u = [](int v) { return static_cast<uint8_t>(v); };
    switch (k) {
    case 0:
        return {128, u(64 + i), 255};
    case 1:
        return {128, u(128 + i), 255};
    case 2:
        return {128, u(192 + i), 255};
    case 3:
        return {128, 255, u(255 - i)};
    case 4:
        return {128, 255, u(192 - i)};
    case 5:
        return {u(128 + i), 255, 128};
    case 6:
        return {u(192 + i), 255, 128};
    case 7:
        return {255, u(255 - i), 128};
    case 8:
        return {255, u(192 - i), 128};
    default:
        return {255, u(128 - i), 128};
    }
}

void Redraw(AppState& s) {
    ShowProgress(s, static_cast<uint8_t>(s.EncodeProgress));
}

// TRANSLATORS: drawn under the percentage while a file is converted, as large as fits.
constexpr MarkedText kConverting = N_("Converting...");

// The progress screen's two texts, from the top: the percentage and "Converting...".
std::string ProgressShown(const AppState& s, int percent) {
    return std::to_string(percent) + " " + Tr(s, kConverting);
}
std::string EncodingShown(const AppState& s) {
    return ProgressShown(s, s.EncodeProgress);
}
// The decoding's meter follows the timer's ticks (Timer1Timer).
std::string DecodingShown(const AppState& s) {
    return ProgressShown(s, s.Convert.TimerTicks * 5);
}

bool Encoding(const AppState& s) {
    return s.EncodeProgress != 100;
}

bool Decoding(const AppState& s) {
    return s.ScreenMode == ModeBusy;
}

} // namespace

bool EncodingEnded(const AppState& s) {
    return s.EncodeProgress >= 100;
}

void DrawMeterSegment(ICanvas& canvas, int k) {
    const int x0 = 70 * k + 70;
    int penX = x0;
    for (int i = 0; i < 64; ++i) {
        PenLine(canvas, penX, x0 + i, SegmentColour(k, i));
        penX = x0 + i;
    }
}

void DrawProgressScreen(AppState& s, uint8_t percent) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Black);
    ICanvas& c = *s.ListBitmap;
    for (int k = 0; k < 10; ++k)
        if (k == 0 || percent >= 10 * k) DrawMeterSegment(c, k);
    // Separators: a black pen three pixels wide.
    for (int i = 0; i < 10; ++i) {
        const int x = 70 * i + 65;
        c.FillRoundRect(x - 1, 0, x + 2, kListHeight, 0, 0, platform::colors::Black);
    }
    const std::string number = std::to_string(percent);
    const int half = c.Width() / 2;
    c.TextOut(half - 100, 60, 200, platform::colors::Black, std::nullopt, number);
    c.TextOut(half - 95, 55, 200, platform::colors::Gray, std::nullopt, number);
    c.TextOut(half - 90, 50, 200, platform::colors::White, std::nullopt, number);
    // Both copies at the height at which the one further right still ends in the picture.
    const std::string converting = Tr(s, kConverting);
    const int h = c.FittingHeight(105, 160, converting);
    c.TextOut(100, 280, h, platform::colors::Gray, std::nullopt, converting);
    c.TextOut(105, 275, h, platform::colors::White, std::nullopt, converting);
}

void ShowProgress(AppState& s, uint8_t percent) {
    DrawProgressScreen(s, percent);
    ShowListPicture(s);
}

// Both timers keep their once-a-second cadence for the progress, and take the end at once.
ModeBlock DecodeWaitBlock() {
    return {.active = &Decoding,
            .timer = {&AppState::Timer1, 1000, &Timer1Timer, &DecodeToolEnded},
            .shown = &DecodingShown};
}

ModeBlock ProgressBlock() {
    return {.active = &Encoding,
            .redraw = &Redraw,
            .timer = {&AppState::Timer2, 1000, &Timer2Timer, &EncodingEnded},
            .shown = &EncodingShown};
}

} // namespace halvicor
