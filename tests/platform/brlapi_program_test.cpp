// The converter with a braille display: the display shows what each screen shows at its
// cursor, whatever the voice says, and the display's keys work the program through the
// window's events. Over the fake display, and against a real brltty.
#include "../converter/Media.h"
#include "AppState.h"
#include "BrlttyServer.h"
#include "TForm1.h"
#include "platform/Keys.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "platform/fake/FakePlatform.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/text/Utf8.h"
#include "support/Program.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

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

// The first display-full of a text on a display of `cells` cells.
std::string FirstWindow(const std::string& text, size_t cells) {
    std::u32string all;
    size_t pos = 0;
    while (pos < text.size())
        all += utf8::NextCodePoint(text, pos);
    const BrailleWindow w = BrailleWindows(all, cells).front();
    std::string out;
    for (char32_t c : all.substr(w.begin, w.length))
        utf8::AppendUtf8(out, c);
    return out;
}

// What the display shows after each step of a walk through every screen; `said` is what
// the voice says at the step's last key, as it always did ("" when that key says nothing).
struct Step {
    const char* what;
    std::vector<uint16_t> keys;
    std::string shown;
    std::optional<std::string> said;
};

std::vector<Step> ScreenSteps(const std::string& root) {
    const std::string drive = fs::path(root).parent_path().filename().string();
    return {
        // A drive's root lists no "..": the way up is seen inside a folder.
        {"the list at start", {}, "alpha", std::nullopt},
        {"Down onto a folder", {vk::Down}, "beta", "beta"},
        {"Down onto a file", {vk::Down, vk::Down}, "long.wav", "long.wav"},
        {"Up onto a file: said without its dot", {vk::Down, vk::Up}, "long.wav", "long wav"},
        {"Enter into a folder: nothing said", {vk::Home, vk::Enter}, "..", ""},
        {"in the folder", {vk::Down}, "deep", "deep"},
        {"Up onto \"..\": said \"up\"", {vk::Up}, "..", "up"},
        {"Enter on \"..\": back, nothing said", {vk::Enter}, "alpha", ""},
        {"F1: the menu's first line",
         {vk::F1},
         "Move - arrow, enter",
         "help menu arrow up and down escape exit."},
        {"the menu's third line", {vk::Down, vk::Down}, "F1 - Help Menu", "F1 Help Menu  "},
        {"the last line, all of it",
         {vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down},
         "Halvicor v2.0 Free (C) Tovimark. All rights reserved. Press enter to visit "
         "www.tovimark.pl",
         std::nullopt},
        {"Esc from the menu: the list's entry, nothing said", {vk::Esc}, "alpha", ""},
        {"F3: the first line", {vk::End, vk::Up, vk::F3}, "MP3 Bit Rate - 128", "MP3 Bit Rate 128"},
        {"F3: the last line",
         {vk::Down, vk::Down, vk::Down, vk::Down, vk::Down},
         "MP3 Layer - Layer III",
         "MP3 Layer LAYER 3"},
        {"Esc from F3", {vk::Esc}, "song.mp3", ""},
        {"F4: the field and its value", {vk::F4}, "Title - Yesterday", "Title Yesterday"},
        {"F4: an empty field", {vk::Down}, "Artist -", "Artist "},
        {"F4: typing a value", {vk::Enter, 'A', 'B'}, "Enter new Artist: AB", "B"},
        {"F4: the value stored", {vk::Enter}, "Artist - AB", "Artist AB"},
        {"Esc from F4", {vk::Esc}, "song.mp3", ""},
        {"F5: the line and its value", {vk::F5}, "MP3 BitRate - 256", "Options"},
        {"F5: a value changed", {vk::Right}, "MP3 BitRate - 320", "MP3 BIT RATE 320"},
        {"F5: the language line",
         {vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Down},
         "Language version - English",
         "Language version "},
        {"Esc from F5", {vk::Esc}, "song.mp3", ""},
        {"F2: the drive", {vk::F2}, drive, "Change drive"},
        {"Esc from F2", {vk::Esc}, "song.mp3", ""},
        {"F8: the question and its choice",
         {vk::Down, vk::F8},
         "Delete file: " + root + "x.wav NO",
         "delete file x.wavchoose. yes or no."},
        {"F8: the other choice", {vk::Right}, "Delete file: " + root + "x.wav YES", "YES"},
        {"Esc from F8", {vk::Esc}, "x.wav", ""},
        {"the exit question", {vk::Esc}, "EXIT ? NO", "Exit program? no "},
        {"its other choice", {vk::Right}, "EXIT ? YES", "YES"},
        {"Enter on no: back", {vk::Left, vk::Enter}, "x.wav", std::nullopt},
        {"a refusal is a message", {vk::Home, vk::F8}, "Select file", "Select file"},
        {"the next key shows the screen", {vk::Down}, "beta", "beta"},
        {"a box is a message",
         {vk::Down, vk::Enter},
         "This file cannot be played. It is damaged: no MP3 sound was found in it.",
         "This file cannot be played. It is damaged: no MP3 sound was found in it."},
        {"until the next key", {vk::Down}, "long.wav", "long.wav"},
    };
}

