#pragma once
#include <SDL2/SDL.h>
#include <string>

typedef struct _TTF_Font TTF_Font;

namespace uninstaller {

struct Rgb {
    Uint8 r, g, b;
};

constexpr Rgb kButtonFace{240, 240, 240}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// The drawing the window framework would do: filled areas, text in the form's font
// ("times new roman" 12 pt bold, drawn as its metric twin) and in the framework's own
// font, pictures, a group box and a progress bar. Text that cannot be drawn (no font)
// is left out, said once on stderr.
class Painter {
  public:
    Painter();
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    static void Fill(SDL_Surface* dst, SDL_Rect area, Rgb c);
    // `text` (UTF-8) in the form's font, black on a transparent background, its cell's
    // top-left corner at (x, y).
    void Text(SDL_Surface* dst, int x, int y, const std::string& text);
    static void Picture(SDL_Surface* dst, SDL_Surface* src, int x, int y);
    // An etched frame with its caption on the top line.
    void GroupBox(SDL_Surface* dst, SDL_Rect box, const std::string& caption);
    // A sunken bar filled to `position` of 0..100.
    static void ProgressBar(SDL_Surface* dst, SDL_Rect bar, int position);
    // Height of the framework font's caption line; the group box's contents start below it.
    int CaptionHeight() const;

  private:
    void Draw(TTF_Font* font, SDL_Surface* dst, int x, int y, const std::string& text);

    bool ttfStarted_ = false;
    TTF_Font* formFont_ = nullptr;
    TTF_Font* uiFont_ = nullptr;
};

} // namespace uninstaller
