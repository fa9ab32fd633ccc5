#include "ID3v2Frame.h"

#include "FileAccess.h"
#include "ID3v2Header.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace id3v2 {

namespace {

struct RowIds {
    const char* v23;
    const char* v22;
};

constexpr RowIds Ids[RowCount] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"},
    {"TYER", "TYE"}, {"TCON", "TCO"}, {"COMM", "COM"}, {"TCOM", "TCM"},
    {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"},
};

// Frame flags of the second byte whose frames a save cannot copy as they are.
constexpr uint8_t V23Compressed = 0x80, V23Encrypted = 0x40;
constexpr uint8_t V24Grouping = 0x40, V24Unsafe = 0x0F; // compression .. data length

bool OfferedEncoding(uint8_t encoding) {
    return encoding <= 3;
}

// The frame header of a 2.4 frame in 2.3 form: flags move to their 2.3 places.
void ToV23Header(const uint8_t* header, uint32_t size, bool v24, uint8_t* out) {
    std::memcpy(out, header, 4);
    WriteBigEndian32(size, out + 4);
    if (v24) {
        out[8] = uint8_t((header[8] & 0x70) << 1);
        out[9] = (header[9] & V24Grouping) ? 0x20 : 0;
    } else {
        out[8] = header[8];
        out[9] = header[9];
    }
}

} // namespace

const char* FrameId(int row, bool v22) {
    return v22 ? Ids[row].v22 : Ids[row].v23;
}

int FindRow(const uint8_t* id, bool v22) {
    const size_t length = v22 ? 3 : 4;
    for (int row = 0; row < RowCount; ++row)
        if (std::memcmp(id, FrameId(row, v22), length) == 0) return row;
    return -1;
}

namespace {

void Walk(const files::File& file, const TagHeader& header, int64_t totalSize, bool keepUnknown,
          FrameWalk& walk) {
    const uint8_t major = header.Major();
    const bool v22 = major <= 2, v24 = major == 4;
    const int frameHeaderSize = v22 ? 6 : 10;
    const int64_t fileLength = header.fileLength;
    keepUnknown = keepUnknown && !v22 && !(header.Flags() & FlagUnsynchronisation);

    int64_t pos = HeaderSize;
    if (!v22 && (header.Flags() & FlagExtendedHeader)) {
        uint8_t sizeBytes[4];
        if (!file.ReadExactly(pos, sizeBytes, 4)) return;
        // 2.3 counts the size field out of the size, 2.4 counts it in.
        pos += v24 ? int64_t(ReadSynchsafe(sizeBytes)) : 4 + int64_t(ReadBigEndian(sizeBytes, 4));
    }

    while (pos < totalSize && pos < fileLength) {
        uint8_t frame[10];
        if (!file.ReadExactly(pos, frame, size_t(frameHeaderSize))) return;
        if (frame[0] < 'A' || frame[0] > 'Z') return;
        int64_t size;
        if (v22) {
            size = ReadBigEndian(frame + 3, 3);
        } else if (v24) {
            size = ReadSynchsafe(frame + 4);
        } else {
            size = int32_t(ReadBigEndian(frame + 4, 4));
            if (size < 0) return;
        }
        const int64_t data = pos + frameHeaderSize;
        std::array<uint8_t, FrameReadLimit> buffer{};
        const size_t part = size_t(std::min<int64_t>(size, int64_t(FrameReadLimit)));
        if (!file.ReadExactly(data, buffer.data(), part)) return;

        const int row = FindRow(frame, v22);
        const bool compressed = !v22 && (frame[9] & 0x80);
        if (row >= 0 && !compressed && OfferedEncoding(buffer[0])) {
            walk.raw[size_t(row)] = buffer;
            walk.found[size_t(row)] = true;
        }
        if (keepUnknown && row < 0 && size > 0 && data + size <= totalSize &&
            data + size <= fileLength) {
            const uint8_t unsafe = v24 ? V24Unsafe : (V23Compressed | V23Encrypted);
            if (!(frame[9] & unsafe)) {
                KeptFrame kept;
                ToV23Header(frame, uint32_t(size), v24, kept.header);
                kept.dataOffset = data;
                kept.size = uint32_t(size);
                walk.kept.push_back(kept);
            }
        }
        pos = data + size;
    }
}

} // namespace

void WalkFrames(const files::File& file, const TagHeader& header, int64_t totalSize,
                bool keepUnknown, FrameWalk& walk) {
    try {
        Walk(file, header, totalSize, keepUnknown, walk);
    } catch (const std::system_error&) {
        // An input/output error ends the walk; the frames found so far stay.
    }
}

} // namespace id3v2
