/*
 * Turns the first ten bytes of a file into tag sizes and offsets, and builds such a header for a
 * new tag. ReadTagHeader has to fill the TagHeader first, because the size functions check against
 * the file length it stores.
 */
#include "ID3v2Header.h"

#include "FileAccess.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace id3v2 {

bool ReadTagHeader(const files::File& file, TagHeader& header) {
    try {
        header.fileLength = int64_t(file.Size());
        if (file.ReadExactly(0, header.bytes, HeaderSize)) return true;
    } catch (const std::system_error&) {
    }
    // Clears whatever a short or failed read left, so that IsId3 is false afterwards.
    std::fill(std::begin(header.bytes), std::end(header.bytes), uint8_t(0));
    return false;
}

int64_t TagTotalSize(const TagHeader& header) {
    const uint8_t* s = header.bytes + 6;
    // Seven bits per byte: size bytes 0, 0, 2, 1 give 256 + 1, plus 10 for the header, so 267.
    int64_t total = (int64_t(s[0]) << 21) + (int64_t(s[1]) << 14) + (int64_t(s[2]) << 7) +
                    int64_t(s[3]) + HeaderSize;
    if (header.Flags() & FlagFooter) total += HeaderSize;
    return total > header.fileLength ? 0 : total;
}

int64_t TagEnd(const files::File& file, const TagHeader& header) {
    const int64_t total = TagTotalSize(header);
    if (total < 2 * HeaderSize || !(header.Flags() & FlagFooter)) return total;
    uint8_t footer[3] = {};
    const bool there = file.ReadExactly(uint64_t(total - HeaderSize), footer, sizeof footer) &&
                       footer[0] == '3' && footer[1] == 'D' && footer[2] == 'I';
    return there ? total : total - HeaderSize;
}

bool HoldsReadableFrames(const TagHeader& header) {
    return header.IsId3() && header.Major() >= 2 && header.Major() <= 4 && TagTotalSize(header) > 0;
}

std::vector<uint8_t> V23HeaderBytes(int64_t total) {
    std::vector<uint8_t> out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    // The stored size leaves out the header itself, so `total` must be at least HeaderSize or the
    // cast wraps.
    WriteSynchsafe(uint32_t(total - HeaderSize), out.data() + 6);
    return out;
}

} // namespace id3v2
