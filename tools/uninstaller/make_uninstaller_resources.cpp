// Makes the uninstaller's built-in resources and writes them as a C++ source file:
//   make_uninstaller_resources OUT.cpp SANS_BOLD.ttf
// un_1/un_2 and cl_1/cl_2 are 16-colour bitmaps of the two buttons, #100 the JPEG picture,
// #811 the spoken opening message (English, then Polish), #710 the cancel click and #812 the
// spoken message that no installation was found (English, then Polish).
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <espeak-ng/speak_lib.h>

#include "tools/common/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h> // after <cstdio>: it needs FILE

namespace {

using tools::Bytes;
using tools::Put16;
using tools::Put32;

struct Rgb {
    uint8_t r, g, b;
};

// The standard 16-colour palette, in its usual order.
constexpr Rgb kPalette[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
enum Index : uint8_t { Black = 0, Navy = 4, Silver = 7, Gray = 8, Yellow = 11, White = 15 };

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// ---- pictures -------------------------------------------------------------------------

// An RGB picture with a few drawing helpers.
struct Picture {
    int w, h;
    std::vector<Rgb> px;
    Picture(int w_, int h_, Rgb fill) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
    void Set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    Rgb Get(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    void Rect(int x1, int y1, int x2, int y2, Rgb c) { // (x2, y2) exclusive
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                Set(x, y, c);
    }
};

class Font {
  public:
    Font(const char* path, int px) : font_(TTF_OpenFont(path, px)) {
        if (!font_) Fail(std::string("cannot open font ") + path + ": " + TTF_GetError());
    }
    ~Font() { TTF_CloseFont(font_); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int Width(const char* text) const {
        int w = 0, h = 0;
        TTF_SizeUTF8(font_, text, &w, &h);
        return w;
    }
    int Height() const { return TTF_FontHeight(font_); }

    // Draws `text` with its cell's top-left corner at (x, y). Crisp: a pixel is either
    // ink or background, so that it survives a 16-colour palette.
    void Draw(Picture& pic, int x, int y, const char* text, Rgb colour, bool crisp) const {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font_, text, SDL_Color{255, 255, 255, 255});
        if (!s) Fail(std::string("cannot draw text: ") + TTF_GetError());
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!argb) Fail("cannot convert text surface");
        SDL_LockSurface(argb);
        for (int sy = 0; sy < argb->h; ++sy)
            for (int sx = 0; sx < argb->w; ++sx) {
                const uint32_t v =
                    static_cast<const uint32_t*>(argb->pixels)[sy * (argb->pitch / 4) + sx];
                const int a = int(v >> 24);
                const int px = x + sx, py = y + sy;
                if (px < 0 || py < 0 || px >= pic.w || py >= pic.h) continue;
                if (crisp) {
                    if (a >= 128) pic.Set(px, py, colour);
                    continue;
                }
                const Rgb under = pic.Get(px, py);
                const auto mix = [a](int fg, int bg) {
                    return uint8_t((fg * a + bg * (255 - a)) / 255);
                };
                pic.Set(px, py,
                        {mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b)});
            }
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
    }

  private:
    TTF_Font* font_;
};

// A raised button face with its label centred; every pixel one of the 16 colours.
Picture Button(int w, int h, const char* label, const Font& font, Index face, Index ink) {
    Picture p(w, h, kPalette[face]);
    for (int x = 0; x < w; ++x) {
        p.Set(x, 0, kPalette[White]);
        p.Set(x, h - 1, kPalette[Black]);
        p.Set(x, h - 2, kPalette[Gray]);
    }
    for (int y = 0; y < h; ++y) {
        p.Set(0, y, kPalette[White]);
        p.Set(w - 1, y, kPalette[Black]);
        if (y > 0 && y < h - 1) p.Set(w - 2, y, kPalette[Gray]);
    }
    font.Draw(p, (w - font.Width(label)) / 2, (h - font.Height()) / 2, label, kPalette[ink], true);
    return p;
}

uint8_t PaletteIndex(Rgb c) {
    for (uint8_t i = 0; i < 16; ++i)
        if (kPalette[i].r == c.r && kPalette[i].g == c.g && kPalette[i].b == c.b) return i;
    Fail("a button pixel is not one of the 16 colours");
}

// A 4-bit bitmap file: file header, BITMAPINFOHEADER, 16-entry palette, rows bottom-up.
Bytes Bmp4(const Picture& p) {
    const uint32_t rowBytes = ((uint32_t(p.w) + 1) / 2 + 3) & ~3u;
    const uint32_t pixelOffset = 14 + 40 + 16 * 4;
    const uint32_t imageSize = rowBytes * uint32_t(p.h);
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, pixelOffset + imageSize);
    Put32(b, 0);
    Put32(b, pixelOffset);
    Put32(b, 40);
    Put32(b, uint32_t(p.w));
    Put32(b, uint32_t(p.h));
    Put16(b, 1);
    Put16(b, 4);
    Put32(b, 0); // no compression
    Put32(b, imageSize);
    Put32(b, 3780); // 96 dpi
    Put32(b, 3780);
    Put32(b, 16);
    Put32(b, 0);
    for (const Rgb& c : kPalette) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int y = p.h - 1; y >= 0; --y) {
        Bytes row(rowBytes, 0);
        for (int x = 0; x < p.w; ++x) {
            const uint8_t i = PaletteIndex(p.Get(x, y));
            row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? i << 4 : i);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The product picture: a deep blue band with a loudspeaker, its sound waves and the name.
Picture SidePicture(const Font& big, const Font& small) {
    const int w = 189, h = 422;
    Picture p(w, h, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const double t = double(y) / (h - 1);
        const Rgb c{uint8_t(10 + 20 * t), uint8_t(30 + 90 * t), uint8_t(110 + 90 * t)};
        p.Rect(0, y, w, y + 1, c);
    }
    const Rgb white{255, 255, 255}, amber{255, 200, 40};
    // Loudspeaker: a box and a cone.
    const int cy = 150;
    p.Rect(34, cy - 18, 58, cy + 18, white);
    for (int x = 58; x < 88; ++x) {
        const int half = 18 + (x - 58) * 32 / 30;
        p.Rect(x, cy - half, x + 1, cy + half, white);
    }
    // Three arcs of sound.
    for (int r = 0; r < 3; ++r) {
        const double radius = 30 + 22 * r;
        for (double a = -0.9; a <= 0.9; a += 0.002)
            for (double t = 0; t < 6; t += 0.5)
                p.Set(int(std::lround(88 + (radius + t) * std::cos(a))),
                      int(std::lround(cy + (radius + t) * std::sin(a))), amber);
    }
    big.Draw(p, (w - big.Width("Halvicor 2")) / 2, 250, "Halvicor 2", white, false);
    small.Draw(p, (w - small.Width("Tovimark")) / 2, 300, "Tovimark", amber, false);
    return p;
}

Bytes Jpeg(const Picture& p) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(p.w);
    cinfo.image_height = JDIMENSION(p.h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(p.w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < p.w; ++x) {
            const Rgb c = p.Get(x, int(cinfo.next_scanline));
            row[size_t(x) * 3] = c.r;
            row[size_t(x) * 3 + 1] = c.g;
            row[size_t(x) * 3 + 2] = c.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes b(out, out + outSize);
    std::free(out);
    return b;
}

// ---- sounds ---------------------------------------------------------------------------

Bytes Wav(int channels, int rate, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    Bytes b;
    for (char c : std::string("RIFF"))
        b.push_back(uint8_t(c));
    Put32(b, 36 + dataBytes);
    for (char c : std::string("WAVEfmt "))
        b.push_back(uint8_t(c));
    Put32(b, 16);
    Put16(b, 1); // PCM
    Put16(b, uint32_t(channels));
    Put32(b, uint32_t(rate));
    Put32(b, uint32_t(rate * channels * 2));
    Put16(b, uint32_t(channels * 2));
    Put16(b, 16);
    for (char c : std::string("data"))
        b.push_back(uint8_t(c));
    Put32(b, dataBytes);
    for (int16_t s : samples)
        Put16(b, uint16_t(s));
    return b;
}

std::vector<int16_t>* g_capture = nullptr;

int Capture(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0) g_capture->insert(g_capture->end(), wav, wav + count);
    return 0;
}

std::vector<int16_t> Speak(const char* voice, const std::string& text, int rate) {
    std::vector<int16_t> samples;
    g_capture = &samples;
    if (espeak_SetVoiceByName(voice) != EE_OK) Fail(std::string("no espeak-ng voice ") + voice);
    espeak_SetParameter(espeakRATE, rate, 0);
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     nullptr) != EE_OK ||
        espeak_Synchronize() != EE_OK)
        Fail("espeak-ng could not synthesise the message");
    g_capture = nullptr;
    return samples;
}

