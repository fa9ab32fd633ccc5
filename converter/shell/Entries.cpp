#include "Entries.h"
#include <string_view>

namespace halvicor {

namespace {

bool EndsWithExactly(const std::string& name, const char* lower, const char* upper) {
    if (name.size() < 4) return false;
    std::string_view ext(name.data() + name.size() - 4, 4);
    return ext == lower || ext == upper;
}

} // namespace

bool IsParentEntry(const FileEntry& e) {
    return e.IsDir() && e.Name == "..";
}
bool IsWavFile(const FileEntry& e) {
    return !e.IsDir() && EndsWithExactly(e.Name, ".wav", ".WAV");
}
bool IsMp3File(const FileEntry& e) {
    return !e.IsDir() && EndsWithExactly(e.Name, ".mp3", ".MP3");
}

const FileEntry& CurrentEntry(const AppState& s) {
    static const FileEntry blank; // immutable: shared by every caller
    int64_t i = int64_t(s.ListTop) + s.ListRow;
    if (i < 0 || i >= int64_t(s.FileList.size())) return blank;
    return s.FileList[size_t(i)];
}

} // namespace halvicor
