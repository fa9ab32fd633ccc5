#pragma once
// What the screens draw, and real media files made by the peers (lame, ffprobe, mutagen).
#include "Fixture.h"
#include "platform/sdl/SdlCanvas.h"
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace halvicor::test {

struct DrawnText {
    int x, y, height;
    platform::Color color;
    std::string text;
};

// A picture that remembers the texts drawn on it since it was last filled.
class RecordingCanvas : public platform::SdlCanvas {
  public:
    using SdlCanvas::SdlCanvas;
    void Fill(platform::Color c) override {
        Texts.clear();
        SdlCanvas::Fill(c);
    }
    void TextOut(int x, int y, int height, platform::Color fg,
                 std::optional<platform::Color> background, const std::string& text) override {
        Texts.push_back({x, y, height, fg, text});
        SdlCanvas::TextOut(x, y, height, fg, background, text);
    }
    // The text drawn with its top-left corner at (x, y), if any.
    std::optional<DrawnText> At(int x, int y) const {
        for (auto it = Texts.rbegin(); it != Texts.rend(); ++it)
            if (it->x == x && it->y == y) return *it;
        return std::nullopt;
    }
    std::vector<DrawnText> Texts;
};

// The program with recording pictures in place of its own.
class RecordingConverter : public Converter {
  protected:
    void StartRecording() {
        Start();
        s.ListBitmap = std::make_unique<RecordingCanvas>(900, 450);
        s.LineBitmap = std::make_unique<RecordingCanvas>(900, 150);
    }
    RecordingCanvas& List() { return static_cast<RecordingCanvas&>(*s.ListBitmap); }
    // The bottom line's text (drawn twice for its shadow; the white copy).
    std::string BottomLine() {
        auto& line = static_cast<RecordingCanvas&>(*s.LineBitmap);
        auto t = line.At(20, 15);
        return t ? t->text : "";
    }
    // Lists the drive again and puts the cursor on `name`.
    void Select(const std::string& name) {
        ReadDirectoryAgain();
        for (int32_t i = 0; i <= s.LastIndex; ++i) {
            if (s.FileList[size_t(i)].Name != name) continue;
            s.ListTop = 0;
            s.ListRow = i;
            return;
        }
        ADD_FAILURE() << name << " is not listed";
    }
    void ReadDirectoryAgain() { form.Dispatch({platform::EventType::Paint}); }
    std::vector<std::string> Heard() const { return fp.speech.Texts(); }
};

inline std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its output (with errors), and whether it exited with 0.
inline bool RunCommand(const std::string& command, std::string& output) {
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

// A WAV header with `dataBytes` of silence after it.
inline std::string WavFile(uint16_t bits, uint16_t channels, uint32_t rate, uint32_t dataBytes) {
    std::string w = "RIFF";
    auto put = [&w](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            w += char((v >> (8 * i)) & 0xFF);
    };
    const uint16_t align = uint16_t(channels * bits / 8);
    put(36 + dataBytes, 4);
    w += "WAVEfmt ";
    put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * align, 4);
    put(align, 2), put(bits, 2);
    w += "data";
    put(dataBytes, 4);
    return w + std::string(dataBytes, '\0');
}

// A second of a stereo tone, encoded by the lame tool with `lameArgs`.
inline bool MakeMp3(const TempDir& dir, const std::string& name, const std::string& lameArgs) {
    std::string wav = WavFile(16, 2, 44100, 0);
    for (int i = 0; i < 44100; ++i) {
        auto v = uint16_t(int16_t(8000 * std::sin(i * 0.0627)));
        auto w = uint16_t(int16_t(6000 * std::sin(i * 0.031)));
        wav += {char(v & 0xFF), char(v >> 8), char(w & 0xFF), char(w >> 8)};
    }
    const uint32_t data = 44100 * 4;
    for (int i = 0; i < 4; ++i) {
        wav[40 + i] = char((data >> (8 * i)) & 0xFF);
        wav[4 + i] = char(((36 + data) >> (8 * i)) & 0xFF);
    }
    dir.File("tone.tmp", wav);
    std::string out;
    bool ok = RunCommand("lame --quiet " + lameArgs + " " + ShellQuote(dir.Dir() + "tone.tmp") +
                             " " + ShellQuote(dir.Dir() + name),
                         out);
    std::remove((dir.Dir() + "tone.tmp").c_str());
    return ok;
}

// The tag peer of the format tests: writes frames (with a picture) and reads them back.
inline const std::string& MutagenScript() {
    static const std::string path = [] {
        std::string here = __FILE__;
        return here.substr(0, here.rfind('/') + 1) + "../formats/id3v2_mutagen.py";
    }();
    return path;
}

inline bool MutagenWrite(const std::string& path, int version, int encoding,
                         const std::string& fieldsJson, int pictureBytes) {
    std::string out;
    return RunCommand("/usr/bin/python3 " + ShellQuote(MutagenScript()) + " write " +
                          ShellQuote(path) + " " + std::to_string(version) + " " +
                          std::to_string(encoding) + " " + ShellQuote(fieldsJson) + " " +
                          std::to_string(pictureBytes),
                      out);
}

struct PeerTag {
    int version = 0;
    std::multimap<std::string, std::string> frames; // ID -> UTF-8 text or picture bytes
};

inline PeerTag MutagenRead(const std::string& path) {
    std::string out;
    PeerTag tag;
    EXPECT_TRUE(RunCommand(
        "/usr/bin/python3 " + ShellQuote(MutagenScript()) + " read " + ShellQuote(path), out))
        << out;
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

} // namespace halvicor::test
