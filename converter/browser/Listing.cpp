#include "Listing.h"
#include "shell/Screen.h"
#include "shell/Speech.h"
#include <algorithm>

namespace halvicor {

namespace {

bool EndsWithExactly(const std::string& name, const char* lower, const char* upper) {
    if (name.size() < 4) return false;
    std::string_view ext(name.data() + name.size() - 4, 4);
    return ext == lower || ext == upper;
}

std::string UpperAscii(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

} // namespace

bool IsFolder(const FileEntry& e) {
    return e.IsDir();
}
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

int CompareNames(const std::string& a, const std::string& b) {
    return UpperAscii(a).compare(UpperAscii(b));
}

bool NameLess(const FileEntry& a, const FileEntry& b) {
    int c = CompareNames(a.Name, b.Name);
    if (c != 0) return c < 0;
    return a.RawName < b.RawName; // names that differ only in ASCII case
}

void ScanDirectory(AppState& s, const std::string& dir) {
    s.FileList.clear();
    auto entries = s.Sys.fs.ReadDir(dir);
    if (!entries || entries->empty()) {
        s.LastIndex = -1;
        return;
    }
    s.FileList.reserve(entries->size());
    for (auto& d : *entries) {
        FileEntry e;
        e.Attributes = d.attributes;
        e.Name = std::move(d.name);
        e.RawName = std::move(d.rawName);
        s.FileList.push_back(std::move(e));
    }
    s.LastIndex = int32_t(s.FileList.size()) - 1;
}

int32_t FindSmallestName(const AppState& s, int32_t start, int32_t end) {
    int32_t result = start;
    for (int32_t i = start; i <= end; ++i)
        if (CompareNames(s.FileList[size_t(i)].Name, s.FileList[size_t(result)].Name) <= 0)
            result = i;
    return result;
}

void FilterAndSort(AppState& s) {
    if (s.LastIndex <= 0) return; // one entry stays unfiltered; an empty list stays empty
    s.SortBuffer.clear();
    for (int32_t i = 0; i <= s.LastIndex; ++i) {
        const FileEntry& e = s.FileList[size_t(i)];
        if (e.IsDir() && e.Name != ".") s.SortBuffer.push_back(e);
    }
    size_t folders = s.SortBuffer.size();
    for (int32_t i = 0; i <= s.LastIndex; ++i) {
        const FileEntry& e = s.FileList[size_t(i)];
        if (IsWavFile(e) || IsMp3File(e)) s.SortBuffer.push_back(e);
    }
    // Decorated sort: upper-case each name once instead of at every comparison.
    auto sortGroup = [](std::vector<FileEntry>& v, size_t first, size_t last) {
        std::vector<std::pair<std::string, size_t>> keys;
        keys.reserve(last - first);
        for (size_t i = first; i < last; ++i)
            keys.emplace_back(UpperAscii(v[i].Name), i);
        std::sort(keys.begin(), keys.end(), [&v](const auto& a, const auto& b) {
            int c = a.first.compare(b.first);
            if (c != 0) return c < 0;
            return v[a.second].RawName < v[b.second].RawName;
        });
        std::vector<FileEntry> sorted;
        sorted.reserve(keys.size());
        for (auto& k : keys)
            sorted.push_back(std::move(v[k.second]));
        std::move(sorted.begin(), sorted.end(), v.begin() + std::ptrdiff_t(first));
    };
    sortGroup(s.SortBuffer, 0, folders);
    sortGroup(s.SortBuffer, folders, s.SortBuffer.size());
    // A root with audio files and no folder lists just those files.
    s.FileList.swap(s.SortBuffer);
    s.SortBuffer.clear();
    s.LastIndex = int32_t(s.FileList.size()) - 1;
}

void ReadDirectory(AppState& s, const std::string& dir) {
    ScanDirectory(s, dir);
    FilterAndSort(s);
    DrawFileList(s);
}

std::string SpeakableName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '.' || c == '_' || c == '-') c = ' ';
    return out;
}

void AnnounceEntry(AppState& s, AnnounceForm form) {
    const FileEntry& e = CurrentEntry(s);
    uint8_t files = LowByte(s.FilesVoiceIndex), dirs = LowByte(s.DirsVoiceIndex);
    if (IsParentEntry(e)) {
        if (form == AnnounceForm::C)
            SpeakText(s, dirs, "..");
        else
            SpeakText(s, files, "up");
    } else if (e.IsDir()) {
        SpeakText(s, dirs, e.Name);
    } else {
        SpeakText(s, files, form == AnnounceForm::B ? SpeakableName(e.Name) : e.Name);
    }
}

} // namespace halvicor
