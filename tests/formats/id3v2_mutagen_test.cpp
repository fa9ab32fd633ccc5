// TID3v2 against mutagen (python3-mutagen) as the peer: tags mutagen writes must load
// into the right fields, and tags Save writes must read back in mutagen.
#include "ID3v2.h"
#include "support/Mutagen.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace std::string_literals;
using test_support::FromHex;
using test_support::kPython;
using test_support::MutagenRead;
using test_support::PeerTag;
using test_support::ReadAll;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempDir;
using test_support::WriteAll;

// Escapes only quotes and backslashes and passes UTF-8 bytes on as they are, so texts must not
// hold control characters such as line feeds. A size over 1 means a field is already there and a
// comma is due.
std::string Json(const std::map<std::string, std::string>& fields) {
    std::string out = "{";
    for (const auto& [id, text] : fields) {
        if (out.size() > 1) out += ",";
        out += "\"" + id + "\":\"";
        for (char c : text)
            out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        out += "\"";
    }
    return out + "}";
}

// ASSERT_TRUE can only be used in a function returning void. A failure ends this function, not the
// test that called it.
void PeerWrite(const std::string& path, int version, int encoding,
               const std::map<std::string, std::string>& fields, int pictureBytes) {
    std::string out;
    ASSERT_TRUE(
        test_support::MutagenWrite(path, version, encoding, Json(fields), pictureBytes, out))
        << "mutagen could not write the tag (python3-mutagen installed?): " << out;
}

void RequirePeers() {
    std::string out;
    ASSERT_TRUE(RunCommand(kPython + " -c 'import mutagen'", out))
        << "python3-mutagen is missing for " << kPython << "; scripts/install-deps installs it";
}

// A short MP3 made by the lame tool from a generated sine WAV.
std::string MakeMp3(const TempDir& dir) {
    // Half a second of mono sound: 22050 samples of two bytes, 44100 bytes of data.
    const int rate = 44100, samples = rate / 2;
    std::string wav = "RIFF";
    // WAV numbers are little-endian; writing them byte by byte gives that order on any machine.
    auto put32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&wav](uint16_t v) {
        wav += char(v & 0xFF);
        wav += char(v >> 8);
    };
    // The RIFF size leaves out its own 8 bytes: the 44-byte header counts as 36, so the value is
    // 36 + 44100 = 44136.
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    // In order: size of the format block, PCM, one channel, sample rate, bytes per second, bytes
    // per sample and bits per sample. The comma operator keeps the calls in this order.
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    wav += "data";
    put32(samples * 2);
    for (int i = 0; i < samples; ++i)
        put16(uint16_t(int16_t(8000 * std::sin(i * 0.0627))));
    // The stream is closed at the end of the statement, so lame finds the complete file.
    std::ofstream((dir / "in.wav"), std::ios::binary) << wav;
    std::string out;
    EXPECT_TRUE(RunCommand("lame --quiet -b 128 " + ShellQuote((dir / "in.wav")) + " " +
                               ShellQuote((dir / "a.mp3")),
                           out))
        << "the lame tool is missing or failed (scripts/install-deps installs it): " << out;
    return (dir / "a.mp3");
}

