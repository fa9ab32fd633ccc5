// The MPEG frame search after the tags. Input: a signed 16-bit tag size (little-endian),
// then the file's bytes.
#include "MPEGaudio.h"

#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto tagSize = static_cast<int16_t>(data[0] | (data[1] << 8));
    const uint8_t* file = data + 2;
    size_t fileSize = size - 2;

    int reads = 0;
    auto read = [&](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
        if (++reads > 2 || n > TMPEGaudio::BlockSize) __builtin_trap();
        if (offset >= fileSize) return 0;
        size_t count = n < fileSize - offset ? n : fileSize - offset;
        std::memcpy(dst, file + offset, count);
        return count;
    };
    TMPEGaudio m;
    try {
        m.ScanFile(read, static_cast<int64_t>(fileSize), tagSize);
    } catch (const std::invalid_argument&) {
        // a negative tag size is an input/output error for Load
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (m.FirstFrame.Found) {
            // A confirmed frame always has a known version, layer, mode and rates.
            if (m.SampleRateHz() == 0 || m.VersionText() == "MPEG ?" ||
                m.LayerText() == "Layer ?" || m.ChannelModeText() == "Unknown")
                __builtin_trap();
            if (!m.VbrSummary.Found && m.BitRateKbps() == 0) __builtin_trap();
        }
        m.BitRateKbps();
        // The raw input as one scan buffer of any length.
        m.ScanBuffer(data, size);
    }
    return 0;
}
