#include "Listing.h"
#include "Navigation.h"
#include "shell/Screen.h"
#include "shell/Texts.h"
#include "shell/Voice.h"
#include <algorithm>

namespace halvicor {

namespace {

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

int CompareNames(const std::string& a, const std::string& b) {
    return UpperAscii(a).compare(UpperAscii(b));
}

bool ScanDirectory(AppState& s, const std::string& dir) {
    s.FileList.clear();
    auto entries = s.Sys.fs.ReadDir(dir);
    if (!entries || entries->empty()) {
        s.LastIndex = -1;
        return entries.has_value();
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
    return true;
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

void KeepCursorInList(AppState& s) {
    if (s.ListTop < 0) s.ListTop = 0;
    if (s.ListRow < 0) s.ListRow = 0;
    if (s.LastIndex < 0) {
        s.ListTop = 0;
        s.ListRow = 0;
    } else if (s.ListTop + s.ListRow > s.LastIndex) {
        // As End would place it: the last entry at the cursor's row, or the whole list.
        if (s.LastIndex > kLastRow) {
            if (s.ListRow > kLastRow) s.ListRow = kLastRow;
            s.ListTop = s.LastIndex - s.ListRow;
        } else {
            s.ListTop = 0;
            s.ListRow = s.LastIndex;
        }
    }
}

namespace {

// The position of the entry of that name, or -1.
int32_t IndexOf(const AppState& s, const std::string& rawName) {
    for (int32_t i = 0; i <= s.LastIndex; ++i)
        if (s.FileList[size_t(i)].RawName == rawName) return i;
    return -1;
}

// The cursor onto entry `index`: the window stays where it shows the entry, and
// otherwise moves to show it on the cursor's row.
void PlaceCursor(AppState& s, int32_t index) {
    if (s.ListTop >= 0 && index >= s.ListTop && index - s.ListTop <= kLastRow) {
        s.ListRow = index - s.ListTop;
        return;
    }
    int32_t row = std::clamp(s.ListRow, 0, kLastRow);
    if (row > index) row = index;
    s.ListTop = index - row;
    s.ListRow = row;
}

} // namespace

bool ListDirectory(AppState& s, const std::string& dir) {
    // Whatever file is under the cursor stays under it when the same folder is read
    // again: an entry added above must not slide another one under the user's keys.
    std::string kept;
    if (dir == s.ListedDir) kept = CurrentEntry(s).RawName;
    bool listed = ScanDirectory(s, dir);
    FilterAndSort(s);
    s.ListedDir = dir;
    const int32_t at = kept.empty() ? -1 : IndexOf(s, kept);
    if (at >= 0)
        PlaceCursor(s, at);
    else
        KeepCursorInList(s); // gone: the same position, within the list
    return listed;
}

bool ReadDirectory(AppState& s, const std::string& dir) {
    bool listed = ListDirectory(s, dir);
    DrawFileList(s);
    return listed;
}

void RereadCurrentFolder(AppState& s) {
    if (s.ScreenMode != ModeBrowse || !s.ScreenMessage.empty()) {
        ListDirectory(s, s.CurrentDir);
        return;
    }
    ClearScreen(s, ClearKind::Black);
    ReadDirectory(s, s.CurrentDir);
    ShowScreen(s);
}

void SayCannotOpenFolder(AppState& s) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex),
              Bilingual(s, "Cannot open folder.", "Nie można otworzyć katalogu."));
}

void ListCurrentFolder(AppState& s) {
    if (ReadDirectory(s, s.CurrentDir)) return;
    SayCannotOpenFolder(s);
    // Back where the user came from: the parent with the position kept for it, then up.
    bool first = true;
    while (s.CurrentDir != "/") {
        s.CurrentDir = ParentPath(s.CurrentDir);
        s.ListTop = first ? s.SavedListTop : 0;
        s.ListRow = first ? s.SavedListRow : 0;
        first = false;
        if (ReadDirectory(s, s.CurrentDir)) return;
    }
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
        if (form == AnnounceForm::DotsAndName)
            SpeakText(s, dirs, "..");
        else
            SpeakText(s, files, "up");
    } else if (e.IsDir()) {
        SpeakText(s, dirs, e.Name);
    } else {
        SpeakText(s, files,
                  form == AnnounceForm::UpAndSpeakableName ? SpeakableName(e.Name) : e.Name);
    }
}

} // namespace halvicor
