// The key dispatcher: modifier states, order of the tests and the modes that take no keys.
#include "Fixture.h"
#include "browser/Listing.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

// Sends key presses to a started converter whose work folder holds three files, then checks what
// was spoken, which list row is selected and which mode the screen is in. Each test notes the
// number of utterances heard so far, presses its keys and has Since return only those added after
// that point.
class Keys : public Converter {
  protected:
    void SetUp() override {
        for (const char* f : {"a.wav", "b.wav", "c.wav"})
            work.Write(f);
        Start();
        Silence();
    }
    using Utterance = platform::fake::Utterance;
    std::vector<Utterance> Since(size_t from) const {
        const auto& h = fp.speech.Heard();
        return {h.begin() + std::ptrdiff_t(from), h.end()};
    }
};

TEST_F(Keys, CtrlWithDownAnnouncesThenMovesAndAnnouncesAgain) {
    s.ListRow = 0; // a.wav
    size_t from = fp.speech.Heard().size();
    Key(vk::Down, ModCtrl);
    auto said = Since(from);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].text, "a.wav");
    // The move follows at once, so the second name interrupts the first.
    EXPECT_TRUE(said[0].cutOff);
    EXPECT_EQ(said[1].text, "b.wav");
}

TEST_F(Keys, OnlyTheExactModifierSetsCount) {
    s.ListRow = 1;
    size_t from = fp.speech.Heard().size();
    for (uint8_t m : {uint8_t(ModCtrl | ModAlt), uint8_t(ModCtrl | ModShift), uint8_t(ModAlt)})
        Key(vk::Ctrl, m);
    EXPECT_TRUE(Since(from).empty());
    Key(vk::Home, ModShift);
    EXPECT_EQ(s.ListRow, 0) << "Home moves with Shift held";
}

TEST_F(Keys, OtherModesIgnoreTheBrowsersKeys) {
    struct Case {
        int32_t mode;
        // The third case stays in the browse mode and differs by its progress of 42 alone, so that
        // value must block the keys too.
        uint16_t progress;
    } cases[] = {{ModeBusy, 100}, {ModeExiting, 100}, {ModeBrowse, 42}};
    for (const auto& c : cases) {
        s.ScreenMode = c.mode;
        s.EncodeProgress = c.progress;
        // The middle of three rows: Up, Down and End would each change it if they got through.
        s.ListRow = 1;
        size_t from = fp.speech.Heard().size();
        for (uint16_t k : {vk::Down, vk::Up, vk::End, vk::Enter, vk::F2, vk::Esc, vk::Ctrl})
            Key(k, k == vk::Ctrl ? ModCtrl : 0);
        EXPECT_TRUE(Since(from).empty()) << c.mode;
        EXPECT_EQ(s.ListRow, 1) << c.mode;
        EXPECT_EQ(s.ScreenMode, c.mode);
    }
}

TEST_F(Keys, FunctionKeysDoNothingOnTheDriveScreen) {
    Key(vk::F2);
    Silence();
    size_t from = fp.speech.Heard().size();
    for (uint16_t k = vk::F1; k <= vk::F8; ++k)
        Key(k);
    EXPECT_TRUE(Since(from).empty());
    // F2 opened this screen, and none of F1 to F8 may leave it.
    EXPECT_EQ(s.ScreenMode, ModeDrive);
}

} // namespace
} // namespace halvicor::test