TEST(ID3v2Mutagen, PeerTagsLoadIntoTheFields) {
    RequirePeers();
    struct Case {
        int version, encoding;
    };
    // Encoding 0 is ISO-8859-1, 1 is UTF-16 and 3 is UTF-8. The last exists only in 2.4, so there
    // is no case for it with 2.3.
    for (const Case c : {Case{3, 0}, Case{3, 1}, Case{4, 0}, Case{4, 1}, Case{4, 3}}) {
        const bool latin1 = c.encoding == 0;
        // ISO-8859-1 has é but not the Polish letters, so encoding 0 needs a word of its own.
        const std::string word = latin1 ? "Café" : "Zażółć gęślą jaźń";
        // Above 127 the two ways to write a size differ: 156, say, is 00 00 00 9C in 2.3 and 00 00
        // 01 1C in the 2.4 form with seven bits a byte. A short title would load even with the
        // wrong reading.
        const std::string title = word + " " + std::string(150, 'x'); // a size over 127
        std::map<std::string, std::string> fields = {
            {"TIT2", title},
            {"TPE1", word + " artist"},
            {"TALB", word + " album"},
            {"TRCK", "5/12"},
            {"TCON", "(17)Rock"},
            {"COMM", word + " comment"},
            {"TCOM", word + " comp"},
            {"TENC", "LAME"},
            {"TCOP", "(c) " + word},
            {"TLAN", "pol"},
            {"WXXX", "http://example.com/a"},
            {"TOPE", word + " orig"},
        };
        // 2.4 holds a full timestamp where 2.3 has a year only. Both have to load as "2004".
        fields[c.version == 3 ? "TYER" : "TDRC"] = c.version == 3 ? "2004" : "2004-05-06";
        TempDir dir;
        const std::string path = (dir / "a.mp3");
        // These bytes aren't MPEG audio: loading a tag must not depend on what follows it.
        std::ofstream(path, std::ios::binary) << std::string(2000, '\x55');
        PeerWrite(path, c.version, c.encoding, fields, 0);

        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path));
        const std::string name =
            "2." + std::to_string(c.version) + " encoding " + std::to_string(c.encoding);
        EXPECT_TRUE(tag.Present) << name;
        EXPECT_EQ(tag.MajorVersion, c.version) << name;
        EXPECT_EQ(tag.Title, title) << name;
        EXPECT_EQ(tag.Artist, word + " artist") << name;
        EXPECT_EQ(tag.Album, word + " album") << name;
        EXPECT_EQ(tag.Track, 5) << name;
        EXPECT_EQ(tag.Year, "2004") << name;
        EXPECT_EQ(tag.Genre, "Rock") << name;
        EXPECT_EQ(tag.Comment, word + " comment") << name;
        EXPECT_EQ(tag.Composer, word + " comp") << name;
        EXPECT_EQ(tag.Encoder, "LAME") << name;
        EXPECT_EQ(tag.Copyright, "(c) " + word) << name;
        EXPECT_EQ(tag.Language, "pol") << name;
        EXPECT_EQ(tag.Link, "http://example.com/a") << name;
        EXPECT_EQ(tag.OrigArtist, word + " orig") << name;
    }
}

TEST(ID3v2Mutagen, SavedTagsReadBackInThePeer) {
    RequirePeers();
    // A small picture leaves the tag to be rewritten in place, a big one makes a rebuild.
    for (int pictureBytes : {300, 20000}) {
        TempDir dir;
        const std::string path = MakeMp3(dir);
        const std::string audio = ReadAll(path);
        ASSERT_GT(audio.size(), 1000u);
        // TXXX has no field set below, so the save has to carry it over from the file. The old
        // title in turn has to be replaced and not joined by a second TIT2.
        PeerWrite(path, 4, 3, {{"TIT2", "Old title"}, {"TXXX", "x"}}, pictureBytes);
        const PeerTag before = MutagenRead(path);

        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path));
        const int32_t oldSize = tag.TotalSize;
        tag.SetTitle("Zażółć gęślą jaźń");
        tag.SetArtist("Café");
        tag.SetAlbum("Album");
        tag.Track = 7;
        tag.SetYear("2024");
        tag.SetGenre("Rock");
        // This character lies outside the 16-bit range, and 2.3 has no UTF-8. It has to be written
        // as the UTF-16 pair D83D DE00.
        tag.SetComment("Komentarz \U0001F600");
        tag.SetComposer("Composer");
        tag.SetEncoder("Encoder");
        tag.SetCopyright("(c) Me");
        tag.SetLanguage("pol");
        tag.SetLink("http://example.com/");
        tag.SetOrigArtist("Ørig");
        ASSERT_TRUE(tag.Save(path));

        const std::string after = ReadAll(path);
        TID3v2 again;
        ASSERT_TRUE(again.Load(path));
        // An unchanged total size is the sign of a rewrite in place, expected for the 300-byte
        // picture and not for the 20000-byte one.
        EXPECT_EQ(again.TotalSize == oldSize, pictureBytes < 1000) << pictureBytes;
        // The file must be exactly the tag and the audio, with no bytes lost or left between the
        // two.
        ASSERT_EQ(after.size(), size_t(again.TotalSize) + audio.size());
        EXPECT_TRUE(after.compare(size_t(again.TotalSize), std::string::npos, audio) == 0)
            << "audio bytes changed";

        const PeerTag peer = MutagenRead(path);
        // The tag was written as 2.4. Save turns it into 2.3, hence TYER for the year in the list
        // below.
        EXPECT_EQ(peer.version, 3);
        const std::multimap<std::string, std::string> expected = {
            {"TIT2", "Zażółć gęślą jaźń"},
            {"TPE1", "Café"},
            {"TALB", "Album"},
            {"TRCK", "7"},
            {"TYER", "2024"},
            {"TCON", "Rock"},
            {"COMM", "Komentarz \U0001F600"},
            {"TCOM", "Composer"},
            {"TENC", "Encoder"},
            {"TCOP", "(c) Me"},
            {"TLAN", "pol"},
            {"WXXX", "http://example.com/"},
            {"TOPE", "Ørig"},
        };
        for (const auto& [id, text] : expected) {
            ASSERT_EQ(peer.frames.count(id), 1u) << id;
            EXPECT_EQ(peer.frames.find(id)->second, text) << id;
        }
        ASSERT_EQ(peer.frames.count("APIC"), 1u);
        EXPECT_EQ(peer.frames.find("APIC")->second, before.frames.find("APIC")->second);
        EXPECT_EQ(peer.frames.count("TXXX"), 1u);
    }
}

