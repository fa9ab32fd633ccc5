// Load, save into a copy and into the file itself, load again: each load after a save
// must read what the first did.
#include "ID3v2.h"
#include "TempFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool SameFields(const TID3v2& a, const TID3v2& b) {
    return a.Title == b.Title && a.Artist == b.Artist && a.Album == b.Album && a.Track == b.Track &&
           a.Year == b.Year && a.Genre == b.Genre && a.Comment == b.Comment &&
           a.Composer == b.Composer && a.Encoder == b.Encoder && a.Copyright == b.Copyright &&
           a.Language == b.Language && a.Link == b.Link && a.OrigArtist == b.OrigArtist;
}

struct RemoveAtEnd {
    const std::string& a;
    const std::string& b;
    ~RemoveAtEnd() {
        unlink(a.c_str());
        unlink(b.c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string original = fuzz::TempPath("id3v2_roundtrip_fuzz");
    static const std::string copy = fuzz::TempPath("id3v2_roundtrip_fuzz_copy");
    const RemoveAtEnd cleanup{original, copy};
    if (!fuzz::WriteFile(original, data, size) || !fuzz::WriteFile(copy, data, size)) std::abort();
    TID3v2 first;
    if (!first.Load(original)) return 0;
    if (!first.Save(copy)) return 0;
    TID3v2 second;
    if (!second.Load(copy)) std::abort();
    if (!second.Present || second.MajorVersion != 3 || !SameFields(first, second)) std::abort();
    // Saved into the file it was loaded from, the unchanged fields are left to its frames.
    if (!first.Save(original)) std::abort();
    TID3v2 third;
    if (!third.Load(original) || !SameFields(first, third)) std::abort();
    return 0;
}
