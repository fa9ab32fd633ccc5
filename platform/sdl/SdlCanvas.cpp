#include "platform/sdl/SdlCanvas.h"
#include "platform/text/Utf8.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr Uint32 kFormat = SDL_PIXELFORMAT_XRGB8888;

// Point sizes are set at 9 dpi, so one point is 1/8 pixel: fine enough steps to hit
// every cell height exactly.
constexpr unsigned kDpi = 9;
constexpr int kStepsPerPixel = 8;

// The font file, read once into memory: only a regular file, opened without blocking.
// Empty (with the reason) when it cannot be read.
std::vector<uint8_t> ReadFontFile(const char* path, std::string& error) {
    std::vector<uint8_t> data;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return data;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "Not a regular file";
    } else {
        uint8_t block[65536];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::strerror(errno);
                data.clear();
                break;
            }
            if (n == 0) break;
            data.insert(data.end(), block, block + n);
        }
    }
    ::close(fd);
    return data;
}

// One TTF font per cell height, opened on first use from the font file in memory. Fitting
// texts to the picture asks for many heights, so only the most recently used are kept.
class FontCache {
  public:
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    static FontCache& Shared() {
        static FontCache cache;
        return cache;
    }

    // nullptr when the font cannot be loaded (said once on stderr).
    TTF_Font* Get(int height) {
        if (height <= 0 || broken_) return nullptr;
        ++clock_;
        for (Entry& e : fonts_)
            if (e.height == height) {
                e.used = clock_;
                return e.font;
            }
        if (!ttfStarted_) {
            if (TTF_Init() != 0) return Fail("SDL_ttf cannot start", TTF_GetError());
            ttfStarted_ = true;
            std::string error;
            file_ = ReadFontFile(HALVICOR_FONT_PATH, error);
            if (file_.empty())
                return Fail("cannot read font " HALVICOR_FONT_PATH,
                            error.empty() ? "empty file" : error.c_str());
        }
        if (fonts_.size() >= kKept) {
            auto oldest =
                std::min_element(fonts_.begin(), fonts_.end(),
                                 [](const Entry& a, const Entry& b) { return a.used < b.used; });
            TTF_CloseFont(oldest->font);
            fonts_.erase(oldest);
        }
        SDL_RWops* rw = SDL_RWFromConstMem(file_.data(), int(file_.size()));
        TTF_Font* font =
            rw ? TTF_OpenFontDPIRW(rw, 1, std::max(height, 2) * kStepsPerPixel, kDpi, kDpi)
               : nullptr;
        if (!font) return Fail("cannot open font " HALVICOR_FONT_PATH, TTF_GetError());
        FitCellHeight(font, height);
        fonts_.push_back({height, font, clock_});
        return font;
    }

  private:
    struct Entry {
        int height;
        TTF_Font* font;
        uint64_t used;
    };
    static constexpr size_t kKept = 32;

    FontCache() = default;
    ~FontCache() {
        for (Entry& e : fonts_)
            TTF_CloseFont(e.font);
        if (ttfStarted_) TTF_Quit();
    }

    TTF_Font* Fail(const char* what, const char* why) {
        std::fprintf(stderr, "halvicor: %s: %s; text is not drawn\n", what, why);
        broken_ = true;
        return nullptr;
    }

    // A size FreeType refuses counts as too large.
    static int HeightAt(TTF_Font* font, int size) {
        if (TTF_SetFontSizeDPI(font, size, kDpi, kDpi) != 0) return INT_MAX;
        return TTF_FontHeight(font);
    }

