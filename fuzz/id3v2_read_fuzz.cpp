// The ID3v2 reader on arbitrary file contents.
#include "ID3v2.h"
#include "TempFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Checks structure only: the lead byte gives the length and the rest must be continuation bytes,
// so overlong forms and encoded surrogates pass.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // 0xE2 >> 4 is 14, so three bytes; a stray continuation byte such as 0x80 matches no case
        // and gives 0.
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        // Also keeps the loop below from reading past the end when a sequence is cut short.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::TempPath("id3v2_read_fuzz");
    if (!fuzz::WriteFile(path, data, size)) std::abort();
    TID3v2 tag;
    const bool loaded = tag.Load(path);
    // Removed before the checks, so that an abort leaves no file behind.
    unlink(path.c_str());
    // Ten bytes, the length of an ID3v2 header, must be enough for Load to succeed, with or
    // without a tag.
    if (loaded != (size >= 10)) std::abort();
    if (tag.TotalSize < 0 || size_t(tag.TotalSize) > size) std::abort();
    const std::string* texts[] = {&tag.Title,     &tag.Artist,   &tag.Album,    &tag.Year,
                                  &tag.Genre,     &tag.Comment,  &tag.Composer, &tag.Encoder,
                                  &tag.Copyright, &tag.Language, &tag.Link,     &tag.OrigArtist};
    for (const std::string* text : texts) {
        if (!ValidUtf8(*text) || text->size() > 2000) std::abort();
        if (!tag.Present && !text->empty()) std::abort();
    }
    return 0;
}
