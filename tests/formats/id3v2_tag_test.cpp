// TID3v2 on tags built byte by byte: reading every version and encoding, hostile
// input, and the layout and contents of saved tags.
#include "ID3v2.h"
#include "ID3v2Frame.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace std::string_literals;

// Fills the string from its last byte backwards, so the high bytes are lost if `count` is too
// small. 300 in three bytes becomes 00 01 2C.
std::string BigEndian(uint32_t value, int count) {
    std::string out(size_t(count), '\0');
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        out[size_t(i)] = char(value & 0xFF);
    return out;
}

// Seven bits to a byte with the top bit clear, as ID3v2 stores tag sizes. 200 becomes 00 00 01 48,
// which is 1 * 128 + 72. Values from 2^28 up lose their high bits.
std::string Synchsafe(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 7)
        out[size_t(i)] = char(value & 0x7F);
    return out;
}

// The 2.2 frame header is six bytes: a three-letter ID and a three-byte size, with no flags.
std::string Frame22(const std::string& id, const std::string& data) {
    return id + BigEndian(uint32_t(data.size()), 3) + data;
}
// Ten bytes of header: a four-letter ID, a plain big-endian size and two flag bytes. The size
// counts the data alone.
std::string Frame23(const std::string& id, const std::string& data, uint16_t flags = 0) {
    return id + BigEndian(uint32_t(data.size()), 4) + BigEndian(flags, 2) + data;
}
// Differs from Frame23 only in the synchsafe size. Up to 127 bytes of data both give the same
// bytes, so telling the versions apart takes a longer frame.
std::string Frame24(const std::string& id, const std::string& data, uint16_t flags = 0) {
    return id + Synchsafe(uint32_t(data.size())) + BigEndian(flags, 2) + data;
}

// A tag of the given version whose body is `body` followed by `padding` zero bytes.
std::string Tag(uint8_t major, const std::string& body, size_t padding = 0, uint8_t flags = 0) {
    // The size field covers body and padding but not the ten bytes of the header, nor a footer,
    // which a test has to append itself.
    return "ID3"s + char(major) + '\0' + char(flags) + Synchsafe(uint32_t(body.size() + padding)) +
           body + std::string(padding, '\0');
}

// Starts with a valid MPEG frame header, but no second one follows where that frame would end. The
// closing word shows whether a save has cut or shifted the end of the file.
const std::string Audio = "\xFF\xFB\x90\x64"s + std::string(3000, 'a') + "end";

// Frames of MPEG 1 Layer III at 128 kbit/s and 44100 Hz, 417 bytes each.
std::string MpegAudio(int frames = 4) {
    // A frame is 144 * 128000 / 44100 = 417 bytes, rounded down: 4 of header and 413 of filler.
    // Each header thus stands exactly where the one before it says the next frame begins.
    std::string out;
    for (int i = 0; i < frames; ++i)
        out += "\xFF\xFB\x90\x64"s + std::string(413, '\x11');
    return out;
}

using test_support::ReadAll;
using test_support::TempDir;
using test_support::WriteAll;

// Tells the two ways of saving apart: the same number before and after means the file was
// overwritten in place, another one that a new file took its name. Gives 0 if the file cannot be
// examined.
ino_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Permission bits including set-user-ID, set-group-ID and sticky, without the file type. Gives 0
// if the file cannot be examined.
mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The folder is local to this function, so the result serves tests that look at fields, not those
// that save to the same file again.
TID3v2 LoadBytes(const std::string& bytes) {
    TempDir dir;
    WriteAll((dir / "a.mp3"), bytes);
    TID3v2 tag;
    EXPECT_TRUE(tag.Load((dir / "a.mp3")));
    return tag;
}

// One file and the single field to compare after loading it. The pointer to member lets one loop
// check a different field in each case.
struct TextCase {
    const char* name;
    std::string file;
    std::string TID3v2::*field;
    std::string expected;
};

