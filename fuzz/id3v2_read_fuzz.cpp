// The ID3v2 reader on arbitrary file contents.
#include "ID3v2.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A file of this process's own, in memory-backed storage when there is some.
std::string TempPath(const char* name) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/" + name + "." + std::to_string(getpid()) + ".mp3";
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = TempPath("id3v2_read_fuzz");
    if (!WriteFile(path, data, size)) std::abort();
    TID3v2 tag;
    const bool loaded = tag.Load(path);
    unlink(path.c_str());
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
