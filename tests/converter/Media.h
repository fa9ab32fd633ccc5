#pragma once
// What the screens draw, and real media files made by the peers (lame, ffprobe, mutagen).
#include "Fixture.h"
#include "platform/sdl/SdlCanvas.h"
#include "support/Program.h"
#include "support/Mutagen.h"
#include "support/Shell.h"
#include <cmath>
#include <cstdio>
#include <optional>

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
    void SetUp() override { StartRecording(); }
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
        test_support::Select(s, name);
    }
    void ReadDirectoryAgain() { form.Dispatch({platform::EventType::Paint}); }
    // `key` on `name`, in `language`, with the speech before it run out.
    void OpenWith(uint16_t key, const std::string& name, int language) {
        s.UiLanguage = language;
        Select(name);
        Silence();
        Key(key);
    }
    std::vector<std::string> Heard() const { return fp.speech.Texts(); }
};

using test_support::RunCommand;
using test_support::ShellQuote;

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
    dir.Write("tone.tmp", wav);
    std::string out;
    bool ok = RunCommand("lame --quiet " + lameArgs + " " + ShellQuote(dir.Dir() + "tone.tmp") +
                             " " + ShellQuote(dir.Dir() + name),
                         out);
    std::remove((dir.Dir() + "tone.tmp").c_str());
    return ok;
}

// The tag peer of the format tests.
inline bool MutagenWrite(const std::string& path, int version, int encoding,
                         const std::string& fieldsJson, int pictureBytes) {
    std::string out;
    return test_support::MutagenWrite(path, version, encoding, fieldsJson, pictureBytes, out);
}
using test_support::MutagenRead;
using test_support::PeerTag;

} // namespace halvicor::test
