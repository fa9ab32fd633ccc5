// The converter with a braille display: every text it speaks is shown, and the display's
// keys work it through the window's events. Against a real brltty and a real SDL window,
// the rest on the fakes.
#include "AppState.h"
#include "BrlttyServer.h"
#include "TForm1.h"
#include "platform/Keys.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "platform/fake/FakePlatform.h"
#include "platform/sdl/SdlWindow.h"
#include "support/Program.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace platform;
using test_support::TempDir;

// A folder tree on the one fake drive, with the data files the program loads.
void MakeDrive(const TempDir& work, fake::FakePlatform& fp) {
    work.Folder("alpha");
    work.Folder("beta");
    work.Write("x.wav", "RIFF");
    fp.fs.WorkDir = work.Path().string();
    fp.fs.MountTable = {{work.Path().string(), DriveType::Fixed}};
    for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
        fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name, work.Path() / name);
}

class BrailleProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(server.Start(display)) << server.Log();
        MakeDrive(work, fp);
        braille =
            std::make_unique<BrlapiBraille>(fp.log, BrailleServer{server.Host(), server.KeyFile()});
        window.SetBraille(braille.get());
        sys = std::make_unique<Platform>(Platform{window, fp.audio, fp.speech, fp.fs, fp.registry,
                                                  fp.clock, fp.messageBox, fp.log, fp.player,
                                                  fp.effects, fp.opener, fp.launcher, *braille});
        s = std::make_unique<halvicor::AppState>(*sys);
        form = std::make_unique<halvicor::TForm1>(*s);
        test_support::StartForm(*form);
        // The start-up texts have connected the display; the title is the last of them.
        ASSERT_TRUE(display.WaitFor(fp.speech.Texts().back())) << display.Showing();
    }

    void Key(uint16_t key) {
        fp.clock.Advance(100000); // the fake voice has finished
        test_support::PressKey(*form, key);
    }

    // The next key-down out of the window's events, dispatched as the program's loop would.
    bool DispatchNextKey() {
        for (int i = 0; i < 100; ++i)
            if (auto e = window.WaitEvent(100); e && e->type == EventType::KeyDown) {
                fp.clock.Advance(100000);
                form->Dispatch(*e);
                return true;
            }
        return false;
    }

    std::string Current() const { return s->FileList[size_t(s->ListTop + s->ListRow)].Name; }

    TempDir work;
    fake::FakePlatform fp;
    test_support::BrlttyServer server;
    test_support::VirtualDisplay display;
    SdlWindow window;
    std::unique_ptr<BrlapiBraille> braille; // goes before the window
    std::unique_ptr<Platform> sys;
    std::unique_ptr<halvicor::AppState> s;
    std::unique_ptr<halvicor::TForm1> form;
};

TEST_F(BrailleProgramTest, TheCurrentEntryIsShownAfterDown) {
    Key(vk::Down);
    const std::string entry = Current();
    EXPECT_EQ(fp.speech.Texts().back(), entry);
    EXPECT_EQ(display.WaitFor(entry).value_or(display.Showing()), entry);
    Key(vk::Down);
    EXPECT_EQ(display.WaitFor(Current()).value_or(display.Showing()), Current());
}

TEST_F(BrailleProgramTest, TheDisplaysLineDownMovesTheCursorAsDownDoes) {
    const int32_t start = s->ListRow;
    Key(vk::Down);
    const int32_t byKeyboard = s->ListRow;
    const std::string entry = Current();
    Key(vk::Up);
    ASSERT_EQ(s->ListRow, start);
    ASSERT_TRUE(display.WaitFor(fp.speech.Texts().back())) << display.Showing(); // "up" for ".."

    display.Send("LnDn");
    ASSERT_TRUE(DispatchNextKey()) << "no key-down from the display";
    EXPECT_EQ(s->ListRow, byKeyboard);
    EXPECT_EQ(fp.speech.Texts().back(), entry);
    EXPECT_EQ(display.WaitFor(entry).value_or(display.Showing()), entry);

    display.Send("LnUp");
    ASSERT_TRUE(DispatchNextKey());
    EXPECT_EQ(s->ListRow, start);
}

TEST_F(BrailleProgramTest, AfterBrlttyRestartsTheNextTextArrives) {
    server.Stop();
    // Its loss comes among the window's events, and is said.
    bool told = false;
    for (int i = 0; i < 100 && !told; ++i)
        if (auto e = window.WaitEvent(100); e && e->type == EventType::BrailleLost) {
            form->Dispatch(*e);
            told = true;
        }
    ASSERT_TRUE(told);
    EXPECT_EQ(fp.speech.Texts().back(), "The braille display is gone.");
    ASSERT_TRUE(server.Start(display)) << server.Log();
    Key(vk::Down);
    EXPECT_EQ(display.WaitFor(Current()).value_or(display.Showing()), Current());
}

// On the fakes alone: the display gets every text the program speaks, in order, and with
// no voice installed it still gets them.
class BrailleOnFakes : public ::testing::Test {
  protected:
    BrailleOnFakes() : s(fp.Get()), form(s) {
        MakeDrive(work, fp);
        fp.braille.Connected = true;
    }
    void Key(uint16_t key) {
        fp.clock.Advance(100000);
        test_support::PressKey(form, key);
    }
    TempDir work;
    fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

TEST_F(BrailleOnFakes, EverySpokenTextIsShownInTurn) {
    test_support::StartForm(form);
    for (uint16_t key : {vk::Down, vk::Down, vk::F5, vk::Down, vk::Right, vk::Esc})
        Key(key);
    ASSERT_GT(fp.speech.Texts().size(), 6u);
    EXPECT_EQ(fp.braille.Shown, fp.speech.Texts());
}

TEST_F(BrailleOnFakes, ALostDisplayIsSaidOnceInTheUsersLanguage) {
    test_support::StartForm(form);
    struct Case {
        uint8_t language;
        std::string said;
    } cases[] = {{0, "The braille display is gone."}, {1, "Linijka brajlowska została odłączona."}};
    for (const auto& c : cases) {
        s.UiLanguage = c.language;
        s.OptionsVoiceIndex = 1;
        fp.braille.Connected = true;
        Key(vk::Down);
        const size_t before = fp.speech.Texts().size();
        fp.braille.Disconnect();
        fp.braille.Disconnect(); // already gone: nothing more
        form.ProcessMessages();
        ASSERT_EQ(fp.speech.Texts().size(), before + 1);
        EXPECT_EQ(fp.speech.Texts().back(), c.said);
        EXPECT_EQ(fp.speech.Heard().back().voice, 1);
    }
}

TEST_F(BrailleOnFakes, WithoutAVoiceTheDisplayStillShowsEverything) {
    fp.speech.Voices.clear();
    test_support::StartForm(form);
    Key(vk::Down); // takes the screen's "no voices" message away
    Key(vk::Down);
    EXPECT_TRUE(fp.speech.Heard().empty());
    EXPECT_EQ(fp.braille.Showing(), s.FileList[size_t(s.ListTop + s.ListRow)].Name);
    Key(vk::F1);
    EXPECT_EQ(fp.braille.Showing(), "help menu arrow up and down escape exit.");
}

} // namespace
