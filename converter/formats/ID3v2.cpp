#include "ID3v2.h"

#include "FileAccess.h"
#include "ID3v2Frame.h"
#include "ID3v2Header.h"
#include "ID3v2Text.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace id3v2;
using utf8::TrimControls;

namespace {

// A tag that fits is rewritten in place up to this size; a rebuilt one is padded to it.
constexpr int64_t InPlaceLimit = 4096;

// What a saved frame of FrameReadLimit bytes carries back, so that a load, a save and
// a second load agree: text frames (encoding byte, byte-order mark), comments (also
// language, empty description), links (two leading bytes, always ISO-8859-1).
constexpr size_t TextLatin1 = FrameReadLimit - 1, TextUnits = (FrameReadLimit - 3) / 2;
constexpr size_t CommentLatin1 = FrameReadLimit - 5, CommentUnits = (FrameReadLimit - 10) / 2;
constexpr size_t LinkLatin1 = FrameReadLimit - 2;

// Text of a frame body whose encoding byte is `encoding`.
std::string DecodeBody(uint8_t encoding, const uint8_t* data, size_t size) {
    switch (encoding) {
    case 1:
    case 2: // UTF-16: a byte-order mark decides; without one 1 is little-, 2 big-endian
        return TrimControls(Utf16ToUtf8(data, size / 2, encoding == 2));
    case 3:
        return TrimControls(Utf8FromBytes(data, size));
    default: // ISO-8859-1; zero bytes between words stay
        return TrimControls(utf8::Latin1ToUtf8(data, size));
    }
}

// Offset of the text after a frame's encoding byte, optional language and description.
size_t SkipDescription(const uint8_t* raw, size_t size, bool withLanguage) {
    const size_t start = std::min(size, size_t(withLanguage ? 4 : 1));
    if (raw[0] == 1 || raw[0] == 2) { // two zero bytes, on a code-unit boundary
        for (size_t i = start; i + 1 < size; i += 2)
            if (raw[i] == 0 && raw[i + 1] == 0) return i + 2;
        return start;
    }
    for (size_t i = start; i < size; ++i)
        if (raw[i] == 0) return i + 1;
    return start;
}

uint16_t ParseTrack(const std::string& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > (int64_t(1) << 31)) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return uint16_t(uint32_t(int32_t(value)) & 0xFFFF);
}

bool IsGenreReference(const std::string& inner) {
    if (inner == "RX" || inner == "CR") return true;
    return !inner.empty() &&
           std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops leading ID3v1 genre references such as "(17)"; a genre that is nothing but
// references keeps its text.
std::string StripGenreReferences(const std::string& genre) {
    size_t pos = 0;
    for (;;) {
        while (pos < genre.size() && static_cast<uint8_t>(genre[pos]) <= 32)
            ++pos;
        if (pos >= genre.size() || genre[pos] != '(') break;
        const size_t close = genre.find(')', pos);
        if (close == std::string::npos || !IsGenreReference(genre.substr(pos + 1, close - pos - 1)))
            break;
        pos = close + 1;
    }
    std::string rest = TrimControls(genre.substr(pos));
    return rest.empty() ? genre : rest;
}

struct OutFrame {
    const char* id;
    std::string data; // encoding byte and body
};

std::string EncodeText(const std::string& text) {
    if (utf8::IsLatin1(text)) return std::string(1, '\0') + utf8::Utf8ToLatin1(text);
    return std::string("\x01\xFF\xFE", 3) + Utf8ToUtf16LE(text);
}

std::string EncodeComment(const std::string& text) {
    if (utf8::IsLatin1(text)) return std::string("\0eng\0", 5) + utf8::Utf8ToLatin1(text);
    return std::string("\x01"
                       "eng\xFF\xFE\0\0\xFF\xFE",
                       10) +
           Utf8ToUtf16LE(text);
}

void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// The tag header and the frames written from the fields.
std::vector<uint8_t> TagPrefix(const std::vector<OutFrame>& frames, int64_t total) {
    std::vector<uint8_t> out;
    const uint8_t header[6] = {'I', 'D', '3', 3, 0, 0};
    AppendBytes(out, header, sizeof header);
    uint8_t size[4];
    WriteSynchsafe(uint32_t(total - HeaderSize), size);
    AppendBytes(out, size, 4);
    for (const OutFrame& frame : frames) {
        uint8_t frameHeader[10] = {};
        std::copy_n(frame.id, 4, frameHeader);
        WriteBigEndian32(uint32_t(frame.data.size()), frameHeader + 4);
        AppendBytes(out, frameHeader, sizeof frameHeader);
        AppendBytes(out, frame.data.data(), frame.data.size());
    }
    return out;
}

// Makes the file writable by its owner unless it is writable already.
void MakeWritable(const std::string& fileName) {
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) files::ThrowError(errno, "Cannot read", fileName);
    if ((st.st_mode & S_IWUSR) && ::access(fileName.c_str(), W_OK) == 0) return;
    if (::chmod(fileName.c_str(), (st.st_mode | S_IWUSR) & 07777) != 0)
        files::ThrowError(errno, "Cannot make writable", fileName);
}

