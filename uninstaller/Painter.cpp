/*
 * Draws the uninstaller's screen parts into an SDL surface, with SDL_ttf for the text. Everything
 * filled or framed goes through Fill, and everything written goes through Draw with one of two
 * fonts. The constructor starts SDL_ttf and opens both fonts; what fails stays null, and the
 * drawing methods test for that, so shapes and pictures still appear without text.
 */
#include "uninstaller/Painter.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdio>

namespace uninstaller {

namespace {

TTF_Font* Open(const char* path, int pixels) {
    TTF_Font* f = TTF_OpenFont(path, pixels); // at 72 dpi a point is a pixel
    if (!f) std::fprintf(stderr, "uninstaller: cannot open font %s: %s\n", path, TTF_GetError());
    return f;
}

// The far edges lie at r.x + r.w - 1 and r.y + r.h - 1, so the outline stays inside r: x 10 with w
// 5 covers columns 10 to 14.
void Frame(SDL_Surface* dst, SDL_Rect r, Rgb c) {
    Painter::Fill(dst, {r.x, r.y, r.w, 1}, c);
    Painter::Fill(dst, {r.x, r.y + r.h - 1, r.w, 1}, c);
    Painter::Fill(dst, {r.x, r.y, 1, r.h}, c);
    Painter::Fill(dst, {r.x + r.w - 1, r.y, 1, r.h}, c);
}

} // namespace

Painter::Painter() {
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "uninstaller: SDL_ttf cannot start: %s\n", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    // 12 pt at 96 dpi is 16 pixels.
    formFont_ = Open(HALVICOR_UNINSTALLER_FORM_FONT, 16);
    uiFont_ = Open(HALVICOR_UNINSTALLER_UI_FONT, 12);
}

Painter::~Painter() {
    // Fonts have to be closed while SDL_ttf is still running, so TTF_Quit comes last.
    if (formFont_) TTF_CloseFont(formFont_);
    if (uiFont_) TTF_CloseFont(uiFont_);
    if (ttfStarted_) TTF_Quit();
}

void Painter::Fill(SDL_Surface* dst, SDL_Rect area, Rgb c) {
    if (area.w > 0 && area.h > 0) SDL_FillRect(dst, &area, SDL_MapRGB(dst->format, c.r, c.g, c.b));
}

void Painter::Draw(TTF_Font* font, SDL_Surface* dst, int x, int y, const std::string& text) {
    if (!font || text.empty()) return;
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255});
    if (!glyphs) return;
    // The blit reads x and y alone from this rectangle and writes the clipped area back into it,
    // so it cannot be const.
    SDL_Rect place{x, y, 0, 0};
    SDL_BlitSurface(glyphs, nullptr, dst, &place);
    SDL_FreeSurface(glyphs);
}

void Painter::Text(SDL_Surface* dst, int x, int y, const std::string& text) {
    Draw(formFont_, dst, x, y, text);
}

void Painter::Picture(SDL_Surface* dst, SDL_Surface* src, int x, int y) {
    if (!src) return;
    SDL_Rect place{x, y, 0, 0};
    SDL_BlitSurface(src, nullptr, dst, &place);
}

int Painter::CaptionHeight() const {
    return uiFont_ ? TTF_FontHeight(uiFont_) : 14;
}

void Painter::GroupBox(SDL_Surface* dst, SDL_Rect box, const std::string& caption) {
    const int line = box.y + CaptionHeight() / 2;
    // One pixel smaller than the box, leaving room for the white copy shifted by (1, 1). With box
    // {220, 232, 372, 54} and a caption height of 14, line is 239 and the height 46: the dark
    // bottom is row 284, the white one row 285, the box's last.
    const SDL_Rect etched{box.x, line, box.w - 1, box.y + box.h - line - 1};
    Frame(dst, etched, {160, 160, 160});
    Frame(dst, {etched.x + 1, etched.y + 1, etched.w, etched.h}, kWhite);
    Frame(dst, etched, {160, 160, 160}); // the dark line stays on top where they cross
    int w = 0, h = 0;
    if (uiFont_ && !caption.empty()) TTF_SizeUTF8(uiFont_, caption.c_str(), &w, &h);
    // Wipes the frame line behind the caption, with two pixels to spare on either side of the
    // text.
    Fill(dst, {box.x + 6, box.y, w + 4, CaptionHeight()}, kButtonFace);
    Draw(uiFont_, dst, box.x + 8, box.y, caption);
}

void Painter::ProgressBar(SDL_Surface* dst, SDL_Rect bar, int position) {
    Fill(dst, bar, {188, 188, 188});
    const SDL_Rect inner{bar.x + 1, bar.y + 1, bar.w - 2, bar.h - 2};
    Fill(dst, inner, {230, 230, 230});
    // Multiplies before dividing to keep the precision: an inner width of 318 at position 45 gives
    // 14310 / 100 = 143 pixels.
    const int filled = inner.w * std::clamp(position, 0, 100) / 100;
    Fill(dst, {inner.x, inner.y, filled, inner.h}, {6, 176, 37});
}

} // namespace uninstaller
