// The WAV header parser and its chunk walk on arbitrary bytes: the file in memory, and the
// same bytes as a file that claims to be longer than it is (it shrank while being read).
#include "WavHeader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvicor::WavHeaderInfo h;
    bool valid = halvicor::ParseWavHeader(data, size, h);
    if (!valid && (h.RiffSize || h.Fmt.nChannels || h.Fmt.wBitsPerSample || h.HasData))
        __builtin_trap();
    // The samples it reports lie inside the file and within the declared size.
    if (h.HasData && (h.DataOffset > size || h.DataSize > size - h.DataOffset ||
                      h.DataSize > h.DeclaredDataSize))
        __builtin_trap();

    // The parser is the walk narrowed: whatever it takes, the walk finds alike.
    halvicor::WavHeaderInfo w;
    bool walked = halvicor::ReadWavChunks(data, size, w);
    if (!walked && (w.RiffSize || w.Fmt.nChannels || w.HasData)) __builtin_trap();
    if (valid && (!walked || w.DataOffset != h.DataOffset || w.DataSize != h.DataSize ||
                  w.Fmt.nChannels != h.Fmt.nChannels))
        __builtin_trap();
    if (w.HasData && (w.DataOffset > size || w.DataSize > size - w.DataOffset)) __builtin_trap();

    halvicor::WavByteReader shortRead = [&](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
        if (offset >= size) return 0;
        size_t count = n < size - offset ? n : size - offset;
        std::memcpy(dst, data + offset, count);
        return count;
    };
    halvicor::WavHeaderInfo g;
    halvicor::ParseWavHeader(shortRead, uint64_t{size} + 4096, g);
    if (g.HasData && g.DataOffset > size) __builtin_trap();
    return 0;
}
