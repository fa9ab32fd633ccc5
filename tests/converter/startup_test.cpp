// Start-up, activation, settings reading and the failure rules.
#include "Fixture.h"
#include "encoder/LameKSM.h"
#include "settings/Settings.h"
#include "shell/Entries.h"
#include "shell/Voice.h"
#include "support/Fifo.h"
#include <sys/stat.h>

namespace halvicor::test {
namespace {

using StartUp = Converter;

// Four utterances in a fixed order: each description is cut off by what follows it, and the title
// comes last because it belongs to the activation, after the form has been created.
TEST_F(StartUp, SaysTheThreeVoicesThenTheTitleWithTheOptionsVoice) {
    Start();
    const auto& heard = fp.speech.Heard();
    ASSERT_EQ(heard.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(heard[size_t(i)].voice, 0);
        EXPECT_EQ(heard[size_t(i)].text, "English (Great Britain)");
        EXPECT_TRUE(heard[size_t(i)].cutOff) << "description " << i << " is cut off by the next";
    }
    EXPECT_EQ(heard[3].voice, 2); // no config.ini: the options voice is 2
    EXPECT_EQ(heard[3].text, "Halvicor for blinds");
    EXPECT_EQ(s.Options.FilesVoiceName, "English (Great Britain)");
    EXPECT_EQ(s.Options.OptionsVoiceName, "English (Great Britain)");
    // Without a settings file the defaults apply, the same 4 and 2 that open a saved file.
    EXPECT_EQ(s.BitrateIndex, 4);
    EXPECT_EQ(s.MaxBitrateIndex, 2);
    EXPECT_TRUE(fp.window.Opened);
    EXPECT_EQ(fp.window.MinWidth, 800);
    EXPECT_NE(fp.window.Caption.find("v2.0"), std::string::npos);
    EXPECT_EQ(fp.registry.Values["\\Software\\Tovimark\\HalviApp|Version"], "2.0");
    EXPECT_EQ(fp.registry.Values["\\Software\\Tovimark\\HalviApp|Path"], work.Path().string());
}

TEST_F(StartUp, EveryActivationReadsTheSettingsAgain) {
    Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n1\r\n0\r\n3\r\n1\r\n");
    Start();
    EXPECT_EQ(Last(), std::make_pair(3, std::string("Halvicor dla niewidomych")));
    EXPECT_EQ(s.FilesVoiceIndex, 1);
    // The names stay those found at start-up.
    EXPECT_EQ(s.Options.FilesVoiceName, "English (Great Britain)");

    // Only "true" and "TRUE" switch something on. "True" and "1" count as off, without an error,
    // unlike a bad number.
    Config("0\r\n0\r\ntrue\r\nTRUE\r\nTrue\r\n1\r\n0\r\n0\r\n1\r\n0\r\n");
    form.Dispatch({platform::EventType::Deactivate});
    form.Dispatch({platform::EventType::Activate});
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Halvicor for blinds")));
    EXPECT_EQ(s.Mp3Encoder->EnableVBR(), LameTrue);
    EXPECT_EQ(s.Mp3Encoder->WriteVBRHeader, LameTrue);
    EXPECT_EQ(s.Mp3Encoder->Copyright, LameTrue);
    EXPECT_EQ(s.Mp3Encoder->Original, LameFalse) << "True is not a true switch";
    EXPECT_EQ(s.Mp3Encoder->CRC, LameFalse) << "1 is not a true switch";
}

// Language 7 has no texts, so the title is empty, and an empty text is not spoken. What remains
// are the three descriptions from start-up.
TEST_F(StartUp, ALanguagePastTheListIsSilent) {
    Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n7\r\n");
    Start();
    EXPECT_EQ(fp.speech.Heard().size(), 3u) << "only the voice descriptions";
}

// A settings file that cannot be read to its end, and what the program holds afterwards.
struct BadConfig {
    const char* name;
    std::string text;
    int32_t bitrate; // what the first line leaves
    int32_t filesVoice;
    std::string error;
};

class BadConfigFile : public Converter, public ::testing::WithParamInterface<BadConfig> {};

// The reading is not undone on an error: the values of the lines before the bad one are kept, so
// "SixLines" leaves the bitrate 3 from its first line. The title is left out, which makes the
// error the last thing heard.
TEST_P(BadConfigFile, StopsAtTheBadLineShowsAndSaysTheErrorAndSkipsTheTitle) {
    const BadConfig& c = GetParam();
    Config(c.text);
    Start();
    ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_EQ(fp.messageBox.Texts[0], c.error);
    EXPECT_EQ(Last().second, c.error) << "the error is spoken";
    for (const auto& u : fp.speech.Heard())
        EXPECT_NE(u.text, "Halvicor for blinds");
    EXPECT_EQ(s.BitrateIndex, c.bitrate);
    EXPECT_EQ(s.FilesVoiceIndex, c.filesVoice);
}

// The file and the line, what is there and what to do.
std::string NotANumber(int line, const std::string& text) {
    return "config.ini, line " + std::to_string(line) + ": \"" + text +
           "\" is not a number. F5 then Esc writes a new one.";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigFile,
    ::testing::Values(BadConfig{"Empty", "", 0, 0, NotANumber(1, "")},
                      BadConfig{"SixLines", "3\r\n1\r\nTRUE\r\nFALSE\r\nFALSE\r\nTRUE\r\n", 3, 0,
                                NotANumber(7, "")},
                      BadConfig{"Word", "5\r\n1\r\nTRUE\r\nFALSE\r\nFALSE\r\nTRUE\r\nabc\r\n", 5, 0,
                                NotANumber(7, "abc")},
                      BadConfig{"LongLine", "1\r\n" + std::string(10000, '7') + "\r\n", 1, 0,
                                NotANumber(2, std::string(64, '7') + "...")}),
    [](const auto& info) { return std::string(info.param.name); });

// Read in Polish, then spoiled: the next activation says so in Polish, and the title is
// not said.
TEST_F(StartUp, AnUnreadableSettingsFileIsSaidInTheUsersLanguage) {
    Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n1\r\n");
    Start();
    ASSERT_EQ(s.UiLanguage, 1);
    Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\nx\r\n");
    fp.speech.ClearHeard();
    form.Dispatch({platform::EventType::Activate});
    const std::string said =
        "config.ini, wiersz 8: \"x\" nie jest liczbą. F5, a potem Esc zapisuje nowy.";
    ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_EQ(fp.messageBox.Texts[0], said);
    ASSERT_EQ(fp.speech.Heard().size(), 1u) << "the title is not said";
    EXPECT_EQ(Last().second, said);
}

TEST_F(StartUp, ASettingsFileThatIsNoRegularFileCountsAsMissing) {
    // A pipe would block the read for ever, a device would never end.
    ASSERT_EQ(mkfifo((work.Path() / "config.ini").c_str(), 0600), 0);
    Start();
    EXPECT_EQ(Last().second, "Halvicor for blinds");
    EXPECT_EQ(s.BitrateIndex, 4) << "the defaults";
    fs::remove(work.Path() / "config.ini");
    fs::create_symlink("/dev/zero", work.Path() / "config.ini");
    // Spoiled on purpose: the 4 below can then come only from the defaults being set again at this
    // activation, not from the first one.
    s.BitrateIndex = 0;
    form.Dispatch({platform::EventType::Activate});
    EXPECT_EQ(s.BitrateIndex, 4);
    EXPECT_TRUE(fp.messageBox.Texts.empty());
}

TEST_F(StartUp, ADataFileThatIsNoRegularFileStopsStartUpWithoutHoldingIt) {
    // Each round gives one name to a pipe and links the other two to the real files, so only the
    // file under test can stop start-up.
    for (const char* name : {"hrt2.dat", "efc.dat", "pic.dat"}) {
        SCOPED_TRACE(name);
        platform::fake::FakePlatform p;
        p.fs.WorkDir = work.Path().string() + "/" + name + ".d";
        fs::create_directory(p.fs.WorkDir);
        for (const char* other : {"hrt2.dat", "efc.dat", "pic.dat"})
            if (std::string(other) != name)
                fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / other,
                                   fs::path(p.fs.WorkDir) / other);
        test_support::Fifo pipe(p.fs.WorkDir + "/" + name);
        AppState state(p.Get());
        TForm1 f(state);
        test_support::StartForm(f);
        EXPECT_FALSE(pipe.ReaderWasHeld());
        ASSERT_EQ(p.messageBox.Texts.size(), 1u);
        EXPECT_EQ(p.messageBox.Texts[0], std::string(name) + ": Not a regular file");
    }
}

// Leading blanks and a sign are accepted, anything after the digits is not, and the value must fit
// 32 bits: 2147483647 passes and 2147483648 fails.
TEST(ParseInteger, TakesTheStandardSignedForm) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"12", true, 12},
                 {"  -7", true, -7},
                 {"+3", true, 3},
                 {"", false, 0},
                 {"1 ", false, 0},
                 {"0x1", false, 0},
                 {"-", false, 0},
                 {"2147483647", true, 2147483647},
                 {"-2147483648", true, -2147483647 - 1},
                 {"2147483648", false, 0}};
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(ParseInteger(c.text, v), c.ok) << c.text;
        // The value is compared only on success; what a failed call leaves in v is not laid down
        // here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Ten lines are read and the rest is ignored, even a line that is no number. Line ends may lack