// Peer tags as mutagen keys them: "COMM:desc:lang" -> (encoding, text or picture bytes).
struct PeerKeys {
    int version = 0;
    // A map by full key tells comments apart by description and language, which the frame id alone
    // can't. The encoding is kept because some tests check that it is one 2.3 allows.
    std::map<std::string, std::pair<int, std::string>> frames;
};

PeerKeys PeerReadKeys(const std::string& path) {
    std::string out;
    PeerKeys tag;
    EXPECT_TRUE(test_support::Mutagen("keys " + ShellQuote(path), out))
        << "mutagen could not read the tag: " << out;
    std::istringstream lines(out);
    std::string key, hex;
    // Each line is "version N" or a key, an encoding and the value in hex. The keys used here
    // contain no blanks, so >> reads one whole.
    while (lines >> key) {
        if (key == "version") {
            lines >> tag.version;
            continue;
        }
        int encoding = 0;
        lines >> encoding;
        // getline and not >>: for an empty value >> would skip the line end and take the next
        // line's key as hex.
        std::getline(lines, hex);
        tag.frames[key] = {encoding, FromHex(hex)};
    }
    return tag;
}

// Seven bits from each byte, the highest first: 00 00 02 01 is 2 * 128 + 1 = 257. The caller makes
// sure that four bytes are there.
uint32_t Synchsafe(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at]) & 0x7F) << 21) | (uint32_t(uint8_t(b[at + 1]) & 0x7F) << 14) |
           (uint32_t(uint8_t(b[at + 2]) & 0x7F) << 7) | uint32_t(uint8_t(b[at + 3]) & 0x7F);
}

// The reverse of Synchsafe: 257 gives 00 00 02 01. Four times seven bits hold values below 2^28;
// higher bits would be dropped.
std::string SynchsafeBytes(uint32_t v) {
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// The standard's unsynchronisation: a zero after every 0xFF that a zero, a byte of
// 0xE0 or more, or the end follows.
std::string Unsynchronise(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        // FF FE becomes FF 00 FE, and FF 41 stays. FF 00 has to become FF 00 00, because a reader
        // drops one zero after each FF and would otherwise lose a real one.
        if (uint8_t(in[i]) == 0xFF &&
            (i + 1 == in.size() || in[i + 1] == 0 || uint8_t(in[i + 1]) >= 0xE0))
            out += '\0';
    }
    return out;
}

struct RawFrame {
    // `data` is what follows the 10-byte frame header. The size isn't stored, so a test can change
    // `data` freely and JoinV24 works out the new size.
    std::string id, flags, data;
};

// The frames of the 2.4 tag at the start of `file`, and what follows the tag.
std::vector<RawFrame> SplitV24(const std::string& file, std::string& audio) {
    // The size in the tag header doesn't count the header's own 10 bytes.
    const size_t end = 10 + Synchsafe(file, 6);
    std::vector<RawFrame> frames;
    // A zero where a frame id should start means padding, which ends the list. Fewer than 10 bytes
    // before the end can't hold a frame header either.
    for (size_t pos = 10; pos + 10 <= end && file[pos] != 0;) {
        const uint32_t size = Synchsafe(file, pos + 4);
        frames.push_back(
            {file.substr(pos, 4), file.substr(pos + 8, 2), file.substr(pos + 10, size)});
        pos += 10 + size;
    }
    audio = file.substr(end);
    return frames;
}

