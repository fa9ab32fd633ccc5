// The help menu: its lines in both languages, the keys, the web pages and the picture.
#include "Fixture.h"
#include "Pictures.h"
#include "help/Help.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
namespace colors = platform::colors;
using platform::ModCtrl;

// Opens the help menu with F1, walks it with the arrows and checks three outputs side by side: the
// speech, the list picture and the bottom line, whose wordings differ for the same line. The
// fixture lets the speech run out after each step, so a test can count entries in the speech
// record and tell what a key added. Drawn text is checked by drawing it again on a reference
// picture and comparing pixels. The last test checks how web addresses are spoken and completed,
// without the program.
class Help : public Converter {
  protected:
    // The language is set after Start and before F1, so the menu opens in it. The startup speech
    // and the opening words are both run out before `from` is noted, which leaves them out of
    // later counts. A number with no texts, such as 7, is allowed.
    void Open(int32_t language = 0) {
        Start();
        s.UiLanguage = language;
        Silence();
        Key(vk::F1);
        Silence();
        from = fp.speech.Heard().size();
    }
    void Walk(uint16_t key, int n) {
        for (int i = 0; i < n; ++i) {
            Key(key);
            Silence();
        }
    }
    // `at` is a speech count taken earlier, so it is never past the end; if nothing was said
    // since, the result is empty.
    std::vector<std::string> SaidSince(size_t at) const {
        auto texts = fp.speech.Texts();
        return {texts.begin() + std::ptrdiff_t(at), texts.end()};
    }
    bool ListShows(int x, int y, const std::string& text, platform::Color c) {
        return Shows(fp.window, *s.ListBitmap, x, y, 32, text, c);
    }
    // Stricter than ListShows: the whole bottom picture has to match, so a leftover from the
    // previous line fails too.
    bool BottomShows(const std::string& text) {
        return BottomLineShows(fp.window, *s.LineBitmap, text);
    }
    size_t from = 0;
};

TEST_F(Help, OpeningSaysTheKeysOfTheMenuOverThePicture) {
    struct Case {
        int32_t language;
        const char* said;
    } cases[] = {{0, "help menu arrow up and down escape exit."},
                 {1, "Pomoc strzałki góra i dół escajp wyjście."}};
    for (const Case& c : cases) {
        // The program is started once; the second language reuses the open window after Esc.
        if (!fp.window.Opened) Start();
        s.UiLanguage = c.language;
        s.Help.Item = 7;
        Key(vk::F1);
        EXPECT_EQ(Last(), std::make_pair(2, std::string(c.said)));
        EXPECT_EQ(s.ScreenMode, ModeHelp);
        EXPECT_EQ(s.Help.Item, 1);
        // The picture unscaled at (300, 50): its 6-pixel frame and its headband, where no
        // text lies over them.
        const platform::Color magenta{255, 40, 200};
        EXPECT_EQ(s.ListBitmap->Pixel(299, 240), colors::Black);
        EXPECT_EQ(s.ListBitmap->Pixel(300, 240), magenta);
        EXPECT_EQ(s.ListBitmap->Pixel(305, 240), magenta);
        EXPECT_EQ(s.ListBitmap->Pixel(306, 240), colors::Black);
        // Inside the picture this is the point (60, 95), since its corner is at (300, 50).
        EXPECT_EQ(s.ListBitmap->Pixel(360, 145), (platform::Color{255, 221, 0}));
        Key(vk::Esc);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
    }
    EXPECT_TRUE(fp.effects.Heard().empty()) << "the menu plays no effects";
}

const std::vector<std::string> kEnglish = {
    "Move - arrow up, down, enter change directory",
    "Play, Stop plaing Enter, position arrow left, right",
    "F1 Help Menu  ",
    "F2 change drive ",
    "F3 File info",
    "F4 MP3 Tag editor",
    "F5 MP3 options",
    "F8 delte file",
    "Control repeat speaking",
    "shift convert",
    "Using Lame mp3 coding engine - press enter to visit Lame site.",
};
const std::vector<std::string> kPolish = {
    "Pozycja - strzałki, enter zmień katalog",
    "Odtwórz, Stop Enter, pozycja strzałki lewo, prawo",
    "F1 Plik pomocy  ",
    "F2 Zmień dysk ",
    "F3 informacje o pliku",
    "F4 edytor tagów mp3",
    "F5 opcje mp3",
    "F8 usuń plik",
    "Kontrol powtórz mówić",
    "shift konwertuj",
    "Korzysta z silnika kodujcego mp3 Lame - enter odwiedź stronę Lame.",
};