// The walk's tree, on the one drive of the fake platform: two folders and four files,
// "bad.mp3" one no player can open, "song.mp3" a second of sound with a title.
void MakeScreensDrive(const TempDir& work, fake::FakePlatform& fp) {
    MakeDrive(work, fp);
    fs::remove(work.Path() / "x.wav");
    work.Folder("alpha/deep");
    work.Write("alpha/inner.wav", halvicor::test::WavFile(16, 2, 44100, 1000));
    work.Write("long.wav", halvicor::test::WavFile(16, 2, 44100, 1000));
    work.Write("x.wav", halvicor::test::WavFile(16, 2, 44100, 1000));
    work.Write("bad.mp3", "not a sound");
    ASSERT_TRUE(halvicor::test::MakeMp3(work, "song.mp3", "--id3v2-only --tt Yesterday"));
}

// The walk over the fake display, or a real brltty's (its first display-full then).
class BrailleScreens : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (Real() && !test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        MakeScreensDrive(work, fp);
        fp.braille.Connected = true;
        if (Real()) {
            ASSERT_TRUE(server.Start(display)) << server.Log();
            real = std::make_unique<BrlapiBraille>(
                fp.log, BrailleServer{.host = server.Host(), .auth = server.KeyFile()});
            fp.window.SetBraille(real.get());
        }
        IBraille& braille = Real() ? static_cast<IBraille&>(*real) : fp.braille;
        sys = std::make_unique<Platform>(
            Platform{fp.window, fp.audio, fp.speech, fp.fs, fp.registry, fp.clock, fp.messageBox,
                     fp.log, fp.player, fp.effects, fp.opener, fp.launcher, braille});
        s = std::make_unique<halvicor::AppState>(*sys);
        form = std::make_unique<halvicor::TForm1>(*s);
        test_support::StartForm(*form);
    }
    void TearDown() override {
        form.reset();
        s.reset();
        fp.window.SetBraille(&fp.braille);
    }
    bool Real() const { return GetParam(); }

    // The display shows `text` (or its first display-full), now or within a few seconds.
    std::string Shows(const std::string& text) {
        if (!Real()) return fp.braille.Showing();
        const std::string want = FirstWindow(text, VirtualDisplay::Cells);
        if (display.Showing() == want) return want;
        return display.WaitFor(want, 5000).value_or(display.Showing());
    }

    using VirtualDisplay = test_support::VirtualDisplay;
    TempDir work;
    fake::FakePlatform fp;
    test_support::BrlttyServer server;
    VirtualDisplay display;
    std::unique_ptr<BrlapiBraille> real;
    std::unique_ptr<Platform> sys;
    std::unique_ptr<halvicor::AppState> s;
    std::unique_ptr<halvicor::TForm1> form;
};

