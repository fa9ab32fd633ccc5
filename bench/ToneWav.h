#pragma once
// Tones as stereo 16-bit 44.1 kHz WAV files, for the benchmarks that need sound to work on.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <vector>

namespace bench {

// The 44-byte header of `frames` stereo 16-bit frames at 44.1 kHz.
inline void PutWavHeader(std::ostream& out, uint32_t frames) {
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.put(char((v >> (8 * i)) & 0xFF));
    };
    out << "RIFF";
    put(36 + frames * 4, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2);
    put(16, 2);
    out << "data";
    put(frames * 4, 4);
}

// `sample(i)` gives frame i, the same on both channels.
template <class Sample>
void WriteToneWav(const std::filesystem::path& path, uint32_t frames, Sample sample) {
    std::ofstream out(path, std::ios::binary);
    PutWavHeader(out, frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = uint16_t(int16_t(sample(i)));
        const char bytes[4] = {char(v & 0xFF), char(v >> 8), char(v & 0xFF), char(v >> 8)};
        out.write(bytes, 4);
    }
}

// Two tones (440 Hz left, 554 Hz right) and a little noise, written in blocks: an hour of
// it takes seconds.
inline void WriteTwoToneWav(const std::filesystem::path& path, double seconds) {
    const auto frames = static_cast<uint32_t>(44100 * seconds);
    std::ofstream out(path, std::ios::binary);
    PutWavHeader(out, frames);
    std::vector<char> block;
    auto put = [&block](int16_t v) {
        block.push_back(char(uint16_t(v) & 0xFF));
        block.push_back(char(uint16_t(v) >> 8));
    };
    uint32_t seed = 7;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245 + 12345;
        const double t = i / 44100.0, noise = double(seed >> 20) - 2048;
        put(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t) + noise));
        put(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 554 * t) + noise));
        if (block.size() >= 1 << 17 || i + 1 == frames) {
            out.write(block.data(), std::streamsize(block.size()));
            block.clear();
        }
    }
}

} // namespace bench
