// The end of a WAV-to-MP3 conversion: the tick that says "finish" reads the folder again.
// A key pressed in the second before it may already have opened another screen.
#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "platform/Keys.h"
#include "shell/Entries.h"
#include "shell/Messages.h"

#include <functional>

namespace {

using namespace conversion_test;
using platform::ModCtrl;
using platform::ModShift;
namespace vk = platform::vk;

class Completion : public Program {
  protected:
    void SetUp() override { Start(); }
    // Encodes a second of tone from `name`; the tick that ends it has not come yet.
    void Convert(const std::string& name) {
        form.Dispatch({platform::EventType::Paint}); // lists what the test wrote
        Select(name);
        Key(vk::Shift, ModShift);
        ASSERT_EQ(s.EncodeProgress, 100);
        ASSERT_TRUE(s.Timer2.Enabled);
    }
    void Tick() {
        fp.clock.Advance(1000);
        form.ProcessMessages();
    }
    std::vector<std::string> Said() {
        auto t = fp.speech.Texts();
        fp.speech.ClearHeard();
        return t;
    }
    // The window's picture, every 16th pixel.
    std::vector<platform::Color> Window() const {
        std::vector<platform::Color> v;
        for (int y = 0; y < fp.window.Height(); y += 16)
            for (int x = 0; x < fp.window.Width(); x += 16)
                v.push_back(fp.window.Pixel(x, y));
        return v;
    }
    void WriteWav(const std::string& name) { work.Write(name, MakeWav({}, Tone16(2, 44100, 1.0))); }
};

TEST_F(Completion, TheDeleteQuestionDeletesTheFileItNamedThoughTheNewFileMovedTheList) {
    struct {
        std::vector<std::string> files;
        const char* source;
        bool down; // Down before F8
        const char* asked;
        const char* made;
    } cases[] = {
        {{"a.wav", "b.wav", "c.wav"}, "b.wav", true, "c.wav", "B.mp3"},
        {{"song.wav"}, "song.wav", false, "song.wav", "SONG.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        for (const auto& e : fs::directory_iterator(work.Dir()))
            fs::remove(e.path());
        for (const auto& f : c.files)
            WriteWav(f);
        Convert(c.source);
        fp.speech.ClearHeard();
        if (c.down) Key(vk::Down);
        Key(vk::F8);
        const std::string question = std::string("delete file ") + c.asked + "choose. yes or no.";
        EXPECT_EQ(Said().back(), question);
        const auto shown = Window();
        const int stretches = fp.window.Stretches;

        Tick(); // "finish": the new MP3 file sorts in above the cursor
        EXPECT_EQ(Said(), std::vector<std::string>{"finish"});
        EXPECT_EQ(s.ScreenMode, halvicor::ModeDeleteConfirm);
        EXPECT_EQ(fp.window.Stretches, stretches) << "nothing drawn over the question";
        EXPECT_TRUE(Window() == shown);
        EXPECT_EQ(halvicor::CurrentEntry(s).Name, c.asked) << "the cursor stays on its file";

        Key(vk::Ctrl, ModCtrl);
        EXPECT_EQ(Said(), std::vector<std::string>{"NO"});
        EXPECT_TRUE(Window() == shown) << "drawn again for the same file";
        Key(vk::Up);
        EXPECT_EQ(Said(), std::vector<std::string>{"YES"});
        Key(vk::Enter);
        EXPECT_EQ(fp.fs.Deleted, std::vector<std::string>{work / c.asked});
        fp.fs.Deleted.clear();
        for (const auto& f : c.files)
            EXPECT_EQ(fs::exists(work.Path() / f), f != c.asked) << f;
        EXPECT_TRUE(fs::exists(work.Path() / c.made));
    }
}

// Another screen, or a message waiting for its key, stays as it is; the list, read again
// on the same entry, is drawn when the browser comes back.
TEST_F(Completion, ATickThatFindsAnotherScreenListsTheNewFileWithoutDrawing) {
    WriteWav("song.wav");
    struct {
        const char* what;
        std::function<void()> open;
        uint16_t close;
    } cases[] = {
        {"help", [this] { Key(vk::F1); }, vk::Esc},
        {"message", [this] { halvicor::ShowScreenMessage(s, "A message"); }, vk::Ctrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Convert("song.wav");
        c.open();
        const int32_t mode = s.ScreenMode;
        const auto shown = Window();
        const int stretches = fp.window.Stretches;
        fp.speech.ClearHeard();
        Tick();
        EXPECT_EQ(Said(), std::vector<std::string>{"finish"});
        EXPECT_EQ(s.ScreenMode, mode);
        EXPECT_EQ(fp.window.Stretches, stretches);
        EXPECT_TRUE(Window() == shown);
        EXPECT_EQ(Names(), (std::vector<std::string>{"SONG.mp3", "song.wav"}));
        Key(c.close);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_GT(fp.window.Stretches, stretches);
        EXPECT_EQ(halvicor::CurrentEntry(s).Name, "song.wav");
    }
}

} // namespace