// Down walks to line 12 and stays there; Up walks back and stays on line 1. Polish lines 4
// and 11 begin in lower case on the way down.
TEST_F(Help, UpAndDownSayEveryLineAndStopAtTheEnds) {
    for (int32_t language : {0, 1}) {
        SCOPED_TRACE(language);
        if (!fp.window.Opened) Start();
        s.UiLanguage = language;
        Key(vk::F1);
        Silence();
        size_t at = fp.speech.Heard().size();
        Walk(vk::Down, 12);
        Walk(vk::Up, 12);
        auto said = SaidSince(at);
        ASSERT_EQ(said.size(), 24u);
        const auto& lines = language == 0 ? kEnglish : kPolish;
        for (int n = 2; n <= 11; ++n) {
            std::string down = lines[size_t(n - 1)];
            if (language == 1 && n == 4) down = "F2 zmień dysk ";
            if (language == 1 && n == 11)
                down = "korzysta z silnika kodujcego mp3 Lame - enter odwiedź stronę Lame.";
            EXPECT_EQ(said[size_t(n - 2)], down) << "down to " << n;
            EXPECT_EQ(said[size_t(23 - n)], lines[size_t(n - 1)]) << "up to " << n;
        }
        // Line 12 twice on the way down (the second at the end), line 1 twice on the way up.
        EXPECT_EQ(said[10], said[11]);
        EXPECT_EQ(said[22], lines[0]);
        EXPECT_EQ(said[23], lines[0]);
        const std::string title = language == 0 ? "Halvicor" : "Halvicor dla niewidomych";
        // A search from position 0 backwards can match only at the start, so this tests that the
        // line begins with the title.
        EXPECT_EQ(said[10].rfind(title, 0), 0u) << said[10];
        EXPECT_NE(said[10].find(SpokenAddress("www.tovimark.pl", language == 0 ? "dot" : "kropka")),
                  std::string::npos)
            << said[10];
        for (size_t i = at; i < fp.speech.Heard().size(); ++i)
            EXPECT_EQ(fp.speech.Heard()[i].voice, 2) << "the options voice";
        Key(vk::Esc);
    }
}

TEST_F(Help, EnterOnLines11And12OpensTheirPagesAndEveryLinePauses) {
    Open();
    for (int32_t line = 1; line <= 12; ++line) {
        // Set directly instead of walking, so that no line is spoken and the speech count can show
        // that Enter is silent.
        s.Help.Item = line;
        size_t heard = fp.speech.Heard().size(), opened = fp.opener.Opened.size();
        const uint64_t before = fp.clock.NowMs();
        Key(vk::Enter);
        EXPECT_EQ(fp.clock.NowMs() - before, 200u) << line;
        EXPECT_EQ(fp.speech.Heard().size(), heard) << line;
        EXPECT_EQ(s.Help.Item, line);
        EXPECT_EQ(s.ScreenMode, ModeHelp);
        const char* page = line == 11 ? kLameWebPage : line == 12 ? "http://www.tovimark.pl" : "";
        ASSERT_EQ(fp.opener.Opened.size(), opened + (*page ? 1 : 0)) << line;
        if (*page) {
            EXPECT_EQ(fp.opener.Opened.back().address, page);
            EXPECT_EQ(fp.opener.Opened.back().atMs, before) << "opened before the pause";
        }
    }
}

