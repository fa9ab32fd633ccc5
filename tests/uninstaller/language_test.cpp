// The uninstaller speaks the converter's language: the number on the tenth line of the
// installation's config.ini, with the texts of the installation's catalogues.
#include "Fixture.h"
#include "platform/Keys.h"
#include "support/Fifo.h"
#include "uninstaller/Language.h"

namespace uninstaller::test {
namespace {

// The converter's first nine settings, each line ended by `end`.
std::string NineLines(const std::string& end = "\r\n") {
    std::string text;
    for (const char* line : {"4", "2", "FALSE", "FALSE", "FALSE", "TRUE", "0", "0", "2"})
        text += line + end;
    return text;
}
// The settings with `language` on their tenth line.
std::string Settings(const std::string& language, const std::string& end = "\r\n") {
    return NineLines(end) + language + end;
}
// The settings with "1x" on their tenth line, which begins one byte before those read end.
std::string CutAtTheLimit() {
    std::string text = Settings("1x");
    text.insert(1, std::string(kMaxSettingsBytes - 1 - NineLines().size(), ' '));
    return text;
}

TEST(InstalledLanguage, IsTheTenthLineOfTheSettingsOrEnglish) {
    const TempDir folder{"uninstaller-language"};
    struct Case {
        const char* what;
        std::string settings;
        int64_t language;
    } cases[] = {
        {"Polish", Settings("1"), 1},
        {"the last of the list", Settings("6"), 6},
        {"Unix line ends", Settings("1", "\n"), 1},
        {"no line end after it", NineLines() + "1", 1},
        {"blanks and a sign first, as the converter reads it", Settings("  +1"), 1},
        {"English", Settings("0"), 0},
        {"a number past the list", Settings("7"), 0},
        {"a number below it", Settings("-1"), 0},
        {"no number", Settings("1x"), 0},
        {"an empty line", Settings(""), 0},
        {"a number too large for the converter", Settings("99999999999"), 0},
        {"nine lines only", NineLines(), 0},
        {"the tenth line past the bytes read", std::string(kMaxSettingsBytes, ' ') + Settings("1"),
         0},
        // "1" is all that is read of it: a line cut there does not count.
        {"the tenth line cut by the bytes read", CutAtTheLimit(), 0},
        {"an empty file", "", 0},
    };
    for (const Case& c : cases) {
        folder.Write("config.ini", c.settings);
        EXPECT_EQ(InstalledLanguage(folder.Path().string()), c.language) << c.what;
        EXPECT_EQ(InstalledLanguage(folder.Dir()), c.language) << c.what << ", with a slash";
    }

    fs::remove(folder / "config.ini");
    EXPECT_EQ(InstalledLanguage(folder.Dir()), 0) << "no settings";
    EXPECT_EQ(InstalledLanguage(""), 0) << "no folder";
    fs::create_directory(folder / "config.ini");
    EXPECT_EQ(InstalledLanguage(folder.Dir()), 0) << "a folder in its place";
    fs::remove(folder / "config.ini");
    folder.Write("real.ini", Settings("1"));
    fs::create_symlink(folder / "real.ini", folder / "config.ini");
    EXPECT_EQ(InstalledLanguage(folder.Dir()), 1) << "a link to the settings, as the converter";
    fs::remove(folder / "config.ini");
    // A pipe in its place is not read, and does not hold the window.
    test_support::Fifo pipe(folder / "config.ini");
    EXPECT_EQ(InstalledLanguage(folder.Dir()), 0);
    EXPECT_FALSE(pipe.ReaderWasHeld());
}

// The installation as `make install` lays it out, with its Polish catalogue.
class InPolish : public Installed {
  protected:
    void SetUp() override {
        Installed::SetUp();
        home.Write("prog/config.ini", Settings("1"));
        home.Folder("prog/locale");
        fs::copy_file(fs::path(HALVICOR_TEST_LOCALE_DIR) / "pl.mo", home / "prog/locale/pl.mo");
    }
};

TEST_F(InPolish, TheStepsAreInTheConvertersLanguageUntilTheLast) {
    fs::remove(home / "prog/qn.ini");
    ASSERT_EQ(Run([](TForm1& f) { f.FormKeyDown(platform::vk::Enter); }), 0);
    EXPECT_EQ(form.Language, 1);
    const std::vector<std::string> steps = Lines("step");
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0], "5\tUsuwanie halvicor2.desktop");
    EXPECT_EQ(steps[4], "45\tNie znaleziono qn.ini");
    // The catalogue went before ReadMe.txt; its texts had been read.
    EXPECT_FALSE(home.Has("prog/locale"));
    EXPECT_EQ(steps[11], "50\tUsuwanie ReadMe.txt");
    EXPECT_EQ(form.ProgressMessage, "Usuwanie ReadMe.txt");
}

TEST_F(InPolish, NoInstallationFoundIsSaidInTheLanguageOfTheFolderLookedIn) {
    fs::remove(home / "prog/halvicor2");
    ASSERT_EQ(Run([](TForm1& f) { f.FormKeyDown(platform::vk::Enter); }), 1);
    EXPECT_EQ(Lines("message"), std::vector<std::string>{"Nie znaleziono tu programu Halvicor 2."});
}

TEST_F(InPolish, WithoutItsCatalogueTheTextsStayEnglish) {
    fs::remove_all(home / "prog/locale");
    ASSERT_EQ(Run([](TForm1& f) { f.FormKeyDown(platform::vk::Enter); }), 0);
    EXPECT_EQ(form.Language, 1);
    EXPECT_EQ(Lines("step")[0], "5\tRemoving halvicor2.desktop");
}

} // namespace
} // namespace uninstaller::test
