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
    std::fill(std::begin(header.bytes), std::end(header.bytes), uint8_t(0));
    return false;
}

int64_t TagTotalSize(const TagHeader& header) {
    const uint8_t* s = header.bytes + 6;
    int64_t total = (int64_t(s[0]) << 21) + (int64_t(s[1]) << 14) + (int64_t(s[2]) << 7) +
                    int64_t(s[3]) + HeaderSize;
    if (header.Flags() & FlagFooter) total += HeaderSize;
    return total > header.fileLength ? 0 : total;
}

} // namespace id3v2
