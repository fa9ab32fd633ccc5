// Every screen in every language of the list: what is said and drawn comes from the
// language's catalogue (English and Polish written out here), and the layouts computed
// from the widths keep the texts apart and inside the picture.
#include "Media.h"
#include "platform/i18n/Catalogues.h"
#include "platform/i18n/Format.h"
#include "platform/i18n/Languages.h"

#include <algorithm>
#include <functional>
#include <map>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

// What the compiled catalogue of a language says for a text: its translation, else the
// English, as the program falls back.
class Catalogue {
  public:
    // For the source language no file is read and catalog_ stays empty, so each lookup returns the
    // English. An unreadable catalogue fails the test but leaves the object usable in the same
    // way.
    explicit Catalogue(size_t language) {
        if (language == size_t(i18n::kSourceLanguage)) return;
        const std::string path = std::string(HALVICOR_TEST_LOCALE_DIR) + "/" +
                                 std::string(i18n::Languages()[language].code) + ".mo";
        std::string error;
        catalog_ = i18n::ReadCatalogue(path, error);
        if (!catalog_) ADD_FAILURE() << path << ": " << error;
    }
    // A null context becomes nullopt, a lookup without context. The drawn "NO" passes "drawn
    // answer" instead, so that it can have a translation of its own.
    std::string Text(const char* context, const char* english) const {
        const auto ctx = context ? std::optional<std::string_view>(context) : std::nullopt;
        if (catalog_)
            if (auto t = catalog_->Find(ctx, english)) return std::string(*t);
        return english;
    }
    // The entry is found by its singular text and n picks the form. Without a translation the
    // English rule applies: 1 gives `one`, 0 or 16 gives `many`. The {0} is still in the result,
    // for the caller to format.
    std::string Plural(const char* one, const char* many, uint64_t n) const {
        if (catalog_)
            if (auto t = catalog_->FindPlural(std::nullopt, one, n)) return std::string(*t);
        return n == 1 ? one : many;
    }

  private:
    std::optional<i18n::MoCatalog> catalog_;
};

// The program started in a language, its pictures recording what they draw.
class InLanguage : public Converter,
                   public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {
  public:
    using Converter::Key;
    using Converter::Last;

    // The files and the configuration, whose tenth line is the language number, must be there
    // before Start reads them. The recording canvases replace the bitmaps after it, so they hold
    // what the keys draw later and not the first picture.
    void StartIn(size_t language) {
        work.Folder("sub");
        work.Write("sub/a.wav", WavFile(16, 2, 44100, 400));
        Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n" +
               std::to_string(language) + "\r\n");
        Start();
        s.ListBitmap = std::make_unique<RecordingCanvas>(900, 450);
        s.LineBitmap = std::make_unique<RecordingCanvas>(900, 150);
    }
    // The cast holds only once StartIn has put in the recording canvas.
    RecordingCanvas& List() { return static_cast<RecordingCanvas&>(*s.ListBitmap); }
    // The keys, each after the speech before it has run out; the last text said.
    std::string Said(std::initializer_list<uint16_t> keys, uint8_t modifiers = 0) {
        for (uint16_t k : keys) {
            Silence();
            Key(k, modifiers);
        }
        return Last().second;
    }
    // The front copy of what is drawn on row y, other than at x `besides`.
    std::string DrawnOn(int y, int besides = -1) {
        // Searched from the last drawing back, since the front copy is drawn after the one behind
        // it. With `besides` at a label's x, the value on the same row is found.
        for (auto it = List().Texts.rbegin(); it != List().Texts.rend(); ++it)
            if (it->y == y && it->x != besides) return it->text;
        return "";
    }
    // Into the folder "sub", onto its WAV file.
    void OnTheWavFile() {
        // The entry for the parent folder stands just above the file, so Down is needed after
        // Enter.
        test_support::Select(s, "sub");
        Said({vk::Enter, vk::Down});
    }
};

