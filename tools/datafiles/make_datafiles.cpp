// Writes the converter's data files into the folder given: pic.dat (the help picture),
// efc.dat (nine sound effects) and hrt2.dat (sixteen sound parts, the last one the cue).
#include "converter/sounds/DataFiles.h"

#include "tools/common/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace halvicor::datafiles;
using tools::Bytes;
using tools::Put16;
using tools::Put32;
using tools::PutTag;

constexpr double kPi = std::numbers::pi;

// Stores every byte with the offset added, and replaces the file only once it is whole.
bool WriteStored(const std::string& dir, const char* name, const std::vector<Bytes>& pieces,
                 const std::vector<uint8_t>& offsets) {
    std::string path = dir + "/" + name;
    std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Bytes stored = pieces[i];
        for (uint8_t& c : stored)
            c = uint8_t(c + offsets[i]);
        ok = ok && std::fwrite(stored.data(), 1, stored.size(), f) == stored.size();
    }
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "make_datafiles: cannot write %s\n", path.c_str());
    }
    return ok;
}

// The picture

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0}, kYellow{255, 221, 0}, kOrange{255, 128, 0}, kCyan{0, 230, 255},
    kWhite{255, 255, 255}, kMagenta{255, 40, 200};

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

bool InRoundRect(double x, double y, double x1, double y1, double x2, double y2, double r) {
    if (x < x1 || x >= x2 || y < y1 || y >= y2) return false;
    double cx = std::clamp(x, x1 + r, x2 - r), cy = std::clamp(y, y1 + r, y2 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Headphones with a note between the ear cups: bold shapes in bright colours on black.
Rgb PictureAt(int px, int py) {
    double x = px + 0.5, y = py + 0.5;
    // The headband: the upper half of a thick ring.
    double d = std::hypot(x - 150, y - 175);
    if (y <= 175 && d >= 100 && d <= 124) return kYellow;
    // Ear cups with their cushions.
    for (double left : {18.0, 226.0}) {
        if (InRoundRect(x, y, left + 12, 158, left + 44, 252, 12)) return kCyan;
        if (InRoundRect(x, y, left, 140, left + 56, 270, 18)) return kOrange;
    }
    // The note: a tilted head, a stem and a flag.
    double hx = x - 132, hy = y - 330;
    double c = std::cos(-0.45), s = std::sin(-0.45);
    if (InEllipse(hx * c - hy * s, hx * s + hy * c, 0, 0, 30, 20)) return kWhite;
    if (x >= 152 && x < 162 && y >= 210 && y < 326) return kWhite;
    double t = (y - 210) / 60.0; // the flag's band falls to the right
    if (t >= 0 && t <= 1 && x >= 162 && x < 162 + 36 * t + 10 && x > 162 + 36 * t - 8)
        return kMagenta;
    // A frame that shows the picture's edge on a black screen.
    if (px < 6 || py < 6 || px >= kPictureWidth - 6 || py >= kPictureHeight - 6) return kMagenta;
    return kBlack;
}

Bytes Picture() {
    const uint32_t rowBytes = kPictureWidth * 3; // 900: already a multiple of four
    const uint32_t imageBytes = rowBytes * kPictureHeight;
    Bytes b = {'B', 'M'};
    Put32(b, 54 + imageBytes);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, kPictureWidth);
    Put32(b, kPictureHeight); // positive: the rows are stored bottom-up
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, imageBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int row = kPictureHeight - 1; row >= 0; --row)
        for (int x = 0; x < kPictureWidth; ++x) {
            Rgb c = PictureAt(x, row);
            b.push_back(c.b);
            b.push_back(c.g);
            b.push_back(c.r);
        }
    return b;
}

// The sounds

// A WAV image of exactly `size` bytes: 44 bytes of header, then the samples that fill it.
Bytes Wav(size_t size, int channels, int bits, uint32_t rate,
          const std::function<double(double t, int channel)>& signal) {
    const uint32_t data = uint32_t(size - 44);
    const int block = channels * bits / 8;
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 36 + data);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, uint32_t(channels));
    Put32(b, rate);
    Put32(b, rate * uint32_t(block));
    Put16(b, uint32_t(block));
    Put16(b, uint32_t(bits));
    PutTag(b, "data");
    Put32(b, data);
    const uint32_t frames = data / uint32_t(block);
    for (uint32_t k = 0; k < frames; ++k)
        for (int ch = 0; ch < channels; ++ch) {
            double v = std::clamp(signal(double(k) / rate, ch), -1.0, 1.0);
            if (bits == 8)
                b.push_back(uint8_t(std::lround(128 + v * 127)));
            else
                Put16(b, uint16_t(int16_t(std::lround(v * 32767))));
        }
    return b;
}

// Rises over `attack` seconds, then dies away exponentially; silent at `length`.
double Envelope(double t, double attack, double decay, double length) {
    if (t < 0 || t >= length) return 0;
    double rise = t < attack ? t / attack : 1.0;
    double tail = std::min(1.0, (length - t) / 0.004); // no click at the very end
    return rise * std::exp(-(t - std::min(t, attack)) / decay) * tail;
}

double Tone(double t, double freq) {
    return std::sin(2 * kPi * freq * t);
}

// A sweep from f0 to f1 over `length` seconds (the phase of a linear chirp).
double Sweep(double t, double f0, double f1, double length) {
    return std::sin(2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * length)));
}

