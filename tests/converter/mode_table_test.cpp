// The order of the mode table's rows: a key that switches screens reaches the new screen's
// row only when that row comes later.
#include "Media.h"
#include "shell/Dispatcher.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

class ModeTableOrder : public Converter {
  protected:
    void SetUp() override {
        work.Write("a.wav", WavFile(16, 2, 44100, 0));
        work.Write("t.mp3", std::string(3000, 'x'));
        fp.player.Lengths[work.Dir() + "a.wav"] = 60000;
        Start();
        Silence();
    }
};

// Each screen's closing key must not also act in the screen it lands on: the list would
// ask to exit (Esc) or play the file (Enter); the tag editor would open the entry again.
// The keys that open a screen must not be its first key either.
TEST_F(ModeTableOrder, TheKeyThatSwitchesScreensActsOnce) {
    struct Case {
        const char* file;
        std::vector<uint16_t> keys;
        int32_t mode;
    } cases[] = {
        {"a.wav", {vk::Esc}, ModeExitConfirm}, // asked, not answered
        {"a.wav", {vk::Esc, vk::Esc}, ModeBrowse},
        {"a.wav", {vk::Esc, vk::Enter}, ModeBrowse},
        {"a.wav", {vk::F2, vk::Esc}, ModeBrowse},
        {"a.wav", {vk::F3, vk::Esc}, ModeBrowse},
        {"t.mp3", {vk::F3, vk::Esc}, ModeBrowse},
        {"t.mp3", {vk::F4, vk::Esc}, ModeBrowse},
        {"a.wav", {vk::F5, vk::Esc}, ModeBrowse},
        {"a.wav", {vk::F8, vk::Esc}, ModeBrowse},
        {"a.wav", {vk::F8, vk::Enter}, ModeBrowse},
        {"a.wav", {vk::F1, vk::Esc}, ModeBrowse},
        {"t.mp3", {vk::F4, vk::Enter}, ModeTagEntry}, // opened, nothing stored
        {"t.mp3", {vk::F4, vk::Enter, vk::Enter}, ModeTagEditor},
        {"t.mp3", {vk::F4, vk::Enter, vk::Esc}, ModeTagEditor},
    };
    for (const auto& c : cases) {
        std::string seq = c.file;
        for (uint16_t k : c.keys)
            seq += " " + std::to_string(k);
        ReturnToBrowse(s);
        s.Timer3.Enabled = false;
        test_support::Select(s, c.file);
        for (uint16_t k : c.keys) {
            ASSERT_EQ(s.ScreenMessage, "") << seq << ": a message would take the next key";
            Key(k);
        }
        EXPECT_EQ(s.ScreenMode, c.mode) << seq;
        EXPECT_FALSE(s.Playback.Playing) << seq;
    }
}

} // namespace
} // namespace halvicor::test
