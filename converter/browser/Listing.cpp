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

// The positions in `v` of `picked`, sorted by name order, ties by the raw bytes. Each
// name is upper-cased once; its first sixteen bytes, packed big-endian, settle most
// comparisons without touching the strings.
std::vector<uint32_t> SortedByName(const std::vector<FileEntry>& v,
                                   const std::vector<uint32_t>& picked) {
    struct Key {
        uint64_t high, low; // the first sixteen bytes
        uint32_t slot;      // into names and picked
    };
    std::vector<std::string> names(picked.size());
    std::vector<Key> keys(picked.size());
    for (uint32_t k = 0; k < picked.size(); ++k) {
        names[k] = UpperAscii(v[picked[k]].Name);
        const std::string& n = names[k];
        auto byte = [&n](size_t b) -> uint64_t { return b < n.size() ? uint8_t(n[b]) : 0; };
        uint64_t high = 0, low = 0;
        for (size_t b = 0; b < 8; ++b) {
            high = (high << 8) | byte(b);
            low = (low << 8) | byte(b + 8);
        }
        keys[k] = {high, low, k};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        int c = names[a.slot].compare(names[b.slot]);
        if (c != 0) return c < 0;
        return v[picked[a.slot]].RawName < v[picked[b.slot]].RawName;
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        order[k] = picked[keys[k].slot];
    return order;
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
    std::vector<uint32_t> folders, files;
    for (uint32_t i = 0; i < s.FileList.size(); ++i) {
        const FileEntry& e = s.FileList[i];
        if (e.IsDir()) {
            if (e.Name != ".") folders.push_back(i);
        } else if (IsWavFile(e) || IsMp3File(e)) {
            files.push_back(i);
        }
    }
    // Folders first, then the files: each group in name order. A root with audio files
    // and no folder lists just those files.
    s.SortBuffer.clear();
    s.SortBuffer.reserve(folders.size() + files.size());
    for (const auto* group : {&folders, &files})
        for (uint32_t i : SortedByName(s.FileList, *group))
            s.SortBuffer.push_back(std::move(s.FileList[i]));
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
