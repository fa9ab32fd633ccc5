#include "ID3v2Fields.h"

#include "ID3v2Frame.h"
#include "ID3v2Text.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace id3v2 {

using utf8::TrimControls;

namespace {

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

// The text of a comment (with language) or link frame, after its description.
std::string DescribedText(const FrameWalk& walk, int row, bool withLanguage) {
    if (!walk.Found(row)) return std::string();
    const uint8_t* p = walk.raw[size_t(row)].data();
    const size_t skip = SkipDescription(p, FrameReadLimit, withLanguage);
    if (!withLanguage) // a link is ISO-8859-1 whatever the encoding byte says
        return DecodeBody(0, p + skip, FrameReadLimit - skip);
    return DecodeBody(p[0], p + skip, FrameReadLimit - skip);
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

constexpr std::string FieldValues::*TextFields[] = {
    &FieldValues::Title,    &FieldValues::Artist,  &FieldValues::Album,
    &FieldValues::Year,     &FieldValues::Genre,   &FieldValues::Comment,
    &FieldValues::Composer, &FieldValues::Encoder, &FieldValues::Copyright,
    &FieldValues::Language, &FieldValues::Link,    &FieldValues::OrigArtist,
};

} // namespace

std::string RowText(const FrameWalk& walk, int row) {
    if (!walk.Found(row)) return {};
    const auto& raw = walk.raw[size_t(row)];
    return DecodeBody(raw[0], raw.data() + 1, FrameReadLimit - 1);
}

FieldValues DecodeFields(const FrameWalk& walk) {
    auto text = [&](int row) { return RowText(walk, row); };
    auto fitted = [&](int row) { return FitText(text(row), TextLatin1, TextUnits); };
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
    f.Comment = FitText(DescribedText(walk, RowComment, true), CommentLatin1, CommentUnits);
    f.Composer = fitted(RowComposer);
    f.Encoder = fitted(RowEncoder);
    f.Copyright = fitted(RowCopyright);
    f.Language = fitted(RowLanguage);
    f.Link = FitText(DescribedText(walk, RowLink, false), LinkLatin1, LinkLatin1);
    f.OrigArtist = fitted(RowOrigArtist);
    return f;
}

FieldValues Wanted(const FieldValues& now, const FieldValues& loaded, const FieldValues& file) {
    FieldValues out = now;
    for (std::string FieldValues::*field : TextFields)
        if (now.*field == loaded.*field) out.*field = file.*field;
    if (now.Track == loaded.Track) out.Track = file.Track;
    return out;
}

} // namespace id3v2