// Writes no padding, so a tag taken apart by SplitV24 and joined again may be shorter than it was.
// `flags` is the flag byte of the whole tag; each frame brings its own two.
std::string JoinV24(const std::vector<RawFrame>& frames, const std::string& audio,
                    uint8_t flags = 0) {
    std::string body;
    for (const RawFrame& f : frames)
        body += f.id + SynchsafeBytes(uint32_t(f.data.size())) + f.flags + f.data;
    return std::string("ID3\x04\0", 5) + char(flags) + SynchsafeBytes(uint32_t(body.size())) +
           body + audio;
}

// Gives an empty string when there is no picture, and one of them if there are several.
const std::string Picture(const PeerTag& tag) {
    return tag.frames.count("APIC") ? tag.frames.find("APIC")->second : "";
}

TEST(ID3v2Keeps, ITunesStylePlainFrameSizesIn24Tags) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    PeerWrite(path, 3, 1, {{"TIT2", "Titel"}, {"TPE1", "Künstler"}}, 20000);
    const PeerTag original = MutagenRead(path);
    // Only a large frame tells the two size forms apart. A plain 20000 is 00 00 4E 20; read with
    // seven bits a byte it would be 78 * 128 + 32 = 10016, and the next frame would be looked for
    // in the middle of the picture.
    ASSERT_GT(Picture(original).size(), 20000u);
    // A 2.3 tag under a 2.4 header: 2.4 in name, plain 32-bit frame sizes.
    std::string bytes = ReadAll(path);
    // Byte 3 is the major version. Nothing else changes, so the frame sizes stay in the 2.3 form.
    bytes[3] = 4;
    WriteAll(path, bytes);

    TID3v2 tag;
    ASSERT_TRUE(tag.Load(path));
    EXPECT_EQ(tag.Title, "Titel");
    EXPECT_EQ(tag.Artist, "Künstler");
    ASSERT_TRUE(tag.Save(path));
    const PeerTag saved = MutagenRead(path);
    EXPECT_EQ(saved.version, 3);
    EXPECT_EQ(Picture(saved), Picture(original));
    EXPECT_EQ(saved.frames.find("TIT2")->second, "Titel");
}

TEST(ID3v2Keeps, UnsynchronisedTagsReadAndSaveWithout) {
    RequirePeers();
    for (int version : {3, 4}) {
        TempDir dir;
        const std::string path = MakeMp3(dir);
        // With encoding 1 each text starts with a byte order mark, FF FE or FE FF, and ÿ is the
        // code 00FF. The texts are therefore full of bytes that unsynchronisation has to touch.
        PeerWrite(path, version, 1, {{"TIT2", "Ÿ title"}, {"COMM", "ÿÿ"}}, 3000);
        const PeerTag original = MutagenRead(path);
        std::string bytes = ReadAll(path);
        if (version == 3) { // the whole tag
            const size_t end = 10 + Synchsafe(bytes, 6);
            const std::string body = Unsynchronise(bytes.substr(10, end - 10));
            // Bit 0x80 of the header flags marks the whole tag. The size in the header is that of
            // the longer body, with the added zeros.
            bytes = bytes.substr(0, 5) + char(bytes[5] | 0x80) +
                    SynchsafeBytes(uint32_t(body.size())) + body + bytes.substr(end);
        } else { // frame by frame
            std::string audio;
            std::vector<RawFrame> frames = SplitV24(bytes, audio);
            for (RawFrame& f : frames) {
                f.data = Unsynchronise(f.data);
                // In 2.4 bit 0x02 of the second flag byte marks a single frame. The frame header
                // itself stays as it is; only the data is changed.
                f.flags[1] = char(f.flags[1] | 0x02);
            }
            bytes = JoinV24(frames, audio);
        }
        // Makes sure the fixture differs from the plain tag; otherwise the test would pass without
        // meeting an added zero.
        ASSERT_NE(bytes, ReadAll(path));
        WriteAll(path, bytes);
        ASSERT_EQ(Picture(MutagenRead(path)), Picture(original))
            << "the fixture is not what the peer reads";

        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path));
        EXPECT_EQ(tag.Title, "Ÿ title") << version;
        EXPECT_EQ(tag.Comment, "ÿÿ") << version;
        tag.SetArtist("Artist");
        ASSERT_TRUE(tag.Save(path));
        const std::string saved = ReadAll(path);
        EXPECT_EQ(saved[5] & 0x80, 0) << "written with unsynchronisation";
        const PeerTag peer = MutagenRead(path);
        EXPECT_EQ(Picture(peer), Picture(original)) << version;
        EXPECT_EQ(peer.frames.find("TIT2")->second, "Ÿ title") << version;
        EXPECT_EQ(peer.frames.find("TPE1")->second, "Artist") << version;
    }
}