// The literals need their `s` suffix because they contain zero bytes, which would end a plain
// string. Some are split in two so that an escape does not swallow the next character: a hex
// escape would take a following A as a digit, and \0 before 1999 would be read as \01.
TEST(ID3v2Read, TextFramesOfEveryVersionAndEncoding) {
    // With the encoding byte the frame has 200 bytes, the smallest kind of case where the 2.4 size
    // matters. The bytes 00 00 01 48 read as a plain number would give 328, and the TPE1 frame
    // behind it would be missed.
    const std::string title199 = "\0"s + std::string(199, 't');
    // A surrogate pair joins to one character, D83D DE00 to U+1F600, while a lone half becomes
    // U+FFFD and the next letter survives. The extended headers differ in what their size of 6
    // covers: in 2.3 the bytes after the size field, ten in all, in 2.4 the field itself as well,
    // six in all. Genre references in parentheses go when text follows them, but a reference that
    // stands alone is kept.
    const std::vector<TextCase> cases = {
        {"2.3 ISO-8859-1", Tag(3, Frame23("TIT2", "\0Caf\xE9"s)), &TID3v2::Title, "Café"},
        {"UTF-16 little-endian mark",
         Tag(3, Frame23("TIT2", "\x01\xFF\xFE"
                                "A\0B\0"s)),
         &TID3v2::Title, "AB"},
        {"UTF-16 big-endian mark", Tag(3, Frame23("TIT2", "\x01\xFE\xFF\0A\0B"s)), &TID3v2::Title,
         "AB"},
        {"UTF-16 keeps U+00FF", Tag(3, Frame23("TIT2", "\x01\xFF\xFE\xFF\0y\0"s)), &TID3v2::Title,
         "ÿy"},
        {"UTF-16 surrogate pair", Tag(3, Frame23("TIT2", "\x01\xFF\xFE\x3D\xD8\x00\xDE"s)),
         &TID3v2::Title, "\U0001F600"},
        {"UTF-16 lone surrogate",
         Tag(3, Frame23("TIT2", "\x01\xFF\xFE\x3D\xD8"
                                "A\0"s)),
         &TID3v2::Title, "\uFFFDA"},
        {"encoding 2, big-endian", Tag(4, Frame24("TPE1", "\x02\0A\x01\x41"s)), &TID3v2::Artist,
         "AŁ"},
        {"encoding 3, UTF-8", Tag(4, Frame24("TALB", "\x03Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"s)),
         &TID3v2::Album, "Zażółć"},
        {"UTF-8 up to the first value", Tag(4, Frame24("TCOM", "\x03One\0Two"s)), &TID3v2::Composer,
         "One"},
        {"unknown encoding leaves the earlier frame",
         Tag(3, Frame23("TIT2", "\0First"s) + Frame23("TIT2", "\x04Second"s)), &TID3v2::Title,
         "First"},
        {"2.3 compressed frame skipped", Tag(3, Frame23("TIT2", "\0X"s, 0x0080)), &TID3v2::Title,
         ""},
        {"2.4 synchsafe size", Tag(4, Frame24("TIT2", title199) + Frame24("TPE1", "\0After"s)),
         &TID3v2::Artist, "After"},
        {"2.3 extended header",
         Tag(3, BigEndian(6, 4) + std::string(6, '\0') + Frame23("TENC", "\0Lame"s), 0, 0x40),
         &TID3v2::Encoder, "Lame"},
        {"2.4 extended header",
         Tag(4, Synchsafe(6) + "\x01\0"s + Frame24("TCOP", "\0(c) Me"s), 0, 0x40),
         &TID3v2::Copyright, "(c) Me"},
        {"2.2 frames", Tag(2, Frame22("TT2", "\0Old"s) + Frame22("TOA", "\0Orig"s)),
         &TID3v2::OrigArtist, "Orig"},
        {"2.2 original year as year",
         Tag(2, Frame22("TOR", "\0"
                               "1999"s)),
         &TID3v2::Year, "1999"},
        {"TIT1 when TIT2 is missing", Tag(3, Frame23("TIT1", "\0Group"s)), &TID3v2::Title, "Group"},
        {"TOAL when TALB is missing", Tag(3, Frame23("TOAL", "\0Orig album"s)), &TID3v2::Album,
         "Orig album"},
        {"TDRC gives the year",
         Tag(4, Frame24("TDRC", "\x03"
                                "2004-05-06"s)),
         &TID3v2::Year, "2004"},
        {"TYER before TDRC",
         Tag(3, Frame23("TDRC", "\0"
                                "2004"s) +
                    Frame23("TYER", "\0"
                                    "1990"s)),
         &TID3v2::Year, "1990"},
        {"genre reference dropped", Tag(3, Frame23("TCON", "\0(17)Rock"s)), &TID3v2::Genre, "Rock"},
        {"genre references dropped", Tag(3, Frame23("TCON", "\0(17)(RX) Remix"s)), &TID3v2::Genre,
         "Remix"},
        {"genre only a reference", Tag(3, Frame23("TCON", "\0(17)"s)), &TID3v2::Genre, "(17)"},
        {"genre with parentheses", Tag(3, Frame23("TCON", "\0Rock (live)"s)), &TID3v2::Genre,
         "Rock (live)"},
        {"comment", Tag(3, Frame23("COMM", "\0engdesc\0Nice"s)), &TID3v2::Comment, "Nice"},
        {"UTF-16 comment with a description",
         Tag(3, Frame23("COMM", "\x01"
                                "eng\xFF\xFE"
                                "d\0\0\0\xFF\xFE"
                                "c\0\0\0"s)),
         &TID3v2::Comment, "c"},
        {"2.2 comment", Tag(2, Frame22("COM", "\0eng\0Old one"s)), &TID3v2::Comment, "Old one"},
        {"link", Tag(3, Frame23("WXXX", "\0\0http://a.pl/"s)), &TID3v2::Link, "http://a.pl/"},
        {"link after a UTF-16 description",
         Tag(3, Frame23("WXXX", "\x01\xFF\xFE\0\0http://a.pl/\0"s)), &TID3v2::Link, "http://a.pl/"},
        {"language", Tag(3, Frame23("TLAN", "\0pol"s)), &TID3v2::Language, "pol"},
    };
    for (const TextCase& c : cases) {
        const TID3v2 tag = LoadBytes(c.file + Audio);
        EXPECT_EQ(tag.*c.field, c.expected) << c.name;
    }
}

// The text before a slash must be a number as a whole. "5 of 12" therefore gives 0 and not 5.
TEST(ID3v2Read, TrackNumber) {
    const std::vector<std::pair<std::string, uint16_t>> cases = {
        {"5/12", 5}, {"7", 7}, {"A5", 0}, {"", 0}, {"5 of 12", 0}};
    for (const auto& [text, expected] : cases) {
        const TID3v2 tag = LoadBytes(Tag(3, Frame23("TRCK", "\0"s + text)) + Audio);
        EXPECT_EQ(tag.Track, expected) << text;
    }
}

