#include "ID3v2.h"

#include "FileAccess.h"
#include "ID3v2Frame.h"
#include "ID3v2Header.h"
#include "ID3v2Text.h"
#include "MPEGaudio.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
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

void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

std::string EncodeText(const std::string& text) {
    if (utf8::IsLatin1(text)) return std::string(1, '\0') + utf8::Utf8ToLatin1(text);
    return std::string("\x01\xFF\xFE", 3) + Utf8ToUtf16LE(text);
}

// One string of a frame in the encoding `encoding` (0 or 1), with its terminator.
std::string EncodeString(uint8_t encoding, const std::string& text, bool terminated) {
    if (encoding == 0) return utf8::Utf8ToLatin1(text) + (terminated ? std::string(1, '\0') : "");
    return "\xFF\xFE" + Utf8ToUtf16LE(text) + (terminated ? std::string(2, '\0') : "");
}

// Reads one string of a frame body and moves past its terminator.
std::string TakeString(uint8_t encoding, std::string_view& data) {
    const bool wide = encoding == 1 || encoding == 2;
    size_t end = 0;
    if (wide) {
        while (end + 1 < data.size() && !(data[end] == 0 && data[end + 1] == 0))
            end += 2;
        end = std::min(end, data.size());
    } else {
        end = std::min(data.find('\0'), data.size());
    }
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    std::string text;
    if (encoding == 0) {
        text = utf8::Latin1ToUtf8(p, end);
    } else if (wide && end + 1 == data.size()) {
        // An odd last byte: read as the field reader reads it, followed by a zero byte.
        std::string padded(data);
        padded.push_back('\0');
        text = Utf16ToUtf8(reinterpret_cast<const uint8_t*>(padded.data()), padded.size() / 2,
                           encoding == 2);
        end = data.size();
    } else if (wide) {
        text = Utf16ToUtf8(p, end / 2, encoding == 2);
    } else {
        text = Utf8FromBytes(p, end);
    }
    data.remove_prefix(std::min(data.size(), end + (wide ? 2 : 1)));
    return text;
}

// A comment (with language) or link frame: the body written from `text`, with the
// language and description of the frame it replaces.
std::string DescribedBody(const std::string& old, bool withLanguage, const std::string& text,
                          bool link) {
    std::string language = "eng", description;
    if (old.size() >= (withLanguage ? 4u : 1u) && uint8_t(old[0]) <= 3) {
        std::string_view rest(old);
        rest.remove_prefix(1);
        if (withLanguage) language = std::string(rest.substr(0, 3)), rest.remove_prefix(3);
        description = TakeString(uint8_t(old[0]), rest);
    }
    const uint8_t encoding = utf8::IsLatin1(description) && (link || utf8::IsLatin1(text)) ? 0 : 1;
    std::string body(1, char(encoding));
    if (withLanguage) body += language;
    body += EncodeString(encoding, description, true);
    body += link ? Utf8ToLatin1Escaped(text) : EncodeString(encoding, text, false);
    return body;
}

// True when a comment frame of this body reads as one with a description.
bool ReadsDescribed(const std::string& body) {
    std::array<uint8_t, FrameReadLimit> raw{};
    std::copy_n(body.begin(), std::min(body.size(), raw.size()), raw.begin());
    return !EmptyDescription(raw.data(), raw.size());
}