// the carriage return.
TEST_F(StartUp, ElevenLinesAndLineFeedsAlone) {
    Config("1\n0\nFALSE\nFALSE\nFALSE\nTRUE\n0\n0\n1\n0\n99\nnot read\n");
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    EXPECT_EQ(s.BitrateIndex, 1);
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Halvicor for blinds")));
}

// The bytes are compared whole, since the reader goes by position: a line added, dropped or moved
// would shift every value after it. The file here holds the defaults.
TEST_F(StartUp, SavedSettingsAreTheTenLinesReadBack) {
    Start();
    SaveSettings(s, SettingsPath(s));
    std::ifstream in(work.Path() / "config.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n");
}

// The failure happens while the form is being created, but it is spoken only after the title.
// Spoken at once, it would be cut off by the title, as each new text cuts the one before.
TEST_F(StartUp, AFailedStepStopsTheSequenceIsShownAndSaidWholeAfterTheTitle) {
    fp.registry.Fail = true;
    Start();
    ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_EQ(fp.messageBox.Texts[0], "Failed to set data for 'Version'");
    const auto& heard = fp.speech.Heard();
    // At least two, because the voice descriptions were spoken before the step that fails. The
    // checks count from the end for that reason.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[heard.size() - 2].text, "Halvicor for blinds");
    EXPECT_EQ(heard.back().text, "Failed to set data for 'Version'");
    EXPECT_FALSE(heard.back().cutOff);
    // Said once: a later activation speaks the title alone.
    form.Dispatch({platform::EventType::Activate});
    EXPECT_EQ(Last().second, "Halvicor for blinds");
    // The objects made before the failing step are there and the browser works.
    ASSERT_NE(s.ListBitmap, nullptr);
    // The folder is made after start-up, so the paint is needed to read the directory again before
    // Ctrl can say its entry.
    work.Folder("a");
    form.Dispatch({platform::EventType::Paint});
    Silence();
    Key(platform::vk::Ctrl, platform::ModCtrl);
    EXPECT_EQ(Last().second, "a");
}

