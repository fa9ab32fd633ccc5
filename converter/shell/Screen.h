#pragma once
#include "platform/Canvas.h"
#include <span>
#include <string>
#include <string_view>

namespace halvicor {
struct AppState;

// The screen is two pictures: ListBitmap, the upper area, and LineBitmap, the bottom line.
// Screens paint them; only the calls that say they show copy them onto the window (the
// window is put on the display at the end of each event, and by the message pump while an
// encoding runs). A picture that is not painted again keeps what it had, so it can be
// shown again at any time.
//
// Kept as users know it: the pictures are 900 by 450 and 900 by 150 pixels, whatever the
// window, and every screen draws them at fixed pixel positions; the upper one is stretched
// over the window but its lowest 200 pixels, the line over the lowest 150, leaving a black
// band between them.
constexpr int kListWidth = 900, kListHeight = 450, kLineWidth = 900, kLineHeight = 150;

// What ClearScreen paints; every kind also blanks the bottom line's picture.
enum class ClearKind {
    Black = 0,  // the upper picture black
    Green = 1,  // black with a green rounded rectangle (a WAV file)
    Blue = 2,   // black with a blue rounded rectangle (an MP3 file)
    Window = 10 // the window itself black, at once; the upper picture kept
};
// Paints the pictures; shows nothing, but for ClearKind::Window, which blacks the window.
void ClearScreen(AppState& s, ClearKind kind);
// Paints the file list into both pictures (after blacking the window); shows neither.
void DrawFileList(AppState& s);
// Paints the bottom line with `text` large, and shows the line at once.
void DrawBottomLine(AppState& s, const std::string& text);
// Shows both pictures as they are.
void ShowScreen(AppState& s);
// Shows the upper picture alone.
void ShowListPicture(AppState& s);
// What paint and resize draw: the message on the window when one waits for its key, else
// the repaint of the first active row of the mode table (which shows what it paints), or
// the window black when that row has none.
void RedrawMode(AppState& s);

// Three copies of `text` `step` pixels apart, the front one last: the text stands out.
void Shadowed(platform::ICanvas& c, int x, int y, int height, platform::Color back,
              platform::Color front, const std::string& text, int step = 5);
// A no/yes question's two answers as the questions draw them: the chosen one 400 pixels
// high, the other 100. Kept as users know it: their fixed places.
void DrawAnswers(platform::ICanvas& c, bool yes, const std::string& yesText,
                 const std::string& noText);

// Where a title was placed by hand in a language (by its code).
struct HandPlacedX {
    std::string_view code;
    int x;
};
// A title's x: by hand in the languages `byHand` lists; in any other centred where the
// English title (at `englishX`, `englishWidth` wide) is, and kept between `left` and
// `right`, where a title `width` wide must end.
int TitleX(std::string_view code, std::span<const HandPlacedX> byHand, int englishX,
           int englishWidth, int width, int left, int right);

} // namespace halvicor