// Damaged or odd files must end in a defined state. Loading fails where there is not even room for
// a ten-byte header; otherwise it succeeds, and frames read before the damage are kept.
TEST(ID3v2Read, HostileFiles) {
    struct Case {
        const char* name;
        std::string file;
        // `loads` is the result of Load, `present` whether a tag header was found. A file without
        // a tag loads with `present` false.
        bool loads, present;
        // Header, body and, if flagged, footer. It is 0 when the declared size goes past the end
        // of the file, although the tag still counts as present.
        int32_t totalSize;
        std::string title;
    };
    // Fifteen bytes: ten of header and five of data. With the tag header before it, the total
    // comes to 25, and to 35 with a footer.
    const std::string t = Frame23("TIT2", "\0Kept"s);
    const std::vector<Case> cases = {
        {"empty", "", false, false, 0, ""},
        {"one byte", "I", false, false, 0, ""},
        {"nine bytes of header", "ID3\x03\0\0\0\0\x10"s, false, false, 0, ""},
        {"127 bytes", std::string(127, 'x'), true, false, 0, ""},
        {"128 bytes", "TAG" + std::string(125, ' '), true, false, 0, ""},
        {"only a header", Tag(3, ""), true, true, 10, ""},
        {"tag bigger than the file", "ID3\x03\0\0\x7F\x7F\x7F\x7F"s + t, true, true, 0, ""},
        {"size bytes taken whole", "ID3\x03\0\0\xFF\xFF\xFF\xFF"s + t, true, true, 0, ""},
        {"footer counted", Tag(4, t, 0, 0x10) + "3DI" + std::string(7, '\0'), true, true,
         int32_t(10 + t.size() + 10), "Kept"},
        {"unknown version", Tag(5, t), true, true, int32_t(10 + t.size()), ""},
        {"frame size FFFFFFFF (4 GiB, negative)",
         Tag(3, t + "TPE1\xFF\xFF\xFF\xFF\0\0"s + std::string(20, 'x')), true, true,
         int32_t(10 + t.size() + 30), "Kept"},
        {"2.4 frame size past the file", Tag(4, "TIT2\x7F\x7F\x7F\x7F\0\0\0X"s), true, true, 22,
         ""},
        {"frame past the end of the file", Tag(3, t + "TPE1\0\0\0\x64\0\0\0Cut"s), true, true,
         int32_t(10 + t.size() + 14), "Kept"},
        {"frame header cut off", Tag(3, t + "TPE"), true, true, int32_t(10 + t.size() + 3), "Kept"},
        {"stops at a non-letter", Tag(3, "\x01" + t), true, true, int32_t(11 + t.size()), ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteAll((dir / "a.mp3"), c.file);
        TID3v2 tag;
        // Load has to clear the fields even when it fails, so this text must be gone in each case.
        tag.Title = "stale";
        EXPECT_EQ(tag.Load((dir / "a.mp3")), c.loads) << c.name;
        EXPECT_EQ(tag.Present, c.present) << c.name;
        EXPECT_EQ(tag.TotalSize, c.totalSize) << c.name;
        EXPECT_EQ(tag.Title, c.title) << c.name;
    }
    // A path that does not exist and one that is a directory are both refused.
    TID3v2 tag;
    EXPECT_FALSE(tag.Load("/nonexistent/a.mp3"));
    EXPECT_FALSE(tag.Load("/tmp"));
}

// compressBound gives the largest size the result can need. compress then replaces `size` with the
// real length, to which the string is cut.
std::string Deflated(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    out.resize(size);
    return out;
}

// A compressed 2.3 frame body: the inflated size it declares, then the deflated data.
std::string CompressedBody(const std::string& data, uint32_t declared) {
    // `declared` may differ from the real size, so a test can make a frame that claims too little
    // or too much.
    return BigEndian(declared, 4) + Deflated(data);
}
std::string CompressedBody(const std::string& data) {
    return CompressedBody(data, uint32_t(data.size()));
}

// The compressed frames of one tag inflate to id3v2::TagInflateLimit bytes in all: a frame
// past it, or declaring more, is not read, whatever it holds.
TEST(ID3v2Read, CompressedFramesInflateWithinTheTagsBound) {
    const size_t limit = id3v2::TagInflateLimit;
    const std::string title = "\0Small"s;
    // Makes a title of exactly `size` bytes, counting the encoding byte and the A, so `size` must
    // be at least 2. The spaces are trimmed on reading, which leaves "A" as the expected title.
    auto padded = [](size_t size) { return "\0A"s + std::string(size - 2, ' '); };
    // The bound applies to what really comes out as well as to what is declared: a frame that says
    // 10 bytes but inflates past the limit is dropped. The halves add up to limit / 2 + 1 + limit
    // / 2, one byte too many as long as the limit is even. A frame refused for its declared 64 MiB
    // must use up nothing, so the title after it may still take the whole bound.
    struct {
        const char* name;
        std::string frames;
        std::string title;
    } cases[] = {
        {"a small frame", Frame23("TIT2", CompressedBody(title), 0x0080), "Small"},
        {"one up to the bound", Frame23("TIT2", CompressedBody(padded(limit)), 0x0080), "A"},
        {"one past the bound, declared small",
         Frame23("TIT2", CompressedBody(padded(limit + 1), 10), 0x0080), ""},
        {"one declaring more than the bound",
         Frame23("TIT2", CompressedBody(title, 64u << 20), 0x0080), ""},
        {"the bound counts the whole tag",
         Frame23("TXXX", CompressedBody(padded(limit / 2 + 1)), 0x0080) +
             Frame23("TIT2", CompressedBody(padded(limit / 2)), 0x0080),
         ""},
        {"within it together",
         Frame23("TXXX", CompressedBody(padded(limit / 2)), 0x0080) +
             Frame23("TIT2", CompressedBody(padded(limit / 2)), 0x0080),
         "A"},
        {"a frame declaring more takes nothing of it",
         Frame23("TXXX", CompressedBody(padded(100), 64u << 20), 0x0080) +
             Frame23("TIT2", CompressedBody(padded(limit)), 0x0080),
         "A"},
    };
    for (const auto& c : cases) {
        const TID3v2 tag = LoadBytes(Tag(3, c.frames) + Audio);
        EXPECT_EQ(tag.Title, c.title) << c.name;
    }
}

// Frames without data still take ten bytes of header each. A reader that moved on by the data size
// alone would stay on the first one, and one that stopped early would miss the title at the end.
TEST(ID3v2Read, ManyTinyFramesEnd) {
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += Frame23("XXXX", "");
    const TID3v2 tag = LoadBytes(Tag(3, body + Frame23("TIT2", "\0Last"s)) + Audio);
    EXPECT_EQ(tag.Title, "Last");
}

// Fields, a save and a second load: what the second load reads must be what the first
// one did, even where a text needs more bytes in the saved encoding.
TEST(ID3v2Read, LoadSaveLoadAgree) {
    // 499 bytes in UTF-8, as long as a loaded title gets in these tests. The last letter is not in
    // Latin-1, so the save has to use UTF-16, where the same text takes 996 bytes without its
    // mark.
    const std::string mixed = std::string(497, 'a') + "\xC5\x82"; // 498 letters in UTF-8
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"long UTF-8 title", Tag(4, Frame24("TIT2", "\x03" + mixed))},
        {"long UTF-16 title without a mark",
         Tag(3, Frame23("TIT2", "\x01" + std::string(498, '\x01')))},
        {"comment without a description end",
         Tag(3, Frame23("COMM", "\0eng"s + std::string(600, 'c')))},
        // A 2.4 comment keeps its description through its re-encoding.
        {"description that does not decode",
         Tag(4, Frame24("COMM", "\0eng\0real"s) + Frame24("COMM", "\x03"
                                                                  "eng\xE5\x9B"s))},
        {"year cut inside a word", Tag(4, Frame24("TDRC", "\0"
                                                          "ab cd"s))},
        {"text behind a zero", Tag(3, Frame23("TCON", "\0(1)\0X"s))},
        // Big-endian UTF-16 of one byte: read with the zero that follows it, also when the
        // frame is copied into the saved tag.
        {"odd UTF-16 title", Tag(4, Frame24("TIT2", "\x02\x01"s))},
        // The year comes from the last TDRC; the earlier one must not become a TYER.
        {"two recording times", Tag(4, Frame24("TDRC", "\x03"
                                                       "2004-05-06"s) +
                                           Frame24("TDRC", "\0\x06\x01\0TIT4"s))},
    };
    for (const auto& [name, bytes] : cases) {
        TempDir dir;
        WriteAll((dir / "a.mp3"), bytes + Audio);
        TID3v2 first, second;
        ASSERT_TRUE(first.Load((dir / "a.mp3"))) << name;
        // No field is changed in between, so the save has to carry over what was read, whether it
        // copies a frame or writes it again.
        ASSERT_TRUE(first.Save((dir / "a.mp3"))) << name;
        ASSERT_TRUE(second.Load((dir / "a.mp3"))) << name;
        EXPECT_EQ(second.Title, first.Title) << name;
        EXPECT_EQ(second.Comment, first.Comment) << name;
        EXPECT_EQ(second.Year, first.Year) << name;
        EXPECT_EQ(second.Genre, first.Genre) << name;
        // At least one field must hold text. Otherwise two loads that both read nothing would
        // agree and the case would prove nothing.
        EXPECT_FALSE(first.Title.empty() && first.Comment.empty() && first.Year.empty() &&
                     first.Genre.empty())
            << name;
    }
}