TEST_P(BrailleScreens, TheDisplayShowsWhatTheScreenShowsAtTheCursor) {
    for (const Step& step : ScreenSteps(work.Dir())) {
        size_t heard = fp.speech.Texts().size(); // before the step's last key
        for (uint16_t key : step.keys) {
            fp.clock.Advance(100000); // the fake voice has finished
            heard = fp.speech.Texts().size();
            test_support::PressKey(*form, key);
        }
        const std::string want =
            Real() ? FirstWindow(step.shown, VirtualDisplay::Cells) : step.shown;
        EXPECT_EQ(Shows(step.shown), want) << step.what;
        if (!step.said) continue;
        const auto texts = fp.speech.Texts();
        if (step.said->empty())
            EXPECT_EQ(texts.size(), heard) << step.what << ": " << texts.back();
        else
            EXPECT_EQ(texts.size() > heard ? texts.back() : "", *step.said) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Display, BrailleScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Brltty" : "Fake"; });

class BrailleProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(server.Start(display)) << server.Log();
        MakeDrive(work, fp);
        braille = std::make_unique<BrlapiBraille>(
            fp.log, BrailleServer{.host = server.Host(), .auth = server.KeyFile()});
        window.SetBraille(braille.get());
        sys = std::make_unique<Platform>(Platform{window, fp.audio, fp.speech, fp.fs, fp.registry,
                                                  fp.clock, fp.messageBox, fp.log, fp.player,
                                                  fp.effects, fp.opener, fp.launcher, *braille});
        s = std::make_unique<halvicor::AppState>(*sys);
        form = std::make_unique<halvicor::TForm1>(*s);
        test_support::StartForm(*form);
        // The list's first entry, whatever the start-up has said.
        ASSERT_TRUE(display.WaitFor("alpha")) << display.Showing();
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

TEST_F(BrailleProgramTest, TheDisplaysLineDownMovesTheCursorAsDownDoes) {
    const int32_t start = s->ListRow;
    Key(vk::Down);
    const int32_t byKeyboard = s->ListRow;
    const std::string entry = Current();
    EXPECT_EQ(display.WaitFor(entry).value_or(display.Showing()), entry);
    Key(vk::Up);
    ASSERT_EQ(s->ListRow, start);
    ASSERT_TRUE(display.WaitFor(Current())) << display.Showing();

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

// On the fakes alone.
class BrailleOnFakes : public ::testing::Test {
  protected:
    BrailleOnFakes() : s(fp.Get()), form(s) {
        MakeDrive(work, fp);
        fp.braille.Connected = true;
    }
    void Key(uint16_t key, uint8_t modifiers = 0) {
        fp.clock.Advance(100000);
        test_support::PressKey(form, key, modifiers);
    }
    TempDir work{"halvicor", test_support::BesideCatalogues{HALVICOR_TEST_LOCALE_DIR}};
    fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

// The display is written when what it shows changes, not for every text said: the
// descriptions of the voices at start, the title and a key said again show nothing new.
TEST_F(BrailleOnFakes, OnlyAChangeIsWritten) {
    test_support::StartForm(form);
    EXPECT_EQ(fp.braille.Shown, (std::vector<std::string>{"alpha"}));
    Key(vk::Ctrl, ModCtrl); // says the entry again
    Key(vk::Up);            // the first entry already
    EXPECT_EQ(fp.braille.Shown, (std::vector<std::string>{"alpha"}));
    EXPECT_GT(fp.speech.Texts().size(), 3u);
}

// Another window has the focus: the program's texts wait, and the latest is shown when the
// focus comes back; the display's keys meanwhile are the other window's.
TEST_F(BrailleOnFakes, WithoutTheFocusTheLatestTextWaits) {
    test_support::StartForm(form);
    fp.window.Push({EventType::Deactivate});
    form.ProcessMessages();
    EXPECT_FALSE(fp.braille.Focused);
    Key(vk::Down);
    Key(vk::Down);
    fp.braille.Press(vk::Down);
    form.ProcessMessages();
    EXPECT_EQ(fp.braille.Showing(), "");
    EXPECT_EQ(fp.braille.Shown, (std::vector<std::string>{"alpha"}));
    EXPECT_EQ(s.ListRow, 2) << "the display's key is the other window's";
    fp.window.Push({EventType::Activate});
    form.ProcessMessages();
    EXPECT_EQ(fp.braille.Showing(), "x.wav");
    EXPECT_EQ(fp.braille.Shown, (std::vector<std::string>{"alpha", "x.wav"}));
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
    EXPECT_EQ(fp.braille.Showing(), "No speech: no voices."); // the window's message
    Key(vk::Down);                                            // takes the screen's message away
    EXPECT_EQ(fp.braille.Showing(), "alpha");
    Key(vk::Down);
    EXPECT_TRUE(fp.speech.Heard().empty());
    EXPECT_EQ(fp.braille.Showing(), "beta");
    Key(vk::F1);
    EXPECT_EQ(fp.braille.Showing(), "Move - arrow, enter");
}

} // namespace
