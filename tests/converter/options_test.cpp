// The options screen: its keys, what it says and draws, and the settings file it saves.
#include "Fixture.h"
#include "Pictures.h"
#include "encoder/LameKSM.h"
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
namespace colors = platform::colors;
using platform::ModCtrl;

// The settings file as saved when nothing was changed: two bit rate indexes (4 is 256, 2 is a
// maximum of 256), four switches, the voice indexes for files, folders and options, and the
// language index. Lines end in CR LF, and the comparisons are byte for byte.
const char* const kDefaultFile =
    "4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n";

// Tests open the screen with Open(), send keys with Keys() or Down(), and then compare the
// settings in s, the fake speech and effects, the drawn pixels and the file on disk.
class Options : public Converter {
  protected:
    // The two marks are taken after F5 and what it says, so a test can look only at what its own
    // keys caused. The fakes keep everything heard since the start, which is why the counts are
    // stored instead of a list being cleared.
    void Open() {
        Start();
        Silence();
        Key(vk::F5);
        Silence();
        fromSpeech = fp.speech.Heard().size();
        fromEffect = fp.effects.Heard().size();
    }
    void Keys(const std::vector<uint16_t>& keys) {
        // Ctrl is sent together with its own modifier, the state in which it repeats a line; the
        // other keys go without modifiers.
        for (uint16_t k : keys)
            Key(k, k == vk::Ctrl ? ModCtrl : 0);
    }
    void Down(int n) { Keys(std::vector<uint16_t>(size_t(n), vk::Down)); }
    // The effects heard since the screen opened, by number.
    std::vector<int> Effects() const {
        std::vector<int> numbers;
        const auto& heard = fp.effects.Heard();
        for (size_t i = fromEffect; i < heard.size(); ++i)
            for (size_t n = 0; n < s.SoundStreams.size(); ++n)
                if (s.SoundStreams[n].Size() > 0 && heard[i].wav == s.SoundStreams[n].Data)
                    numbers.push_back(int(n + 1));
        return numbers;
    }
    std::vector<std::pair<int, std::string>> SaidSince(size_t from) const {
        std::vector<std::pair<int, std::string>> said;
        const auto& h = fp.speech.Heard();
        for (size_t i = from; i < h.size(); ++i)
            said.emplace_back(h[i].voice, h[i].text);
        return said;
    }
    // Reads the bytes unchanged, CR LF included. A file that does not exist gives an empty string,
    // so a comparison with the expected text fails.
    std::string SavedFile() const {
        std::ifstream in(work.Path() / "config.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Checks text drawn from s.ListBitmap to the window. The title is 128 high and starts at y 5,
    // so it reaches past y 120, where the first option line begins; the title checks pass 120 as
    // bottom for that reason.
    bool ListShows(int x, int y, int height, const std::string& text, platform::Color c,
                   int bottom = INT_MAX) {
        return Shows(fp.window, *s.ListBitmap, x, y, height, text, c, bottom);
    }
    size_t fromSpeech = 0, fromEffect = 0;
};

// F5 selects the files, folders and options voices in that order, and each says its own name. The
// screen's title comes last, in the options voice, index 2. No effect sounds on opening.
TEST_F(Options, OpeningSelectsTheThreeVoicesThenSaysOptions) {
    Start();
    Silence();
    size_t from = fp.speech.Heard().size();
    Key(vk::F5);
    using Said = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(SaidSince(from), (Said{{0, "English (Great Britain)"},
                                     {0, "English (Great Britain)"},
                                     {2, "English female"},
                                     {2, "Options"}}));
    EXPECT_EQ(s.ScreenMode, ModeOptions);
    EXPECT_EQ(s.Options.Item, 1);
    EXPECT_EQ(s.Options.OptionsVoiceName, "English female");
    EXPECT_TRUE(fp.effects.Heard().empty());
}

// The line and the settings after a case's keys; what a case leaves out is as after
// start-up.
struct Settings {
    // Item counts lines from 1, while the bit rates are indexes: 0 to 5 run from 96 to 320 for the
    // bit rate, and 0 to 3 from 160 to 320 for the maximum. The cases name just the fields that
    // differ, and designated initialisers must keep this order of declaration.
    int32_t item = 1, bitrate = 4, maxBitrate = 2;
    bool vbr = false, copyright = false, original = false, crc = true;
};

struct KeyCase {
    const char* name;
    std::vector<uint16_t> keys;
    std::string said; // the last text, with the options voice
    std::vector<int> effects;
    Settings after;
};

class OptionKeys : public Options, public ::testing::WithParamInterface<KeyCase> {};

// Runs one row of the table: opens the screen, presses the keys, then checks the last text, the
// effects since opening and the whole set of values. Checking them all shows that a key changed
// its own line and left the others alone.
TEST_P(OptionKeys, ChangeSayAndSoundAsTheKeyTableSays) {
    const KeyCase& c = GetParam();
    const Settings& want = c.after;
    Open();
    Keys(c.keys);
    ASSERT_FALSE(fp.speech.Heard().empty());
    EXPECT_EQ(Last(), std::make_pair(2, c.said));
    EXPECT_EQ(Effects(), c.effects);
    EXPECT_EQ(s.Options.Item, want.item);
    EXPECT_EQ(s.BitrateIndex, want.bitrate);
    EXPECT_EQ(s.MaxBitrateIndex, want.maxBitrate);
    const TLameKSM& e = *s.Mp3Encoder;
    EXPECT_EQ(e.EnableVBR(), want.vbr ? LameTrue : LameFalse);
    EXPECT_EQ(e.WriteVBRHeader, e.EnableVBR()) << "VBR goes through its setter";
    EXPECT_EQ(e.Copyright, want.copyright ? LameTrue : LameFalse);
    EXPECT_EQ(e.Original, want.original ? LameTrue : LameFalse);
    EXPECT_EQ(e.CRC, want.crc ? LameTrue : LameFalse);
    EXPECT_EQ(s.ScreenMode, ModeOptions);
    // The effect is heard to its end before the line is spoken.
    if (!fp.effects.Heard().empty() && fp.effects.Heard().size() > fromEffect) {
        EXPECT_GE(fp.speech.Heard().back().startMs, fp.effects.Heard().back().endMs);
    }
}

const std::vector<uint16_t> kTenDowns(10, vk::Down);

// A key at a limit still sounds and says its line again. Five Lefts take the bit rate index from 4
// to 0 in four steps, and the fifth changes nothing but is the fifth effect 2. Enter, Space and F5
// neither sound nor speak, so the last text is still the "Options" said on opening. The case names
// become test names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionKeys,
    ::testing::Values(
        KeyCase{"UpOnLine1", {vk::Up}, "MP3 BIT RATE 256", {4}, {.item = 1}},
        KeyCase{"DownPastLine10",
                kTenDowns,
                "Language version ",
                std::vector<int>(10, 5),
                {.item = 10}},
        KeyCase{"RightStopsAt320",
                {vk::Right, vk::Right},
                "MP3 BIT RATE 320",
                {3, 3},
                {.item = 1, .bitrate = 5}},
        KeyCase{"LeftStopsAt96",
                std::vector<uint16_t>(5, vk::Left),
                "MP3 BIT RATE 96",
                {2, 2, 2, 2, 2},
                {.item = 1, .bitrate = 0}},
        KeyCase{"MaxRightStopsAt320",
                {vk::Down, vk::Right, vk::Right},
                "MP3 MAX BIT RATE 320",
                {5, 3, 3},
                {.item = 2, .maxBitrate = 3}},
        KeyCase{"MaxLeftStopsAt160",
                {vk::Down, vk::Left, vk::Left, vk::Left},
                "MP3 MAX BIT RATE 160",
                {5, 2, 2, 2},
                {.item = 2, .maxBitrate = 0}},
        KeyCase{"VbrRightTwiceStaysOn",
                {vk::Down, vk::Down, vk::Right, vk::Right},
                "Enable VBR True",
                {5, 5, 3, 3},
                {.item = 3, .vbr = true}},
        KeyCase{"VbrLeftTurnsItOff",
                {vk::Down, vk::Down, vk::Right, vk::Left},
                "Enable VBR False",
                {5, 5, 3, 2},
                {.item = 3, .vbr = false}},
        KeyCase{"CopyrightOn",
                {vk::Down, vk::Down, vk::Down, vk::Right},
                "Copyright True",
                {5, 5, 5, 3},
                {.item = 4, .copyright = true}},
        KeyCase{"OriginalOn",
                {vk::Down, vk::Down, vk::Down, vk::Down, vk::Right},
                "Original True",
                {5, 5, 5, 5, 3},
                {.item = 5, .original = true}},
        KeyCase{"CrcOff",
                {vk::Down, vk::Down, vk::Down, vk::Down, vk::Down, vk::Left},
                "CRC False",
                {5, 5, 5, 5, 5, 2},
                {.item = 6, .crc = false}},
        KeyCase{"CtrlRepeatsWithoutASound",
                {vk::Down, vk::Ctrl},
                "MP3 MAX BIT RATE 256",
                {5},
                {.item = 2}},
        KeyCase{"EnterDoesNothing", {vk::Enter, vk::Space, vk::F5}, "Options", {}, {.item = 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The change itself is made before the line is spoken, so the last text already has the new value
// 320. The three voice names come first, in the same order as on opening.
TEST_F(Options, LeftAndRightSelectTheThreeVoicesAgainBeforeTheLineIsSaid) {
    Open();
    Keys({vk::Right});
    using Said = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(SaidSince(fromSpeech), (Said{{0, "English (Great Britain)"},
                                           {0, "English (Great Britain)"},
                                           {2, "English female"},
                                           {2, "MP3 BIT RATE 320"}}));
}

TEST_F(Options, WithOneVoiceTheStoredIndexStaysUntilItsLineIsChanged) {
    // One voice leaves 0 as the only installed index, while the stored options voice is 2. The
    // screen shows the installed voice's name but leaves the stored number as it is.
    fp.speech.Voices = {platform::fake::StandardVoices()[0]};
    Open(); // no settings file: the options voice is 2
    EXPECT_EQ(s.Options.OptionsVoiceName, "English (Great Britain)");
    Down(6);
    Keys({vk::Right});
    EXPECT_EQ(s.FilesVoiceIndex, 0);
    EXPECT_EQ(Last(), std::make_pair(0, std::string("voice files English (Great Britain)")));
    Down(2);
    EXPECT_EQ(s.OptionsVoiceIndex, 2) << "walking and the other lines leave it";
    Keys({vk::Right});
    EXPECT_EQ(s.OptionsVoiceIndex, 0) << "the highest index";
    s.OptionsVoiceIndex = 2;
    Keys({vk::Left});
    EXPECT_EQ(s.OptionsVoiceIndex, 1);
}

TEST_F(Options, TheVoiceLinesWalkTheInstalledVoicesInTheirOrder) {
    fp.speech.Voices.clear();
    // Each voice has its index in its name, so the spoken text and the voice number can be checked
    // against each other. The list is long enough to show that indexes above 100 work too.
    for (int i = 0; i < 133; ++i)
        fp.speech.Voices.push_back({"v" + std::to_string(i), "Voice " + std::to_string(i)});
    Open();
    Down(6);
    Keys({vk::Right});
    EXPECT_EQ(s.FilesVoiceIndex, 1);
    EXPECT_EQ(s.Options.FilesVoiceName, "Voice 1");
    EXPECT_EQ(Last(), std::make_pair(1, std::string("voice files Voice 1")));
    EXPECT_TRUE(ListShows(400, 320, 28, " - Voice 1", colors::White));
    EXPECT_TRUE(ListShows(400, 380, 28, " - Voice 2", colors::Gray));

    // Starting at the last of the 133 voices, Right must stay at 132; at the other end, Left on
    // the folders line stays at 0. Each voice line is spoken in the voice it sets, so the number
    // in Last() changes from line to line.
    s.FilesVoiceIndex = 132;
    Keys({vk::Right});
    EXPECT_EQ(s.FilesVoiceIndex, 132);
    EXPECT_EQ(Last(), std::make_pair(132, std::string("voice files Voice 132")));
    Keys({vk::Down, vk::Left});
    EXPECT_EQ(s.DirsVoiceIndex, 0);
    EXPECT_EQ(Last(), std::make_pair(0, std::string("voice directories Voice 0")));
    Keys({vk::Down, vk::Left});
    EXPECT_EQ(s.OptionsVoiceIndex, 1);
    EXPECT_EQ(Last(), std::make_pair(1, std::string("voice options Voice 1")));
    Keys({vk::Up});
    EXPECT_EQ(Effects().back(), 4);
    EXPECT_EQ(Last(), std::make_pair(0, std::string("voice directories Voice 0")));
}

TEST_F(Options, TheLanguageLineSwitchesTheWholeScreenAtOnce) {
    // Voices the user chose: they stay whatever the language.
    Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n1\r\n1\r\n1\r\n0\r\n");
    Open();
    EXPECT_TRUE(ListShows(295, 5, 128, "Options:", colors::White, 120));
    Down(9);
    Keys({vk::Right});
    EXPECT_EQ(s.UiLanguage, 1);
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Wersja językowa ")));
    // The Polish title is drawn at x 345 and the English one at 295, so the second check shows
    // that the old title was wiped and not just drawn over.
    EXPECT_TRUE(ListShows(345, 5, 128, "Opcje:", colors::White, 120));
    EXPECT_FALSE(ListShows(295, 5, 128, "Options:", colors::White, 120));
    EXPECT_TRUE(ListShows(80, 420, 28, "Wersja językowa ", colors::White));
    EXPECT_TRUE(ListShows(400, 420, 28, " - Polski", colors::White));
    EXPECT_TRUE(ListShows(80, 180, 28, "Włącz VBR ", colors::Gray));
    EXPECT_TRUE(ListShows(450, 270, 28, "-    TAK", colors::Gray));
    EXPECT_TRUE(BottomLineShows(fp.window, *s.LineBitmap, "Wersja językowa "));
    // Every language of the list follows, and the line stops at the last.
    for (int32_t language = 2; language <= 7; ++language)
        Keys({vk::Right});
    EXPECT_EQ(s.UiLanguage, 6);
    for (int32_t language = 5; language >= 1; --language)
        Keys({vk::Left});
    EXPECT_EQ(s.UiLanguage, 1);

    Keys({vk::Up});
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Głos opcji English (America)")));
    Keys({vk::Up, vk::Up, vk::Up, vk::Up, vk::Up, vk::Up, vk::Right});
    EXPECT_EQ(Last(), std::make_pair(1, std::string("VBR tak")));
    EXPECT_TRUE(ListShows(450, 180, 28, "-    TAK", colors::White));
    Keys({vk::Down, vk::Right});
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Prawa autorskie tak")));

    Down(6);
    Keys({vk::Left});
    EXPECT_EQ(s.UiLanguage, 0);
    EXPECT_EQ(Last(), std::make_pair(1, std::string("Language version ")));
    EXPECT_TRUE(ListShows(295, 5, 128, "Options:", colors::White, 120));
    EXPECT_TRUE(ListShows(400, 420, 28, " - English", colors::White));
}

// An addition to the options of old: with the built-in voice, whose voices speak one
// language each, a voice line still at the old language's start follows the language to
// the new one's first voice, and the screen says so; a line the user chose stays. The
// system's voice speaks every language: nothing moves.
TEST_F(Options, VoiceLinesAtTheirStartFollowTheLanguage) {
    struct Case {
        std::string voices; // lines 7 to 9 of config.ini
        bool system;
        int32_t files, dirs, options; // after the switch to Polish
        std::string notice;
    } cases[] = {
        {"0\r\n0\r\n2", false, 3, 3, 3,
         "Głosy przeniesione na język polski: pliki, katalogi, opcje."},
        {"0\r\n4\r\n2", false, 3, 4, 3, "Głosy przeniesione na język polski: pliki, opcje."},
        {"1\r\n4\r\n1", false, 1, 4, 1, ""},
        {"0\r\n0\r\n0", true, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voices);
        fp.speech.UsersVoiceFirst = c.system;
        // A case without a notice ends in Polish, so the language is set back before the next case
        // opens the screen.
        s.UiLanguage = 0;
        Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n" + c.voices + "\r\n0\r\n");
        Open();
        Down(9);
        Keys({vk::Right});
        EXPECT_EQ(s.UiLanguage, 1);
        EXPECT_EQ(std::vector<int32_t>({s.FilesVoiceIndex, s.DirsVoiceIndex, s.OptionsVoiceIndex}),
                  std::vector<int32_t>({c.files, c.dirs, c.options}));
        EXPECT_EQ(s.ScreenMessage, c.notice);
        // The notice is spoken as part of the language line, in the options voice as it is after
        // the move: 3 in the first two cases.
        EXPECT_EQ(Last(), std::make_pair(int(c.options), "Wersja językowa " + c.notice));
        if (!c.notice.empty()) {
            // Shown until the next key, which does what it does on the screen: back to
            // English at once. The moved lines go back to English's start, the line the
            // user chose stays.
            Keys({vk::Left});
            EXPECT_EQ(s.UiLanguage, 0);
            EXPECT_EQ(s.FilesVoiceIndex, 0);
            EXPECT_EQ(s.OptionsVoiceIndex, 2);
            EXPECT_EQ(s.DirsVoiceIndex, c.dirs == 4 ? 4 : 0);
            // Only the beginning is compared, because the rest depends on whether the folders
            // voice moved too. rfind from position 0 finds nothing but a match at the very start.
            EXPECT_EQ(s.ScreenMessage.rfind("Voices moved to English: files", 0), 0u)
                << s.ScreenMessage;
            Keys({vk::Up});
            EXPECT_TRUE(s.ScreenMessage.empty());
            EXPECT_EQ(s.Options.Item, 9) << "the key that took the notice away moved too";
        }
        // F5 does nothing inside this screen, so it must be closed before the next case can open
        // it again.
        Keys({vk::Esc});
    }
}

// Without a settings file, the system's voice starts every line at the user's own voice;
// a settings file keeps its lines.
TEST_F(Options, WithTheSystemVoiceEveryLineStartsAtTheUsersOwnVoice) {
    // Set before the start, because the starting indexes are chosen when the program finds no
    // settings file.
    fp.speech.UsersVoiceFirst = true;
    Open();
    EXPECT_EQ(std::vector<int32_t>({s.FilesVoiceIndex, s.DirsVoiceIndex, s.OptionsVoiceIndex}),
              std::vector<int32_t>({0, 0, 0}));
    Keys({vk::Esc});
    EXPECT_EQ(SavedFile(), "4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n0\r\n0\r\n");
    // The ninth line of this file is 2. Activation reads it, and that number wins over the user's
    // own voice at index 0.
    Config(kDefaultFile);
    form.on_activate();
    EXPECT_EQ(s.OptionsVoiceIndex, 2);
}

TEST_F(Options, TheCurrentLineIsWhiteAndItsLabelOnTheBottomLine) {
    Open();
    EXPECT_TRUE(ListShows(80, 120, 28, "MP3 BitRate ", colors::White));
    EXPECT_TRUE(ListShows(450, 120, 28, "-    256", colors::White));
    EXPECT_TRUE(ListShows(80, 150, 28, "MP3 Max BitRate ", colors::Gray));
    EXPECT_TRUE(ListShows(450, 270, 28, "-    TRUE", colors::Gray));
    EXPECT_TRUE(ListShows(450, 240, 28, "-    FALSE", colors::Gray));
    EXPECT_TRUE(BottomLineShows(fp.window, *s.LineBitmap, "MP3 BitRate"));
    Down(7);
    EXPECT_TRUE(ListShows(80, 350, 28, "Voice directories ", colors::White));
    EXPECT_TRUE(ListShows(80, 120, 28, "MP3 BitRate ", colors::Gray));
    EXPECT_TRUE(BottomLineShows(fp.window, *s.LineBitmap, "Voice Directories "));

    // A repaint leaves the window black until the next key; Ctrl draws it again.
    form.Dispatch({platform::EventType::Paint});
    // Looking at every seventh pixel each way keeps the sweep short, and a line of text 28 high
    // still crosses four of the rows looked at.
    for (int y = 0; y < fp.window.Height(); y += 7)
        for (int x = 0; x < fp.window.Width(); x += 7)
            ASSERT_EQ(fp.window.Pixel(x, y), colors::Black) << x << "," << y;
    Keys({vk::Ctrl});
    EXPECT_EQ(Last(), std::make_pair(0, std::string("voice directories English (Great Britain)")));
    EXPECT_TRUE(ListShows(80, 350, 28, "Voice directories ", colors::White));
}

TEST_F(Options, EscSavesTheTenLinesEvenWithoutAChangeAndReturnsSilently) {
    Open();
    // The count is taken before Esc, so a rise shows that the folder was read again and not left
    // as an old picture of the list.
    const int listings = fp.fs.ReadDirCalls;
    Keys({vk::Esc});
    EXPECT_EQ(SavedFile(), kDefaultFile);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(fp.speech.Heard().size(), fromSpeech) << "nothing is said";
    EXPECT_GT(fp.fs.ReadDirCalls, listings) << "the list is read and drawn again";

    // A later save replaces the file whole and keeps its mode.
    fs::permissions(work.Path() / "config.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Keys({vk::F5, vk::Down, vk::Down, vk::Right, vk::Esc});
    EXPECT_EQ(SavedFile(), "4\r\n2\r\nTRUE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n");
    EXPECT_EQ(fs::status(work.Path() / "config.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(work.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4u) << "the three data files and config.ini, no temporary left";
}

// The indexes 17 and -3 lie outside the lists and are shown as the nearest ends, 320 and 160. A
// key first brings the index to that end and then steps: Right makes -3 into 0 and then 1, Left
// makes 17 into 5 and then 4. The file then holds 4 and 1.
TEST_F(Options, BitratesOutOfRangeShowAtTheirLimitAndAreSavedSo) {
    Config("17\r\n-3\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n");
    Open();
    EXPECT_EQ(s.BitrateIndex, 17) << "kept as read until the screen saves";
    EXPECT_TRUE(ListShows(450, 120, 28, "-    320", colors::White));
    EXPECT_TRUE(ListShows(450, 150, 28, "-    160", colors::Gray));
    Keys({vk::Down, vk::Ctrl});
    EXPECT_EQ(Last(), std::make_pair(2, std::string("MP3 MAX BIT RATE 160")));
    Keys({vk::Right, vk::Up, vk::Left});
    EXPECT_EQ(Last(), std::make_pair(2, std::string("MP3 BIT RATE 256")));
    Keys({vk::Esc});
    EXPECT_EQ(SavedFile(), "4\r\n1\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n");
}

// A write that fails leaves the old file as it was; the error is shown and said, and the
// list is back.
TEST_F(Options, ASaveThatFailsKeepsTheOldFileAndSaysWhy) {
    struct Case {
        const char* name;
        bool fullDisk; // otherwise the folder is gone
        const char* said;
    };
    // A file past its size limit is what the system calls too large.
    for (const Case c :
         {Case{"full disk", true, "The settings were not saved. The file is too large."},
          Case{"folder gone", false,
               "The settings were not saved. There is no such file or folder."}}) {
        SCOPED_TRACE(c.name);
        const std::string old = "5\r\n3\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n0\r\n";
        Config(old);
        // The window stays open from the first case to the second, so the program is started once
        // only.
        if (!fp.window.Opened) Start();
        TempDir elsewhere;
        // The folder "gone" is never made inside the other temporary folder, so a save there finds
        // no place to write. The old settings file lies in work and can be read afterwards.
        if (!c.fullDisk) fp.fs.WorkDir = (elsewhere.Path() / "gone").string();
        Silence();
        Key(vk::F5);
        // Changes the bit rate, so a save that did get through would differ from the old file in
        // its first line.
        Keys({vk::Left});
        // Drops the messages of the case before, so that index 0 below is the one from this save.
        fp.messageBox.Texts.clear();
        const int listings = fp.fs.ReadDirCalls;

        // The settings file may not grow past a few bytes: as a disk that is full.
        struct rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write returns an error instead, and that is the failure the program
        // has to report.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fullDisk) {
            struct rlimit tiny = before;
            // Only the soft limit is lowered. The hard limit stays as it was, so the old value can
            // be set again without special rights. Eight bytes are far fewer than the ten lines
            // need.
            tiny.rlim_cur = 8;
            setrlimit(RLIMIT_FSIZE, &tiny);
        }
        Keys({vk::Esc});
        // The limit holds for the whole process, the test's own output included, so it is lifted
        // straight after the key. The signal's old handling comes back second, when no small limit
        // is left to raise it.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);

        EXPECT_EQ(SavedFile(), old);
        ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
        const std::string& error = fp.messageBox.Texts[0];
        EXPECT_EQ(error, c.said);
        EXPECT_EQ(Last(), std::make_pair(2, error));
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        EXPECT_GT(fp.fs.ReadDirCalls, listings);
        // Points the program back at the test's own folder, where the next case writes its
        // settings file.
        fp.fs.WorkDir = work.Path().string();
    }
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(work.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4u) << "no temporary file left";
}

} // namespace
} // namespace halvicor::test