TEST(ID3v2Keeps, CompressedAndEncrypted24Frames) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    PeerWrite(path, 4, 3, {{"TIT2", "Zażółć"}, {"TPE1", "Artist"}}, 5000);
    const PeerTag original = MutagenRead(path);
    std::string audio;
    std::vector<RawFrame> frames = SplitV24(ReadAll(path), audio);
    for (RawFrame& f : frames) {
        if (f.id != "TIT2" && f.id != "APIC") continue;
        // compressBound gives the most room the packed data can need. compress then sets `length`
        // to what it used, and the string is cut to that.
        uLongf length = compressBound(uLong(f.data.size()));
        std::string packed(length, '\0');
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                           reinterpret_cast<const Bytef*>(f.data.data()), uLong(f.data.size())),
                  Z_OK);
        packed.resize(length);
        // The indicator holds the size before packing and stands in front of the packed data. It
        // lets a reader know how much room to provide.
        f.data = SynchsafeBytes(uint32_t(f.data.size())) + packed; // data length indicator
        // 0x09 is 0x08 for compression plus 0x01 for the data length indicator. The length 2 is
        // needed because the string starts with a zero.
        f.flags = std::string("\0\x09", 2);
    }
    const std::string secret = "\x80"
                               "\x03secret bytes";
    frames.push_back({"TALB", std::string("\0\x04", 2), secret}); // encrypted, method 0x80
    WriteAll(path, JoinV24(frames, audio));

    TID3v2 tag;
    ASSERT_TRUE(tag.Load(path));
    EXPECT_EQ(tag.Title, "Zażółć");
    EXPECT_EQ(tag.Artist, "Artist");
    EXPECT_EQ(tag.Album, "") << "an encrypted frame was read as text";
    ASSERT_TRUE(tag.Save(path));
    const PeerTag peer = MutagenRead(path);
    EXPECT_EQ(peer.frames.find("TIT2")->second, "Zażółć");
    EXPECT_EQ(Picture(peer), Picture(original));
    const std::string saved = ReadAll(path);
    // A size of 0x0E is 14: the method byte, the 0x03 and the 12 characters of "secret bytes". The
    // encryption flag moves from 0x04 in 2.4 to 0x40 in 2.3, while the data has to stay as it was.
    EXPECT_NE(saved.find("TALB" + std::string("\0\0\0\x0E\0\x40", 6) + secret), std::string::npos)
        << "the encrypted frame is not kept as a 2.3 encrypted frame";
}

