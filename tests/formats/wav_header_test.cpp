/*
 * Builds small RIFF/WAVE files in memory and checks what ParseWavHeader and ReadWavChunks report
 * about them. Riff appends chunks to a byte buffer that already holds a "fmt " chunk, and its
 * Bytes_ returns a finished copy with the RIFF size filled in, so expected offsets follow from the
 * chunk lengths alone. ParseWavHeader is held to a "fmt " chunk of 16 or 18 bytes at offset 12,
 * while ReadWavChunks must also accept longer formats and ones that come after other chunks. Both
 * fill a WavHeaderInfo, which the tests sometimes dirty first to prove that a failed call clears
 * it.
 */
#include "WavHeader.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using halvicor::ParseWavHeader;
using halvicor::ReadWavChunks;
using halvicor::WavHeaderInfo;
using test_support::Bytes;
using test_support::Le;
using test_support::Text;

// "fmt " body: PCM, 2 channels, 22050 Hz, 16 bits; 18 bytes add cbSize 0x1234, more bytes
// are zeros (the extensible format's tail).
Bytes FmtBody(size_t size) {
    Bytes b;
    Le(b, 1, 2);
    Le(b, 2, 2);
    Le(b, 22050, 4);
    // The rates must agree: a block is 2 channels * 16 bits / 8 = 4 bytes, and 22050 * 4 = 88200
    // bytes a second.
    Le(b, 88200, 4);
    Le(b, 4, 2);
    Le(b, 16, 2);
    if (size >= 18) Le(b, 0x1234, 2);
    // Shortens as well as extends: a size of 14 cuts off the bits per sample, and 17 adds one zero
    // byte that is only half a cbSize.
    b.resize(size, 0);
    return b;
}

class Riff {
  public:
    // The form type and the format chunk always come first, so with 16 format bytes the next chunk
    // header starts at 12 + 8 + 16 = 36 and its body at 44.
    explicit Riff(size_t fmtSize = 16, const std::string& form = "WAVE") {
        Text(b_, "RIFF");
        Le(b_, 0, 4);
        Text(b_, form);
        Chunk("fmt ", FmtBody(fmtSize));
    }
    Riff& Chunk(const std::string& id, const Bytes& body) {
        return Chunk(id, body, static_cast<uint32_t>(body.size()));
    }
    // The declared size may differ from the body, which is how truncated and placeholder sizes are
    // made. Padding follows the real body length, not the declared one, so the bytes after it stay
    // on an even offset.
    Riff& Chunk(const std::string& id, const Bytes& body, uint32_t size) {
        Text(b_, id);
        Le(b_, size, 4);
        b_.insert(b_.end(), body.begin(), body.end());
        if (body.size() % 2) b_.push_back(0);
        return *this;
    }
    Riff& Fact() { return Chunk("fact", Bytes{0x10, 0x27, 0, 0}); }
    Riff& Data(size_t n) { return Chunk("data", Samples(n)); }
    Riff& Data(size_t n, uint32_t declared) { return Chunk("data", Samples(n), declared); }
    // RIFF size as a writer that knows its length puts it, unless given.
    Bytes Bytes_(int64_t riffSize = -1) const {
        // Works on a copy, so the builder's own buffer keeps its zero size field and can still
        // grow.
        Bytes b = b_;
        // The parameter is 64 bits wide so that -1 can mean "not given" while 0 and every other
        // 32-bit size can still be forced. The size leaves out the 8 bytes of "RIFF" and the field
        // itself.
        uint32_t v =
            riffSize < 0 ? static_cast<uint32_t>(b.size() - 8) : static_cast<uint32_t>(riffSize);
        for (int i = 0; i < 4; ++i)
            b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    }
    // The values 1, 8, 15 and so on wrap at 256; as 7 is odd, they repeat only after 256 samples.
    static Bytes Samples(size_t n) {
        Bytes s(n);
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<uint8_t>(i * 7 + 1);
        return s;
    }

  private:
    Bytes b_;
};