// Looks at every second pixel in both directions, which is enough for letters and filled rows but
// could miss a single dot.
bool Has(const platform::ICanvas& c, platform::Color color) {
    for (int y = 0; y < c.Height(); y += 2)
        for (int x = 0; x < c.Width(); x += 2)
            if (c.Pixel(x, y) == color) return true;
    return false;
}

// With no box to show it, the error takes the place of the list in the picture and is kept in
// ScreenMessage, which a repaint draws again.
TEST_F(StartUp, WithoutAMessageSystemTheErrorStaysOnTheWindowUntilAKey) {
    fp.registry.Fail = true;
    fp.messageBox.Fail = true;
    work.Write("x.wav");
    work.Write("y.wav");
    Start();
    EXPECT_EQ(s.ScreenMessage, "Failed to set data for 'Version'");
    EXPECT_TRUE(Has(*s.ListBitmap, platform::colors::White)) << "the text is drawn";
    EXPECT_FALSE(Has(*s.ListBitmap, platform::colors::Aqua)) << "not the list";
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(s.ScreenMessage, "Failed to set data for 'Version'") << "a repaint keeps it";
    // The first key is used up by closing the message: the row stays 0, and only the next Down
    // moves to 1. Two files are needed for that move to be possible.
    Key(platform::vk::Down); // closes the message, as a box's OK would
    EXPECT_TRUE(s.ScreenMessage.empty());
    EXPECT_EQ(s.ListRow, 0);
    EXPECT_TRUE(Has(*s.ListBitmap, platform::colors::Aqua)) << "the list is back";
    Key(platform::vk::Down);
    EXPECT_EQ(s.ListRow, 1);
}

// An empty voice list is not an error of a start-up step, so there is no box. The reason stands on
// the window, where the first Down removes it and the second reaches the list.
TEST_F(StartUp, NoVoiceLeavesTheProgramUsableAndTheWindowSaysWhy) {
    fp.speech.Voices.clear();
    work.Folder("a");
    Start();
    EXPECT_TRUE(fp.speech.Heard().empty());
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    EXPECT_EQ(s.Options.FilesVoiceName, "");
    EXPECT_EQ(s.ScreenMessage, "No speech: no voices.");
    Key(platform::vk::Down); // takes the message away
    Key(platform::vk::Down);
    EXPECT_EQ(CurrentEntry(s).Name, "a");
}