// A comment frame with a description such as iTunNORM is a program's note. It has to survive the
// save, yet must not be what the next load returns as the comment, wherever it stands in the tag.
TEST(ID3v2Save, AChangedCommentIsTheOneReadBackBesideOtherCommentFrames) {
    // Encoding byte, language "eng", the description up to a zero, then the text.
    const std::string note = Frame23("COMM", "\0engiTunNORM\0 0000"s);
    struct {
        const char* name;
        std::string frames;
        const char* set;
    } cases[] = {
        {"cleared beside a note", Frame23("COMM", "\0eng\0real"s) + note, ""},
        {"changed, all described", note + Frame23("COMM", "\0engother\0y"s), "new"},
        {"changed, the note last", note + Frame23("COMM", "\0eng\0real"s), "new"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        WriteAll(path, Tag(3, c.frames) + Audio);
        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path)) << c.name;
        tag.SetComment(c.set);
        ASSERT_TRUE(tag.Save(path)) << c.name;
        TID3v2 again;
        ASSERT_TRUE(again.Load(path)) << c.name;
        EXPECT_EQ(again.Comment, c.set) << c.name;
        EXPECT_NE(ReadAll(path).find("iTunNORM"), std::string::npos) << c.name << ": note kept";
    }
}

// A comment or link written anew (or emptied) must be what the next load reads, though
// other frames of its ID stay in the tag and a load reads the last of them.
TEST(ID3v2Save, ACommentOrLinkWrittenAnewWinsOverTheFramesKeptBesideIt) {
    const std::string late = "COMM"s + BigEndian(12, 4) + "\0\0"s; // its body lies past the tag
    // Each file holds at least two frames of one ID. The first three cases set a new value and the
    // last two save without a change; in all of them the earlier frame has to stay in the file.
    struct {
        const char* name;
        std::string file;
        void (TID3v2::*set)(const std::string&);
        const char* value; // nullptr: nothing changed
        std::string TID3v2::*field;
        const char* kept; // must stay in the file
    } cases[] = {
        {"comment, an earlier one without description",
         Tag(3, Frame23("COMM", "\0eng\0first"s) + Frame23("COMM", "\0deu\0second"s)),
         &TID3v2::SetComment, "new", &TID3v2::Comment, "first"},
        {"link, an earlier one",
         Tag(3, Frame23("WXXX", "\0a\0http://a/"s) + Frame23("WXXX", "\0b\0http://b/"s)),
         &TID3v2::SetLink, "http://c/", &TID3v2::Link, "http://a/"},
        {"link emptied, an earlier one",
         Tag(3, Frame23("WXXX", "\0a\0http://a/"s) + Frame23("WXXX", "\0b\0http://b/"s)),
         &TID3v2::SetLink, "", &TID3v2::Link, "http://a/"},
        {"unchanged link of an empty frame, an earlier one",
         Tag(3, Frame23("WXXX", "\0\0http://a/"s) + Frame23("WXXX", "")), nullptr, nullptr,
         &TID3v2::Link, "http://a/"},
        {"unchanged comment of a frame running past the tag",
         Tag(3, Frame23("COMM", "\0eng\0first"s) + late) + "\0eng\0late!!!"s, nullptr, nullptr,
         &TID3v2::Comment, "first"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        WriteAll(path, c.file + Audio);
        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path)) << c.name;
        // Calls the setter through its pointer; a null one leaves the loaded value alone.
        if (c.set) (tag.*c.set)(c.value);
        ASSERT_TRUE(tag.Save(path)) << c.name;
        TID3v2 again;
        ASSERT_TRUE(again.Load(path)) << c.name;
        // The saved object is the reference, not a literal. In the unchanged cases it holds what
        // the first load read, which must come out the same from the rewritten tag.
        EXPECT_EQ(again.*c.field, tag.*c.field) << c.name;
        EXPECT_NE(ReadAll(path).find(c.kept), std::string::npos) << c.name;
    }
}