    // Picks the largest size whose cell (ascent + descent) is exactly `height`,
    // preferring one where SDL_ttf's rounded ascent and descent also add up to it.
    static void FitCellHeight(TTF_Font* font, int height) {
        int lo = kStepsPerPixel, hi = std::max(height, 2) * kStepsPerPixel;
        while (lo < hi) { // largest size with HeightAt <= height
            int mid = lo + (hi - lo + 1) / 2;
            if (HeightAt(font, mid) <= height)
                lo = mid;
            else
                hi = mid - 1;
        }
        int best = lo;
        for (int size = lo; size >= kStepsPerPixel && size > lo - 2 * kStepsPerPixel; --size) {
            if (HeightAt(font, size) != height) break;
            if (TTF_FontAscent(font) - TTF_FontDescent(font) == height) {
                best = size;
                break;
            }
        }
        TTF_SetFontSizeDPI(font, best, kDpi, kDpi);
    }

    bool ttfStarted_ = false;
    bool broken_ = false;
    std::vector<uint8_t> file_; // the fonts read from it as long as they live
    std::vector<Entry> fonts_;
    uint64_t clock_ = 0;
};

SDL_Surface* NewSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 0), std::max(h, 0), 32, kFormat);
    if (!s) throw std::bad_alloc();
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    return s;
}

Uint32 Map(const SDL_Surface* s, Color c) {
    return SDL_MapRGB(s->format, c.r, c.g, c.b);
}

} // namespace

SdlCanvas::SdlCanvas(int w, int h) : surface_(NewSurface(w, h)) {}

SdlCanvas::~SdlCanvas() {
    SDL_FreeSurface(surface_);
}

int SdlCanvas::Width() const {
    return surface_->w;
}
int SdlCanvas::Height() const {
    return surface_->h;
}

void SdlCanvas::Resize(int w, int h) {
    SDL_Surface* fresh = NewSurface(w, h);
    if (surface_->w > 0 && surface_->h > 0 && fresh->w > 0 && fresh->h > 0)
        SDL_BlitSurface(surface_, nullptr, fresh, nullptr);
    SDL_FreeSurface(surface_);
    surface_ = fresh;
}

bool SdlCanvas::LoadBmp(const uint8_t* data, size_t size, std::string& error) {
    SDL_RWops* rw = size <= size_t(INT_MAX) ? SDL_RWFromConstMem(data, int(size)) : nullptr;
    SDL_Surface* bmp = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    SDL_Surface* fresh = bmp ? SDL_ConvertSurfaceFormat(bmp, kFormat, 0) : nullptr;
    if (!fresh) error = SDL_GetError();
    if (bmp) SDL_FreeSurface(bmp);
    if (!fresh) return false;
    SDL_FreeSurface(surface_);
    surface_ = fresh;
    return true;
}

void SdlCanvas::Fill(Color c) {
    if (surface_->w > 0 && surface_->h > 0) SDL_FillRect(surface_, nullptr, Map(surface_, c));
}

void SdlCanvas::FillRoundRect(int x1, int y1, int x2, int y2, int ellipseW, int ellipseH, Color c) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2 || surface_->w == 0 || surface_->h == 0) return;
    // Corner ellipses never exceed the rectangle; a pixel belongs to the shape when
    // its centre does.
    const double rx = std::clamp(ellipseW, 0, x2 - x1) / 2.0;
    const double ry = std::clamp(ellipseH, 0, y2 - y1) / 2.0;
    const Uint32 colour = Map(surface_, c);
    const int from = std::max(y1, 0), to = std::min(y2, surface_->h);
    for (int y = from; y < to; ++y) {
        const double yc = y + 0.5;
        double dy = 0; // distance into a corner band, in units of ry
        if (ry > 0 && yc < y1 + ry)
            dy = (y1 + ry - yc) / ry;
        else if (ry > 0 && yc > y2 - ry)
            dy = (yc - (y2 - ry)) / ry;
        const double inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        const int left = static_cast<int>(std::ceil(x1 + inset - 0.5));
        const int right = static_cast<int>(std::floor(x2 - inset - 0.5)) + 1; // exclusive
        if (right <= left) continue;
        SDL_Rect row{left, y, right - left, 1};
        SDL_FillRect(surface_, &row, colour);
    }
}

