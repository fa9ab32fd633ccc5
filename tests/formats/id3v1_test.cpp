/*
 * Feeds TID3v1 hand-built 128-byte tags and checks which bytes reach which field, how a track
 * number is told from comment text, how texts are trimmed and what state is left when there is no
 * tag. Tag builds the bytes. The plain tests pass them to LoadFromBytes, while those on Id3v1Files
 * write them to a temporary folder and go through Load. Some file tests put an old title into the
 * object first, so that ExpectCleared catches anything a load leaves behind.
 */
#include "ID3v1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Id3v1Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs at the same time apart. Tests within one process share
        // the name, which works because TearDown removes the folder after each.
        dir_ = fs::temp_directory_path() / ("id3v1_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir_ / name).string();
        // The stream is a temporary object, closed at the end of this statement, so the bytes are
        // in the file before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    fs::path dir_;
};

// A 128-byte tag with every field filled to its full width unless set otherwise.
struct Tag {
    std::array<uint8_t, 128> b{};
    Tag() {
        // Filler in every field makes a read that strays into a neighbouring field visible. It
        // also puts letters at 125 and 126, so the tag counts as v1.0 unless a test changes them.
        b.fill('x');
        Put(0, "TAG");
        b[127] = 17;
    }
    // Writes just the characters of s, with no closing zero, and leaves the rest of the field as
    // it was. The caller keeps at + s.size() within 128.
    Tag& Put(size_t at, const std::string& s) {
        std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    Tag& Fill(size_t at, size_t n, uint8_t v) {
        std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), n, v);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return {b.begin(), b.end()}; }
};

struct TrackCase {
    // The last two bytes of the 30-byte comment, which starts at 97: 97 + 28 = 125. In v1.1 they
    // are the separator and the track number.
    uint8_t b125, b126;
    uint8_t variant, track;
    std::string comment;
};

// A zero or blank at 125 followed by another value at 126 makes a track. Two zeros or two blanks
// are padding, and a letter at 125 means the comment runs on. Zero then 0x20 is track 32, since
// the pair isn't two blanks.
TEST(Id3v1, TrackNumberDetection) {
    const std::string c28(28, 'c');
    const TrackCase cases[] = {
        {0x00, 0x07, 2, 7, c28},      // v1.1: zero separator
        {0x20, 0x41, 2, 65, c28},     // v1.1: blank separator
        {0x00, 0x00, 1, 0, c28},      // v1.0: the zeros are trimmed off the comment
        {0x20, 0x20, 1, 0, c28},      // v1.0: blanks trimmed as well
        {'y', 'z', 1, 0, c28 + "yz"}, // v1.0: a full 30-character comment
        {'y', 0x00, 1, 0, c28 + "y"}, // zero last byte without a separator: v1.0
        {0x00, 0x20, 2, 32, c28},     // the track may be a blank's code
    };
    for (const auto& c : cases) {
        Tag t;
        t.Fill(97, 28, 'c');
        t.b[125] = c.b125;
        t.b[126] = c.b126;
        TID3v1 tag;
        auto bytes = t.Bytes();
        ASSERT_TRUE(tag.LoadFromBytes(bytes.data(), bytes.size()));
        SCOPED_TRACE(testing::Message() << int(c.b125) << "/" << int(c.b126));
        EXPECT_TRUE(tag.Present);
        EXPECT_EQ(tag.TagVariant, c.variant);
        EXPECT_EQ(tag.Track, c.track);
        EXPECT_EQ(tag.Comment, c.comment);
        EXPECT_EQ(tag.GenreNumber, 17);
    }
}