// Compares the whole file, so it fixes the order of the frames, the language "eng", the empty
// descriptions and the trimming of white space around the title. The object is saved without a
// Load first, and fields left empty write no frame.
TEST(ID3v2Save, WritesTheFieldsAsID3v23) {
    TempDir dir;
    const std::string path = (dir / "a.mp3");
    WriteAll(path, Audio);
    TID3v2 tag;
    tag.SetTitle(" \tHello\n");
    tag.Track = 5;
    tag.SetComment("Nice");
    tag.SetLink("http://a.pl/");
    ASSERT_TRUE(tag.Save(path));
    const std::string expected = Frame23("TIT2", "\0Hello"s) +
                                 Frame23("TRCK", "\0"
                                                 "5"s) +
                                 Frame23("COMM", "\0eng\0Nice"s) +
                                 Frame23("WXXX", "\0\0http://a.pl/"s);
    // The new tag is filled up to 4096 bytes. The four frames take 16 + 12 + 19 + 24 = 71 bytes
    // and the header 10, which leaves 4015 zeros.
    EXPECT_EQ(ReadAll(path), Tag(3, expected, 4096 - 10 - expected.size()) + Audio);
}

// The encoding is chosen for each field on its own: the artist fits Latin-1 and stays in it,
// although the title beside it needs UTF-16.
TEST(ID3v2Save, NonLatin1TextsAsUTF16) {
    TempDir dir;
    const std::string path = (dir / "a.mp3");
    WriteAll(path, Audio);
    TID3v2 tag;
    tag.SetTitle("Zażółć");
    tag.SetArtist("Café");
    tag.SetComment("gęś \U0001F600");
    tag.SetLink("http://ł.pl/");
    ASSERT_TRUE(tag.Save(path));
    const std::string bytes = ReadAll(path);
    // Little-endian UTF-16 behind its mark: the letter U+017C, for instance, is stored as 7C 01.
    EXPECT_NE(bytes.find(Frame23("TIT2", "\x01\xFF\xFE"
                                         "Z\0a\0\x7C\x01\xF3\0\x42\x01\x07\x01"s)),
              std::string::npos);
    EXPECT_NE(bytes.find(Frame23("TPE1", "\0Caf\xE9"s)), std::string::npos);
    // Link addresses are written in Latin-1, so a letter outside it is percent-encoded from its
    // UTF-8 bytes, here C5 82.
    EXPECT_NE(bytes.find(Frame23("WXXX", "\0\0http://%C5%82.pl/"s)), std::string::npos);
    TID3v2 again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.Title, "Zażółć");
    EXPECT_EQ(again.Artist, "Café");
    EXPECT_EQ(again.Comment, "gęś \U0001F600");
}

// The old tag is overwritten when the new frames fit into it and it is no larger than 4096 bytes.
// Otherwise the file is rebuilt with a tag of 4096 bytes, or of just the size needed when the
// frames take more. The 4097-byte case marks the edge.
TEST(ID3v2Save, InPlaceOrRebuilt) {
    struct Case {
        const char* name;
        size_t oldTag; // 0: no tag
        size_t needed; // bytes the new frames take, header included
        size_t newTag;
        bool inPlace;
    };
    const std::vector<Case> cases = {
        {"2048-byte tag, 300 bytes of frames", 2048, 300, 2048, true},
        {"4096-byte tag", 4096, 300, 4096, true},
        {"no tag", 0, 300, 4096, false},
        {"tag too small", 200, 300, 4096, false},
        {"100 000-byte tag", 100000, 300, 4096, false},
        {"4097-byte tag", 4097, 300, 4096, false},
        {"frames of 5000 bytes", 2048, 5000, 5000, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        // The tag header takes 10 bytes and the frame 14, so the padding fills the tag to exactly
        // `oldTag` bytes. 2048 leaves 2024 zeros.
        const std::string old =
            c.oldTag ? Tag(3, Frame23("TIT2", "\0Old"s), c.oldTag - 10 - 14) : "";
        WriteAll(path, old + Audio);
        const ino_t inode = Inode(path);
        TID3v2 tag;
        tag.Title = std::string(c.needed - 10 - 11, 'T'); // one frame: 10 + 1 + text
        ASSERT_TRUE(tag.Save(path)) << c.name;
        const std::string bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), c.newTag + Audio.size()) << c.name;
        EXPECT_EQ(bytes.substr(c.newTag), Audio) << c.name;
        // All bytes between the new frames and the audio must be zero, or remains of the old tag
        // could be read as frames.
        EXPECT_EQ(bytes.substr(c.needed, c.newTag - c.needed),
                  std::string(c.newTag - c.needed, '\0'))
            << c.name;
        EXPECT_EQ(Inode(path) == inode, c.inPlace) << c.name;
        // No file with a tilde after the name may remain beside the saved one.
        EXPECT_NE(access((path + "~").c_str(), F_OK), 0) << c.name;
        TID3v2 again;
        ASSERT_TRUE(again.Load(path));
        EXPECT_EQ(again.TotalSize, int32_t(c.newTag)) << c.name;
        // A load keeps at most 499 bytes of the title. This matters in the 5000-byte case, whose
        // title has 4979 letters.
        EXPECT_EQ(again.Title, tag.Title.substr(0, 499)) << c.name;
    }
}