// Each case has two expectations. `expected` asks the catalogue and so serves every language of
// the list, while the written English and Polish texts catch a catalogue that has itself changed,
// which `expected` alone would accept.
struct Case {
    const char* what;
    // What the user does, and what is then said or drawn.
    std::function<std::string(InLanguage&)> act;
    const char *english, *polish;
    // The same as the catalogue of any language has it.
    std::function<std::string(const Catalogue&)> expected;
};

// A case's position here becomes the number in its test's name, so a case put in the middle
// renumbers those after it.
const Case kCases[] = {
    {"the title, said at start", [](InLanguage& t) { return t.Last().second; },
     "Halvicor for blinds", "Halvicor dla niewidomych",
     [](const Catalogue& c) { return c.Text(nullptr, "Halvicor for blinds"); }},
    {"a list entry: the parent folder, said on Up",
     [](InLanguage& t) {
         t.OnTheWavFile();
         return t.Said({vk::Up});
     },
     "up", "up", [](const Catalogue& c) { return c.Text(nullptr, "up"); }},
    {"a question, said", [](InLanguage& t) { return t.Said({vk::Esc}); }, "Exit program? no ",
     "WYJŚCIE Z PROGRAMU? nie",
     [](const Catalogue& c) { return c.Text(nullptr, "Exit program? no "); }},
    {"a question's title, drawn",
     [](InLanguage& t) {
         // Said is called for its key presses here; the spoken text is dropped and the drawn one
         // read.
         t.Said({vk::Esc});
         return t.DrawnOn(50);
     },
     "EXIT ? ", "WYJŚCIE ? ", [](const Catalogue& c) { return c.Text(nullptr, "EXIT ? "); }},
    {"a question's answer, drawn",
     [](InLanguage& t) {
         t.Said({vk::Esc});
         return t.List().At(250, 100)->text;
     },
     "NO", "NIE", [](const Catalogue& c) { return c.Text("drawn answer", "NO"); }},
    {"a message: F8 on a folder", [](InLanguage& t) { return t.Said({vk::F8}); }, "Select file",
     "Wybierz plik", [](const Catalogue& c) { return c.Text(nullptr, "Select file"); }},
    {"the options screen's title, drawn",
     [](InLanguage& t) {
         t.Said({vk::F5});
         return t.DrawnOn(5);
     },
     "Options:", "Opcje:", [](const Catalogue& c) { return c.Text(nullptr, "Options:"); }},
    {"an option's value: a switch, drawn",
     [](InLanguage& t) {
         t.Said({vk::F5});
         // The label at x 80 is passed over, which leaves the value. Its leading dash and spaces
         // are not part of the translated text, so `expected` adds them.
         return t.DrawnOn(180, 80);
     },
     "-    FALSE", "-    NIE",
     [](const Catalogue& c) { return "-    " + c.Text("switch", "FALSE"); }},
    {"an option's value: a switch, said",
     [](InLanguage& t) {
         return t.Said({vk::F5, vk::Down, vk::Down, vk::Right});
     },
     "Enable VBR True", "VBR tak",
     [](const Catalogue& c) { return c.Text(nullptr, "Enable VBR True"); }},
    {"an F3 line with its plural: the bits of a sample, said",
     [](InLanguage& t) {
         t.OnTheWavFile();
         return t.Said({vk::F3});
     },
     " 16 bits per sample", " 16 bitów na sampel",
     [](const Catalogue& c) {
         // Two steps: the plural of 16 gives "{0} bits", formatted to "16 bits", and that fills
         // "{0} per sample" to make "16 bits per sample". The space in front is outside the
         // catalogue.
         return " " + i18n::Format(c.Text(nullptr, "{0} per sample"),
                                   i18n::Format(c.Plural("{0} bit", "{0} bits", 16), 16));
     }},
    {"an F3 line with its plural: the channels, drawn",
     [](InLanguage& t) {
         t.OnTheWavFile();
         t.Said({vk::F3});
         return t.DrawnOn(200, 100);
     },
     "2 channels", "2 kanały",
     [](const Catalogue& c) {
         // The singular is the lookup key, so its trailing space has to stay as it is.
         return i18n::Format(c.Plural("{0} channel ", "{0} channels", 2), 2);
     }},
    {"an F3 line's label, drawn",
     [](InLanguage& t) {
         t.OnTheWavFile();
         t.Said({vk::F3});
         return t.List().At(100, 150)->text;
     },
     "Bits Per Sample - ", "Bity na Sampel - ",
     [](const Catalogue& c) { return c.Text(nullptr, "Bits Per Sample - "); }},
    {"the help menu's line, said on Ctrl",
     [](InLanguage& t) {
         t.Said({vk::F1});
         // Said gives its modifiers to all its keys, so F1 goes in a call of its own, without
         // Ctrl.
         return t.Said({vk::Ctrl}, platform::ModCtrl);
     },
     "Move - arrow up, down, enter change directory", "Pozycja - strzałki, enter zmień katalog",
     [](const Catalogue& c) {
         return c.Text(nullptr, "Move - arrow up, down, enter change directory");
     }},
};

