#include "Listing.h"
#include "Drives.h"
#include "Navigation.h"
#include "shell/BrailleChannel.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace halvicor {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string UpperAscii(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

// Eight bytes from `p` as a big-endian number: the first byte the highest.
uint64_t BigEndian8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// The key's sixteen bytes from `depth` on, zero past the name's end. Keys ends in sixteen
// zero bytes, so that sixteen can always be read.
void LoadChunk(SortKey& k, const std::string& keys, size_t depth) {
    const size_t left = k.Size > depth ? k.Size - depth : 0;
    k.Rest = uint32_t(std::min<size_t>(left, 17));
    if (left == 0) {
        k.High = k.Low = 0;
        return;
    }
    const char* p = keys.data() + k.At + depth;
    k.High = BigEndian8(p);
    k.Low = BigEndian8(p + 8);
    if (left < 8) {
        k.High &= ~0ull << (8 * (8 - left));
        k.Low = 0;
    } else if (left == 8) {
        k.Low = 0;
    } else if (left < 16) {
        k.Low &= ~0ull << (8 * (16 - left));
    }
}

bool SameChunk(const SortKey& a, const SortKey& b) {
    return a.High == b.High && a.Low == b.Low && a.Rest == b.Rest;
}

// Sorts keys [first, last), whose names agree on their first `depth` bytes, by name order,
// sixteen bytes at a time; names that are the same upper-cased go by their raw bytes.
void SortByName(ListingBuffers& b, SortKey* first, SortKey* last, size_t depth) {
    for (SortKey* k = first; k != last; ++k)
        LoadChunk(*k, b.Keys, depth);
    std::sort(first, last, [](const SortKey& x, const SortKey& y) {
        if (x.High != y.High) return x.High < y.High;
        if (x.Low != y.Low) return x.Low < y.Low;
        return x.Rest < y.Rest; // a name that ends here is a prefix of the other
    });
    for (SortKey* run = first; run != last;) {
        SortKey* end = run + 1;
        while (end != last && SameChunk(*run, *end))
            ++end;
        if (end - run > 1) {
            if (run->Rest > 16)
                SortByName(b, run, end, depth + 16);
            else
                std::sort(run, end, [&b](const SortKey& x, const SortKey& y) {
                    return b.Scan.RawName(x.Entry) < b.Scan.RawName(y.Entry);
                });
        }
        run = end;
    }
}

// Adds scan entry `i` to the keyed entries, its upper-cased name to the keys.
void AddKey(ListingBuffers& b, size_t i) {
    const std::string_view name = b.Scan.Name(i);
    if (name.size() > std::numeric_limits<uint32_t>::max() - 16 - b.Keys.size())
        throw std::bad_alloc();
    SortKey k;
    k.At = uint32_t(b.Keys.size());
    k.Size = uint32_t(name.size());
    k.Entry = uint32_t(i);
    b.Keys.resize(b.Keys.size() + name.size());
    char* out = b.Keys.data() + k.At;
    for (char c : name)
        *out++ = UpperAscii(c);
    b.Keyed.push_back(k);
}

} // namespace

int CompareNames(const std::string& a, const std::string& b) {
    return UpperAscii(a).compare(UpperAscii(b));
}

bool ScanDirectory(AppState& s, const std::string& dir) {
    return s.Sys.fs.ReadDirInto(dir, s.Browser.SortBuffer.Scan);
}

void FilterAndSort(AppState& s, bool driveRoot) {
    ListingBuffers& b = s.Browser.SortBuffer;
    b.Keys.clear();
    b.Keyed.clear();
    const size_t count = b.Scan.size();
    // What a drive root's listing gives besides its entries (Linux lists them at a mount
    // point): none of its own.
    auto dots = [&b, driveRoot](size_t i) {
        if (!driveRoot || !(b.Scan.Attributes(i) & platform::AttrDirectory)) return false;
        const std::string_view name = b.Scan.Name(i);
        return name == "." || name == "..";
    };
    size_t entries = 0, last = 0;
    for (size_t i = 0; i < count && entries < 2; ++i)
        if (!dots(i)) ++entries, last = i;
    if (entries <= 1) {
        // One entry stays unfiltered; an empty list stays empty.
        b.Order.assign(entries, uint32_t(last));
    } else {
        // Folders first, then the files: each group in name order. A root with audio files
        // and no folder lists just those files.
        for (size_t i = 0; i < count; ++i)
            if ((b.Scan.Attributes(i) & platform::AttrDirectory) && b.Scan.Name(i) != "." &&
                !dots(i))
                AddKey(b, i);
        const size_t folders = b.Keyed.size();
        for (size_t i = 0; i < count; ++i) {
            if (b.Scan.Attributes(i) & platform::AttrDirectory) continue;
            const std::string_view name = b.Scan.Name(i);
            if (IsWavName(name) || IsMp3Name(name)) AddKey(b, i);
        }
        b.Keys.append(16, '\0');
        SortKey* keyed = b.Keyed.data();
        SortByName(b, keyed, keyed + folders, 0);
        SortByName(b, keyed + folders, keyed + b.Keyed.size(), 0);
        b.Order.resize(b.Keyed.size());
        for (size_t k = 0; k < b.Keyed.size(); ++k)
            b.Order[k] = b.Keyed[k].Entry;
    }
    // Nothing above has touched the list: memory that runs out leaves it as it was.
    s.FileList.Take(b.Scan, b.Order);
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
        if (s.FileList.RawName(size_t(i)) == rawName) return i;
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
    if (dir == s.Browser.ListedDir) kept = CurrentEntry(s).RawName;
    bool listed = ScanDirectory(s, dir);
    FilterAndSort(s, IsDriveRoot(s.Sys.fs.Mounts(), dir));
    s.Browser.ListedDir = dir;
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
    SpeakMessage(s, LowByte(s.OptionsVoiceIndex), Tr(s, "Cannot open folder."));
}

void ListCurrentFolder(AppState& s) {
    if (ReadDirectory(s, s.CurrentDir)) return;
    SayCannotOpenFolder(s);
    // Back where the user came from: the parent with the position kept for it, then up.
    bool first = true;
    while (s.CurrentDir != "/") {
        s.CurrentDir = ParentPath(s.CurrentDir);
        s.ListTop = first ? s.Browser.SavedListTop : 0;
        s.ListRow = first ? s.Browser.SavedListRow : 0;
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
        if (form == AnnounceForm::DotsAndName) {
            SpeakText(s, dirs, "..");
        } else {
            // TRANSLATORS: said for the list's ".." entry when Up reaches it.
            SpeakText(s, files, Tr(s, "up"));
        }
    } else if (e.IsDir()) {
        SpeakText(s, dirs, e.Name);
    } else {
        SpeakText(s, files,
                  form == AnnounceForm::UpAndSpeakableName ? SpeakableName(e.Name) : e.Name);
    }
}

} // namespace halvicor