// A link named like an MP3 file may lead to any file of the user's: through a link a
// save writes only into a file that holds MPEG audio. A file of that name itself is the
// one the user chose, audio or not.
TEST(ID3v2Save, ThroughASymbolicLinkOnlyIntoMpegAudio) {
    const std::string text = "export PATH=$HOME/bin:$PATH\n";
    const std::string tagged = Tag(3, Frame23("TIT2", "\0Old"s), 2000);
    struct {
        const char* name;
        std::string content;
        // `link` puts the content behind a symbolic link instead of in the file itself; `saved` is
        // the result expected from Save.
        bool link, saved;
    } cases[] = {
        {"link to a text file", text, true, false},
        {"link to a tagged text file", tagged + text, true, false},
        {"link to MPEG audio", MpegAudio(), true, true},
        {"link to tagged MPEG audio", tagged + MpegAudio(), true, true},
        {"a file holding text", text, false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = (dir / "a.mp3"), target = (dir / "target");
        if (c.link) {
            WriteAll(target, c.content);
            // The link is relative and so resolves within the same folder.
            ASSERT_EQ(symlink("target", path.c_str()), 0);
        } else {
            WriteAll(path, c.content);
        }
        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path)) << c.name;
        tag.SetTitle("New");
        EXPECT_EQ(tag.Save(path), c.saved) << c.name;
        TID3v2 again;
        ASSERT_TRUE(again.Load(path)) << c.name;
        // After a refused save the old state must be read again: the title "Old" if the target had
        // a tag, none if it was plain text.
        EXPECT_EQ(again.Title, c.saved ? "New" : tag.Present ? "Old" : "") << c.name;
        if (!c.saved) {
            EXPECT_TRUE(ReadAll(target) == c.content) << c.name << ": target changed";
        }
        // lstat looks at the link itself. A rebuilding save must replace the file the link leads
        // to and leave the link in place.
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link) << c.name;
    }
}

// Two programs on one file: a save writes the fields changed since its load, and leaves
// the others to what the file holds now.
TEST(ID3v2Save, FieldsUnchangedSinceTheLoadAreTakenFromTheFile) {
    TempDir dir;
    const std::string path = (dir / "a.mp3");
    WriteAll(path, Tag(3,
                       Frame23("TIT2", "\0Old"s) + Frame23("TPE1", "\0Band"s) +
                           Frame23("COMM", "\0eng\0Nice"s) +
                           Frame23("TRCK", "\0"
                                           "2"s),
                       1000) +
                       Audio);
    // Both objects start from the same file, then each changes fields of its own. Only the album
    // is changed by both.
    TID3v2 a, b;
    ASSERT_TRUE(a.Load(path));
    ASSERT_TRUE(b.Load(path));
    b.SetArtist("Y");
    // Emptying a field is a change like any other. The later save by `a`, which still holds "Nice"
    // in memory, must not bring the comment back.
    b.SetComment("");
    b.Track = 4;
    b.SetAlbum("Both");
    ASSERT_TRUE(b.Save(path));
    // From here `a` holds outdated values for artist, comment and track. Its save must write just
    // the title and the album.
    a.SetTitle("New");
    a.SetAlbum("Mine");
    ASSERT_TRUE(a.Save(path));
    TID3v2 now;
    ASSERT_TRUE(now.Load(path));
    EXPECT_EQ(now.Title, "New");
    EXPECT_EQ(now.Artist, "Y");
    EXPECT_EQ(now.Comment, "");
    EXPECT_EQ(now.Track, 4);
    EXPECT_EQ(now.Album, "Mine") << "changed by both: the later save wins";

    // An object loaded from another file writes all its fields.
    WriteAll((dir / "b.mp3"), Tag(3, Frame23("TIT2", "\0Other"s)) + Audio);
    // Its artist is empty, and since it was loaded from another path, that empty value replaces
    // the one in the file.
    TID3v2 other;
    ASSERT_TRUE(other.Load((dir / "b.mp3")));
    ASSERT_TRUE(other.Save(path));
    ASSERT_TRUE(now.Load(path));
    EXPECT_EQ(now.Title, "Other");
    EXPECT_EQ(now.Artist, "");
}

// A footer flag counts ten bytes of footer after the padding. Where those bytes are the
// audio, a save must neither write over them nor cut them off.
TEST(ID3v2Save, AFooterFlagWithoutAFooterLeavesTheAudio) {
    const std::string frames = Frame24("TIT2", "\0Old"s);
    const size_t padding = 2000;
    struct {
        const char* name;
        // Ten bytes that repeat the header with the letters reversed, or nothing, in which case
        // the audio begins where the footer is announced.
        std::string footer;
        bool inPlace;
    } cases[] = {
        {"footer there", "3DI\x04\0\x10"s + Synchsafe(uint32_t(frames.size() + padding)), true},
        {"footer missing", "", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        // The flag 0x10 is set in both cases; the bytes after the padding alone tell whether the
        // footer is there.
        WriteAll(path, Tag(4, frames, padding, 0x10) + c.footer + Audio);
        const ino_t inode = Inode(path);
        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path)) << c.name;
        tag.SetTitle("New");
        ASSERT_TRUE(tag.Save(path)) << c.name;
        const std::string bytes = ReadAll(path);
        TID3v2 again;
        ASSERT_TRUE(again.Load(path)) << c.name;
        EXPECT_EQ(again.Title, "New") << c.name;
        // The size reread from the saved tag must lead exactly to the untouched audio. Ten bytes
        // too many or too few would show here or in the comparison below.
        ASSERT_EQ(bytes.size(), size_t(again.TotalSize) + Audio.size()) << c.name;
        EXPECT_EQ(bytes.substr(size_t(again.TotalSize)), Audio) << c.name;
        EXPECT_EQ(Inode(path) == inode, c.inPlace) << c.name;
    }
}

