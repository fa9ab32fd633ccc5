/*
 * Checks how languages are listed, how their catalogues are found and read, and what a lookup
 * answers. The list is compared with fixed values and with README's table; lookups run on the
 * fixture folders and on files made in a temporary one. Through all of them a Catalogues object
 * gives the translation if it has one, the English text if not, and an empty string for a number
 * outside the list.
 */
#include "platform/i18n/Catalogues.h"
#include "platform/i18n/Languages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using i18n::Catalogues;

namespace {

const std::string kFixtures = HALVICOR_I18N_FIXTURES;
// Positions in the language list, which the lookups take as the language. A language inserted
// before one of these shifts them, and also the bare 3 used for French below.
constexpr int64_t kPolish = 1, kGerman = 2, kSpanish = 4;

// The list as po/Languages.txt gives it; the tests below rely on these numbers.
TEST(Languages, AreTheListedOnesInTheirOrder) {
    const auto list = i18n::Languages();
    ASSERT_EQ(list.size(), 7u);
    const char* const codes[] = {"en", "pl", "de", "fr", "es", "pt_BR", "ru"};
    const char* const speech[] = {"en", "pl", "de", "fr", "es", "pt-br", "ru"};
    const char* const names[] = {
        "English", "Polski", "Deutsch", "Français", "Español", "Português (Brasil)", "Русский"};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].code, codes[i]);
        EXPECT_EQ(list[i].speech, speech[i]);
        EXPECT_EQ(list[i].name, names[i]);
        // Compares addresses: LanguageAt has to return the list's own entry, not a copy.
        EXPECT_EQ(i18n::LanguageAt(int64_t(i)), &list[i]);
    }
    // The valid numbers are 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(i18n::LanguageAt(7), nullptr);
    EXPECT_EQ(i18n::LanguageAt(-1), nullptr);
    EXPECT_EQ(i18n::LanguageAt(INT64_MAX), nullptr);
}

// README's table of the languages is the list's.
TEST(Languages, AreThoseOfReadme) {
    std::istringstream readme(test_support::ReadAll(HALVICOR_README));
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        // The heading also begins with "| ", so it is tested before the rows. The "|---" line is
        // skipped, and the first other line ends the table, so later tables in README are not
        // taken in.
        if (line.rfind("| Number | Code | Voices | Name |", 0) == 0)
            inTable = true;
        else if (inTable && line.rfind("| ", 0) == 0)
            rows.push_back(line);
        else if (inTable && line.rfind("|---", 0) != 0)
            break;
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < i18n::Languages().size(); ++i) {
        const i18n::Language& l = i18n::Languages()[i];
        // The first row expected is "| 0 | `en` | `en` | English |"; spacing and backquotes count.
        expected.push_back("| " + std::to_string(i) + " | `" + std::string(l.code) + "` | `" +
                           std::string(l.speech) + "` | " + std::string(l.name) + " |");
    }
    EXPECT_EQ(rows, expected);
}

TEST(Catalogues, LooksBesideTheProgramThenInTheSharedDataFolder) {
    const std::string program = kFixtures + "/program";
    const auto folders = i18n::DataFolders(program);
    ASSERT_EQ(folders, (std::vector<std::string>{program, program + "/../share/halvicor2"}));
    // The root's slash is not doubled, and an empty program folder gives no folders at all, rather
    // than paths that start at the root.
    EXPECT_EQ(i18n::DataFolders("/"), (std::vector<std::string>{"/", "/../share/halvicor2"}));
    EXPECT_TRUE(i18n::DataFolders("").empty());

    // The fixtures keep pl beside the program, de in the shared folder and es in neither, so each
    // outcome of the search is met once.
    EXPECT_EQ(i18n::FindCatalogue(folders, "pl"), program + "/locale/pl.mo");
    EXPECT_EQ(i18n::FindCatalogue(folders, "de"), program + "/../share/halvicor2/locale/de.mo");
    EXPECT_EQ(i18n::FindCatalogue(folders, "es"), "");

    Catalogues c(folders);
    EXPECT_EQ(c.Text(kPolish, std::nullopt, "Options"), "Opcje");
    EXPECT_EQ(c.Text(kGerman, std::nullopt, "Options"), "Optionen");
    EXPECT_TRUE(c.Loaded(kGerman));
}