std::vector<Bytes> Effects() {
    auto seconds = [](size_t size, int block, uint32_t rate) {
        return double((size - 44) / size_t(block)) / rate;
    };
    std::vector<Bytes> e;
    const auto& n = kEffectSizes;
    // 1: a soft click for leaving the program.
    double l = seconds(n[0], 1, 8000);
    e.push_back(Wav(n[0], 1, 8, 8000, [=](double t, int) {
        return 0.5 * Envelope(t, 0.001, 0.006, l) * Tone(t, 1100);
    }));
    // 2 and 3: a lower and a higher blip (Left and Right).
    l = seconds(n[1], 2, 22050);
    e.push_back(Wav(n[1], 1, 16, 22050, [=](double t, int) {
        return 0.4 * Envelope(t, 0.004, 0.025, l) * (Tone(t, 440) + 0.2 * Tone(t, 880));
    }));
    l = seconds(n[2], 2, 22050);
    e.push_back(Wav(n[2], 1, 16, 22050, [=](double t, int) {
        return 0.4 * Envelope(t, 0.004, 0.03, l) * (Tone(t, 880) + 0.2 * Tone(t, 1760));
    }));
    // 4 and 5: a falling and a rising sweep (Up and Down).
    l = seconds(n[3], 2, 44100);
    e.push_back(Wav(n[3], 1, 16, 44100, [=](double t, int) {
        return 0.35 * Envelope(t, 0.01, 0.08, l) * Sweep(t, 1200, 600, l);
    }));
    l = seconds(n[4], 2, 44100);
    e.push_back(Wav(n[4], 1, 16, 44100, [=](double t, int) {
        return 0.35 * Envelope(t, 0.01, 0.08, l) * Sweep(t, 600, 1200, l);
    }));
    // 6 to 9: spare sounds, each its own: a chime, a tick, a low tone and a hollow tone.
    l = seconds(n[5], 2, 22050);
    e.push_back(Wav(n[5], 1, 16, 22050, [=](double t, int) {
        return 0.3 * Envelope(t, 0.003, 0.04, l) * (Tone(t, 523.25) + Tone(t, 783.99));
    }));
    l = seconds(n[6], 2, 22050);
    e.push_back(Wav(n[6], 1, 16, 22050, [=](double t, int) {
        return 0.4 * Envelope(t, 0.001, 0.01, l) * Tone(t, 1500);
    }));
    l = seconds(n[7], 2, 22050);
    e.push_back(Wav(n[7], 1, 16, 22050, [=](double t, int) {
        return 0.45 * Envelope(t, 0.006, 0.05, l) * Tone(t, 330);
    }));
    l = seconds(n[8], 2, 22050);
    e.push_back(Wav(n[8], 1, 16, 22050, [=](double t, int) {
        double tri = 2 / kPi * std::asin(Tone(t, 587.33));
        return 0.4 * Envelope(t, 0.004, 0.05, l) * tri;
    }));
    return e;
}

// A part of hrt2.dat: 200 bytes of header, then 16-bit mono samples at 44100 Hz.
Bytes CuePart(size_t index, size_t size, const std::function<double(double)>& signal) {
    Bytes b(kCuePartHeader, 0);
    std::snprintf(reinterpret_cast<char*>(b.data()), kCuePartHeader, "Halvicor 2 sound part %zu",
                  index + 1);
    const size_t samples = (size - kCuePartHeader) / 2;
    for (size_t k = 0; k < samples; ++k) {
        double v = std::clamp(signal(double(k) / 44100), -1.0, 1.0);
        Put16(b, uint16_t(int16_t(std::lround(v * 32767))));
    }
    return b;
}

std::vector<Bytes> CueParts() {
    std::vector<Bytes> parts;
    // Soft tones on a pentatonic scale; the last part is the cue: a gentle bell.
    const double scale[] = {392.0, 440.0, 523.25, 587.33, 659.25, 783.99, 880.0, 1046.5};
    for (size_t i = 0; i < kCuePartCount; ++i) {
        const size_t size = kCuePartSizes[i];
        const double l = double((size - kCuePartHeader) / 2) / 44100;
        if (i + 1 == kCuePartCount) {
            parts.push_back(CuePart(i, size, [=](double t) {
                double bell = Tone(t, 660) + 0.35 * Tone(t, 1320) + 0.12 * Tone(t, 1980);
                return 0.42 * Envelope(t, 0.012, 0.28, l) * bell;
            }));
        } else {
            const double f = scale[i % 8] * (i < 8 ? 1.0 : 0.5);
            parts.push_back(CuePart(i, size, [=](double t) {
                return 0.25 * Envelope(t, 0.02, 0.3, l) * (Tone(t, f) + 0.25 * Tone(t, 2 * f));
            }));
        }
    }
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_datafiles OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    Bytes picture = Picture();
    std::vector<Bytes> effects = Effects(), parts = CueParts();
    // The loaders read exactly these sizes.
    bool sizes = picture.size() == kPictureSize;
    for (size_t i = 0; i < kEffectCount; ++i)
        sizes = sizes && effects[i].size() == kEffectSizes[i];
    for (size_t i = 0; i < kCuePartCount; ++i)
        sizes = sizes && parts[i].size() == kCuePartSizes[i];
    if (!sizes) {
        std::fprintf(stderr, "make_datafiles: a part has the wrong size\n");
        return 1;
    }
    bool ok = WriteStored(dir, kPictureFile, {picture}, {kPictureOffset});
    ok = WriteStored(dir, kEffectsFile, effects,
                     std::vector<uint8_t>(kEffectOffsets.begin(), kEffectOffsets.end())) &&
         ok;
    ok = WriteStored(dir, kCueFile, parts, std::vector<uint8_t>(kCuePartCount, kCueOffset)) && ok;
    return ok ? 0 : 1;
}