// Frames of unchanged fields stay where they were; frames a save cannot carry (a
// compressed frame too short for its size field) go.
TEST(ID3v2Save, KeepsUnknownFramesAfterTheTablesFrames) {
    // Encoding byte, MIME type, picture type 3 and an empty description, then 300 bytes of picture
    // data.
    const std::string picture = "\0image/png\0\x03\0"s + std::string(300, 'p');
    const std::string text = "\0Group"s;
    struct Case {
        const char* name;
        std::string old;
        // Begins with the changed artist, followed by the old frames in their old order. PRIV
        // frames are absent from it because they are flagged as compressed, or as carrying a
        // length, without having any data behind that.
        std::string frames; // as the saved tag must begin
    };
    const std::string me = Frame23("TPE1", "\0Me"s);
    // The title read from TIT1 is unchanged, so the frame stays TIT1 and no TIT2 appears. In the
    // 2.4 case the flag bits move: 0x2040 becomes 0x4020, since 2.3 keeps the file-alter and
    // grouping bits elsewhere, and the TDRC turns into a TYER. The unsynchronised frame gets its
    // extra zero at index 11, after ten bytes of header and the 0xFF.
    const std::vector<Case> cases = {
        {"2.3",
         Tag(3, Frame23("APIC", picture, 0x2000) + Frame23("TIT1", text) +
                    Frame23("TXXX", "\0k\0v"s) + Frame23("PRIV", "x"s, 0x0080)),
         me + Frame23("APIC", picture, 0x2000) + Frame23("TIT1", text) +
             Frame23("TXXX", "\0k\0v"s)},
        {"2.4 sizes and flags rewritten",
         Tag(4, Frame24("TDRC", "\0"
                                "2004"s) +
                    Frame24("APIC", picture, 0x2040) + Frame24("PRIV", "xxxx"s, 0x0001) +
                    Frame24("TXXX", "\0k\0v"s)),
         me +
             Frame23("TYER", "\0"
                             "2004"s) +
             Frame23("APIC", picture, 0x4020) + Frame23("TXXX", "\0k\0v"s)},
        {"2.2 frames as their 2.3 counterparts",
         Tag(2, Frame22("PIC", "\0PNG\x03\0"s + "png") + Frame22("TT2", text)),
         me + Frame23("APIC", "\0image/png\0\x03\0"s + "png") + Frame23("TIT2", text)},
        {"unsynchronised tag", // the zero after 0xFF is the scheme's, not the frame's
         Tag(3, Frame23("APIC", "\xFF"s + picture).insert(11, 1, '\0'), 0, 0x80),
         me + Frame23("APIC", "\xFF"s + picture)},
    };
    for (const Case& c : cases) {
        for (size_t padding : {size_t(0), size_t(2000)}) { // rebuilt, in place
            TempDir dir;
            const std::string path = (dir / "a.mp3");
            WriteAll(path, c.old + std::string(padding, '\0') + Audio);
            TID3v2 tag;
            ASSERT_TRUE(tag.Load(path));
            tag.SetArtist("Me");
            ASSERT_TRUE(tag.Save(path)) << c.name;
            const std::string bytes = ReadAll(path);
            // Starts at offset 10, right behind the tag header.
            EXPECT_EQ(bytes.substr(10, c.frames.size()), c.frames) << c.name << padding;
            EXPECT_EQ(bytes.substr(bytes.size() - Audio.size()), Audio) << c.name << padding;
        }
    }
}

// A compressed frame not read (past what is left of the tag's bound, or declaring more) is
// written back as it was, both in place and rebuilt; one that was read, inflated.
TEST(ID3v2Save, ACompressedFramePastTheBoundIsWrittenBackAsItWas) {
    const std::string small = Frame23("TXXX", CompressedBody("\0k\0v"s), 0x0080);
    // Inflates to limit - 3 bytes. The small frame before it has already used 4, so together they
    // are one byte past the bound; on its own this frame would have been read.
    const std::string huge = Frame23(
        "TXXX", CompressedBody("\0"s + std::string(id3v2::TagInflateLimit - 4, 'A')), 0x0080);
    const std::string liar = Frame23("TXXX", CompressedBody("\0k\0v"s, 64u << 20), 0x0080);
    const std::string frames = small + huge + liar;
    // The small frame was read and returns inflated, without its compression flag. The other two
    // keep their flag, their declared size and their deflated bytes.
    const std::string kept = Frame23("TPE1", "\0Me"s) + Frame23("TXXX", "\0k\0v"s) + huge + liar;
    // The second padding brings the tag to 4096 bytes, the largest that is still overwritten in
    // place. This needs the frames to stay below 4086 bytes, or the unsigned subtraction would
    // wrap; the long run of one letter deflates far enough for that.
    for (size_t padding : {size_t(0), 4096 - 10 - frames.size()}) { // rebuilt, in place
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        WriteAll(path, Tag(3, frames, padding) + Audio);
        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path));
        tag.SetArtist("Me");
        ASSERT_TRUE(tag.Save(path)) << padding;
        const std::string bytes = ReadAll(path);
        EXPECT_TRUE(bytes.substr(10, kept.size()) == kept) << padding;
        EXPECT_EQ(bytes.substr(bytes.size() - Audio.size()), Audio) << padding;
        // An in-place save leaves the file size as it was, while a rebuilt one grows to make room
        // for the artist and new padding.
        EXPECT_EQ(bytes.size() == Tag(3, frames, padding).size() + Audio.size(), padding > 0)
            << "in place when it fits";
    }
}