// Band-limited resampling through a Lanczos kernel (a = 8).
std::vector<int16_t> Resample(const std::vector<int16_t>& in, int from, int to) {
    constexpr int a = 8;
    const double ratio = double(from) / to;
    const double cutoff = std::min(1.0, 1.0 / ratio);
    const size_t n = size_t(double(in.size()) / ratio);
    std::vector<int16_t> out(n);
    const auto sinc = [](double x) {
        return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    };
    for (size_t i = 0; i < n; ++i) {
        const double centre = double(i) * ratio;
        const long first = long(std::floor(centre)) - a + 1;
        double acc = 0, weights = 0;
        for (long k = first; k < first + 2 * a; ++k) {
            if (k < 0 || k >= long(in.size())) continue;
            const double d = (centre - double(k)) * cutoff;
            const double wgt = sinc(d) * sinc(d / a);
            acc += wgt * in[size_t(k)];
            weights += wgt;
        }
        const double v = weights != 0 ? acc / weights : 0;
        out[i] = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return out;
}

constexpr int kSpeechRate = 24000;

// espeak-ng, started once for every spoken message.
class Speaker {
  public:
    Speaker() : rate_(espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0)) {
        if (rate_ <= 0) Fail("espeak-ng cannot start (is espeak-ng-data installed?)");
        espeak_SetSynthCallback(Capture);
    }
    ~Speaker() { espeak_Terminate(); }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // `text` in `voice` at `wpm` words a minute, at kSpeechRate.
    std::vector<int16_t> Say(const char* voice, const std::string& text, int wpm) const {
        return Resample(Speak(voice, text, wpm), rate_, kSpeechRate);
    }

  private:
    int rate_;
};

