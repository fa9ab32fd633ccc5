// The ten-byte ID3v2 tag header, read and written, and the integer forms its sizes use.
#pragma once

#include <cstdint>
#include <vector>

namespace files {
class File;
}

namespace id3v2 {

constexpr int HeaderSize = 10;
constexpr uint8_t FlagUnsynchronisation = 0x80;
constexpr uint8_t FlagExtendedHeader = 0x40;
constexpr uint8_t FlagFooter = 0x10;

struct TagHeader {
    uint8_t bytes[HeaderSize] = {}; // "ID3", major, revision, flags, size
    int64_t fileLength = 0;         // size of the file when the header was read

    bool IsId3() const { return bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3'; }
    uint8_t Major() const { return bytes[3]; }
    uint8_t Flags() const { return bytes[5]; }
};

// Reads up to ten bytes from the start of the file; true when all ten were there.
bool ReadTagHeader(const files::File& file, TagHeader& header);

// Tag size with header and footer, from the size bytes taken whole (not masked to seven
// bits); 0 when that is more than the file holds.
int64_t TagTotalSize(const TagHeader& header);

// Where the tag really ends: TagTotalSize, less the ten bytes of a footer that the flags
// announce but the file does not hold (those bytes belong to what follows the tag).
int64_t TagEnd(const files::File& file, const TagHeader& header);

// True when the tag is one whose frames can be read: version 2.2, 2.3 or 2.4, and no
// larger than the file.
bool HoldsReadableFrames(const TagHeader& header);

// The header of an ID3v2.3 tag of `total` bytes (header included), without flags.
std::vector<uint8_t> V23HeaderBytes(int64_t total);

inline uint32_t ReadBigEndian(const uint8_t* p, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | p[i];
    return value;
}

inline void WriteBigEndian32(uint32_t value, uint8_t* p) {
    for (int i = 3; i >= 0; --i, value >>= 8)
        p[i] = uint8_t(value & 0xFF);
}

// Four bytes of seven bits each, most significant first.
inline uint32_t ReadSynchsafe(const uint8_t* p) {
    return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) |
           (uint32_t(p[2] & 0x7F) << 7) | uint32_t(p[3] & 0x7F);
}

constexpr uint32_t SynchsafeMax = (1u << 28) - 1;

inline void WriteSynchsafe(uint32_t value, uint8_t* p) {
    for (int i = 3; i >= 0; --i, value >>= 7)
        p[i] = uint8_t(value & 0x7F);
}

} // namespace id3v2