// The body of a 2.4 frame re-encoded for 2.3 (UTF-8 and big-endian UTF-16 become
// ISO-8859-1 where that holds every character, else UTF-16 with a byte-order mark), or
// empty when it can stay as it is. Lists keep their zero separators.
std::string ReencodedBody(const std::string& id, const std::string& body) {
    if (body.size() < 2 || uint8_t(body[0]) < 2 || uint8_t(body[0]) > 3) return {};
    const uint8_t from = uint8_t(body[0]);
    std::string_view rest(body);
    rest.remove_prefix(1);
    struct Part {
        bool text;
        std::string value; // UTF-8 text, or bytes copied as they are
        bool terminated;
    };
    std::vector<Part> parts;
    auto string = [&](bool terminated) {
        std::string value = TakeString(from, rest);
        parts.push_back({true, std::move(value), terminated});
    };
    auto bytes = [&](size_t n) {
        parts.push_back({false, std::string(rest.substr(0, n)), false});
        rest.remove_prefix(std::min(n, rest.size()));
    };
    auto latin1 = [&] { bytes(std::min(rest.find('\0'), rest.size()) + 1); };
    if (id[0] == 'T') { // text frames and TXXX: strings to the end
        while (!rest.empty()) {
            std::string value = TakeString(from, rest);
            parts.push_back({true, std::move(value), !rest.empty()});
        }
    } else if (id == "COMM" || id == "USLT") {
        bytes(3), string(true), string(false);
    } else if (id == "USER") {
        bytes(3), string(false);
    } else if (id == "WXXX") {
        string(true), bytes(rest.size());
    } else if (id == "APIC") {
        latin1(), bytes(1), string(true), bytes(rest.size());
    } else if (id == "GEOB") {
        latin1(), string(true), string(true), bytes(rest.size());
    } else {
        return {};
    }
    auto encode = [&] {
        const bool latin = std::all_of(parts.begin(), parts.end(), [](const Part& p) {
            return !p.text || utf8::IsLatin1(p.value);
        });
        // ISO-8859-1 text is read past zero bytes, so a list stays in UTF-16, which is not.
        const uint8_t to = latin && !(id[0] == 'T' && parts.size() > 1) ? 0 : 1;
        std::string out(1, char(to));
        for (const Part& p : parts)
            out += p.text ? EncodeString(to, p.value, p.terminated) : p.value;
        return out;
    };
    std::string out = encode();
    // A comment with a description must keep one, or it would become the comment: a
    // description that does not decode stays as one replacement character.
    if (id == "COMM" && ReadsDescribed(body) && !ReadsDescribed(out)) {
        parts[1].value = "\xEF\xBF\xBD";
        out = encode();
    }
    return out;
}

// A frame as written: header fields, then `bytes`, then (offset >= 0) a range of the file.
struct OutFrame {
    std::string id;
    uint8_t status = 0, format = 0;
    std::string bytes;
    int64_t offset = -1;
    uint32_t length = 0;
    int64_t Size() const { return int64_t(bytes.size()) + (offset >= 0 ? length : 0); }
};

OutFrame TextFrame(const char* id, std::string body) {
    OutFrame f;
    f.id = id;
    f.bytes = std::move(body);
    return f;
}

// The text of a row's frame, or empty when the row has none.
std::string RowText(const FrameWalk& walk, int row) {
    if (!walk.Found(row)) return {};
    const auto& raw = walk.raw[size_t(row)];
    return DecodeBody(raw[0], raw.data() + 1, FrameReadLimit - 1);
}

FieldValues DecodeFields(const FrameWalk& walk) {
    const auto& raw = walk.raw;
    auto text = [&](int row) { return RowText(walk, row); };
    auto fitted = [&](int row) { return FitText(text(row), TextLatin1, TextUnits); };
    auto described = [&](int row, bool withLanguage) {
        if (!walk.Found(row)) return std::string();
        const uint8_t* p = raw[size_t(row)].data();
        const size_t skip = SkipDescription(p, FrameReadLimit, withLanguage);
        if (!withLanguage) // a link is ISO-8859-1 whatever the encoding byte says
            return DecodeBody(0, p + skip, FrameReadLimit - skip);
        return DecodeBody(p[0], p + skip, FrameReadLimit - skip);
    };
    FieldValues f;
    f.Title = fitted(RowTitle);
    if (f.Title.empty()) f.Title = fitted(RowContentGroup);
    f.Artist = fitted(RowArtist);
    f.Album = fitted(RowAlbum);
    if (f.Album.empty()) f.Album = fitted(RowOrigAlbum);
    const std::string track = text(RowTrack);
    f.Track = ParseTrack(track.substr(0, track.find('/')));
    f.Year = fitted(RowYear);
    if (f.Year.empty()) f.Year = TrimControls(utf8::FirstCodePoints(text(RowRecordingTime), 4));
    f.Genre = StripGenreReferences(fitted(RowGenre));
    f.Comment = FitText(described(RowComment, true), CommentLatin1, CommentUnits);
    f.Composer = fitted(RowComposer);
    f.Encoder = fitted(RowEncoder);
    f.Copyright = fitted(RowCopyright);
    f.Language = fitted(RowLanguage);
    f.Link = FitText(described(RowLink, false), LinkLatin1, LinkLatin1);
    f.OrigArtist = fitted(RowOrigArtist);
    return f;
}

