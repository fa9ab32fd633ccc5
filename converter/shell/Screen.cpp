#include "Screen.h"
#include "AppState.h"
#include "Texts.h"
#include "browser/Listing.h"
#include "platform/text/Utf8.h"

namespace halvicor {

using namespace platform;

namespace {

constexpr int kBottomHeight = 90;
constexpr size_t kBottomChars = 30;

// Shadowed large text of the bottom line: gray first, then white offset.
void DrawBottomText(AppState& s, const std::string& text) {
    s.LineBitmap->TextOut(23, 12, kBottomHeight, colors::Gray, std::nullopt, text);
    s.LineBitmap->TextOut(20, 15, kBottomHeight, colors::White, std::nullopt, text);
}

bool HasPictures(const AppState& s) {
    return s.ListBitmap && s.LineBitmap;
}

void ShowLine(AppState& s) {
    int w = s.Sys.window.Width(), h = s.Sys.window.Height();
    s.Sys.window.Stretch(*s.LineBitmap, {0, h - 150, w, h});
}

} // namespace

void ClearScreen(AppState& s, int kind) {
    if (!HasPictures(s)) return; // start-up stopped before the pictures were made
    auto& list = *s.ListBitmap;
    switch (kind) {
    case 0:
        list.Fill(colors::Black);
        break;
    case 1:
    case 2:
        list.Fill(colors::Black);
        list.FillRoundRect(0, 0, list.Width(), list.Height(), 50, 50,
                           kind == 1 ? colors::Green : colors::Blue);
        break;
    case 10:
        s.Sys.window.FillBlack();
        break;
    default:
        break;
    }
    s.LineBitmap->Fill(colors::Black);
}

void DrawFileList(AppState& s) {
    if (!HasPictures(s)) return;
    ClearScreen(s, 10);
    const FileEntry& current = CurrentEntry(s);
    if (current.IsDir())
        ClearScreen(s, 0);
    else if (IsWavFile(current))
        ClearScreen(s, 1);
    else if (IsMp3File(current))
        ClearScreen(s, 2);

    auto& list = *s.ListBitmap;
    // Rows below the picture's edge would be cut off anyway.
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
    if (s.EncodeProgress != 100) return; // the progress screen comes with conversion
    switch (s.ScreenMode) {
    case ModeBrowse:
        // ReadDirectory draws the list; drawing the same picture again would only cost.
        ClearScreen(s, 0);
        ReadDirectory(s, s.CurrentDir);
        ShowScreen(s);
        break;
    case ModeDrive:
        ShowScreen(s);
        break;
    default:
        // The other screens are redrawn by their next key.
        break;
    }
}

} // namespace halvicor