// A 2.2 frame is kept as its 2.3 counterpart; one that has none goes.
TEST(ID3v2Save, Keeps22FramesAsTheir23Counterparts) {
    // The picture data contains a zero and an 0xFF, so copying it as a terminated string or adding
    // unsynchronisation bytes would show.
    const std::string me = Frame23("TPE1", "\0Me"s), data = "\x89PNG\0\xFF"s;
    // Most text frames just get a new ID. Pictures also change inside: the three-letter format
    // becomes a MIME type ending in a zero, so PNG turns into image/png and JPG into image/jpeg. A
    // link frame names another frame, whose ID has to be translated too, and it goes if that ID
    // has no counterpart. An empty `kept` means the frame is dropped.
    struct {
        const char* name;
        std::string frames; // of the 2.2 tag
        std::string kept;   // as the saved tag holds them after the changed artist
    } cases[] = {
        {"text frame", Frame22("TP2", "\0Band"s), Frame23("TPE2", "\0Band"s)},
        {"UTF-16 text",
         Frame22("TT3", "\x01\xFF\xFE"
                        "a\0"s),
         Frame23("TIT3", "\x01\xFF\xFE"
                         "a\0"s)},
        {"track of a set", Frame22("TRK", "\0"s + "3/9"), Frame23("TRCK", "\0"s + "3/9")},
        {"user text", Frame22("TXX", "\0key\0value"s), Frame23("TXXX", "\0key\0value"s)},
        {"lyrics", Frame22("ULT", "\0eng\0Line"s), Frame23("USLT", "\0eng\0Line"s)},
        {"second comment", Frame22("COM", "\0engiTunNORM\0 0A"s),
         Frame23("COMM", "\0engiTunNORM\0 0A"s)},
        {"URL", Frame22("WAR", "http://a/"), Frame23("WOAR", "http://a/")},
        {"PNG picture",
         Frame22("PIC", "\0PNG\x03"
                        "cover\0"s +
                            data),
         Frame23("APIC", "\0image/png\0\x03"
                         "cover\0"s +
                             data)},
        {"JPEG picture", Frame22("PIC", "\0jpg\x00\0"s + data),
         Frame23("APIC", "\0image/jpeg\0\0\0"s + data)},
        {"other picture", Frame22("PIC", "\0BMP\x03\0"s + data),
         Frame23("APIC", "\0image/bmp\0\x03\0"s + data)},
        {"picture by link", Frame22("PIC", "\0-->\x03\0http://a/"s),
         Frame23("APIC", "\0-->\0\x03\0http://a/"s)},
        {"UTF-16 picture description",
         Frame22("PIC", "\x01PNG\x03\xFF\xFE"
                        "c\0\0\0"s +
                            data),
         Frame23("APIC", "\x01image/png\0\x03\xFF\xFE"
                         "c\0\0\0"s +
                             data)},
        {"picture cut short", Frame22("PIC", "\0PN"s), ""},
        {"link to a frame", Frame22("LNK", "TT2http://a/\0x"s),
         Frame23("LINK", "TIT2http://a/\0x"s)},
        {"link to a frame 2.3 lacks", Frame22("LNK", "CRMhttp://a/\0"s), ""},
        {"encrypted meta frame", Frame22("CRM", "me\0\x01\x02"s), ""},
        {"unknown frame", Frame22("XYZ", "\0x"s), ""},
        {"iTunes compilation", Frame22("TCP", "\0"s + "1"), Frame23("TCMP", "\0"s + "1")},
        {"iTunes sort order", Frame22("TST", "\0Song"s), Frame23("TSOT", "\0Song"s)},
        // 2.3 reads no year from an original year: the year read from one is written.
        {"original year", Frame22("TOR", "\0"s + "1999"),
         Frame23("TYER", "\0"s + "1999") + Frame23("TORY", "\0"s + "1999")},
        {"year and original year", Frame22("TYE", "\0"s + "2001") + Frame22("TOR", "\0"s + "1999"),
         Frame23("TYER", "\0"s + "2001") + Frame23("TORY", "\0"s + "1999")},
    };
    for (const auto& c : cases) {
        for (size_t padding : {size_t(0), size_t(2000)}) { // rebuilt, in place
            TempDir dir;
            const std::string path = (dir / "a.mp3");
            WriteAll(path, Tag(2, c.frames, padding) + Audio);
            TID3v2 tag;
            ASSERT_TRUE(tag.Load(path)) << c.name;
            tag.SetArtist("Me");
            ASSERT_TRUE(tag.Save(path)) << c.name;
            const std::string bytes = ReadAll(path);
            // Takes one byte more than the expected frames. It must be the first zero of the
            // padding, which proves that a dropped frame left nothing behind.
            const std::string frames = bytes.substr(10, me.size() + c.kept.size() + 1);
            EXPECT_EQ(frames, me + c.kept + '\0') << c.name << " " << padding;
            TID3v2 again;
            ASSERT_TRUE(again.Load(path));
            // A reload as 2.3 must give the same year as the 2.2 tag did, even where the year came
            // from the original year alone.
            EXPECT_EQ(again.Year, tag.Year) << c.name;
            EXPECT_EQ(again.Track, tag.Track) << c.name;
        }
    }
}

TEST(ID3v2Save, MakesTheFileWritableAndKeepsItsPermissions) {
    // The empty tag takes 2010 bytes and has room for the title, so it is overwritten in place;
    // without a tag the file is rebuilt. Both ways must leave the same permissions.
    for (const std::string& old : {Tag(3, "", 2000), ""s}) { // in place, rebuilt
        for (mode_t mode : {mode_t(0444), mode_t(0640)}) {
            TempDir dir;
            const std::string path = (dir / "a.mp3");
            WriteAll(path, old + Audio);
            chmod(path.c_str(), mode);
            TID3v2 tag;
            tag.SetTitle("T");
            ASSERT_TRUE(tag.Save(path)) << mode;
            // Save adds write permission for the owner and keeps the other bits: 0444 becomes
            // 0644, and 0640 stays as it is.
            EXPECT_EQ(Mode(path), mode | S_IWUSR) << mode;
        }
    }
}

// A failed save says why: the system's errno, or what it found in the file.
TEST(ID3v2Save, FailsWithoutAFileAndSaysWhy) {
    TempDir dir;
    TID3v2 tag;
    tag.SetTitle("T");
    // A save does not create a file that is missing; the check of the path further down confirms
    // it.
    EXPECT_FALSE(tag.Save((dir / "missing.mp3")));
    EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::System);
    EXPECT_EQ(tag.LastSaveFailure.error, ENOENT);
    EXPECT_NE(access((dir / "missing.mp3").c_str(), F_OK), 0);
    // Three bytes that look like the start of a tag but hold neither a full header nor audio. The
    // file must come out of the refused save unchanged.
    WriteAll((dir / "short.mp3"), "ID3");
    EXPECT_FALSE(tag.Save((dir / "short.mp3")));
    EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::NoAudio);
    EXPECT_EQ(ReadAll((dir / "short.mp3")), "ID3");
    WriteAll((dir / "text"), "plain text\n");
    ASSERT_EQ(symlink("text", (dir / "link.mp3").c_str()), 0);
    EXPECT_FALSE(tag.Save((dir / "link.mp3")));
    EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::NoAudio);
    WriteAll((dir / "a.mp3"), Audio);
    EXPECT_TRUE(tag.Save((dir / "a.mp3")));
    // The same object has failed three times before this. A successful save must clear the reason
    // of the last failure.
    EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::None);
}

} // namespace
