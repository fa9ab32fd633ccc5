/*
 * Checks the sounds, bitmaps and picture built into the uninstaller by reading their raw bytes,
 * without opening a window. Sounds go through ReadWav, which holds the header against the data's
 * real size and returns its fields, and Rms then tells speech from silence. Images have a few
 * header bytes checked before SDL decodes them to confirm width and height. A lookup that finds
 * nothing gives an empty result, which the last test relies on.
 */
#include "uninstaller/Resources.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace uninstaller {
namespace {

// Little-endian: C0 5D 00 00 gives 0x5DC0, 24000. Nothing checks the range, so at + 3 must lie
// inside the span.
uint32_t U32(std::span<const unsigned char> d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}
uint16_t U16(std::span<const unsigned char> d, size_t at) {
    return uint16_t(d[at] | d[at + 1] << 8);
}

struct WavFormat {
    // ReadWav fills this by position, so the order here must match its return list.
    uint16_t format, channels, bits;
    uint32_t rate, dataBytes;
};

WavFormat ReadWav(std::span<const unsigned char> d) {
    EXPECT_GE(d.size(), 44u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
    EXPECT_EQ(U32(d, 4), d.size() - 8);
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "data");
    // The samples must run to the last byte; another chunk after them would break this.
    EXPECT_EQ(U32(d, 40), d.size() - 44);
    return {U16(d, 20), U16(d, 22), U16(d, 34), U32(d, 24), U32(d, 40)};
}

// Root mean square of the mono samples from `from` to `to` seconds.
double Rms(std::span<const unsigned char> d, int rate, double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(from * rate); i < size_t(to * rate); ++i, ++n) {
        // The cast brings back the sign: 0xFFFF counts as -1, not 65535.
        const double s = int16_t(U16(d, 44 + 2 * i));
        sum += s * s;
    }
    // A range with no samples gives 0/0, NaN, which fails each comparison made here.
    return std::sqrt(sum / double(n));
}

TEST(Resources, SoundsHaveTheirFormatsAndLengths) {
    const auto opening = FindResource(ResourceKind::RawData, "#811");
    const WavFormat o = ReadWav(opening);
    EXPECT_EQ(o.format, 1);
    EXPECT_EQ(o.channels, 1);
    EXPECT_EQ(o.bits, 16);
    EXPECT_EQ(o.rate, 24000u);
    EXPECT_EQ(o.dataBytes, 8.32 * 24000 * 2); // exactly 8.32 s
    // Speech in both halves (English, then Polish), silence at the very end.
    EXPECT_GT(Rms(opening, 24000, 0.3, 3.0), 500);
    EXPECT_GT(Rms(opening, 24000, 4.6, 7.0), 500);
    // A mean of exactly 0 needs every one of the last 480 or so samples to be zero.
    EXPECT_EQ(Rms(opening, 24000, 8.30, 8.32), 0);

    // The message that no installation was found, English then Polish.
    const auto notFound = FindResource(ResourceKind::RawData, "#812");
    const WavFormat n = ReadWav(notFound);
    EXPECT_EQ(n.format, 1);
    EXPECT_EQ(n.channels, 1);
    EXPECT_EQ(n.bits, 16);
    EXPECT_EQ(n.rate, 24000u);
    // 24000 samples of 2 bytes make 48000 bytes a second.
    const double seconds = n.dataBytes / 48000.0;
    EXPECT_GT(seconds, 3.0);
    EXPECT_LT(seconds, 8.0);
    EXPECT_GT(Rms(notFound, 24000, 0.2, seconds * 0.35), 500);
    EXPECT_GT(Rms(notFound, 24000, seconds * 0.6, seconds * 0.85), 500);

    const WavFormat c = ReadWav(FindResource(ResourceKind::RawData, "#710"));
    EXPECT_EQ(c.format, 1);
    EXPECT_EQ(c.channels, 2);
    EXPECT_EQ(c.bits, 16);
    EXPECT_EQ(c.rate, 22050u);
    // 57 stereo frames of 4 bytes, about 2.6 ms.
    EXPECT_EQ(c.dataBytes, 228u);
}

TEST(Resources, ButtonsAreSixteenColourBitmapsOfTheirSizes) {
    struct Case {
        const char* name;
        int w, h;
    };
    for (const Case& c :
         {Case{"un_1", 91, 22}, Case{"un_2", 91, 22}, Case{"cl_1", 96, 24}, Case{"cl_2", 96, 24}}) {
        SCOPED_TRACE(c.name);
        const auto d = FindResource(ResourceKind::Bitmap, c.name);
        // The 14-byte file header and the 40-byte info header; stopping here keeps the reads below
        // in range.
        ASSERT_GE(d.size(), 54u);
        EXPECT_EQ(d[0], 'B');
        EXPECT_EQ(d[1], 'M');
        EXPECT_EQ(U16(d, 28), 4); // bits per pixel
        EXPECT_EQ(U32(d, 46), 16u);
        // The final 1 makes SDL close the stream, so only the surface is left to free.
        SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromConstMem(d.data(), int(d.size())), 1);
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        SDL_FreeSurface(s);
    }
    // Highlighted differs from normal.
    const auto a = FindResource(ResourceKind::Bitmap, "un_1");
    const auto b = FindResource(ResourceKind::Bitmap, "un_2");
    // With both ends given, a difference in length also counts as different.
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

TEST(Resources, PictureIsAJpegOfItsSize) {
    const auto d = FindResource(ResourceKind::RawData, "#100");
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d[0], 0xFF);
    EXPECT_EQ(d[1], 0xD8);
    SDL_Surface* s = IMG_LoadTyped_RW(SDL_RWFromConstMem(d.data(), int(d.size())), 1, "JPG");
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 189);
    EXPECT_EQ(s->h, 422);
    SDL_FreeSurface(s);
}

TEST(Resources, KindsAndNamesAreFixed) {
    // A name is found only under its own kind: #100 and #812 exist as raw data, un_1 as a bitmap.
    EXPECT_TRUE(FindResource(ResourceKind::Bitmap, "#100").empty());
    EXPECT_TRUE(FindResource(ResourceKind::RawData, "un_1").empty());
    EXPECT_TRUE(FindResource(ResourceKind::Bitmap, "#812").empty());
    EXPECT_TRUE(FindResource(ResourceKind::RawData, "#813").empty());
}

} // namespace
} // namespace uninstaller