using EveryScreen = InLanguage;

TEST_P(EveryScreen, SpeaksAndDrawsTheLanguagesCatalogue) {
    const auto [number, language] = GetParam();
    const Case& c = kCases[number];
    SCOPED_TRACE(c.what);
    StartIn(language);
    const std::string got = c.act(*this);
    const Catalogue catalogue(language);
    EXPECT_EQ(got, c.expected(catalogue));
    // English is the code's text, Polish the catalogue's as it was written in the code.
    if (language == 0) {
        EXPECT_EQ(got, c.english);
    }
    if (language == 1) {
        EXPECT_EQ(got, c.polish);
    }
}

// The languages come from the program's own list, so one added there is run through every case.
INSTANTIATE_TEST_SUITE_P(Languages, EveryScreen,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(kCases)),
                                            ::testing::Range(size_t(0), i18n::Languages().size())),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique; the case number and the language
                             // code together make it so.
                             return std::to_string(std::get<0>(info.param)) + "_" +
                                    std::string(i18n::Languages()[std::get<1>(info.param)].code);
                         });

// A language with no layout placed by hand (German), its texts wider than the English ones
// (a test catalogue in place of the shipped one).
class Computed : public Converter {
  protected:
    // The language's position in the list, written to the configuration as its last line; it must
    // change if the list is reordered.
    static constexpr int32_t kGerman = 2;

    // The program folder is a temporary one holding links to the data files, so that the test
    // catalogues are found in place of the shipped ones. ProgramDir has to be set before Start.
    void SetUp() override {
        for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
            fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name, program.Path() / name);
        fp.fs.ProgramDir = program.Path().string();
        work.Write("song.wav", WavFile(16, 2, 44100, 400));
        work.Write("tagged.mp3", "no MP3 sound");
        Config("4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n" +
               std::to_string(kGerman) + "\r\n");
        Start();
        s.ListBitmap = std::make_unique<RecordingCanvas>(900, 450);
        s.LineBitmap = std::make_unique<RecordingCanvas>(900, 150);
    }
    RecordingCanvas& List() { return static_cast<RecordingCanvas&>(*s.ListBitmap); }
    int Width(const DrawnText& t) { return List().TextWidth(t.height, t.text); }
    int Width(int height, const std::string& text) { return List().TextWidth(height, text); }
    // The texts drawn at `height` in `colour`s other than black (the copies that stand out).
    std::vector<DrawnText> Front(int height) {
        std::vector<DrawnText> texts;
        // Without the colour test a text with a black copy behind it would be counted twice.
        for (const DrawnText& t : List().Texts)
            if (t.height == height && t.color != platform::colors::Black) texts.push_back(t);
        return texts;
    }
    // Where the text drawn on row y begins; -1 when none is.
    int XOf(const std::string& text, int y) {
        // The first drawing that matches is taken, and the text must match whole, trailing spaces
        // included.
        for (const DrawnText& t : List().Texts)
            if (t.text == text && t.y == y) return t.x;
        return -1;
    }

    TempDir program{"halvicor", test_support::BesideCatalogues{HALVICOR_LAYOUT_LOCALE_DIR}};
};

