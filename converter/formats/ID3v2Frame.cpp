#include "ID3v2Frame.h"

#include "FileAccess.h"
#include "ID3v2Header.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <zlib.h>

namespace id3v2 {

namespace {

// ID3v2.4 frame flags.
constexpr uint8_t V24Grouped = 0x40, V24Compressed = 0x08, V24Encrypted = 0x04,
                  V24Unsynchronised = 0x02, V24DataLength = 0x01;

bool OfferedEncoding(uint8_t encoding) {
    return encoding <= 3;
}

// The tag's bytes: the file itself, or an image of the whole tag with its
// unsynchronisation undone (ID3v2.2 and 2.3 apply it to the tag as a whole).
class TagSource {
  public:
    TagSource(const files::File& file, int64_t end) : file_(file), end_(end) {}
    void UseImage(std::string image) {
        image_ = std::move(image);
        imaged_ = true;
        end_ = int64_t(image_.size());
    }
    bool Imaged() const { return imaged_; }
    int64_t End() const { return end_; }
    bool Read(int64_t pos, void* dst, size_t n) const {
        if (!imaged_) return file_.ReadExactly(uint64_t(pos), dst, n);
        if (pos < 0 || uint64_t(pos) + n > image_.size()) return false;
        std::memcpy(dst, image_.data() + pos, n);
        return true;
    }
    std::string ReadString(int64_t pos, size_t n) const {
        std::string out(n, '\0');
        if (!Read(pos, out.data(), n)) out.clear();
        return out;
    }

