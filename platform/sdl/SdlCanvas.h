#pragma once
#include "platform/Canvas.h"
#include "platform/Window.h"

struct SDL_Surface;

namespace platform {

// An ICanvas over a 32-bit software surface (XRGB8888). Needs no SDL video: it works
// headless, and the fake window uses one as its framebuffer. Main thread only.
class SdlCanvas : public ICanvas {
  public:
    SdlCanvas(int w, int h);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    SDL_Surface* Surface() const { return surface_; }
    // Scaled copy of `src` into `target` of this canvas (aspect not kept).
    void StretchFrom(const SdlCanvas& src, Rect target);

    int Width() const override;
    int Height() const override;
    // Keeps the old picture at the top-left corner; new area is black.
    void Resize(int w, int h) override;
    void Fill(Color c) override;
    void FillRoundRect(int x1, int y1, int x2, int y2, int ellipseW, int ellipseH,
                       Color c) override;
    void TextOut(int x, int y, int height, Color fg, std::optional<Color> background,
                 const std::string& text) override;
    int TextWidth(int height, const std::string& text) override;
    int FittingHeight(int x, int height, const std::string& text) override;
    void Draw(const ICanvas& src, int x, int y) override;
    Color Pixel(int x, int y) const override;
    bool LoadBmp(const uint8_t* data, size_t size, std::string& error) override;

  private:
    SDL_Surface* surface_ = nullptr;
};

// Scaled copy between two surfaces; an empty target does nothing.
void StretchSurface(SDL_Surface* src, SDL_Surface* dst, Rect target);

} // namespace platform
