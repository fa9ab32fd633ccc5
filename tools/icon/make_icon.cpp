// Draws the program's icon, a loudspeaker with three sound waves on a black tile in the
// program's own colours, as an RGBA PNG of SIZE x SIZE pixels or as a scalable SVG picture
// of the same shapes.
//
//   make_icon SIZE OUTPUT
//   make_icon svg OUTPUT
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kYellow{1, 221.0 / 255, 0, 1}; // the help picture's headband

// The shapes, on a square of side 1 with y downwards.
struct RoundedSquare {
    double inset, radius;
};
constexpr RoundedSquare kTile{0.02, 0.16}; // its rim is yellow
constexpr RoundedSquare kFace{0.06, 0.12}; // black
// The loudspeaker: a box, and the cone that opens from it to the right.
constexpr double kBoxLeft = 0.20, kBoxRight = 0.33, kBoxHalf = 0.10;
constexpr double kMouth = 0.50, kMouthHalf = 0.25;
// Three arcs around the middle of the mouth, each within 50 degrees of the horizontal.
constexpr double kWaves[] = {0.12, 0.22, 0.32};
constexpr double kWaveHalfWidth = 0.03;
constexpr double kWaveDegrees = 50;

bool InRoundedSquare(double x, double y, RoundedSquare q) {
    const double lo = q.inset + q.radius, hi = 1 - q.inset - q.radius;
    const double dx = std::max({lo - x, 0.0, x - hi}), dy = std::max({lo - y, 0.0, y - hi});
    return x >= q.inset && x <= 1 - q.inset && y >= q.inset && y <= 1 - q.inset &&
           dx * dx + dy * dy <= q.radius * q.radius;
}

bool InSpeaker(double x, double y) {
    if (x >= kBoxLeft && x <= kBoxRight && std::abs(y - 0.5) <= kBoxHalf) return true;
    if (x < kBoxRight || x > kMouth) return false;
    const double half = kBoxHalf + (x - kBoxRight) / (kMouth - kBoxRight) * (kMouthHalf - kBoxHalf);
    return std::abs(y - 0.5) <= half;
}

bool InWaves(double x, double y) {
    const double dx = x - kMouth, dy = y - 0.5;
    if (dx <= 0 || std::abs(dy) > dx * std::tan(kWaveDegrees * std::numbers::pi / 180))
        return false;
    const double r = std::sqrt(dx * dx + dy * dy);
    for (double wave : kWaves)
        if (std::abs(r - wave) <= kWaveHalfWidth) return true;
    return false;
}

Rgba Colour(double x, double y) {
    if (!InRoundedSquare(x, y, kTile)) return kClear;
    if (!InRoundedSquare(x, y, kFace)) return kYellow; // the rim
    if (InSpeaker(x, y)) return kWhite;
    if (InWaves(x, y)) return kYellow;
    return kBlack;
}

// Each pixel is the mean of 4 x 4 samples, so that the edges are smooth at every size.
Bytes Draw(int size) {
    constexpr int kSamples = 4;
    Bytes rgba;
    rgba.reserve(size_t(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba c = Colour((px + (sx + 0.5) / kSamples) / size,
                                          (py + (sy + 0.5) / kSamples) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            // Colours averaged by coverage, not darkened by the clear samples.
            const double n = kSamples * kSamples;
            const auto level = [](double v) { return uint8_t(std::lround(255 * v)); };
            rgba.push_back(a > 0 ? level(r / a) : 0);
            rgba.push_back(a > 0 ? level(g / a) : 0);
            rgba.push_back(a > 0 ? level(b / a) : 0);
            rgba.push_back(level(a / n));
        }
    return rgba;
}

void PutBig32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
    PutBig32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

bool Png(int size, const Bytes& rgba, Bytes& png) {
    // Each row is led by its filter byte, 0 (none).
    Bytes raw;
    const size_t row = size_t(size) * 4;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + long(y * row), rgba.begin() + long((y + 1) * row));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, uint32_t(size));
    PutBig32(header, uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return true;
}

// The same shapes as SVG, on a 256-unit square: each wave a stroke with square-cut ends,
// which are radial as the drawing's are.
std::string Svg() {
    constexpr double kUnits = 256;
    const auto n = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v * kUnits);
        std::string s = buf;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    const auto square = [&](RoundedSquare q, const char* fill) {
        return "  <rect x=\"" + n(q.inset) + "\" y=\"" + n(q.inset) + "\" width=\"" +
               n(1 - 2 * q.inset) + "\" height=\"" + n(1 - 2 * q.inset) + "\" rx=\"" + n(q.radius) +
               "\" fill=\"" + fill + "\"/>\n";
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                      "viewBox=\"0 0 256 256\">\n"
                      "  <title>Halvicor 2</title>\n";
    svg += square(kTile, "#ffdd00");
    svg += square(kFace, "#000000");
    svg += "  <path fill=\"#ffffff\" d=\"M" + n(kBoxLeft) + " " + n(0.5 - kBoxHalf) + "H" +
           n(kBoxRight) + "L" + n(kMouth) + " " + n(0.5 - kMouthHalf) + "V" + n(0.5 + kMouthHalf) +
           "L" + n(kBoxRight) + " " + n(0.5 + kBoxHalf) + "H" + n(kBoxLeft) + "Z\"/>\n";
    const double angle = kWaveDegrees * std::numbers::pi / 180;
    svg += "  <g fill=\"none\" stroke=\"#ffdd00\" stroke-width=\"" + n(2 * kWaveHalfWidth) +
           "\" stroke-linecap=\"butt\">\n";
    for (double r : kWaves) {
        const double x = kMouth + r * std::cos(angle), dy = r * std::sin(angle);
        svg += "    <path d=\"M" + n(x) + " " + n(0.5 - dy) + "A" + n(r) + " " + n(r) + " 0 0 1 " +
               n(x) + " " + n(0.5 + dy) + "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

// Replaces the file only once it is whole.
bool WriteWhole(const std::string& path, const Bytes& bytes) {
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE|svg OUTPUT\n");
        return 2;
    }
    if (std::string(argv[1]) == "svg") {
        const std::string svg = Svg();
        if (!WriteWhole(argv[2], Bytes(svg.begin(), svg.end()))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "make_icon: a size from 16 to 1024, not %s\n", argv[1]);
        return 2;
    }
    Bytes png;
    if (!Png(size, Draw(size), png) || !WriteWhole(argv[2], png)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