TEST_F(Computed, TheHelpMenusRowsSpreadTheirTextsInsideThePictureWithoutOverlapping) {
    Key(vk::F1);
    const std::vector<DrawnText> texts = Front(32);
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[0].text, "Bewegen - Pfeile, Eingabe");
    EXPECT_EQ(texts[14].text, "Eingabetaste: www.tovimark.pl besuchen");
    std::map<int, std::vector<DrawnText>> rows;
    for (const DrawnText& t : texts)
        rows[t.y].push_back(t);
    EXPECT_EQ(rows.size(), 10u);
    for (auto& [y, row] : rows) {
        SCOPED_TRACE(y);
        // Texts are recorded in the order drawn, while the gap check below compares neighbours
        // from left to right.
        std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.x < b.x; });
        EXPECT_EQ(row.front().x, 20) << row.front().text;
        if (row.size() > 1) {
            // The picture is 900 wide with a margin of 20 on both sides, so the last text ends at
            // 880, give or take rounding.
            EXPECT_NEAR(row.back().x + Width(row.back()), 880, 2);
        }
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_GE(row[i].x, row[i - 1].x + Width(row[i - 1]) + 15)
                << row[i - 1].text << " | " << row[i].text;
    }
}

TEST_F(Computed, TitlesAreCentredWhereTheEnglishOnesAreAndValuesFollowTheWidestLabel) {
    Key(vk::F5);
    const int title = XOf("Optionen:", 0);
    // Compares middles, not left edges: were the English title 400 wide and the German 500, the
    // middle would be 300 + 200 = 500 and the German title would begin at 250.
    EXPECT_NEAR(title + Width(128, "Optionen:") / 2, 300 + Width(128, "Options:") / 2, 1);
    // The bit rates' group of lines (1 to 6), and the voices' (7 to 10).
    const int bitrates = 80 + Width(28, "Bitrate des MP3-Kodierers in kbit/s ");
    // Makes sure the label is long enough for its width to decide the column; otherwise the checks
    // below would prove little.
    ASSERT_GT(bitrates, 450);
    EXPECT_EQ(XOf("-    256", 120), bitrates);
    EXPECT_EQ(XOf("-    TRUE", 270), bitrates);
    const int voices = 80 + Width(28, "Stimme der Ordnernamen ");
    ASSERT_GT(voices, 400);
    EXPECT_EQ(XOf(" - Deutsch", 420), voices) << "the language by its own name";
    Key(vk::Esc);

    test_support::Select(s, "song.wav");
    Key(vk::F3);
    const int values = 100 + Width(20, "Bits je Abtastwert der Datei - ");
    ASSERT_GT(values, 300);
    // The value is expected in English although the screen is German, as happens for a text the
    // catalogue does not translate.
    EXPECT_EQ(XOf("16 bits", 150), values);
    EXPECT_EQ(XOf("2 channels", 200), values);
    Key(vk::Esc);

    test_support::Select(s, "tagged.mp3");
    Key(vk::F4);
    EXPECT_EQ(XOf("Titel des Musikstücks, wie er dasteht - ", 50), 100);
    EXPECT_GT(100 + Width(20, "Titel des Musikstücks, wie er dasteht - "), 400);
    EXPECT_EQ(XOf("", 50), 100 + Width(20, "Titel des Musikstücks, wie er dasteht - "))
        << "the empty title's value after the widest label";
    Key(vk::Esc);

    // The Esc before this one closes the F4 screen; this one, in the list, asks the exit question.
    Key(vk::Esc);
    const int exit = XOf("BEENDEN ? ", 50);
    EXPECT_NEAR(exit + Width(63, "BEENDEN ? ") / 2, 370 + Width(63, "EXIT ? ") / 2, 1);
}

} // namespace
} // namespace halvicor::test