// The opening message, English then Polish, at 24000 Hz and exactly 8.32 s: spoken faster
// until both fit, then padded with silence.
Bytes OpeningSound(const Speaker& speaker) {
    constexpr int kRate = kSpeechRate;
    constexpr size_t kLength = 199680; // 8.32 s
    const std::string english =
        "Halvicor 2 uninstaller. Press Enter to remove the program, or Escape to cancel.";
    const std::string polish = "Deinstalator programu Halvicor 2. Naciśnij Enter, aby usunąć "
                               "program, lub Escape, aby anulować.";
    const size_t gap = kRate * 4 / 10, lead = kRate / 10;
    for (int wpm = espeakRATE_NORMAL; wpm <= espeakRATE_MAXIMUM; wpm += 10) {
        const auto en = speaker.Say("en", english, wpm);
        const auto pl = speaker.Say("pl", polish, wpm);
        if (lead + en.size() + gap + pl.size() > kLength) continue;
        std::vector<int16_t> all(lead, 0);
        all.insert(all.end(), en.begin(), en.end());
        all.resize(all.size() + gap, 0);
        all.insert(all.end(), pl.begin(), pl.end());
        all.resize(kLength, 0);
        return Wav(1, kRate, all);
    }
    Fail("the opening message does not fit in 8.32 s");
}

// The folder to clean holds no installation: English then Polish, at the normal rate, as
// the window shows it.
Bytes NotFoundSound(const Speaker& speaker) {
    const size_t gap = kSpeechRate * 4 / 10, lead = kSpeechRate / 10;
    std::vector<int16_t> all(lead, 0);
    const auto en = speaker.Say("en", "Halvicor 2 was not found here.", espeakRATE_NORMAL);
    const auto pl = speaker.Say("pl", "Nie znaleziono tu programu Halvicor 2.", espeakRATE_NORMAL);
    all.insert(all.end(), en.begin(), en.end());
    all.resize(all.size() + gap, 0);
    all.insert(all.end(), pl.begin(), pl.end());
    all.resize(all.size() + lead, 0);
    return Wav(1, kSpeechRate, all);
}

