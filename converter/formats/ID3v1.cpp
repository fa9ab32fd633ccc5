#include "ID3v1.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t TagLength = 128;

// Bytes [from, from + length) of the tag, without trailing codes 0 to 32, as UTF-8:
// the tag's single-byte text is ISO-8859-1, one character per byte.
std::string TrimmedText(const uint8_t* tag, size_t from, size_t length) {
    while (length > 0 && tag[from + length - 1] <= 32)
        --length;
    std::string text;
    text.reserve(length);
    for (size_t i = from; i < from + length; ++i) {
        uint8_t b = tag[i];
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// Reads the last 128 bytes of a regular file; false on any input/output error.
bool ReadLastBytes(const std::string& fileName, uint8_t* out) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= static_cast<off_t>(TagLength)) {
        off_t at = st.st_size - static_cast<off_t>(TagLength);
        size_t got = 0;
        while (got < TagLength) {
            ssize_t n = ::pread(fd, out + got, TagLength - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == TagLength;
    }
    ::close(fd);
    return ok;
}

} // namespace

TID3v1::TID3v1() {
    Clear();
}

void TID3v1::Clear() {
    Present = false;
    TagVariant = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    GenreNumber = 255;
}

bool TID3v1::Load(const std::string& fileName) {
    Clear();
    uint8_t tag[TagLength];
    if (!ReadLastBytes(fileName, tag)) return false;
    return LoadFromBytes(tag, TagLength);
}

bool TID3v1::LoadFromBytes(const uint8_t* data, size_t size) {
    Clear();
    if (size < TagLength) return false;
    const uint8_t* tag = data + (size - TagLength);
    if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return true;

    Present = true;
    // ID3v1.1 keeps the track number in the last comment byte, behind a zero or blank.
    bool v11 = (tag[125] == 0 && tag[126] != 0) || (tag[125] == 0x20 && tag[126] != 0x20);
    TagVariant = v11 ? 2 : 1;
    Title = TrimmedText(tag, 3, 30);
    Artist = TrimmedText(tag, 33, 30);
    Album = TrimmedText(tag, 63, 30);
    Year = TrimmedText(tag, 93, 4);
    if (v11) {
        Comment = TrimmedText(tag, 97, 28);
        Track = tag[126];
    } else {
        Comment = TrimmedText(tag, 97, 30);
    }
    GenreNumber = tag[127];
    return true;
}