TEST(ID3v2Keeps, UnchangedFieldsKeepTheirFramesAsValid23) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    PeerWrite(path, 4, 3,
              {{"TIT2", "Tytuł"},
               {"TPE1", "Wykonawca"},
               {"TRCK", "5/12"},
               {"TDRC", "2004-05-06T10:20:30"},
               {"TDOR", "1999"},
               {"TIT1", "Grupa"},
               {"TOAL", "Oryginał"},
               {"TSOP", "Sortowanie"},
               {"COMM", "Główny"},
               {"COMM:pol:note", "Druga"}},
              0);
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(path));
    EXPECT_EQ(tag.Comment, "Główny");
    tag.SetArtist("Nowy wykonawca");
    ASSERT_TRUE(tag.Save(path));

    PeerKeys peer = PeerReadKeys(path);
    EXPECT_EQ(peer.version, 3);
    // One 2.4 timestamp becomes three 2.3 frames: the year, day and month as "0605", and hours and
    // minutes as "1020"; the seconds go. TRCK keeps "/12" although the Track field holds just the
    // number, because the field wasn't changed.
    const std::map<std::string, std::string> expected = {
        {"TIT2", "Tytuł"},      {"TPE1", "Nowy wykonawca"}, {"TRCK", "5/12"},
        {"TYER", "2004"},       {"TDAT", "0605"},           {"TIME", "1020"},
        {"TORY", "1999"},       {"TIT1", "Grupa"},          {"TOAL", "Oryginał"},
        {"TSOP", "Sortowanie"}, {"COMM::eng", "Główny"},    {"COMM:note:pol", "Druga"},
    };
    for (const auto& [key, text] : expected) {
        ASSERT_EQ(peer.frames.count(key), 1u) << key;
        EXPECT_EQ(peer.frames[key].second, text) << key;
        EXPECT_TRUE(peer.frames[key].first == 0 || peer.frames[key].first == 1)
            << key << " has encoding " << peer.frames[key].first << ", which 2.3 lacks";
    }
    // Equal counts, after every expected key was found, mean there are no extra frames, such as a
    // TDRC left beside TYER.
    EXPECT_EQ(peer.frames.size(), expected.size());

    // Changed fields are written from the fields; the other comment stays.
    ASSERT_TRUE(tag.Load(path));
    tag.SetComment("Zmieniony");
    tag.Track = 7;
    tag.SetYear("2010");
    ASSERT_TRUE(tag.Save(path));
    peer = PeerReadKeys(path);
    EXPECT_EQ(peer.frames["COMM::eng"].second, "Zmieniony");
    EXPECT_EQ(peer.frames["COMM:note:pol"].second, "Druga");
    // A changed track is written from the number alone, so the total of 12 is gone.
    EXPECT_EQ(peer.frames["TRCK"].second, "7");
    EXPECT_EQ(peer.frames["TYER"].second, "2010");
    // The old day and time must not stay beside the new year, or the tag would give a date in 2010
    // that nobody entered.
    EXPECT_EQ(peer.frames.count("TDAT") + peer.frames.count("TIME"), 0u);
    EXPECT_EQ(peer.frames["TIT1"].second, "Grupa");
}

// A 2.2 frame header has 6 bytes: three letters and a plain size in three bytes, highest first,
// with no flags. A size of 300 is 00 01 2C.
std::string Frame22(const std::string& id, const std::string& data) {
    const auto n = uint32_t(data.size());
    return id + char(n >> 16) + char((n >> 8) & 0xFF) + char(n & 0xFF) + data;
}

// iTunes writes ID3v2.2 tags. A save keeps each of their frames as its 2.3 counterpart:
// the peer reads the saved tag as it read the old one, but for the changed title and
// the picture's format, which becomes a MIME type. A frame 2.3 lacks (CRM) goes.
TEST(ID3v2Keeps, A22TagKeepsItsFramesAs23Frames) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    const std::string audio = ReadAll(path);
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    // Steps of 7 run through all 256 byte values, so the picture holds zeros and FF bytes that a
    // reader could mistake for an end or a marker.
    for (int i = 0; i < 3000; ++i)
        jpeg += char(i * 7);
    const std::string z = "\x01\xFF\xFEZ\0e\0s\0p\0\xF3\0\x42\x01"s; // UTF-16 "Zespół"
    // The s suffix keeps zeros inside the texts. Where a digit follows the encoding byte the
    // literal is split, since "\03" would be read as one octal escape and not as a zero and a "3".
    const std::string frames =
        Frame22("TT2", "\0Old title"s) + Frame22("TP1", "\0Artist"s) + Frame22("TP2", z) +
        Frame22("TAL", "\0Album"s) + Frame22("TRK", "\0"s + "3/9") +
        Frame22("TYE", "\0"s + "2001") + Frame22("COM", "\0eng\0Main comment"s) +
        Frame22("COM", "\0engiTunNORM\0 00000A"s) + Frame22("ULT", "\0eng\0First line"s) +
        Frame22("TXX", "\0key\0value"s) + Frame22("PIC", "\0JPG\x03\0"s + jpeg) +
        Frame22("TCP", "\0"s + "1") + Frame22("WAR", "http://artist/") +
        Frame22("CRM", "owner\0xx"s) + Frame22("LNK", "TT2http://a/\0"s);
    // The zeros are padding, so the reader has to stop at them and not take them for frames.
    const std::string body = frames + std::string(100, '\0');
    WriteAll(path, "ID3\x02\0\0"s + SynchsafeBytes(uint32_t(body.size())) + body + audio);
    PeerKeys before = PeerReadKeys(path);
    ASSERT_EQ(before.version, 2);
    ASSERT_EQ(before.frames.count("TPE2"), 1u) << "the fixture is not what the peer reads";

    TID3v2 tag;
    ASSERT_TRUE(tag.Load(path));
    EXPECT_EQ(tag.Title, "Old title");
    EXPECT_EQ(tag.Comment, "Main comment");
    EXPECT_EQ(tag.Track, 3);
    tag.SetTitle("New title");
    ASSERT_TRUE(tag.Save(path));

    PeerKeys after = PeerReadKeys(path);
    EXPECT_EQ(after.version, 3);
    // What the peer read before the save is the model. Only the two entries changed below may
    // differ.
    PeerKeys expected = before;
    expected.frames["TIT2"].second = "New title";
    expected.frames["APIC:"].second = "image/jpeg\0\x03"s + jpeg;
    for (const auto& [key, frame] : expected.frames) {
        ASSERT_EQ(after.frames.count(key), 1u) << key;
        EXPECT_TRUE(after.frames[key].second == frame.second) << key;
        EXPECT_TRUE(after.frames[key].first <= 1)
            << key << " has encoding " << after.frames[key].first;
    }
    // The loop finds frames that were lost; equal counts also rule out new ones.
    EXPECT_EQ(after.frames.size(), expected.frames.size());
    const std::string saved = ReadAll(path);
    EXPECT_EQ(saved.find("CRM"), std::string::npos);
    EXPECT_TRUE(saved.compare(saved.size() - audio.size(), std::string::npos, audio) == 0);
}

