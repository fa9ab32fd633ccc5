#include "ID3v1.h"

#include "FileAccess.h"
#include "platform/text/Utf8.h"

#include <system_error>

namespace {

constexpr size_t TagLength = 128;

// Bytes [from, from + length) of the tag, without trailing codes 0 to 32, as UTF-8:
// the tag's single-byte text is ISO-8859-1, one character per byte.
std::string TrimmedText(const uint8_t* tag, size_t from, size_t length) {
    return utf8::TrimTrailingControls(utf8::Latin1ToUtf8(tag + from, length));
}

// Reads the last 128 bytes of a regular file; false on any input/output error.
bool ReadLastBytes(const std::string& fileName, uint8_t* out) {
    try {
        const files::File file = files::File::OpenRead(fileName);
        const uint64_t size = file.Size();
        return size >= TagLength && file.ReadExactly(size - TagLength, out, TagLength);
    } catch (const std::system_error&) {
        return false;
    }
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
