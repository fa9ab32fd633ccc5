#include "Screen.h"
#include "AppState.h"
#include "Entries.h"
#include "Messages.h"
#include "platform/text/Utf8.h"
#include <algorithm>
#include <optional>

namespace halvicor {

using namespace platform;

namespace {

constexpr int kBottomHeight = 90;
constexpr size_t kBottomChars = 30;

// Shadowed large text of the bottom line: gray first, then white offset. A text too wide
// for the line is made smaller, both copies alike, so that the gray one ends there too.
// Kept as users know it: the two copies at (23, 12) and (20, 15), 90 pixels high.
void DrawBottomText(AppState& s, const std::string& text) {
    const int height = s.LineBitmap->FittingHeight(23, kBottomHeight, text);
    s.LineBitmap->TextOut(23, 12, height, colors::Gray, std::nullopt, text);
    s.LineBitmap->TextOut(20, 15, height, colors::White, std::nullopt, text);
}

bool HasPictures(const AppState& s) {
    return s.ListBitmap && s.LineBitmap;
}

void ShowLine(AppState& s) {
    int w = s.Sys.window.Width(), h = s.Sys.window.Height();
    s.Sys.window.Stretch(*s.LineBitmap, {0, h - kLineHeight, w, h});
}

} // namespace

void ClearScreen(AppState& s, ClearKind kind) {
    if (!HasPictures(s)) return; // start-up stopped before the pictures were made
    auto& list = *s.ListBitmap;
    switch (kind) {
    case ClearKind::Black:
        list.Fill(colors::Black);
        break;
    case ClearKind::Green:
    case ClearKind::Blue:
        list.Fill(colors::Black);
        list.FillRoundRect(0, 0, list.Width(), list.Height(), 50, 50,
                           kind == ClearKind::Green ? colors::Green : colors::Blue);
        break;
    case ClearKind::Window:
        s.Sys.window.FillBlack();
        break;
    }
    s.LineBitmap->Fill(colors::Black);
}

void DrawFileList(AppState& s) {
    if (!HasPictures(s)) return;
    ClearScreen(s, ClearKind::Window);
    const FileEntry& current = CurrentEntry(s);
    if (current.IsDir())
        ClearScreen(s, ClearKind::Black);
    else if (IsWavFile(current))
        ClearScreen(s, ClearKind::Green);
    else if (IsMp3File(current))
        ClearScreen(s, ClearKind::Blue);

    auto& list = *s.ListBitmap;
    // Kept as users know it: a row every 20 pixels, 18 high for a file and 20 for a folder,
    // so 22 whole rows and half a 23rd. Rows below the picture's edge would be cut off
    // anyway.
    for (int32_t i = 0; int64_t(s.ListTop) + i <= s.LastIndex && 20 * i < list.Height(); ++i) {
        const FileEntry& e = s.FileList[size_t(s.ListTop + i)];
        list.TextOut(10, 20 * i, e.IsDir() ? 20 : 18, colors::White, colors::Black, e.Name);
    }
    if (current.IsDir())
        list.TextOut(10, 20 * s.ListRow, 20, colors::Black, colors::Aqua, current.Name);
    else
        list.TextOut(10, 20 * s.ListRow, 18, colors::Gray, colors::Aqua, current.Name);

    DrawBottomText(s, utf8::FirstCodePoints(current.Name, kBottomChars));
}

void DrawBottomLine(AppState& s, const std::string& text) {
    if (!HasPictures(s)) return;
    s.LineBitmap->Fill(colors::Black);
    DrawBottomText(s, text);
    ShowLine(s);
}

void ShowListPicture(AppState& s) {
    if (!HasPictures(s)) return;
    int w = s.Sys.window.Width(), h = s.Sys.window.Height();
    s.Sys.window.Stretch(*s.ListBitmap, {0, 0, w, h - 200});
}

void ShowScreen(AppState& s) {
    if (!HasPictures(s)) return;
    ShowListPicture(s);
    ShowLine(s);
}

void RedrawMode(AppState& s) {
    if (DrawScreenMessage(s)) return;
    for (const ModeBlock& block : s.Modes) {
        if (!block.active(s)) continue;
        if (block.redraw) {
            block.redraw(s);
            return;
        }
        break;
    }
    // No repaint of its own: the window shows its black background until the next key
    // draws the screen; nothing of the old picture may stay.
    s.Sys.window.FillBlack();
}

void Shadowed(ICanvas& c, int x, int y, int height, Color back, Color front,
              const std::string& text, int step) {
    c.TextOut(x + 2 * step, y - 2 * step, height, back, std::nullopt, text);
    c.TextOut(x + step, y - step, height, colors::Gray, std::nullopt, text);
    c.TextOut(x, y, height, front, std::nullopt, text);
}

void DrawAnswers(ICanvas& c, bool yes, const std::string& yesText, const std::string& noText) {
    if (yes) {
        Shadowed(c, 20, 100, 400, colors::Black, colors::White, yesText);
        Shadowed(c, 750, 250, 100, colors::White, colors::Black, noText);
    } else {
        Shadowed(c, 20, 250, 100, colors::White, colors::Black, yesText);
        Shadowed(c, 250, 100, 400, colors::Black, colors::White, noText);
    }
}

int TitleX(std::string_view code, std::span<const HandPlacedX> byHand, int englishX,
           int englishWidth, int width, int left, int right) {
    for (const HandPlacedX& p : byHand)
        if (p.code == code) return p.x;
    const int centre = englishX + englishWidth / 2;
    return std::max(left, std::min(centre - width / 2, right - width));
}

} // namespace halvicor