// A click: 57 stereo frames (228 sample bytes) of a fast-decaying 2.5 kHz burst.
Bytes Click() {
    constexpr int kRate = 22050, kFrames = 57;
    std::vector<int16_t> s;
    for (int i = 0; i < kFrames; ++i) {
        const double env = std::exp(-i / 9.0) * (i == kFrames - 1 ? 0 : 1);
        const double v = 24000 * env * std::sin(2 * std::numbers::pi * 2500 * i / kRate + 0.6);
        s.push_back(int16_t(std::lround(v)));
        s.push_back(int16_t(std::lround(v * 0.9)));
    }
    return Wav(2, kRate, s);
}

// ---- output ---------------------------------------------------------------------------

struct Resource {
    const char* name;
    const char* kind; // ResourceKind enumerator
    Bytes data;
};

void WriteSource(const std::string& path, const std::vector<Resource>& resources) {
    std::string out = "// Generated by tools/uninstaller/make_uninstaller_resources; do not edit.\n"
                      "#include \"uninstaller/Resources.h\"\n\n"
                      "namespace uninstaller {\nnamespace {\n\n";
    for (size_t r = 0; r < resources.size(); ++r) {
        out += "const unsigned char kData" + std::to_string(r) + "[] = {";
        const Bytes& d = resources[r].data;
        for (size_t i = 0; i < d.size(); ++i) {
            if (i % 24 == 0) out += "\n";
            out += std::to_string(d[i]);
            out += ',';
        }
        out += "\n};\n\n";
    }
    out += "struct Entry {\n    ResourceKind kind;\n    std::string_view name;\n"
           "    std::span<const unsigned char> data;\n};\n\nconst Entry kEntries[] = {\n";
    for (size_t r = 0; r < resources.size(); ++r)
        out += std::string("    {ResourceKind::") + resources[r].kind + ", \"" + resources[r].name +
               "\", kData" + std::to_string(r) + "},\n";
    out += "};\n\n} // namespace\n\n"
           "std::span<const unsigned char> FindResource(ResourceKind kind, std::string_view "
           "name) {\n"
           "    for (const Entry& e : kEntries)\n"
           "        if (e.kind == kind && e.name == name) return e.data;\n"
           "    return {};\n}\n\n} // namespace uninstaller\n";
    const std::string temp = path + ".tmp";
    std::ofstream f(temp, std::ios::binary);
    f << out;
    f.close();
    if (!f || std::rename(temp.c_str(), path.c_str()) != 0) Fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.cpp SANS_BOLD.ttf\n", argv[0]);
        return 2;
    }
    try {
        if (TTF_Init() != 0) Fail(std::string("SDL_ttf cannot start: ") + TTF_GetError());
        std::vector<Resource> resources;
        {
            const Font label(argv[2], 12), big(argv[2], 30), small(argv[2], 16);
            resources.push_back(
                {"un_1", "Bitmap", Bmp4(Button(91, 22, "UNINSTALL", label, Silver, Black))});
            resources.push_back(
                {"un_2", "Bitmap", Bmp4(Button(91, 22, "UNINSTALL", label, Navy, Yellow))});
            resources.push_back(
                {"cl_1", "Bitmap", Bmp4(Button(96, 24, "CANCEL", label, Silver, Black))});
            resources.push_back(
                {"cl_2", "Bitmap", Bmp4(Button(96, 24, "CANCEL", label, Navy, Yellow))});
            resources.push_back({"#100", "RawData", Jpeg(SidePicture(big, small))});
        }
        TTF_Quit();
        {
            const Speaker speaker;
            resources.push_back({"#811", "RawData", OpeningSound(speaker)});
            resources.push_back({"#812", "RawData", NotFoundSound(speaker)});
        }
        resources.push_back({"#710", "RawData", Click()});
        WriteSource(argv[1], resources);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_uninstaller_resources: %s\n", e.what());
        return 1;
    }
    return 0;
}
