/*
 * Tells folders, WAV and MP3 files apart by the entry's folder flag and name ending, and finds the
 * entry under the cursor.
 */
#include "Entries.h"
#include <string_view>

namespace halvicor {

namespace {

bool EndsWithExactly(std::string_view name, const char* lower, const char* upper) {
    // Without this, size() - 4 would wrap and substr throw. ".wav" alone passes; "a.Wav" does not.
    if (name.size() < 4) return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext == lower || ext == upper;
}

} // namespace

bool IsWavName(std::string_view name) {
    return EndsWithExactly(name, ".wav", ".WAV"); // not a user text
}
bool IsMp3Name(std::string_view name) {
    return EndsWithExactly(name, ".mp3", ".MP3"); // not a user text
}

bool IsParentEntry(const FileEntry& e) {
    return e.IsDir() && e.Name == "..";
}
bool IsWavFile(const FileEntry& e) {
    return !e.IsDir() && IsWavName(e.Name);
}
bool IsMp3File(const FileEntry& e) {
    return !e.IsDir() && IsMp3Name(e.Name);
}

FileEntry CurrentEntry(const AppState& s) {
    // Added in 64 bits, so the range check sees a negative or too large sum before indexing.
    int64_t i = int64_t(s.ListTop) + s.ListRow;
    if (i < 0 || i >= int64_t(s.FileList.size())) return {};
    return s.FileList[size_t(i)];
}

} // namespace halvicor