TEST_F(Help, CtrlRepeatsTheLineAndARepaintRedrawsItSilently) {
    Open();
    Walk(vk::Down, 4);
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(Last(), std::make_pair(2, std::string("F3 File info")));
    // Wiped first, so that the text found afterwards must come from the repaint.
    s.ListBitmap->Fill(colors::Black);
    const size_t heard = fp.speech.Heard().size();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(fp.speech.Heard().size(), heard);
    EXPECT_TRUE(ListShows(550, 110, "F3 - File Info", colors::White));
    EXPECT_TRUE(BottomShows("F3 - File Info"));
    EXPECT_EQ(s.Help.Item, 5);
}

TEST_F(Help, TheCurrentLineIsWhiteWithItsBottomTextAndTheCreditsHaveBlackCopies) {
    Open();
    EXPECT_TRUE(ListShows(20, 100, "F1 - Help Menu", colors::Gray));
    EXPECT_TRUE(ListShows(20, 250, "Using Lame mp3 coding engine", colors::Gray));
    EXPECT_TRUE(ListShows(269, 359, "Halvicor v2.0 Free", colors::Black));
    EXPECT_TRUE(BottomShows("Move, Enter"));
    Walk(vk::Down, 9);
    EXPECT_TRUE(ListShows(550, 220, "SHIFT - Convert ", colors::White));
    EXPECT_TRUE(BottomShows("SHIFT - CONVERT "));
    Walk(vk::Down, 1);
    EXPECT_TRUE(ListShows(20, 280, "Press enter to visit Lame site", colors::White));
    EXPECT_TRUE(BottomShows("Using Lame coding engine"));
    Walk(vk::Down, 1);
    EXPECT_TRUE(ListShows(199, 419, "Press enter to visit www.tovimark.pl", colors::Black));
    EXPECT_TRUE(BottomShows("Halvicor"));

    Key(vk::Esc);
    s.UiLanguage = 1;
    Key(vk::F1);
    Walk(vk::Down, 5);
    EXPECT_TRUE(ListShows(60, 150, "F4 - Edytor Tagów MP3", colors::White));
    EXPECT_TRUE(BottomShows("F4 - Eytor Tagów MP3"));
    EXPECT_TRUE(ListShows(20, 100, "F1 - Pomoc", colors::Gray));
    EXPECT_TRUE(ListShows(19, 289, "Korzysta z silnika kodujcego MP3 LAME", colors::Black));
    EXPECT_TRUE(ListShows(299, 349, "Halvicor dla niewidomych v2.0 free", colors::Black));
}

TEST_F(Help, ALanguagePastTheListShowsOnlyThePictureAndUpAndDownDoNothing) {
    Open(7);
    EXPECT_EQ(fp.speech.Heard().size(), from) << "no text to say";
    Walk(vk::Down, 3);
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(s.Help.Item, 1);
    EXPECT_EQ(fp.speech.Heard().size(), from);
    EXPECT_EQ(s.ListBitmap->Pixel(360, 145), (platform::Color{255, 221, 0}));
    // Every third pixel left of the picture or above it has to be black, which shows that no list
    // text was drawn there.
    for (int y = 0; y < 450; y += 3)
        for (int x = 0; x < 900; x += 3)
            if (x < 300 || y < 50) {
                ASSERT_EQ(s.ListBitmap->Pixel(x, y), colors::Black) << x << "," << y;
            }
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
}

TEST(SpokenAddress, SpellsTheShortPartsBetweenTheDots) {
    // In these cases parts of up to three letters are spelled and longer ones are said as words.
    // The empty part in "a..b" adds nothing between its two blanks, hence the double blank.
    struct Case {
        const char* address;
        const char* spoken;
    } cases[] = {{"www.tovimark.pl", "w w w dot tovimark dot p l"},
                 {"lame.sourceforge.io", "lame dot sourceforge dot i o"},
                 {"example", "example"},
                 {"a..b", "a dot  dot b"}};
    for (const Case& c : cases)
        EXPECT_EQ(SpokenAddress(c.address, "dot"), c.spoken) << c.address;
    EXPECT_EQ(WebPage("www.tovimark.pl"), "http://www.tovimark.pl");
    EXPECT_EQ(WebPage(kLameWebPage), kLameWebPage);
}

} // namespace
} // namespace halvicor::test
