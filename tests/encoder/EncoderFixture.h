#pragma once
// In-memory WAV images for the encoder and a private folder for its output.
#include "MemoryStream.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace encoder_test {

namespace fs = std::filesystem;

inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// The 46-byte header the conversion writes, then the sample bytes.
inline halvicor::MemoryStream WavImage(uint16_t channels, uint32_t rate,
                                       const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put32(b, 38 + static_cast<uint32_t>(samples.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 18);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * 2);
    Put16(b, static_cast<uint16_t>(channels * 2));
    Put16(b, 16);
    Put16(b, 0);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, static_cast<uint32_t>(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    halvicor::MemoryStream m;
    m.Data = std::move(b);
    m.Position = m.Data.size(); // where the conversion leaves it
    return m;
}

// A 440 Hz tone (660 Hz on the right), 16-bit little-endian, interleaved.
inline std::vector<uint8_t> Tone(uint16_t channels, uint32_t rate, size_t frames) {
    std::vector<uint8_t> b;
    b.reserve(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) {
            double f = c == 0 ? 440.0 : 660.0;
            auto v = static_cast<int16_t>(
                12000.0 * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / rate));
            Put16(b, static_cast<uint16_t>(v));
        }
    return b;
}

// A private folder for the encoder's output.
class Folder : public test_support::TempDir {
  public:
    Folder() : TempDir("halvicor-enc") {}
};

using test_support::Output;
using test_support::ReadAll;
using test_support::WriteAll;

} // namespace encoder_test
