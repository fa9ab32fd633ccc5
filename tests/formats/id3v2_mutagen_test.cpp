// TID3v2 against mutagen (python3-mutagen) as the peer: tags mutagen writes must load
// into the right fields, and tags Save writes must read back in mutagen.
#include "ID3v2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string Python = "/usr/bin/python3"; // Debian's, where python3-mutagen lives
const std::string Source = __FILE__;
const std::string Script = Source.substr(0, Source.rfind('/') + 1) + "id3v2_mutagen.py";

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, and whether it exited with 0.
bool Run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/id3v2_mutagen_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf " + Quote(path_)).c_str()); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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

void PeerWrite(const std::string& path, int version, int encoding,
               const std::map<std::string, std::string>& fields, int pictureBytes) {
    std::string out;
    ASSERT_TRUE(Run(Python + " " + Quote(Script) + " write " + Quote(path) + " " +
                        std::to_string(version) + " " + std::to_string(encoding) + " " +
                        Quote(Json(fields)) + " " + std::to_string(pictureBytes),
                    out))
        << "mutagen could not write the tag (python3-mutagen installed?): " << out;
}

struct PeerTag {
    int version = 0;
    std::multimap<std::string, std::string> frames; // ID -> UTF-8 text or picture bytes
};

PeerTag PeerRead(const std::string& path) {
    std::string out;
    PeerTag tag;
    EXPECT_TRUE(Run(Python + " " + Quote(Script) + " read " + Quote(path), out))
        << "mutagen could not read the tag: " << out;
    std::istringstream lines(out);
    std::string id, hex;
    while (lines >> id) {
        if (id == "version") {
            lines >> tag.version;
            continue;
        }
        std::getline(lines, hex);
        if (!hex.empty() && hex[0] == ' ') hex.erase(0, 1);
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        tag.frames.emplace(id, bytes);
    }
    return tag;
}

void RequirePeers() {
    std::string out;
    ASSERT_TRUE(Run(Python + " -c 'import mutagen'", out))
        << "python3-mutagen is missing for " << Python << "; scripts/install-deps installs it";
}

// A short MP3 made by the lame tool from a generated sine WAV.
std::string MakeMp3(const TempDir& dir) {
    const int rate = 44100, samples = rate / 2;
    std::string wav = "RIFF";
    auto put32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&wav](uint16_t v) {
        wav += char(v & 0xFF);
        wav += char(v >> 8);
    };
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    wav += "data";
    put32(samples * 2);
    for (int i = 0; i < samples; ++i)
        put16(uint16_t(int16_t(8000 * std::sin(i * 0.0627))));
    std::ofstream(dir.File("in.wav"), std::ios::binary) << wav;
    std::string out;
    EXPECT_TRUE(Run(
        "lame --quiet -b 128 " + Quote(dir.File("in.wav")) + " " + Quote(dir.File("a.mp3")), out))
        << "the lame tool is missing or failed (scripts/install-deps installs it): " << out;
    return dir.File("a.mp3");
}

TEST(ID3v2Mutagen, PeerTagsLoadIntoTheFields) {
    RequirePeers();
    struct Case {
        int version, encoding;
    };
    for (const Case c : {Case{3, 0}, Case{3, 1}, Case{4, 0}, Case{4, 1}, Case{4, 3}}) {
        const bool latin1 = c.encoding == 0;
        const std::string word = latin1 ? "Café" : "Zażółć gęślą jaźń";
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
        fields[c.version == 3 ? "TYER" : "TDRC"] = c.version == 3 ? "2004" : "2004-05-06";
        TempDir dir;
        const std::string path = dir.File("a.mp3");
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
        const std::string audio = ReadFile(path);
        ASSERT_GT(audio.size(), 1000u);
        PeerWrite(path, 4, 3, {{"TIT2", "Old title"}, {"TXXX", "x"}}, pictureBytes);
        const PeerTag before = PeerRead(path);

        TID3v2 tag;
        ASSERT_TRUE(tag.Load(path));
        const int32_t oldSize = tag.TotalSize;
        tag.SetTitle("Zażółć gęślą jaźń");
        tag.SetArtist("Café");
        tag.SetAlbum("Album");
        tag.Track = 7;
        tag.SetYear("2024");
        tag.SetGenre("Rock");
        tag.SetComment("Komentarz \U0001F600");
        tag.SetComposer("Composer");
        tag.SetEncoder("Encoder");
        tag.SetCopyright("(c) Me");
        tag.SetLanguage("pol");
        tag.SetLink("http://example.com/");
        tag.SetOrigArtist("Ørig");
        ASSERT_TRUE(tag.Save(path));

        const std::string after = ReadFile(path);
        TID3v2 again;
        ASSERT_TRUE(again.Load(path));
        EXPECT_EQ(again.TotalSize == oldSize, pictureBytes < 1000) << pictureBytes;
        ASSERT_EQ(after.size(), size_t(again.TotalSize) + audio.size());
        EXPECT_TRUE(after.compare(size_t(again.TotalSize), std::string::npos, audio) == 0)
            << "audio bytes changed";

        const PeerTag peer = PeerRead(path);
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

} // namespace