void SdlCanvas::TextOut(int x, int y, int height, Color fg, std::optional<Color> background,
                        const std::string& text) {
    if (height <= 0 || surface_->w == 0 || surface_->h == 0) return;
    height = FittingHeight(x, height, text);
    TTF_Font* font = FontCache::Shared().Get(height);
    if (!font) return;
    if (background) {
        SDL_Rect cell{x, y, TextWidth(height, text), height};
        if (cell.w > 0) SDL_FillRect(surface_, &cell, Map(surface_, *background));
    }
    if (text.empty() || x >= surface_->w || y >= surface_->h || y + height <= 0) return;

    // Render only what can show: the glyphs that fit before the right edge, plus one.
    std::string visible = text;
    int extent = 0, count = 0;
    if (TTF_MeasureUTF8(font, text.c_str(), surface_->w - x, &extent, &count) == 0)
        visible.resize(utf8::CodePointPrefix(text, size_t(std::max(count, 0)) + 1));
    if (visible.empty()) return;
    SDL_Surface* glyphs =
        TTF_RenderUTF8_Blended(font, visible.c_str(), SDL_Color{fg.r, fg.g, fg.b, 255});
    if (!glyphs) return;
    SDL_Rect source{0, 0, glyphs->w, std::min(glyphs->h, height)};
    SDL_Rect place{x, y, 0, 0};
    SDL_BlitSurface(glyphs, &source, surface_, &place);
    SDL_FreeSurface(glyphs);
}

int SdlCanvas::FittingHeight(int x, int height, const std::string& text) {
    const int room = surface_->w - x;
    if (height <= 1 || text.empty() || room <= 0) return height;
    const int wide = TextWidth(height, text);
    if (wide <= room) return height;
    // Widths grow about as the height does: from that guess, step to the largest height
    // that fits.
    int fit = std::clamp(int(int64_t(height) * room / wide), 1, height - 1);
    while (fit > 1 && TextWidth(fit, text) > room)
        --fit;
    while (fit + 1 < height && TextWidth(fit + 1, text) <= room)
        ++fit;
    // Not even the smallest fits (the text starts at the very edge): it is cut as it is.
    return TextWidth(fit, text) <= room ? fit : height;
}

int SdlCanvas::TextWidth(int height, const std::string& text) {
    if (text.empty()) return 0;
    TTF_Font* font = FontCache::Shared().Get(height);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

void SdlCanvas::Draw(const ICanvas& src, int x, int y) {
    if (auto* sdl = dynamic_cast<const SdlCanvas*>(&src)) {
        if (sdl->surface_->w == 0 || sdl->surface_->h == 0 || surface_->w == 0 || surface_->h == 0)
            return;
        SDL_Rect place{x, y, 0, 0};
        SDL_BlitSurface(sdl->surface_, nullptr, surface_, &place);
        return;
    }
    for (int sy = 0; sy < src.Height(); ++sy)
        for (int sx = 0; sx < src.Width(); ++sx) {
            const int dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= surface_->w || dy >= surface_->h) continue;
            static_cast<Uint32*>(surface_->pixels)[dy * surface_->pitch / 4 + dx] =
                Map(surface_, src.Pixel(sx, sy));
        }
}

Color SdlCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return colors::Black;
    const Uint32 value = static_cast<const Uint32*>(surface_->pixels)[y * surface_->pitch / 4 + x];
    Color c;
    SDL_GetRGB(value, surface_->format, &c.r, &c.g, &c.b);
    return c;
}

void SdlCanvas::StretchFrom(const SdlCanvas& src, Rect target) {
    StretchSurface(src.surface_, surface_, target);
}

void StretchSurface(SDL_Surface* src, SDL_Surface* dst, Rect target) {
    if (!src || !dst || src->w == 0 || src->h == 0 || dst->w == 0 || dst->h == 0) return;
    if (target.x2 <= target.x1 || target.y2 <= target.y1) return;
    SDL_Rect place{target.x1, target.y1, target.x2 - target.x1, target.y2 - target.y1};
    SDL_BlitScaled(src, nullptr, dst, &place);
}

} // namespace platform
