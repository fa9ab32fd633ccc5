/*
 * Serves the samples of an in-memory WAVE image: Length must come first, as it positions the
 * stream and sets the remaining count that caps each Read.
 */
#include "EncoderSource.h"
#include "MemoryStream.h"
#include "WavHeader.h"

#include <algorithm>

bool MemoryImageSource::Length(uint64_t& bytes) {
    halvicor::WavHeaderInfo h;
    if (!halvicor::ReadWavChunks(image_.Data.data(), image_.Data.size(), h) || !h.HasData)
        return false;
    image_.Seek(static_cast<size_t>(h.DataOffset));
    left_ = bytes = h.DataSize;
    return true;
}

size_t MemoryImageSource::Read(void* dst, size_t n) {
    const size_t got = image_.Read(dst, static_cast<size_t>(std::min<uint64_t>(n, left_)));
    left_ -= got;
    return got;
}
