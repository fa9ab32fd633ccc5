// The ID3v1 reader on the last 128 bytes of arbitrary input.
#include "ID3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TID3v1 tag;
    bool ok = tag.LoadFromBytes(data, size);
    if (ok != (size >= 128)) __builtin_trap();
    if (tag.Title.size() > 30 || tag.Artist.size() > 30 || tag.Album.size() > 30 ||
        tag.Year.size() > 4 || tag.Comment.size() > 30)
        __builtin_trap();
    if (tag.TagVariant == 2 && tag.Comment.size() > 28) __builtin_trap();
    if (tag.TagVariant != 2 && tag.Track != 0) __builtin_trap();
    if (!tag.Present && (tag.GenreNumber != 255 || !tag.Title.empty())) __builtin_trap();
    return 0;
}
