#include "ID3v2Write.h"

#include "ID3v2Fields.h"
#include "ID3v2Frame.h"
#include "ID3v2Header.h"
#include "ID3v2Keep.h"
#include "ID3v2Text.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace id3v2 {

namespace {

void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

std::string EncodeText(const std::string& text) {
    if (utf8::IsLatin1(text)) return std::string(1, '\0') + utf8::Utf8ToLatin1(text);
    return std::string("\x01\xFF\xFE", 3) + Utf8ToUtf16LE(text);
}

// A comment (with language) or link frame: the body written from `text`, with the
// language and description of the frame it replaces.
std::string DescribedBody(const std::string& old, bool withLanguage, const std::string& text,
                          bool link) {
    std::string language = "eng", description;
    if (old.size() >= (withLanguage ? 4u : 1u) && uint8_t(old[0]) <= 3) {
        std::string_view rest(old);
        rest.remove_prefix(1);
        if (withLanguage) {
            language = std::string(rest.substr(0, 3));
            rest.remove_prefix(3);
        }
        description = TakeString(uint8_t(old[0]), rest);
    }
    const uint8_t encoding = utf8::IsLatin1(description) && (link || utf8::IsLatin1(text)) ? 0 : 1;
    std::string body(1, char(encoding));
    if (withLanguage) body += language;
    body += EncodeString(encoding, description, true);
    body += link ? Utf8ToLatin1Escaped(text) : EncodeString(encoding, text, false);
    return body;
}

// The frames written for the fields, and which frames of the old tag they replace.
class FieldFrames {
  public:
    FieldFrames(const files::File& source, const FrameWalk& walk, bool keepFrames)
        : source_(source), walk_(walk), keepFrames_(keepFrames),
          // A 2.2 original year (TOR) is kept as TORY, from which 2.3 reads no year: a
          // year read from it is written anew.
          yearFromOriginal_(walk.v22 && walk.Found(RowRecordingTime) &&
                            RowText(walk, RowYear).empty()),
          dropped_(walk.frames.size(), false) {}

    // Every field, in the order of the rows.
    void Add(const FieldValues& w, const FieldValues& before) {
        Text(w.Title, before.Title, RowTitle, {"TIT2"}, RowContentGroup, "TIT1");
        Text(w.Artist, before.Artist, RowArtist, {"TPE1"});
        Text(w.Album, before.Album, RowAlbum, {"TALB"}, RowOrigAlbum, "TOAL");
        Text(w.Track > 0 ? std::to_string(w.Track) : "",
             before.Track > 0 ? std::to_string(before.Track) : "", RowTrack, {"TRCK"});
        Text(w.Year, before.Year, RowYear, {"TYER", "TDAT", "TIME", "TDRC"}, RowRecordingTime);
        Text(w.Genre, before.Genre, RowGenre, {"TCON"});
        Described(w.Comment, before.Comment, RowComment, true);
        Text(w.Composer, before.Composer, RowComposer, {"TCOM"});
        Text(w.Encoder, before.Encoder, RowEncoder, {"TENC"});
        Text(w.Copyright, before.Copyright, RowCopyright, {"TCOP"});
        Text(w.Language, before.Language, RowLanguage, {"TLAN"});
        Described(w.Link, before.Link, RowLink, false);
        Text(w.OrigArtist, before.OrigArtist, RowOrigArtist, {"TOPE"});
    }

    const std::vector<bool>& Dropped() const { return dropped_; }

    std::vector<OutFrame> texts; // go before the kept frames
    // Comment and link frames go after the kept ones: other frames of their ID may stay,
    // and of those a load reads the last.
    std::vector<OutFrame> described;

  private:
    // A text field read from `row` (or from `second` when that row was empty), whose
    // frames are those of `ids`; `secondId` goes too when the field is emptied.
    void Text(const std::string& value, const std::string& was, int row,
              std::initializer_list<const char*> ids, int second = -1,
              const char* secondId = nullptr) {
        if (keepFrames_ && value == was && Kept(row) && (second < 0 || Kept(second))) return;
        DropIds(ids);
        if (secondId && value.empty()) DropIds({secondId});
        if (!value.empty()) texts.push_back(TextFrame(FrameId(row, false), EncodeText(value)));
    }

    // A comment (with language) or link field.
    void Described(const std::string& value, const std::string& was, int row, bool withLanguage) {
        if (keepFrames_ && value == was && Kept(row)) return;
        const std::string oldBody = DropRowFrame(row);
        // An emptied field that other frames of its ID outlive is written empty, or one
        // of them would take its place.
        if (value.empty() && !OthersStay(row)) return;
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
    }

    // True when the old tag's frame of the row (if any) would stay as it is.
    bool Kept(int row) const {
        if (row == RowRecordingTime && yearFromOriginal_) return false;
        const int i = walk_.source[size_t(row)];
        return i < 0 || Keepable(walk_.frames[size_t(i)]);
    }

    void DropIds(std::initializer_list<const char*> ids) {
        for (size_t i = 0; i < walk_.frames.size(); ++i)
            for (const char* id : ids)
                if (walk_.frames[i].id == id) dropped_[i] = true;
    }

    // Drops the frame the row was read from; its body, when it lies whole in the file.
    std::string DropRowFrame(int row) {
        const int i = walk_.source[size_t(row)];
        if (i < 0) return {};
        dropped_[size_t(i)] = true;
        const TagFrame& frame = walk_.frames[size_t(i)];
        return frame.complete ? FrameBody(source_, frame) : std::string();
    }

    // True when other frames of the row's ID stay in the new tag.
    bool OthersStay(int row) const {
        for (size_t k = 0; k < walk_.frames.size(); ++k)
            if (walk_.frames[k].id == FrameId(row, false) && !dropped_[k] &&
                Keepable(walk_.frames[k]))
                return true;
        return false;
    }

    const files::File& source_;
    const FrameWalk& walk_;
    const bool keepFrames_;
    const bool yearFromOriginal_;
    std::vector<bool> dropped_;
};

} // namespace

OutFrame TextFrame(const char* id, std::string body) {
    OutFrame f;
    f.id = id;
    f.bytes = std::move(body);
    return f;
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

std::vector<OutFrame> NewTagFrames(const files::File& source, const FrameWalk& walk,
                                   bool keepFrames, const FieldValues& wanted,
                                   const FieldValues& before) {
    FieldFrames fields(source, walk, keepFrames);
    fields.Add(wanted, before);
    std::vector<OutFrame> frames = std::move(fields.texts);
    for (OutFrame& f : KeptFrames(source, walk, fields.Dropped()))
        frames.push_back(std::move(f));
    for (OutFrame& f : fields.described)
        frames.push_back(std::move(f));
    return frames;
}

} // namespace id3v2