TEST(WavHeader, CanonicalHeaderFields) {
    Bytes file = Riff().Data(1000).Bytes_();
    WavHeaderInfo h;
    ASSERT_TRUE(ParseWavHeader(file.data(), file.size(), h));
    // The file is 44 + 1000 = 1044 bytes long, less the 8 that the RIFF size doesn't count.
    EXPECT_EQ(h.RiffSize, 1036u);
    EXPECT_EQ(h.Fmt.wFormatTag, 1);
    EXPECT_EQ(h.Fmt.nChannels, 2);
    EXPECT_EQ(h.Fmt.nSamplesPerSec, 22050u);
    EXPECT_EQ(h.Fmt.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(h.Fmt.nBlockAlign, 4);
    EXPECT_EQ(h.Fmt.wBitsPerSample, 16);
    EXPECT_FALSE(h.HasCbSize);
    EXPECT_TRUE(h.HasData);
    EXPECT_EQ(h.DataOffset, 44u);
    EXPECT_EQ(h.DataSize, 1000u);
}

TEST(WavHeader, WhereTheSamplesStartAndHowManyThereAre) {
    struct Case {
        const char* what;
        Bytes file;
        bool hasData;
        uint64_t offset;
        // dataSize is what the file really holds, declared is what the chunk header says. They
        // differ only where the header promises more than is there: 600 bytes present with 1000
        // declared gives 600 and 1000.
        uint32_t dataSize, declared;
    };
    Bytes list(26, 'L');
    // Each offset is 44 plus whatever is inserted before the samples, padding included: a 5-byte
    // fact takes 8 + 5 + 1 = 14 bytes, giving 58, and the 26-byte LIST takes 34, giving 78. The
    // LIST that declares 0xFFFFFFF0 has its body at 44; a 32-bit sum of the two would wrap to 28,
    // back inside the format chunk, so the walk has to end there without finding data.
    const Case cases[] = {
        {"fmt 16", Riff(16).Data(100).Bytes_(), true, 44, 100, 100},
        {"fmt 18", Riff(18).Data(100).Bytes_(), true, 46, 100, 100},
        {"fmt 16 and fact", Riff(16).Fact().Data(100).Bytes_(), true, 56, 100, 100},
        {"fmt 18 and fact", Riff(18).Fact().Data(100).Bytes_(), true, 58, 100, 100},
        // A fact chunk is as long as its size says, as every other chunk.
        {"fact of 8 bytes", Riff().Chunk("fact", Bytes(8, 1)).Data(100).Bytes_(), true, 60, 100,
         100},
        {"fact of 5 bytes, padded", Riff().Chunk("fact", Bytes(5, 1)).Data(100).Bytes_(), true, 58,
         100, 100},
        {"fact of 0 bytes", Riff().Chunk("fact", Bytes{}).Data(100).Bytes_(), true, 52, 100, 100},
        {"LIST before data", Riff().Chunk("LIST", list).Data(100).Bytes_(), true, 78, 100, 100},
        {"fact, then LIST", Riff().Fact().Chunk("LIST", list).Data(10).Bytes_(), true, 90, 10, 10},
        {"odd chunk padded", Riff().Chunk("junk", Bytes(3, 'j')).Data(10).Bytes_(), true, 56, 10,
         10},
        {"data past the end of the file", Riff().Data(600, 1000).Bytes_(), true, 44, 600, 1000},
        {"placeholder data size", Riff().Data(600, 0xFFFFFFFF).Bytes_(), true, 44, 600, 0xFFFFFFFF},
        {"placeholder RIFF size", Riff().Data(600).Bytes_(0), true, 44, 600, 600},
        {"data size not below RIFF size", Riff().Data(600).Bytes_(600), true, 44, 600, 600},
        {"empty data", Riff().Data(0).Bytes_(), true, 44, 0, 0},
        {"no data chunk", Riff().Chunk("LIST", list).Bytes_(), false, 0, 0, 0},
        {"chunk size past the end", Riff().Chunk("LIST", list, 0xFFFFFFF0).Data(10).Bytes_(), false,
         0, 0, 0},
        {"file ends inside the data header",
         [] {
             // The file is 36 + 4 + 1 = 41 bytes long, so the data chunk has an id but only one of
             // its four size bytes.
             Bytes b = Riff().Bytes_();
             Text(b, "data");
             b.push_back(5);
             return b;
         }(),
         false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WavHeaderInfo h;
        // A missing or unreadable data chunk is no failure: the call still succeeds, and HasData
        // alone tells the difference.
        ASSERT_TRUE(ParseWavHeader(c.file.data(), c.file.size(), h));
        EXPECT_EQ(h.HasData, c.hasData);
        EXPECT_EQ(h.DataOffset, c.offset);
        EXPECT_EQ(h.DataSize, c.dataSize);
        EXPECT_EQ(h.DeclaredDataSize, c.declared);
        EXPECT_EQ(h.Fmt.nChannels, 2); // the format is read whatever follows it
    }
}

TEST(WavHeader, EighteenByteFormatKeepsCbSize) {
    Bytes file = Riff(18).Data(4).Bytes_();
    WavHeaderInfo h;
    ASSERT_TRUE(ParseWavHeader(file.data(), file.size(), h));
    EXPECT_TRUE(h.HasCbSize);
    EXPECT_EQ(h.CbSize, 0x1234);
    EXPECT_EQ(h.Fmt.wBitsPerSample, 16);
}

// The images built in memory read back as the plain 46-byte header they are meant to be.
TEST(WavHeader, ImageHeaderReadsBack) {
    // The last format is not playable; its bytes differ within each field and many have the high
    // bit set, so swapped bytes, mixed-up fields or a sign extension would show.
    const halvicor::WaveFormat formats[] = {
        {1, 2, 44100, 176400, 4, 16},
        {1, 1, 22050, 44100, 2, 16},
        {0xABCD, 0x1234, 0x89ABCDEF, 0x01234567, 0xFEDC, 0x8001},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.nSamplesPerSec);
        const auto header = halvicor::WavImageHeader(f, 10);
        Bytes file(header.begin(), header.end());
        // The ten sample bytes must really be there, because DataSize is limited to what the file
        // holds.
        file.resize(file.size() + 10, 0x55);
        WavHeaderInfo h;
        ASSERT_TRUE(ParseWavHeader(file.data(), file.size(), h));
        // 46 header bytes + 10 sample bytes - 8 = 48.
        EXPECT_EQ(h.RiffSize, 48u);
        EXPECT_EQ(h.Fmt.wFormatTag, f.wFormatTag);
        EXPECT_EQ(h.Fmt.nChannels, f.nChannels);
        EXPECT_EQ(h.Fmt.nSamplesPerSec, f.nSamplesPerSec);
        EXPECT_EQ(h.Fmt.nAvgBytesPerSec, f.nAvgBytesPerSec);
        EXPECT_EQ(h.Fmt.nBlockAlign, f.nBlockAlign);
        EXPECT_EQ(h.Fmt.wBitsPerSample, f.wBitsPerSample);
        EXPECT_EQ(h.FmtSize, 18u);
        EXPECT_TRUE(h.HasCbSize);
        EXPECT_EQ(h.CbSize, 0);
        EXPECT_EQ(h.DataOffset, 46u);
        EXPECT_EQ(h.DataSize, 10u);
    }
}

TEST(WavHeader, RejectedFiles) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes text;
    Text(text, "This is a text file whose name ends in .wav, with more than 44 bytes.\n");
    Bytes riffx = Riff().Data(10).Bytes_();
    riffx[3] = 'X';
    // A LIST chunk with a 4-byte body sits at offset 12, which moves "fmt " to 24. The strings
    // below run one field into the next: "INFO" is the LIST body and "fmt " the next chunk's id.
    Bytes listFirst;
    Text(listFirst, "RIFF");
    Le(listFirst, 100, 4);
    Text(listFirst, "WAVELIST");
    Le(listFirst, 4, 4);
    Text(listFirst, "INFOfmt ");
    Le(listFirst, 16, 4);
    Bytes fmt = FmtBody(16);
    listFirst.insert(listFirst.end(), fmt.begin(), fmt.end());
    Bytes cutFmt = Riff(18).Bytes_();
    // The format body starts at 20 and declares 18 bytes, of which 17 remain. The 16 basic bytes
    // are complete, yet both functions must refuse it.
    cutFmt.resize(20 + 17);
    // The format here is whole but follows the data chunk, and even the walk must fail on that
    // order.
    Bytes dataFirst;
    Text(dataFirst, "RIFF");
    Le(dataFirst, 100, 4);
    Text(dataFirst, "WAVEdata");
    Le(dataFirst, 2, 4);
    Le(dataFirst, 0, 2);
    Text(dataFirst, "fmt ");
    Le(dataFirst, 16, 4);
    dataFirst.insert(dataFirst.end(), fmt.begin(), fmt.end());
    // The walk finds a "fmt " chunk wherever it is and however long; the parser takes only
    // the plain one.
    const struct {
        const char* what;
        Bytes file;
        bool walked;
    } cases[] = {
        {"fmt 40 (extensible)", Riff(40).Data(10).Bytes_(), true},
        {"fmt 14", Riff(14).Data(10).Bytes_(), false},
        {"fmt 17", Riff(17).Data(10).Bytes_(), true},
        {"text", text, false},
        {"RIFX", riffx, false},
        {"lower-case form type", Riff(16, "wave").Data(10).Bytes_(), false},
        {"AVI form", Riff(16, "AVI ").Data(10).Bytes_(), false},
        {"fmt not at offset 12", listFirst, true},
        {"data before fmt", dataFirst, false},
        {"fmt body cut short", cutFmt, false},
        {"empty file", Bytes{}, false},
        {"header only", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WavHeaderInfo h;
        // A leftover value that no file here contains, so the zero expected below proves that the
        // failed call resets the result.
        h.Fmt.nChannels = 9;
        EXPECT_FALSE(ParseWavHeader(c.file.data(), c.file.size(), h));
        EXPECT_EQ(h.Fmt.nChannels, 0);
        EXPECT_EQ(h.RiffSize, 0u);
        EXPECT_FALSE(h.HasData);
        WavHeaderInfo w;
        w.Fmt.nChannels = 9;
        const bool walked = ReadWavChunks(c.file.data(), c.file.size(), w);
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(w.Fmt.nChannels, walked ? 2 : 0);
    }
}

// Every chunk is skipped by its size on the way to "fmt " and "data"; an extensible format
// names the format of its samples in its sub-format.
TEST(WavHeader, TheWalkFindsTheFormatWhereverItIs) {
    // Builds a 40-byte extensible body over the PCM fields. The 16-byte sub-format starts at 24:
    // its first two bytes carry the format number, and the other 14 must match a fixed tail for
    // that number to count.
    auto extensible = [](uint16_t subFormat, uint8_t guidByte) {
        Bytes b = FmtBody(40);
        b[0] = 0xFE, b[1] = 0xFF; // WAVE_FORMAT_EXTENSIBLE
        // The bytes that follow the cbSize field: 40 - 18 = 22.
        b[16] = 22, b[17] = 0;    // cbSize
        b[24] = uint8_t(subFormat), b[25] = uint8_t(subFormat >> 8);
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        std::copy(std::begin(tail), std::end(tail), b.begin() + 26);
        // 0x71 leaves the tail as it was; 0x72 spoils its last byte, so Format is expected to stay
        // 0xFFFE instead of becoming 1.
        b[39] = guidByte;
        return b;
    };
    // Unlike Riff, it adds no format chunk of its own, so other chunks can come before it. The
    // RIFF size stays 0, which the walk must not depend on.
    auto riff = [](std::initializer_list<std::pair<std::string, Bytes>> chunks) {
        Bytes b;
        Text(b, "RIFF");
        Le(b, 0, 4);
        Text(b, "WAVE");
        for (const auto& [id, body] : chunks) {
            Text(b, id);
            Le(b, body.size(), 4);
            b.insert(b.end(), body.begin(), body.end());
            if (body.size() % 2) b.push_back(0);
        }
        return b;
    };
    const struct {
        const char* what;
        Bytes file;
        // tag is the field as stored, format the one resolved through the sub-format; they are
        // equal for a format that isn't extensible.
        uint16_t tag, format;
        // Both point at chunk bodies, not headers. For the odd chunk, 3 bytes are padded to 4, so
        // "fmt " starts at 24 and its body at 32; that ends at 50, the second format at 74, and
        // the samples start at 82. The second format is all zeros, so the channel check below also
        // proves that the first one wins.
        uint64_t fmtOffset, dataOffset;
        uint32_t fmtSize;
    } cases[] = {
        {"extensible PCM", riff({{"fmt ", extensible(1, 0x71)}, {"data", Bytes(8)}}), 0xFFFE, 1, 20,
         68, 40},
        {"extensible float, fact, LIST",
         riff({{"fmt ", extensible(3, 0x71)},
               {"fact", Bytes(4)},
               {"LIST", Bytes(26)},
               {"data", Bytes(8)}}),
         0xFFFE, 3, 20, 114, 40},
        {"extensible of an unknown sub-format",
         riff({{"fmt ", extensible(1, 0x72)}, {"data", Bytes(8)}}), 0xFFFE, 0xFFFE, 20, 68, 40},
        {"JUNK before fmt", riff({{"JUNK", Bytes(28)}, {"fmt ", FmtBody(16)}, {"data", Bytes(8)}}),
         1, 1, 56, 80, 16},
        {"odd chunk before fmt, and a second fmt",
         riff({{"bext", Bytes(3)}, {"fmt ", FmtBody(18)}, {"fmt ", Bytes(16)}, {"data", Bytes(8)}}),
         1, 1, 32, 82, 18},
        {"fmt of 50 bytes", riff({{"fmt ", FmtBody(50)}, {"data", Bytes(8)}}), 1, 1, 20, 78, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WavHeaderInfo h;
        ASSERT_TRUE(ReadWavChunks(c.file.data(), c.file.size(), h));
        EXPECT_EQ(h.Fmt.wFormatTag, c.tag);
        EXPECT_EQ(h.Format, c.format);
        EXPECT_EQ(h.FmtOffset, c.fmtOffset);
        EXPECT_EQ(h.FmtSize, c.fmtSize);
        EXPECT_EQ(h.Fmt.nChannels, 2);
        EXPECT_EQ(h.Fmt.nSamplesPerSec, 22050u);
        EXPECT_EQ(h.Fmt.wBitsPerSample, 16);
        EXPECT_TRUE(h.HasData);
        EXPECT_EQ(h.DataOffset, c.dataOffset);
        EXPECT_EQ(h.DataSize, 8u);
        WavHeaderInfo narrow;
        // Each case breaks the narrow parser's rules in one way: the format is 40 or 50 bytes
        // long, or it does not start at offset 12.
        EXPECT_FALSE(ParseWavHeader(c.file.data(), c.file.size(), narrow))
            << "not where a plain PCM file has it";
    }
}

} // namespace