TEST(Catalogues, GiveEnglishUnchangedAndNothingInAnUnknownLanguage) {
    Catalogues c(i18n::DataFolders(kFixtures + "/program"));
    // English is the text in the code, even where a catalogue translates it.
    for (const char* text : {"Options", "Zmień  dysk", "konweruje ", "  ", ""})
        EXPECT_EQ(c.Text(i18n::kSourceLanguage, std::nullopt, text), text);
    EXPECT_EQ(c.Text(0, "drawn answer", "YES"), "YES");
    // Plural picks a form by the number and leaves "{0}" in place for the formatter. In English 1
    // takes the singular, and 0 the plural.
    EXPECT_EQ(c.Plural(0, std::nullopt, "{0} bit", "{0} bits", 1), "{0} bit");
    EXPECT_EQ(c.Plural(0, std::nullopt, "{0} bit", "{0} bits", 0), "{0} bits");
    EXPECT_FALSE(c.Loaded(0));

    // Untranslated texts, and every text of a language without its catalogue, are English.
    EXPECT_EQ(c.Text(kPolish, std::nullopt, "finish"), "finish");
    // The context is part of the key: "Options" is translated without one, but not under
    // "nowhere".
    EXPECT_EQ(c.Text(kPolish, "nowhere", "Options"), "Options");
    EXPECT_EQ(c.Plural(kPolish, std::nullopt, "{0} file", "{0} files", 5), "{0} files");
    EXPECT_EQ(c.Text(kSpanish, std::nullopt, "Options"), "Options");
    std::string error;
    EXPECT_FALSE(c.Loaded(kSpanish, &error));
    EXPECT_NE(error.find("locale/es.mo"), std::string::npos) << error;

    // The first number past the list, one far beyond it and a negative one.
    for (int64_t unknown : {int64_t(i18n::Languages().size()), int64_t(100), int64_t(-1)}) {
        EXPECT_EQ(c.Text(unknown, std::nullopt, "Options"), "") << unknown;
        EXPECT_EQ(c.Plural(unknown, std::nullopt, "{0} bit", "{0} bits", 2), "") << unknown;
        EXPECT_FALSE(c.Loaded(unknown));
    }
}

TEST(Catalogues, ReadOnlyRegularFilesOfBoundedSize) {
    test_support::TempDir dir;
    const std::string locale = dir.Path().string() + "/locale";
    std::filesystem::create_directory(locale);
    std::string error;

    // A pipe in a catalogue's place neither holds the lookup nor is read.
    ASSERT_EQ(mkfifo((locale + "/pl.mo").c_str(), 0600), 0);
    EXPECT_FALSE(i18n::ReadCatalogue(locale + "/pl.mo", error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_EQ(i18n::FindCatalogue({dir.Path().string()}, "pl"), "");
    Catalogues c({dir.Path().string()});
    EXPECT_EQ(c.Text(kPolish, std::nullopt, "Options"), "Options");

    // One byte over the limit, and all zeros: the size has to be refused before the content is
    // judged.
    test_support::WriteAll(locale + "/de.mo", std::string(i18n::MoCatalog::kMaxImage + 1, '\0'));
    EXPECT_FALSE(i18n::ReadCatalogue(locale + "/de.mo", error));
    EXPECT_EQ(error, "the file is too large for a catalogue");
    test_support::WriteAll(locale + "/fr.mo", "not a catalogue");
    // `c` was made before fr.mo was written and still reports on it, so a catalogue is read when
    // its language is asked for, not at construction. Loaded puts the path before the reason.
    EXPECT_FALSE(c.Loaded(3, &error));
    EXPECT_NE(error.find("fr.mo: not a catalogue"), std::string::npos) << error;
    EXPECT_FALSE(i18n::ReadCatalogue(locale + "/none.mo", error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(Catalogues, ReadAgainFromNewFolders) {
    Catalogues c(std::vector<std::string>{});
    EXPECT_EQ(c.Text(kPolish, std::nullopt, "Options"), "Options");
    // The Polish lookup above found nothing; SetFolders has to drop that result, or "Options"
    // would stay English.
    c.SetFolders(i18n::DataFolders(kFixtures + "/program"));
    EXPECT_EQ(c.Text(kPolish, std::nullopt, "Options"), "Opcje");
    c.SetFolders({kFixtures + "/big"});
    EXPECT_FALSE(c.Loaded(kPolish)); // big/ holds pl.mo itself, not locale/pl.mo
}

} // namespace
