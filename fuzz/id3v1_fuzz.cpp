// The ID3v1 reader on the last 128 bytes of arbitrary input.
#include "ID3v1.h"
#include <string>

namespace {
// Characters of a UTF-8 text: every byte that does not continue a sequence.
size_t Characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TID3v1 tag;
    bool ok = tag.LoadFromBytes(data, size);
    if (ok != (size >= 128)) __builtin_trap();
    if (Characters(tag.Title) > 30 || Characters(tag.Artist) > 30 || Characters(tag.Album) > 30 ||
        Characters(tag.Year) > 4 || Characters(tag.Comment) > 30)
        __builtin_trap();
    if (tag.TagVariant == 2 && Characters(tag.Comment) > 28) __builtin_trap();
    if (tag.TagVariant != 2 && tag.Track != 0) __builtin_trap();
    if (!tag.Present && (tag.GenreNumber != 255 || !tag.Title.empty())) __builtin_trap();
    return 0;
}
