#pragma once
// A tone as a stereo 16-bit 44.1 kHz WAV file, for the benchmarks that need sound to work on.
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace bench {

// `sample(i)` gives frame i, the same on both channels.
template <class Sample>
void WriteToneWav(const std::filesystem::path& path, uint32_t frames, Sample sample) {
    std::ofstream out(path, std::ios::binary);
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
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = uint16_t(int16_t(sample(i)));
        put(v, 2), put(v, 2);
    }
}

} // namespace bench
