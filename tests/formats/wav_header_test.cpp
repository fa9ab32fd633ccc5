#include "WavHeader.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halvicor::ParseWavHeader;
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
    Le(b, 88200, 4);
    Le(b, 4, 2);
    Le(b, 16, 2);
    if (size >= 18) Le(b, 0x1234, 2);
    b.resize(size, 0);
    return b;
}

class Riff {
  public:
    explicit Riff(size_t fmtSize = 16, const std::string& form = "WAVE") {
        Text(b_, "RIFF");
        Le(b_, 0, 4);
        Text(b_, form);
        Chunk("fmt ", FmtBody(fmtSize));
    }
    Riff& Chunk(const std::string& id, const Bytes& body) {
        return Chunk(id, body, static_cast<uint32_t>(body.size()));
    }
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
        Bytes b = b_;
        uint32_t v =
            riffSize < 0 ? static_cast<uint32_t>(b.size() - 8) : static_cast<uint32_t>(riffSize);
        for (int i = 0; i < 4; ++i)
            b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    }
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
    EXPECT_EQ(h.RiffSize, 1036u);
    EXPECT_EQ(h.FormatTag, 1);
    EXPECT_EQ(h.Channels, 2);
    EXPECT_EQ(h.SamplesPerSec, 22050u);
    EXPECT_EQ(h.AvgBytesPerSec, 88200u);
    EXPECT_EQ(h.BlockAlign, 4);
    EXPECT_EQ(h.BitsPerSample, 16);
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
        uint32_t dataSize, declared;
    };
    Bytes list(26, 'L');
    const Case cases[] = {
        {"fmt 16", Riff(16).Data(100).Bytes_(), true, 44, 100, 100},
        {"fmt 18", Riff(18).Data(100).Bytes_(), true, 46, 100, 100},
        {"fmt 16 and fact", Riff(16).Fact().Data(100).Bytes_(), true, 56, 100, 100},
        {"fmt 18 and fact", Riff(18).Fact().Data(100).Bytes_(), true, 58, 100, 100},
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
        ASSERT_TRUE(ParseWavHeader(c.file.data(), c.file.size(), h));
        EXPECT_EQ(h.HasData, c.hasData);
        EXPECT_EQ(h.DataOffset, c.offset);
        EXPECT_EQ(h.DataSize, c.dataSize);
        EXPECT_EQ(h.DeclaredDataSize, c.declared);
        EXPECT_EQ(h.Channels, 2); // the format is read whatever follows it
    }
}

TEST(WavHeader, EighteenByteFormatKeepsCbSize) {
    Bytes file = Riff(18).Data(4).Bytes_();
    WavHeaderInfo h;
    ASSERT_TRUE(ParseWavHeader(file.data(), file.size(), h));
    EXPECT_TRUE(h.HasCbSize);
    EXPECT_EQ(h.CbSize, 0x1234);
    EXPECT_EQ(h.BitsPerSample, 16);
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
    cutFmt.resize(20 + 17);
    const Case cases[] = {
        {"fmt 40 (extensible)", Riff(40).Data(10).Bytes_()},
        {"fmt 14", Riff(14).Data(10).Bytes_()},
        {"fmt 17", Riff(17).Data(10).Bytes_()},
        {"text", text},
        {"RIFX", riffx},
        {"lower-case form type", Riff(16, "wave").Data(10).Bytes_()},
        {"AVI form", Riff(16, "AVI ").Data(10).Bytes_()},
        {"fmt not at offset 12", listFirst},
        {"fmt body cut short", cutFmt},
        {"empty file", Bytes{}},
        {"header only", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WavHeaderInfo h;
        h.Channels = 9;
        EXPECT_FALSE(ParseWavHeader(c.file.data(), c.file.size(), h));
        EXPECT_EQ(h.Channels, 0);
        EXPECT_EQ(h.RiffSize, 0u);
        EXPECT_FALSE(h.HasData);
    }
}

} // namespace
