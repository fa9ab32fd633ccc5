#pragma once
// The layout of the three data files, shared by their generator and the loaders. Every
// stored byte is the data byte plus the file's (or the effect's) offset, modulo 256.
#include <array>
#include <cstddef>
#include <cstdint>

namespace halvicor::datafiles {

constexpr const char* kPictureFile = "pic.dat";
constexpr const char* kEffectsFile = "efc.dat";
constexpr const char* kCueFile = "hrt2.dat";

// pic.dat: one 24-bit BMP of 300 x 400 pixels.
constexpr size_t kPictureSize = 360054;
constexpr int kPictureWidth = 300;
constexpr int kPictureHeight = 400;
constexpr uint8_t kPictureOffset = 0x5B;

// efc.dat: nine WAV images back to back.
constexpr size_t kEffectCount = 9;
constexpr std::array<size_t, kEffectCount> kEffectSizes = {272,  3420, 4578, 17692, 17644,
                                                           4458, 2258, 4458, 4458};
constexpr std::array<uint8_t, kEffectCount> kEffectOffsets = {0x11, 0x2D, 0x47, 0x63, 0x7F,
                                                              0x95, 0xA9, 0xC3, 0xE1};
constexpr size_t EffectsTotal() {
    size_t n = 0;
    for (size_t s : kEffectSizes)
        n += s;
    return n;
}
static_assert(EffectsTotal() == 59238);

// hrt2.dat: sixteen parts, each a 200-byte header and 16-bit mono samples at 44100 Hz.
// The last part is the cue tone's source.
constexpr size_t kCuePartCount = 16;
constexpr size_t kCuePartHeader = 200;
constexpr std::array<size_t, kCuePartCount> kCuePartSizes = {
    52344, 47840, 56476, 61072, 65112, 65112, 74124, 78720,
    47836, 52320, 56468, 61052, 65116, 69988, 74032, 78720};
constexpr uint8_t kCueOffset = 0x2B;
constexpr size_t CuePartsTotal() {
    size_t n = 0;
    for (size_t s : kCuePartSizes)
        n += s;
    return n;
}
static_assert(CuePartsTotal() == 1006332);
constexpr size_t kCueSourceBytes = kCuePartSizes.back() - kCuePartHeader;
static_assert(kCueSourceBytes == 78520);

} // namespace halvicor::datafiles
