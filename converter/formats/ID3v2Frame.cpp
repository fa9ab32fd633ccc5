#include "ID3v2Frame.h"

#include "FileAccess.h"
#include "ID3v2Header.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <zlib.h>

namespace id3v2 {

namespace {

struct RowIds {
    const char* v23;
    const char* v22;
};

constexpr RowIds Ids[RowCount] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"},
    {"TYER", "TYE"}, {"TCON", "TCO"}, {"COMM", "COM"}, {"TCOM", "TCM"},
    {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"},
};

struct IdPair {
    const char* v22;
    const char* v23;
};

// 2.2 frames and their 2.3 counterparts; the last six are iTunes's own (compilation and
// sort orders).
constexpr IdPair V22Counterparts[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
    {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
};

// ID3v2.4 frame flags.
constexpr uint8_t V24Grouped = 0x40, V24Compressed = 0x08, V24Encrypted = 0x04,
                  V24Unsynchronised = 0x02, V24DataLength = 0x01;

// A compressed frame inflates to at most this much; more is taken for a broken frame.
constexpr size_t InflateLimit = 64u << 20;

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

bool Inflate(const std::string& in, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    out.clear();
    int result = Z_OK;
    while (result == Z_OK && out.size() < InflateLimit) {
        char chunk[16384];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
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

void Walk(const files::File& file, const TagHeader& header, int64_t totalSize, FrameWalk& walk) {
    const uint8_t major = header.Major();
    const bool v22 = major <= 2, v24 = major == 4;
    const bool tagUnsynchronised = header.Flags() & FlagUnsynchronisation;
    walk.v22 = v22;
    walk.v24 = v24;
    const int headerSize = v22 ? 6 : 10;

    TagSource tag(file, std::min<int64_t>(totalSize, header.fileLength));
    if (!v24 && tagUnsynchronised) {
        std::string body(size_t(std::max<int64_t>(tag.End() - HeaderSize, 0)), '\0');
        if (!file.ReadExactly(HeaderSize, body.data(), body.size())) return;
        tag.UseImage(std::string(HeaderSize, '\0') + Resynchronise(body));
    }

    int64_t pos = HeaderSize;
    if (!v22 && (header.Flags() & FlagExtendedHeader)) {
        uint8_t sizeBytes[4];
        if (!tag.Read(pos, sizeBytes, 4)) return;
        // 2.3 counts the size field out of the size, 2.4 counts it in.
        pos += v24 ? int64_t(ReadSynchsafe(sizeBytes)) : 4 + int64_t(ReadBigEndian(sizeBytes, 4));
    }

    while (pos < tag.End()) {
        uint8_t frame[10];
        if (!tag.Read(pos, frame, size_t(headerSize))) return;
        if (frame[0] < 'A' || frame[0] > 'Z') return;
        const int64_t data = pos + headerSize;
        int64_t size;
        if (v22) {
            size = ReadBigEndian(frame + 3, 3);
        } else if (v24) {
            // Some writers put plain sizes into 2.4 tags; the reading that lands on the next
            // frame, the padding or the end wins.
            size = ReadSynchsafe(frame + 4);
            const int64_t plain = ReadBigEndian(frame + 4, 4);
            const bool synchsafe = ((frame[4] | frame[5] | frame[6] | frame[7]) & 0x80) == 0;
            if (plain != size && (!synchsafe || !LandsWell(tag, data + size)) &&
                LandsWell(tag, data + plain))
                size = plain;
        } else {
            size = int32_t(ReadBigEndian(frame + 4, 4));
            if (size < 0) return;
        }

        TagFrame f;
        f.id.assign(reinterpret_cast<const char*>(frame), v22 ? 3 : 4);
        if (v22) {
            const char* counterpart = V23IdOf22(f.id);
            f.id = counterpart ? counterpart : "";
        }
        f.complete = data + size <= tag.End();
        const bool inside = f.complete;
        const uint8_t status = v22 ? 0 : frame[8], format = v22 ? 0 : frame[9];
        const bool unsynchronised = v24 && ((format & V24Unsynchronised) || tagUnsynchronised);

        // What lies before the body: in 2.3 size, method, group; in 2.4 group, method, length.
        bool grouped, encrypted, compressed;
        size_t extraLength;
        if (v24) {
            f.status = uint8_t((status & 0x70) << 1);
            grouped = format & V24Grouped, encrypted = format & V24Encrypted;
            compressed = format & V24Compressed;
            extraLength = size_t(grouped) + size_t(encrypted) + ((format & V24DataLength) ? 4 : 0);
        } else {
            f.status = status;
            grouped = format & V23Grouped, encrypted = format & V23Encrypted;
            compressed = format & V23Compressed;
            extraLength = size_t(grouped) + size_t(encrypted) + (compressed ? 4 : 0);
        }

        std::string head; // the extra bytes, then (when in memory) the body
        std::array<uint8_t, FrameReadLimit> raw{};
        bool rawRead = false;
        if (unsynchronised || compressed) {
            if (f.complete) {
                head = tag.ReadString(data, size_t(size));
                if (head.size() != size_t(size)) return;
                if (unsynchronised) head = Resynchronise(head);
                f.inMemory = true;
            }
        } else {
            head = tag.ReadString(data, std::min<size_t>(extraLength, size_t(size)));
            if (tag.Imaged() && f.complete) {
                head = tag.ReadString(data, size_t(size));
                f.inMemory = true;
            }
        }
        const bool extrasThere =
            head.size() >= extraLength && (f.inMemory || size >= int64_t(extraLength));
        if (extrasThere) {
            size_t at = 0;
            std::string group, method, length;
            if (v24) {
                if (grouped) group = head.substr(at++, 1);
                if (encrypted) method = head.substr(at++, 1);
                if (format & V24DataLength) {
                    const auto* p = reinterpret_cast<const uint8_t*>(head.data() + at);
                    uint8_t plain[4];
                    WriteBigEndian32(ReadSynchsafe(p), plain);
                    length.assign(reinterpret_cast<const char*>(plain), 4);
                    at += 4;
                }
            } else {
                if (compressed) length = head.substr(at, 4), at += 4;
                if (encrypted) method = head.substr(at++, 1);
                if (grouped) group = head.substr(at++, 1);
            }
            if (f.inMemory) {
                f.body = head.substr(at);
                f.length = uint32_t(f.body.size());
            } else {
                f.offset = data + int64_t(at);
                f.length = uint32_t(size - int64_t(at));
            }
            f.readable = !encrypted;
            if (compressed && !encrypted && f.inMemory) {
                std::string inflated;
                if (Inflate(f.body, inflated)) {
                    f.body = std::move(inflated);
                    f.length = uint32_t(f.body.size());
                    compressed = false;
                } else {
                    f.readable = false;
                }
            } else if (compressed) {
                f.readable = false;
            }
            if (compressed)
                f.format |= V23Compressed,
                    f.extra += length.size() == 4 ? length : std::string(4, '\0');
            if (encrypted) f.format |= V23Encrypted, f.extra += method;
            if (grouped) f.format |= V23Grouped, f.extra += group;

            if (f.readable) {
                const size_t part = std::min<size_t>(f.length, FrameReadLimit);
                if (f.inMemory) {
                    std::memcpy(raw.data(), f.body.data(), part);
                } else if (!tag.Read(f.offset, raw.data(), part)) {
                    return;
                }
                rawRead = true;
            }
        } else if (!f.complete) {
            return;
        } else {
            f.complete = false; // too short for its own flags: never copied
        }

        const int row = FindRow(frame, v22);
        const int index = int(walk.frames.size());
        if (row >= 0 && rawRead && OfferedEncoding(raw[0])) Offer(walk, row, index, raw);
        if (!inside && !rawRead) return;
        walk.frames.push_back(std::move(f));
        pos = data + size;
    }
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

const char* FrameId(int row, bool v22) {
    return v22 ? Ids[row].v22 : Ids[row].v23;
}

int FindRow(const uint8_t* id, bool v22) {
    const size_t length = v22 ? 3 : 4;
    for (int row = 0; row < RowCount; ++row)
        if (std::memcmp(id, FrameId(row, v22), length) == 0) return row;
    return -1;
}

const char* V23IdOf22(std::string_view id) {
    for (const IdPair& pair : V22Counterparts)
        if (id == pair.v22) return pair.v23;
    return nullptr;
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