void WriteInPlace(const std::string& fileName, const std::vector<uint8_t>& tag) {
    MakeWritable(fileName);
    files::File file = files::File::OpenReadWrite(fileName);
    if (::flock(file.Fd(), LOCK_EX | LOCK_NB) != 0)
        files::ThrowError(errno, "Cannot lock", fileName);
    file.WriteAt(0, tag.data(), tag.size());
    file.Sync();
    file.Close();
}

struct RebuildPlan {
    const files::File* source;
    std::vector<uint8_t> prefix;
    const std::vector<KeptFrame>* kept;
    int64_t padding;
    int64_t audioOffset; // where the audio starts in the old file
};

// The new file is built beside the old one and replaces it whole.
bool Rebuild(const std::string& fileName, const RebuildPlan& plan) {
    MakeWritable(fileName);
    files::Replacement out(fileName);
    out.Append(plan.prefix.data(), plan.prefix.size());
    for (const KeptFrame& frame : *plan.kept) {
        out.Append(frame.header, sizeof frame.header);
        if (!out.AppendRange(*plan.source, uint64_t(frame.dataOffset), frame.size)) return false;
    }
    const std::vector<uint8_t> zeros(size_t(std::max<int64_t>(plan.padding, 0)), 0);
    out.Append(zeros.data(), zeros.size());
    out.AppendToEnd(*plan.source, uint64_t(plan.audioOffset));
    out.Commit(plan.source);
    return true;
}

} // namespace

TID3v2::TID3v2() {
    Clear();
}

void TID3v2::Clear() {
    Present = false;
    MajorVersion = 0;
    TotalSize = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
    Composer.clear();
    Encoder.clear();
    Copyright.clear();
    Language.clear();
    Link.clear();
    OrigArtist.clear();
}

bool TID3v2::Load(const std::string& fileName) {
    Clear();
    bool headerRead = false;
    try {
        const files::File file = files::File::OpenRead(fileName);
        TagHeader header;
        if (!ReadTagHeader(file, header)) return false;
        headerRead = true;
        if (!header.IsId3()) return true;
        Present = true;
        MajorVersion = header.Major();
        TotalSize = int32_t(TagTotalSize(header));
        if (MajorVersion < 2 || MajorVersion > 4 || TotalSize == 0) return true;

        auto walk = std::make_unique<FrameWalk>();
        WalkFrames(file, header, TotalSize, false, *walk);
        const auto& raw = walk->raw;
        auto text = [&](int row) {
            return walk->found[size_t(row)]
                       ? DecodeBody(raw[size_t(row)][0], raw[size_t(row)].data() + 1,
                                    FrameReadLimit - 1)
                       : std::string();
        };
        auto fitted = [&](int row) { return FitText(text(row), TextLatin1, TextUnits); };
        auto described = [&](int row, bool withLanguage) {
            if (!walk->found[size_t(row)]) return std::string();
            const uint8_t* p = raw[size_t(row)].data();
            const size_t skip = SkipDescription(p, FrameReadLimit, withLanguage);
            if (!withLanguage) // a link is ISO-8859-1 whatever the encoding byte says
                return DecodeBody(0, p + skip, FrameReadLimit - skip);
            return DecodeBody(p[0], p + skip, FrameReadLimit - skip);
        };

        Title = fitted(RowTitle);
        if (Title.empty()) Title = fitted(RowContentGroup);
        Artist = fitted(RowArtist);
        Album = fitted(RowAlbum);
        if (Album.empty()) Album = fitted(RowOrigAlbum);
        const std::string track = text(RowTrack);
        Track = ParseTrack(track.substr(0, track.find('/')));
        Year = fitted(RowYear);
        if (Year.empty()) Year = TrimControls(utf8::FirstCodePoints(text(RowRecordingTime), 4));
        Genre = StripGenreReferences(fitted(RowGenre));
        Comment = FitText(described(RowComment, true), CommentLatin1, CommentUnits);
        Composer = fitted(RowComposer);
        Encoder = fitted(RowEncoder);
        Copyright = fitted(RowCopyright);
        Language = fitted(RowLanguage);
        Link = FitText(described(RowLink, false), LinkLatin1, LinkLatin1);
        OrigArtist = fitted(RowOrigArtist);
        return true;
    } catch (...) {
        return headerRead;
    }
}