TEST(Id3v1, TextsAreTrimmedOfTrailingControlCodesAndBlanksOnly) {
    Tag t;
    t.Fill(3, 30, 0).Put(3, "Abcd");                               // 4 letters, 26 zeros
    t.Fill(33, 30, ' ');                                           // only blanks
    // The length 9 takes in the literal's closing zero. Trimming from the right drops that zero,
    // the line feed and the 0x01 and stops at C, which leaves 6 bytes.
    t.Fill(63, 30, ' ').Put(63, std::string("A\0B \tC\x01\n", 9)); // inner zero and blank stay
    t.Put(93, "1999");
    t.Fill(97, 30, 0).Put(97, "\xE9t\xE9"); // ISO-8859-1, read as UTF-8
    TID3v1 tag;
    auto bytes = t.Bytes();
    ASSERT_TRUE(tag.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(tag.Title, "Abcd");
    EXPECT_EQ(tag.Artist, "");
    EXPECT_EQ(tag.Album, std::string("A\0B \tC", 6));
    EXPECT_EQ(tag.Year, "1999");
    EXPECT_EQ(tag.Comment, "\xC3\xA9t\xC3\xA9"); // "été"
    EXPECT_EQ(tag.TagVariant, 1);
}

TEST(Id3v1, FieldsTakeTheirOwnByteRanges) {
    Tag t;
    // A different letter for each field shows a wrong offset or length at once. The C at 125 and
    // 126 keeps all 30 comment characters as text.
    t.Put(3, std::string(30, 'T')).Put(33, std::string(30, 'R')).Put(63, std::string(30, 'L'));
    t.Put(93, "2024").Put(97, std::string(30, 'C'));
    t.b[127] = 255;
    TID3v1 tag;
    auto bytes = t.Bytes();
    ASSERT_TRUE(tag.LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(tag.Title, std::string(30, 'T'));
    EXPECT_EQ(tag.Artist, std::string(30, 'R'));
    EXPECT_EQ(tag.Album, std::string(30, 'L'));
    EXPECT_EQ(tag.Year, "2024");
    EXPECT_EQ(tag.Comment, std::string(30, 'C'));
    EXPECT_EQ(tag.GenreNumber, 255);
}

// The state without a tag: variant 1 and genre 255, not zero. Genre 255 can also come from a real
// tag, so Present is what tells the two apart.
void ExpectCleared(const TID3v1& tag) {
    EXPECT_FALSE(tag.Present);
    EXPECT_EQ(tag.TagVariant, 1);
    EXPECT_TRUE(tag.Title.empty() && tag.Artist.empty() && tag.Album.empty() && tag.Year.empty() &&
                tag.Comment.empty());
    EXPECT_EQ(tag.Track, 0);
    EXPECT_EQ(tag.GenreNumber, 255);
}

TEST_F(Id3v1Files, ReadsOnlyTheLast128BytesOfTheFile) {
    Tag t;
    t.Fill(97, 28, 'c').Fill(3, 30, ' ').Put(3, "Last");
    t.b[125] = 0;
    t.b[126] = 3;
    Tag decoy;
    decoy.Put(3, "Decoy");
    std::vector<uint8_t> file(1000, 0);
    auto d = decoy.Bytes();
    // A complete tag at offset 100, far from the end. The real one fills 1000 to 1127, so a search
    // for "TAG" from the start would find the wrong title.
    std::copy(d.begin(), d.end(), file.begin() + 100);
    auto b = t.Bytes();
    file.insert(file.end(), b.begin(), b.end());

    TID3v1 tag;
    tag.Title = "old";
    ASSERT_TRUE(tag.Load(Write("tagged.mp3", file)));
    EXPECT_EQ(tag.Title, "Last");
    EXPECT_EQ(tag.Track, 3);

    // A second load starts from the cleared state.
    ASSERT_TRUE(tag.Load(Write("plain.mp3", std::vector<uint8_t>(500, 'T'))));
    ExpectCleared(tag);
}

TEST_F(Id3v1Files, FailsExactlyWhenTheLast128BytesCannotBeRead) {
    struct Case {
        std::string name;
        size_t size;
        bool ok;
        bool present;
    };
    const Case cases[] = {
        {"empty.mp3", 0, false, false}, {"100.mp3", 100, false, false},
        {"127.mp3", 127, false, false}, {"128.mp3", 128, true, true},
        {"129.mp3", 129, true, false},
    };
    for (const auto& c : cases) {
        // "TAG" at offset 0: a tag only when the file is exactly 128 bytes long.
        std::vector<uint8_t> bytes(c.size, 0);
        auto t = Tag().Bytes();
        // With 129 bytes the last 128 begin at offset 1 with "AG", so the load succeeds without a
        // tag. With 127 there aren't enough bytes and it fails.
        std::copy_n(t.begin(), std::min<size_t>(c.size, 128), bytes.begin());
        TID3v1 tag;
        tag.Title = "stale";
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tag.Load(Write(c.name, bytes)), c.ok);
        EXPECT_EQ(tag.Present, c.present);
        if (!c.present) ExpectCleared(tag);
    }
    TID3v1 tag;
    EXPECT_FALSE(tag.Load((dir_ / "missing.mp3").string()));
    EXPECT_FALSE(tag.Load(dir_.string())); // a folder cannot be read as a file
    ExpectCleared(tag);
}

} // namespace