  private:
    const files::File& file_;
    std::string image_;
    bool imaged_ = false;
    int64_t end_;
};

// True when a frame ending at `next` is followed by the end of the tag, padding or a
// plausible frame header.
bool LandsWell(const TagSource& tag, int64_t next) {
    if (next == tag.End()) return true;
    if (next > tag.End()) return false;
    uint8_t id[4];
    if (!tag.Read(next, id, 1)) return false;
    if (id[0] == 0) return true;
    if (next + 4 > tag.End() || !tag.Read(next, id, 4)) return false;
    return std::all_of(id, id + 4,
                       [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Inflates `in` into `out` when it inflates whole to at most `limit` bytes. `spent` grows
// by the bytes inflated, whether the stream ends well or not.
bool Inflate(const std::string& in, size_t limit, std::string& out, size_t& spent) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    out.clear();
    int result = Z_OK;
    // One byte past the limit shows that the stream goes on beyond it.
    while (result == Z_OK && out.size() <= limit) {
        char chunk[16384];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = uInt(std::min(sizeof chunk, limit + 1 - out.size()));
        const uInt room = z.avail_out;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, room - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    spent += std::min(out.size(), limit);
    return result == Z_STREAM_END && out.size() <= limit;
}

void Offer(FrameWalk& walk, int row, int index, const std::array<uint8_t, FrameReadLimit>& raw) {
    // Of several comments, one without a description is the comment; the others are
    // notes of other programs (normalisation, gapless data).
    if (row == RowComment && walk.Found(row) &&
        EmptyDescription(walk.raw[size_t(row)].data(), FrameReadLimit) &&
        !EmptyDescription(raw.data(), FrameReadLimit))
        return;
    walk.raw[size_t(row)] = raw;
    walk.source[size_t(row)] = index;
}

// How the tag's version lays out its frames.
struct TagVersion {
    bool v22 = false, v24 = false;
    bool unsynchronised = false; // the tag as a whole (2.4 marks each frame as well)
    int FrameHeaderSize() const { return v22 ? 6 : 10; }
};

TagVersion VersionOf(const TagHeader& header) {
    TagVersion version;
    version.v22 = header.Major() <= 2;
    version.v24 = header.Major() == 4;
    version.unsynchronised = header.Flags() & FlagUnsynchronisation;
    return version;
}

// What a frame's flags put between its header and its body, and what was done to the body.
struct FrameFlags {
    bool grouped = false, encrypted = false, compressed = false;
    bool dataLength = false;     // 2.4: a data length indicator
    bool unsynchronised = false; // 2.4: unsynchronisation to undo in this frame
    size_t extraLength = 0;
};

// One frame as the walk reads it.
struct FrameRead {
    TagFrame frame;
    int64_t data = 0, size = 0; // where its data start in the tag, and how many bytes
    std::array<uint8_t, FrameReadLimit> raw{}; // the first bytes of a readable body
    bool rawRead = false;
};

// A 2.2 or 2.3 tag unsynchronised as a whole is read from an image with that undone.
// False when the tag cannot be read.
bool UndoTagUnsynchronisation(const files::File& file, const TagVersion& version, TagSource& tag) {
    if (version.v24 || !version.unsynchronised) return true;
    std::string body(size_t(std::max<int64_t>(tag.End() - HeaderSize, 0)), '\0');
    if (!file.ReadExactly(HeaderSize, body.data(), body.size())) return false;
    tag.UseImage(std::string(HeaderSize, '\0') + Resynchronise(body));
    return true;
}

// Moves `pos` past an extended header; false when its size cannot be read.
bool SkipExtendedHeader(const TagSource& tag, const TagVersion& version, uint8_t tagFlags,
                        int64_t& pos) {
    if (version.v22 || !(tagFlags & FlagExtendedHeader)) return true;
    uint8_t sizeBytes[4];
    if (!tag.Read(pos, sizeBytes, 4)) return false;
    // 2.3 counts the size field out of the size, 2.4 counts it in.
    pos +=
        version.v24 ? int64_t(ReadSynchsafe(sizeBytes)) : 4 + int64_t(ReadBigEndian(sizeBytes, 4));
    return true;
}

// The size of the frame whose header is `header` and whose data start at `data`; below 0
// when it cannot be a frame.
int64_t FrameSize(const TagSource& tag, const TagVersion& version, const uint8_t* header,
                  int64_t data) {
    if (version.v22) return ReadBigEndian(header + 3, 3);
    if (!version.v24) return int32_t(ReadBigEndian(header + 4, 4));
    // Some writers put plain sizes into 2.4 tags; the reading that lands on the next
    // frame, the padding or the end wins.
    const int64_t size = ReadSynchsafe(header + 4);
    const int64_t plain = ReadBigEndian(header + 4, 4);
    const bool synchsafe = ((header[4] | header[5] | header[6] | header[7]) & 0x80) == 0;
    if (plain != size && (!synchsafe || !LandsWell(tag, data + size)) &&
        LandsWell(tag, data + plain))
        return plain;
    return size;
}

// The frame's ID in 2.3: of a 2.2 frame its counterpart, empty when it has none.
std::string V23Id(const uint8_t* header, bool v22) {
    std::string id(reinterpret_cast<const char*>(header), v22 ? 3 : 4);
    if (!v22) return id;
    const char* counterpart = V23IdOf22(id);
    return counterpart ? counterpart : "";
}

// The frame's flags; its status byte goes into `f` in 2.3 form.
FrameFlags ReadFlags(const TagVersion& version, const uint8_t* header, TagFrame& f) {
    const uint8_t status = version.v22 ? 0 : header[8], format = version.v22 ? 0 : header[9];
    FrameFlags flags;
    flags.unsynchronised = version.v24 && ((format & V24Unsynchronised) || version.unsynchronised);
    if (version.v24) {
        f.status = uint8_t((status & 0x70) << 1);
        flags.grouped = format & V24Grouped;
        flags.encrypted = format & V24Encrypted;
        flags.compressed = format & V24Compressed;
        flags.dataLength = format & V24DataLength;
        flags.extraLength =
            size_t(flags.grouped) + size_t(flags.encrypted) + (flags.dataLength ? 4 : 0);
    } else {
        f.status = status;
        flags.grouped = format & V23Grouped;
        flags.encrypted = format & V23Encrypted;
        flags.compressed = format & V23Compressed;
        flags.extraLength =
            size_t(flags.grouped) + size_t(flags.encrypted) + (flags.compressed ? 4 : 0);
    }
    return flags;
}

// The extra bytes at the start of `head`, and where the body begins after them.
struct Extras {
    std::string group, method, length; // length: plain 32 bits, as 2.3 has it
    size_t at = 0;
};

Extras SplitExtras(const std::string& head, const TagVersion& version, const FrameFlags& flags) {
    Extras e;
    if (version.v24) { // group, method, data length
        if (flags.grouped) e.group = head.substr(e.at++, 1);
        if (flags.encrypted) e.method = head.substr(e.at++, 1);
        if (flags.dataLength) {
            const auto* p = reinterpret_cast<const uint8_t*>(head.data() + e.at);
            uint8_t plain[4];
            WriteBigEndian32(ReadSynchsafe(p), plain);
            e.length.assign(reinterpret_cast<const char*>(plain), 4);
            e.at += 4;
        }
        return e;
    }
    if (flags.compressed) { // size, method, group
        e.length = head.substr(e.at, 4);
        e.at += 4;
    }
    if (flags.encrypted) e.method = head.substr(e.at++, 1);
    if (flags.grouped) e.group = head.substr(e.at++, 1);
    return e;
}

// The size a compressed frame declares for its inflated body; 0 when it declares none.
uint32_t DeclaredSize(const Extras& e) {
    if (e.length.size() != 4) return 0;
    return ReadBigEndian(reinterpret_cast<const uint8_t*>(e.length.data()), 4);
}

// True when a compressed frame can inflate within `left` bytes: it declares no more, and
// its deflated body is no longer than a stream of that much can be (stored blocks add five
// bytes to every 65535). Otherwise its body is not even read.
bool MayInflate(const TagSource& tag, const TagVersion& version, const FrameFlags& flags,
                const FrameRead& r, size_t left) {
    if (left == 0 || r.size < int64_t(flags.extraLength)) return false;
    const std::string head = tag.ReadString(r.data, flags.extraLength);
    if (head.size() != flags.extraLength) return false;
    if (DeclaredSize(SplitExtras(head, version, flags)) > left) return false;
    const uint64_t longest = uint64_t(left) + 5 * (uint64_t(left) / 65535 + 1) + 64;
    return uint64_t(r.size) - flags.extraLength <= longest;
}

// Reads what follows the frame header into `head`: the extra bytes, or the whole frame
// when it is to be held in memory (to undo its unsynchronisation, or to inflate it within
// what is `left` of the tag's bound). False when a frame inside the tag cannot be read.
bool ReadHead(const TagSource& tag, const TagVersion& version, const FrameFlags& flags,
              FrameRead& r, std::string& head, size_t left) {
    TagFrame& f = r.frame;
    if (flags.unsynchronised ||
        (flags.compressed && f.complete && MayInflate(tag, version, flags, r, left))) {
        if (!f.complete) return true;
        head = tag.ReadString(r.data, size_t(r.size));
        if (head.size() != size_t(r.size)) return false;
        if (flags.unsynchronised) head = Resynchronise(head);
        f.inMemory = true;
        return true;
    }
    if (flags.compressed && !f.complete) return true;
    head = tag.ReadString(r.data, std::min<size_t>(flags.extraLength, size_t(r.size)));
    if (tag.Imaged() && f.complete) {
        head = tag.ReadString(r.data, size_t(r.size));
        f.inMemory = true;
    }
    return true;
}

// Where the body lies: in memory after the extras, or in the tag.
void PlaceBody(const std::string& head, size_t at, FrameRead& r) {
    TagFrame& f = r.frame;
    if (f.inMemory) {
        f.body = head.substr(at);
        f.length = uint32_t(f.body.size());
    } else {
        f.offset = r.data + int64_t(at);
        f.length = uint32_t(r.size - int64_t(at));
    }
}

// True when the body can be read as it is now: not encrypted and, if it was compressed,
// inflated here within what is left of the tag's limit (it then no longer is).
bool MakeReadable(FrameFlags& flags, const Extras& e, TagFrame& f, size_t& inflated) {
    if (!flags.compressed) return !flags.encrypted;
    if (flags.encrypted || !f.inMemory) return false;
    const size_t left = TagInflateLimit - std::min(inflated, TagInflateLimit);
    // A frame that says it is larger than that is not tried.
    if (DeclaredSize(e) > left) return false;
    std::string body;
    if (!Inflate(f.body, left, body, inflated)) return false;
    f.body = std::move(body);
    f.length = uint32_t(f.body.size());
    flags.compressed = false;
    return true;
}

// The flags the frame keeps, in 2.3 form, with the extra bytes they bring.
void NoteFormat(const FrameFlags& flags, const Extras& e, TagFrame& f) {
    if (flags.compressed) {
        f.format |= V23Compressed;
        f.extra += e.length.size() == 4 ? e.length : std::string(4, '\0');
    }
    if (flags.encrypted) {
        f.format |= V23Encrypted;
        f.extra += e.method;
    }
    if (flags.grouped) {
        f.format |= V23Grouped;
        f.extra += e.group;
    }
}

// The first bytes of a readable body, which a field is read from; false when they cannot
// be read.
bool ReadRaw(const TagSource& tag, FrameRead& r) {
    const size_t part = std::min<size_t>(r.frame.length, FrameReadLimit);
    if (r.frame.inMemory)
        std::memcpy(r.raw.data(), r.frame.body.data(), part);
    else if (!tag.Read(r.frame.offset, r.raw.data(), part))
        return false;
    r.rawRead = true;
    return true;
}

// Reads the frame's extras and body as its flags say; false ends the walk.
bool ReadContent(const TagSource& tag, const TagVersion& version, FrameFlags flags, FrameRead& r,
                 size_t& inflated) {
    TagFrame& f = r.frame;
    std::string head; // the extra bytes, then (when in memory) the body
    const size_t left = TagInflateLimit - std::min(inflated, TagInflateLimit);
    if (!ReadHead(tag, version, flags, r, head, left)) return false;
    const bool extrasThere =
        head.size() >= flags.extraLength && (f.inMemory || r.size >= int64_t(flags.extraLength));
    if (!extrasThere) {
        if (!f.complete) return false;
        f.complete = false; // too short for its own flags: never copied
        return true;
    }
    const Extras extras = SplitExtras(head, version, flags);
    PlaceBody(head, extras.at, r);
    f.readable = MakeReadable(flags, extras, f, inflated);
    NoteFormat(flags, extras, f);
    return !f.readable || ReadRaw(tag, r);
}

// Reads the frame at `pos` into the walk and moves `pos` past it; false ends the walk.
bool WalkFrame(const TagSource& tag, const TagVersion& version, int64_t& pos, FrameWalk& walk) {
    uint8_t header[10];
    if (!tag.Read(pos, header, size_t(version.FrameHeaderSize()))) return false;
    if (header[0] < 'A' || header[0] > 'Z') return false;
    FrameRead r;
    r.data = pos + version.FrameHeaderSize();
    r.size = FrameSize(tag, version, header, r.data);
    if (r.size < 0) return false;
    r.frame.id = V23Id(header, version.v22);
    r.frame.complete = r.data + r.size <= tag.End();
    const bool inside = r.frame.complete;
    if (!ReadContent(tag, version, ReadFlags(version, header, r.frame), r, walk.inflated))
        return false;

    const int row = FindRow(header, version.v22);
    if (row >= 0 && r.rawRead && OfferedEncoding(r.raw[0]))
        Offer(walk, row, int(walk.frames.size()), r.raw);
    if (!inside && !r.rawRead) return false;
    walk.frames.push_back(std::move(r.frame));
    pos = r.data + r.size;
    return true;
}

void Walk(const files::File& file, const TagHeader& header, int64_t totalSize, FrameWalk& walk) {
    const TagVersion version = VersionOf(header);
    walk.v22 = version.v22;
    walk.v24 = version.v24;
    TagSource tag(file, std::min<int64_t>(totalSize, header.fileLength));
    if (!UndoTagUnsynchronisation(file, version, tag)) return;
    int64_t pos = HeaderSize;
    if (!SkipExtendedHeader(tag, version, header.Flags(), pos)) return;
    while (pos < tag.End())
        if (!WalkFrame(tag, version, pos, walk)) return;
}

} // namespace

bool EmptyDescription(const uint8_t* raw, size_t size) {
    if (size < 5) return true;
    const bool wide = raw[0] == 1 || raw[0] == 2;
    size_t at = 4;
    if (wide && size >= 6 &&
        ((raw[4] == 0xFF && raw[5] == 0xFE) || (raw[4] == 0xFE && raw[5] == 0xFF)))
        at = 6; // a byte-order mark alone
    return wide ? (at + 1 < size && raw[at] == 0 && raw[at + 1] == 0) : raw[4] == 0;
}

std::string Resynchronise(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (uint8_t(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return out;
}

void WalkFrames(const files::File& file, const TagHeader& header, int64_t totalSize,
                FrameWalk& walk) {
    try {
        Walk(file, header, totalSize, walk);
    } catch (const std::system_error&) {
        // An input/output error ends the walk; the frames found so far stay.
    }
}

std::string FrameBody(const files::File& file, const TagFrame& frame) {
    if (frame.inMemory) return frame.body;
    std::string out(frame.length, '\0');
    if (!file.ReadExactly(uint64_t(frame.offset), out.data(), out.size()))
        files::ThrowError(EIO, "Frame cut short in", file.Path());
    return out;
}

} // namespace id3v2