bool TID3v2::Save(const std::string& fileName) {
    try {
        struct stat st;
        if (::stat(fileName.c_str(), &st) != 0) return false;

        files::File source;
        TagHeader header;
        bool headerRead = false;
        try {
            source = files::File::OpenRead(fileName);
            headerRead = ReadTagHeader(source, header);
        } catch (const std::system_error&) {
        }
        const int64_t old = TagTotalSize(header);
        auto walk = std::make_unique<FrameWalk>();
        if (headerRead && header.IsId3() && (header.Major() == 3 || header.Major() == 4) && old > 0)
            WalkFrames(source, header, old, true, *walk);

        std::vector<OutFrame> frames;
        auto add = [&](int row, std::string data) {
            frames.push_back({FrameId(row, false), std::move(data)});
        };
        auto addText = [&](int row, const std::string& value) {
            if (!value.empty()) add(row, EncodeText(value));
        };
        addText(RowTitle, Title);
        addText(RowArtist, Artist);
        addText(RowAlbum, Album);
        if (Track > 0) addText(RowTrack, std::to_string(Track));
        addText(RowYear, Year);
        addText(RowGenre, Genre);
        if (!Comment.empty()) add(RowComment, EncodeComment(Comment));
        addText(RowComposer, Composer);
        addText(RowEncoder, Encoder);
        addText(RowCopyright, Copyright);
        addText(RowLanguage, Language);
        if (!Link.empty()) add(RowLink, std::string(2, '\0') + Utf8ToLatin1Escaped(Link));
        addText(RowOrigArtist, OrigArtist);

        int64_t needed = HeaderSize;
        for (const OutFrame& frame : frames)
            needed += int64_t(frame.data.size()) + 10;
        for (const KeptFrame& frame : walk->kept)
            needed += int64_t(frame.size) + 10;

        const bool mustRebuild = !header.IsId3() || old < needed || old > InPlaceLimit;
        const int64_t padding = (mustRebuild ? InPlaceLimit : old) - needed;
        const int64_t total = needed + std::max<int64_t>(padding, 0);
        if (total - HeaderSize > int64_t(SynchsafeMax)) return false;

        std::vector<uint8_t> prefix = TagPrefix(frames, total);
        if (!mustRebuild) {
            for (const KeptFrame& frame : walk->kept) { // all inside the small old tag
                AppendBytes(prefix, frame.header, sizeof frame.header);
                const size_t at = prefix.size();
                prefix.resize(at + frame.size);
                if (!source.ReadExactly(frame.dataOffset, prefix.data() + at, frame.size))
                    return false;
            }
            prefix.resize(size_t(total), 0);
            source.Close();
            WriteInPlace(fileName, prefix);
            return true;
        }
        if (!headerRead) return false;
        const RebuildPlan plan{&source, std::move(prefix), &walk->kept, padding,
                               header.IsId3() ? old : 0};
        return Rebuild(fileName, plan);
    } catch (...) {
        return false;
    }
}

void TID3v2::SetTitle(const std::string& value) {
    Title = TrimControls(value);
}
void TID3v2::SetArtist(const std::string& value) {
    Artist = TrimControls(value);
}
void TID3v2::SetAlbum(const std::string& value) {
    Album = TrimControls(value);
}
void TID3v2::SetYear(const std::string& value) {
    Year = TrimControls(value);
}
void TID3v2::SetGenre(const std::string& value) {
    Genre = TrimControls(value);
}
void TID3v2::SetComment(const std::string& value) {
    Comment = TrimControls(value);
}
void TID3v2::SetComposer(const std::string& value) {
    Composer = TrimControls(value);
}
void TID3v2::SetEncoder(const std::string& value) {
    Encoder = TrimControls(value);
}
void TID3v2::SetCopyright(const std::string& value) {
    Copyright = TrimControls(value);
}
void TID3v2::SetLanguage(const std::string& value) {
    Language = TrimControls(value);
}
void TID3v2::SetLink(const std::string& value) {
    Link = TrimControls(value);
}
void TID3v2::SetOrigArtist(const std::string& value) {
    OrigArtist = TrimControls(value);
}