TEST(ID3v2Keeps, ARebuildKeepsOwnerGroupAndExtendedAttributes) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    // The large picture forces a new file. A rewrite in place would keep owner and attributes by
    // itself and prove nothing; the inode check after the save confirms which way was taken.
    PeerWrite(path, 3, 0, {{"TIT2", "Old"}}, 20000);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 1234, 2345), 0);
    }
    const bool xattrs = setxattr(path.c_str(), "user.rating", "5", 1, 0) == 0;
    // As a normal user on a file system without user attributes there would be nothing left to
    // compare, so the test reports itself as skipped.
    if (!root && !xattrs) GTEST_SKIP() << "neither an owner to give nor extended attributes here";
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(path));
    tag.SetTitle("New");
    ASSERT_TRUE(tag.Save(path));
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not rebuilt";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (xattrs) {
        char value[8] = {};
        EXPECT_EQ(getxattr(path.c_str(), "user.rating", value, sizeof value), 1);
        EXPECT_STREQ(value, "5");
    }
}

TEST(ID3v2Keeps, TwoSavesAtOnceNeverLoseTheFile) {
    RequirePeers();
    TempDir dir;
    const std::string path = MakeMp3(dir);
    const std::string audio = ReadAll(path);
    PeerWrite(path, 3, 0, {{"TIT2", "Start"}}, 20000); // too big for in place: every save rebuilds
    const std::string picture = Picture(MutagenRead(path));
    // One counter for each thread, so they never write to the same element. The main thread reads
    // them only after both joins.
    std::vector<int> failures(2, 0);
    auto saver = [&](int who) {
        for (int i = 0; i < 15; ++i) {
            TID3v2 tag;
            // A load may find the title of either saver, so the text isn't checked, only that the
            // file is there and readable at every moment.
            if (!tag.Load(path)) ++failures[size_t(who)];
            tag.SetTitle("Saver " + std::to_string(who) + " " + std::to_string(i));
            if (!tag.Save(path)) ++failures[size_t(who)];
        }
    };
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
    const std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), audio.size());
    // Compared from the end, because the length of the tag in front depends on which saver came
    // last.
    EXPECT_EQ(bytes.substr(bytes.size() - audio.size()), audio);
    EXPECT_EQ(Picture(MutagenRead(path)), picture);
    std::string listing;
    // -A lists names starting with a dot too, so a hidden temporary left by one of the 30 saves
    // would show. in.wav comes from MakeMp3.
    ASSERT_TRUE(RunCommand("ls -A " + ShellQuote(dir.Dir()), listing));
    EXPECT_EQ(listing, "a.mp3\nin.wav\n");
}

} // namespace