TEST_F(StartUp, WithoutASoundDeviceTheWindowSaysSoOnceInTheUsersLanguage) {
    fp.audio.Open = false;
    Start();
    EXPECT_EQ(s.ScreenMessage, "No sound device: nothing can be heard.");
    EXPECT_TRUE(Has(*s.ListBitmap, platform::colors::White)) << "the text is drawn";
    form.Dispatch({platform::EventType::Paint});
    EXPECT_TRUE(Has(*s.ListBitmap, platform::colors::White)) << "a repaint keeps it";
    Key(platform::vk::Down); // takes it away
    EXPECT_TRUE(s.ScreenMessage.empty());
    // A further activation finds the device still closed but must not bring the message back once
    // a key has removed it.
    form.Dispatch({platform::EventType::Activate});
    EXPECT_TRUE(s.ScreenMessage.empty()) << "said once";

    // In Polish when the settings say so; after the reason there are no voices.
    platform::fake::FakePlatform p;
    p.audio.Open = false;
    p.speech.Voices.clear();
    p.fs.WorkDir = work.Path().string();
    work.Write("config.ini", "4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n1\r\n");
    AppState polish(p.Get());
    TForm1 f(polish);
    test_support::StartForm(f);
    // Both reasons share one message, a line for each. The line on the voices is in English even
    // though the settings ask for Polish; the line on the sound device follows them.
    EXPECT_EQ(polish.ScreenMessage,
              "No speech: no voices.\nBrak urządzenia dźwiękowego: nic nie będzie słychać.");
}

// Show and FormCreate run without an activation or a paint, so no folder has been read yet. Each
// key must cope with an empty list and leave the position, top plus row, at 0.
TEST_F(StartUp, KeysBeforeTheFirstListingFindABlankEntry) {
    std::string error;
    ASSERT_TRUE(form.Show(error));
    form.FormCreate();
    for (uint16_t k : {platform::vk::Down, platform::vk::End, platform::vk::PageDown,
                       platform::vk::Enter, platform::vk::Ctrl})
        Key(k, k == platform::vk::Ctrl ? platform::ModCtrl : 0);
    EXPECT_EQ(s.ListTop + s.ListRow, 0);
}

// Each redraw reads the folder once, so the count of reads tells the number of redraws. Four
// window events waiting together give one.
TEST_F(StartUp, TheWindowEventsOfOneTurnMakeOneRedraw) {
    Start();
    int before = fp.fs.ReadDirCalls;
    for (auto type : {platform::EventType::Resize, platform::EventType::Paint,
                      platform::EventType::Paint, platform::EventType::Resize})
        fp.window.Push({type});
    form.ProcessMessages();
    EXPECT_EQ(fp.fs.ReadDirCalls - before, 1);
    // A key between them is answered after the redraw before it.
    fp.window.Push({platform::EventType::Paint});
    fp.window.PushKey(platform::vk::Down);
    fp.window.Push({platform::EventType::Paint});
    form.ProcessMessages();
    // Counted from the same start: one redraw from the first turn and two from this one, because
    // the key keeps the two paints from being joined.
    EXPECT_EQ(fp.fs.ReadDirCalls - before, 3);
}

// The root "/" also contains the working directory, yet the list starts at the work folder: the
// nearer mount point is taken. The program's own subfolder, music/old, is not where it starts.
TEST_F(StartUp, ListsTheRootOfTheWorkingDirectorysDrive) {
    work.Folder("music/old");
    work.Folder("top");
    fp.fs.WorkDir = (work.Path() / "music/old").string();
    fp.fs.MountTable.push_back({"/", platform::DriveType::Fixed});
    fp.fs.MountTable.push_back({"/proc", platform::DriveType::Unknown});
    Start();
    EXPECT_EQ(s.CurrentDir, work.Dir());
    EXPECT_EQ(Names(), (std::vector<std::string>{"music", "top"}));
}

TEST_F(StartUp, AWorkingDirectoryOnNoUsableDriveStartsAtTheRoot) {
    // The table is replaced, not added to, so no entry of a usable type is left to choose.
    fp.fs.MountTable = {{"/proc", platform::DriveType::Unknown}};
    // The root gets an empty listing of its own, which keeps the test from depending on the
    // machine's real folders.
    fp.fs.Listings["/"] = {};
    Start();
    EXPECT_EQ(s.CurrentDir, "/");
}

} // namespace
} // namespace halvicor::test