constexpr std::string FieldValues::*TextFields[] = {
    &FieldValues::Title,    &FieldValues::Artist,  &FieldValues::Album,
    &FieldValues::Year,     &FieldValues::Genre,   &FieldValues::Comment,
    &FieldValues::Composer, &FieldValues::Encoder, &FieldValues::Copyright,
    &FieldValues::Language, &FieldValues::Link,    &FieldValues::OrigArtist,
};

// The fields a save writes: each one changed since the load as it is now, each other one
// as the file holds it.
FieldValues Wanted(const FieldValues& now, const FieldValues& loaded, const FieldValues& file) {
    FieldValues out = now;
    for (std::string FieldValues::*field : TextFields)
        if (now.*field == loaded.*field) out.*field = file.*field;
    if (now.Track == loaded.Track) out.Track = file.Track;
    return out;
}

void AppendFrame(std::vector<uint8_t>& out, const OutFrame& frame) {
    uint8_t header[10] = {};
    std::copy_n(frame.id.data(), 4, header);
    WriteBigEndian32(uint32_t(frame.Size()), header + 4);
    header[8] = frame.status;
    header[9] = frame.format;
    AppendBytes(out, header, sizeof header);
    AppendBytes(out, frame.bytes.data(), frame.bytes.size());
}

std::vector<uint8_t> TagHeaderBytes(int64_t total) {
    std::vector<uint8_t> out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    WriteSynchsafe(uint32_t(total - HeaderSize), out.data() + 6);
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

bool SameFile(const files::File& a, const files::File& b) {
    struct stat sa, sb;
    return ::fstat(a.Fd(), &sa) == 0 && ::fstat(b.Fd(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// True when the name does not lead straight to the locked file: a symbolic link, or a
// name given to another file since.
bool ReachedThroughLink(const std::string& fileName, const files::File& locked) {
    struct stat named, held;
    if (::lstat(fileName.c_str(), &named) != 0 || ::fstat(locked.Fd(), &held) != 0) return true;
    return S_ISLNK(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

// True when MPEG audio follows the tag, found as the information screen finds it.
bool HoldsMpegAudio(const files::File& file, const TagHeader& header) {
    TMPEGaudio mpeg;
    mpeg.ScanFile(
        [&file](uint64_t offset, uint8_t* dst, size_t n) { return file.ReadUpTo(offset, dst, n); },
        int64_t(file.Size()), header.IsId3() ? TagTotalSize(header) : 0);
    return mpeg.FirstFrame.Found;
}

// A frame a saved tag can carry: whole, and not empty (2.3 has no empty frames).
bool Keepable(const TagFrame& f) {
    return !f.id.empty() && f.complete && (f.length > 0 || !f.extra.empty());
}

// The media type of a 2.2 picture's image format ("PNG", "JPG").
std::string MimeOfImageFormat(const std::string& format) {
    std::string name;
    for (char c : format)
        if (uint8_t(c) > 32) name += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "-->") return name; // the picture is a link, in 2.3 as in 2.2
    if (name == "jpg") return "image/jpeg";
    return name.empty() ? "" : "image/" + name; // an empty type means an image
}

// The body of a 2.2 frame as its 2.3 counterpart `id` carries it: a picture's image
// format becomes a MIME type, a link's frame ID the 2.3 one. None when it cannot be.
std::optional<std::string> BodyFrom22(const std::string& id, const std::string& body) {
    if (id == "APIC") {
        if (body.size() < 5) return std::nullopt; // encoding, image format, picture type
        return body.substr(0, 1) + MimeOfImageFormat(body.substr(1, 3)) + '\0' + body.substr(4);
    }
    if (id == "LINK") {
        const char* linked =
            body.size() >= 3 ? V23IdOf22(std::string_view(body).substr(0, 3)) : nullptr;
        if (!linked) return std::nullopt;
        return linked + body.substr(3);
    }
    return body;
}

// The frames of the old tag in the form a saved 2.3 tag carries them, minus `dropped`.
std::vector<OutFrame> KeptFrames(const files::File& source, const FrameWalk& walk,
                                 const std::vector<bool>& dropped) {
    auto present = [&](const char* id) {
        return std::any_of(walk.frames.begin(), walk.frames.end(),
                           [&](const TagFrame& f) { return f.id == id; });
    };
    std::vector<OutFrame> out;
    bool people = false; // 2.4's two lists of people are one in 2.3
    for (size_t i = 0; i < walk.frames.size(); ++i) {
        const TagFrame& f = walk.frames[i];
        if (dropped[i] || !Keepable(f)) continue;
        OutFrame o;
        o.id = f.id;
        o.status = f.status;
        o.format = f.format;
        o.bytes = f.extra;
        if (!(walk.v22 || walk.v24) || !f.readable) {
            if (f.inMemory)
                o.bytes += f.body;
            else
                o.offset = f.offset, o.length = f.length;
            out.push_back(std::move(o));
            continue;
        }
        std::string body = FrameBody(source, f);
        if (walk.v22) {
            std::optional<std::string> converted = BodyFrom22(f.id, body);
            if (!converted) continue;
            body = std::move(*converted);
        }
        const bool known = !body.empty() && uint8_t(body[0]) <= 3; // an encoding we read
        if (known &&
            (f.id == "TDRC" || f.id == "TDOR")) { // "yyyy-MM-ddTHH:mm:ss", any tail left out
            std::string_view rest(body);
            const uint8_t encoding = body.empty() ? 0 : uint8_t(body[0]);
            rest.remove_prefix(std::min<size_t>(1, rest.size()));
            const std::string time = TakeString(encoding, rest);
            auto digits = [&](size_t at, size_t n) {
                if (time.size() < at + n) return std::string();
                const std::string part = time.substr(at, n);
                return std::all_of(part.begin(), part.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })
                           ? part
                           : std::string();
            };
            auto add = [&](const char* id, const std::string& value) {
                if (value.empty() || present(id)) return;
                OutFrame t = TextFrame(id, std::string(1, '\0') + value);
                t.status = f.status;
                out.push_back(std::move(t));
            };
            const std::string year = digits(0, 4);
            // Only the TDRC that the year is read from becomes TYER; another one (an
            // earlier duplicate) stays as it is, so the saved tag reads the same year.
            const bool readFrom = walk.source[size_t(RowRecordingTime)] == int(i);
            if (year.empty() ||
                (f.id == "TDRC" && (present("TYER") || !readFrom))) { // kept as it is
                o.bytes += body;
                out.push_back(std::move(o));
                continue;
            }
            if (f.id == "TDOR") {
                add("TORY", year);
                continue;
            }
            add("TYER", year);
            const std::string month = digits(5, 2), day = digits(8, 2);
            if (!month.empty() && !day.empty()) add("TDAT", day + month);
            const std::string hour = digits(11, 2), minute = digits(14, 2);
            if (!hour.empty() && !minute.empty()) add("TIME", hour + minute);
            continue;
        }
        if (known && (f.id == "TIPL" || f.id == "TMCL")) {
            if (people || present("IPLS")) continue;
            people = true;
            // Both lists, as pairs of zero-terminated strings in one encoding.
            std::string pairs;
            for (const TagFrame& g : walk.frames) {
                if ((g.id != "TIPL" && g.id != "TMCL") || !g.readable || !g.complete) continue;
                const std::string list = FrameBody(source, g);
                if (list.empty() || uint8_t(list[0]) > 3) continue;
                std::string_view rest(list);
                rest.remove_prefix(1);
                while (!rest.empty())
                    pairs += EncodeString(1, TakeString(uint8_t(list[0]), rest), true);
            }
            o.id = "IPLS";
            o.bytes += "\x01" + pairs;
            out.push_back(std::move(o));
            continue;
        }
        const std::string reencoded = ReencodedBody(f.id, body);
        o.bytes += reencoded.empty() ? body : reencoded;
        out.push_back(std::move(o));
    }
    return out;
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
    const bool result = LoadFields(fileName);
    loadedFrom_ = fileName;
    loaded_ = Values();
    return result;
}

FieldValues TID3v2::Values() const {
    FieldValues v;
    v.Title = Title, v.Artist = Artist, v.Album = Album, v.Track = Track, v.Year = Year;
    v.Genre = Genre, v.Comment = Comment, v.Composer = Composer, v.Encoder = Encoder;
    v.Copyright = Copyright, v.Language = Language, v.Link = Link, v.OrigArtist = OrigArtist;
    return v;
}

void TID3v2::SetValues(const FieldValues& v) {
    Title = v.Title, Artist = v.Artist, Album = v.Album, Track = v.Track, Year = v.Year;
    Genre = v.Genre, Comment = v.Comment, Composer = v.Composer, Encoder = v.Encoder;
    Copyright = v.Copyright, Language = v.Language, Link = v.Link, OrigArtist = v.OrigArtist;
}

bool TID3v2::LoadFields(const std::string& fileName) {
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
        WalkFrames(file, header, TotalSize, *walk);
        SetValues(DecodeFields(*walk));
        return true;
    } catch (...) {
        return headerRead;
    }
}

bool TID3v2::Save(const std::string& fileName) {
    try {
        struct stat st;
        if (::stat(fileName.c_str(), &st) != 0) return false;

        // Held to the end: a second save of the same file waits, so neither sees the
        // other's half-written file.
        const files::ExclusiveLock lock(fileName);
        const files::File& source = lock.Locked();
        TagHeader header;
        const bool headerRead = ReadTagHeader(source, header);
        // A link named like an MP3 file may lead to any file: a tag goes through it only
        // into MPEG audio.
        if (ReachedThroughLink(fileName, source) && !HoldsMpegAudio(source, header)) return false;
        const int64_t old = TagTotalSize(header);
        // The in-place write covers `old` bytes: it must not reach past the real end.
        const int64_t end = header.IsId3() ? TagEnd(source, header) : 0;
        auto walk = std::make_unique<FrameWalk>();
        const bool keepFrames =
            headerRead && header.IsId3() && header.Major() >= 2 && header.Major() <= 4 && old > 0;
        if (keepFrames) WalkFrames(source, header, old, *walk);
        const FieldValues before = DecodeFields(*walk);
        const FieldValues wanted =
            fileName == loadedFrom_ ? Wanted(Values(), loaded_, before) : Values();

        // A field that reads as the file's frames do is left to them; a changed one is
        // written from the field and its frames go.
        std::vector<bool> dropped(walk->frames.size(), false);
        auto dropIds = [&](std::initializer_list<const char*> ids) {
            for (size_t i = 0; i < walk->frames.size(); ++i)
                for (const char* id : ids)
                    if (walk->frames[i].id == id) dropped[i] = true;
        };
        // A 2.2 original year (TOR) is kept as TORY, from which 2.3 reads no year: a year
        // read from it is written anew.
        const bool yearFromOriginal =
            walk->v22 && walk->Found(RowRecordingTime) && RowText(*walk, RowYear).empty();
        auto kept = [&](int row) {
            if (row == RowRecordingTime && yearFromOriginal) return false;
            const int i = walk->source[size_t(row)];
            return i < 0 || Keepable(walk->frames[size_t(i)]);
        };
        std::vector<OutFrame> frames;
        auto text = [&](const std::string& value, const std::string& was, int row,
                        std::initializer_list<const char*> ids, int second = -1,
                        const char* secondId = nullptr) {
            if (keepFrames && value == was && kept(row) && (second < 0 || kept(second))) return;
            dropIds(ids);
            if (secondId && value.empty()) dropIds({secondId});
            if (!value.empty()) frames.push_back(TextFrame(FrameId(row, false), EncodeText(value)));
        };
        // Comment and link frames go after the kept ones: other frames of their ID may stay,
        // and of those a load reads the last.
        std::vector<OutFrame> described;
        auto describedText = [&](const std::string& value, const std::string& was, int row,
                                 bool withLanguage) {
            if (keepFrames && value == was && kept(row)) return;
            std::string oldBody;
            const int i = walk->source[size_t(row)];
            if (i >= 0) {
                dropped[size_t(i)] = true;
                if (walk->frames[size_t(i)].complete)
                    oldBody = FrameBody(source, walk->frames[size_t(i)]);
            }
            // An emptied field that other frames of its ID outlive is written empty, or one
            // of them would take its place.
            bool othersStay = false;
            for (size_t k = 0; k < walk->frames.size(); ++k)
                othersStay = othersStay || (walk->frames[k].id == FrameId(row, false) &&
                                            !dropped[k] && Keepable(walk->frames[k]));
            if (value.empty() && !othersStay) return;
            if (!withLanguage) {
                described.push_back(
                    TextFrame(FrameId(row, false), DescribedBody(oldBody, false, value, true)));
                return;
            }
            // The comment is read from a frame without a description, so it is written
            // without one (in the old frame's language).
            std::string language = "eng";
            if (oldBody.size() >= 4 && uint8_t(oldBody[0]) <= 3) language = oldBody.substr(1, 3);
            described.push_back(
                TextFrame(FrameId(row, false),
                          DescribedBody(std::string(1, '\0') + language, true, value, false)));
        };
        const FieldValues& w = wanted;
        text(w.Title, before.Title, RowTitle, {"TIT2"}, RowContentGroup, "TIT1");
        text(w.Artist, before.Artist, RowArtist, {"TPE1"});
        text(w.Album, before.Album, RowAlbum, {"TALB"}, RowOrigAlbum, "TOAL");
        text(w.Track > 0 ? std::to_string(w.Track) : "",
             before.Track > 0 ? std::to_string(before.Track) : "", RowTrack, {"TRCK"});
        text(w.Year, before.Year, RowYear, {"TYER", "TDAT", "TIME", "TDRC"}, RowRecordingTime);
        text(w.Genre, before.Genre, RowGenre, {"TCON"});
        describedText(w.Comment, before.Comment, RowComment, true);
        text(w.Composer, before.Composer, RowComposer, {"TCOM"});
        text(w.Encoder, before.Encoder, RowEncoder, {"TENC"});
        text(w.Copyright, before.Copyright, RowCopyright, {"TCOP"});
        text(w.Language, before.Language, RowLanguage, {"TLAN"});
        describedText(w.Link, before.Link, RowLink, false);
        text(w.OrigArtist, before.OrigArtist, RowOrigArtist, {"TOPE"});
        for (OutFrame& f : KeptFrames(source, *walk, dropped))
            frames.push_back(std::move(f));
        for (OutFrame& f : described)
            frames.push_back(std::move(f));

        int64_t needed = HeaderSize;
        for (const OutFrame& frame : frames)
            needed += frame.Size() + 10;
        const bool mustRebuild =
            !header.IsId3() || end != old || old < needed || old > InPlaceLimit;
        const int64_t padding = (mustRebuild ? InPlaceLimit : old) - needed;
        const int64_t total = needed + std::max<int64_t>(padding, 0);
        if (total - HeaderSize > int64_t(SynchsafeMax)) return false;

        if (!mustRebuild) { // every frame lies inside the small old tag
            std::vector<uint8_t> tag = TagHeaderBytes(total);
            for (const OutFrame& frame : frames) {
                AppendFrame(tag, frame);
                if (frame.offset < 0) continue;
                const size_t at = tag.size();
                tag.resize(at + frame.length);
                if (!source.ReadExactly(uint64_t(frame.offset), tag.data() + at, frame.length))
                    return false;
            }
            tag.resize(size_t(total), 0);
            MakeWritable(fileName);
            files::File file = files::File::OpenReadWrite(fileName);
            if (!SameFile(file, source)) return false;
            file.WriteAt(0, tag.data(), tag.size());
            file.Sync();
            file.Close();
            return true;
        }
        if (!headerRead) return false;
        MakeWritable(fileName);
        files::Replacement out(fileName, files::FinalLink::Follow);
        const std::vector<uint8_t> tagHeader = TagHeaderBytes(total);
        out.Append(tagHeader.data(), tagHeader.size());
        for (const OutFrame& frame : frames) {
            std::vector<uint8_t> bytes;
            AppendFrame(bytes, frame);
            out.Append(bytes.data(), bytes.size());
            if (frame.offset >= 0 && !out.AppendRange(source, uint64_t(frame.offset), frame.length))
                return false;
        }
        const std::vector<uint8_t> zeros(size_t(std::max<int64_t>(padding, 0)), 0);
        out.Append(zeros.data(), zeros.size());
        out.AppendToEnd(source, uint64_t(end));
        out.Commit(&source);
        return true;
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
