#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct Color {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

namespace colors {
constexpr Color Black{0, 0, 0}, White{255, 255, 255}, Gray{128, 128, 128}, Aqua{0, 255, 255},
    Green{0, 128, 0}, Blue{0, 0, 255};
}

// An off-screen picture with the few drawing operations the screens use.
// Text is UTF-8; `height` is the font's cell height (ascent + descent) in pixels.
class ICanvas {
  public:
    virtual ~ICanvas() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void Resize(int w, int h) = 0;
    virtual void Fill(Color c) = 0;
    // Filled rectangle from (x1, y1) to (x2, y2), exclusive, with elliptic corners.
    virtual void FillRoundRect(int x1, int y1, int x2, int y2, int ellipseW, int ellipseH,
                               Color c) = 0;
    // Text with its cell's top-left corner at (x, y), at FittingHeight: a text that would
    // run past the right edge is made smaller until it ends there. With `background` the
    // text cell is filled first; without it the background stays (transparent).
    virtual void TextOut(int x, int y, int height, Color fg, std::optional<Color> background,
                         const std::string& text) = 0;
    // Width in pixels of `text` with cells of `height`.
    virtual int TextWidth(int height, const std::string& text) = 0;
    // The height TextOut draws `text` at when asked for `height` at x: `height` when the text
    // ends within the picture, else the largest height at which it does (the text is cut
    // only when it does at no height, or is too tall for the picture).
    virtual int FittingHeight(int x, int height, const std::string& text) = 0;
    // Copies `src` unscaled with its top-left corner at (x, y).
    virtual void Draw(const ICanvas& src, int x, int y) = 0;
    virtual Color Pixel(int x, int y) const = 0;
    // Replaces the picture (and its size) by a BMP file image; false, with the reason and
    // the picture unchanged, when it is not one.
    virtual bool LoadBmp(const uint8_t* data, size_t size, std::string& error) = 0;
};

} // namespace platform
