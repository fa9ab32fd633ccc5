// Every text of every shipped catalogue: it loads with its own plural rule, keeps the
// values of its English text, has every character in the program's font, and fits where
// the screens draw it (TextRooms.h). English is the template's texts as they stand.
#include "TextFit.h"
#include "TextRooms.h"
#include "platform/i18n/Catalogues.h"
#include "platform/i18n/Format.h"
#include "platform/i18n/Languages.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

namespace {

using i18n::MoCatalog;
using i18n_test::TextRoom;

// The numbers of the "{N}" places of a text.
std::set<std::string> Places(std::string_view text) {
    // Matches whole places with their braces: "{0} of {12}" gives "{0}" and "{12}", while "{}" and
    // "{x}" give nothing. As a set, the result ignores order and repeats, so a translation may
    // move a value or use it twice.
    static const std::regex place(R"(\{[0-9]+\})");
    std::set<std::string> found;
    // The iterators and their matches point into this string, so it has to outlive the loop.
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), place); it != std::sregex_iterator();
         ++it)
        found.insert(it->str());
    return found;
}

std::string Filled(std::string_view text, const std::vector<std::string>& values) {
    std::vector<std::unique_ptr<i18n::FormatArg>> args;
    std::vector<const i18n::FormatArg*> pointers;
    for (const std::string& v : values)
        pointers.push_back(args.emplace_back(std::make_unique<i18n::FormatArg>(v)).get());
    return i18n::FormatWith(text, pointers);
}

// Names a message in a failure: [switch] "TRUE" with a context, "Options:" in quotes alone without
// one.
std::string Described(const MoCatalog::Message& m) {
    return (m.context ? "[" + std::string(*m.context) + "] " : "") + "\"" + std::string(m.id) +
           "\"";
}

// Runs each test below once per language; the parameter is the language's index in Languages(),
// not its code.
class Catalogue : public ::testing::TestWithParam<size_t> {
  protected:
    // A failed ASSERT here keeps the test body from running, which is why the tests use `catalog`
    // without checking it.
    void SetUp() override {
        const i18n::Language& l = i18n::Languages()[GetParam()];
        // The source language is read from a path of its own; another one is found by its code,
        // such as "/de.mo" under the locale folder.
        const std::string path =
            GetParam() == size_t(i18n::kSourceLanguage)
                ? std::string(HALVICOR_ENGLISH_CATALOGUE)
                : std::string(HALVICOR_LOCALE_DIR) + "/" + std::string(l.code) + ".mo";
        std::string error;
        catalog = i18n::ReadCatalogue(path, error);
        ASSERT_TRUE(catalog) << path << ": " << error;
    }
    std::optional<MoCatalog> catalog;
};

TEST_P(Catalogue, HasAPluralRuleThatIsRead) {
    EXPECT_FALSE(catalog->PluralFellBack()) << catalog->Header();
}

TEST_P(Catalogue, KeepsTheValuesOfEveryText) {
    for (const MoCatalog::Message& m : catalog->Messages()) {
        std::set<std::string> english = Places(m.id);
        // Both English forms count, since a place may stand in just one of them.
        if (m.idPlural) english.merge(Places(*m.idPlural));
        for (std::string_view form : m.forms) {
            // std::includes needs sorted ranges, which std::set gives. For "{0} file" and "{0}
            // files" the English set is {"{0}"}: a form without places passes, one with "{1}"
            // fails.
            const std::set<std::string> translated = Places(form);
            // A plural form may leave the number out ("one file"); any other text says all.
            if (m.idPlural)
                EXPECT_TRUE(std::includes(english.begin(), english.end(), translated.begin(),
                                          translated.end()))
                    << Described(m) << " -> \"" << form << "\"";
            else
                EXPECT_EQ(translated, english) << Described(m) << " -> \"" << form << "\"";
        }
    }
}

TEST_P(Catalogue, HasEveryCharacterInTheFont) {
    for (const MoCatalog::Message& m : catalog->Messages())
        for (std::string_view form : m.forms) {
            const auto missing = i18n_test::MissingGlyphs(std::string(form));
            EXPECT_TRUE(missing.empty()) << Described(m) << " -> \"" << form << "\" lacks "
                                         << i18n_test::CodePoints(missing);
        }
}

TEST_P(Catalogue, FitsWhereTheScreensDrawIt) {
    for (const TextRoom& room : i18n_test::kTextRooms) {
        const auto context =
            room.context ? std::optional<std::string_view>(room.context) : std::nullopt;
        const MoCatalog::Message* found = nullptr;
        for (const MoCatalog::Message& m : catalog->Messages())
            if (m.context == context && m.id == room.english) found = &m;
        // Every listed text is one of the code's; a translation may be missing.
        if (!found) {
            // Fails for English alone, whose catalogue holds the code's texts: a miss there means
            // that the list has a text the code no longer uses. In another language the text is
            // passed over.
            EXPECT_NE(GetParam(), size_t(i18n::kSourceLanguage))
                << "\"" << room.english << "\" is no text of the code";
            continue;
        }
        // Each plural form is measured, since the number decides which one is shown. "{0} bits" is
        // filled to "32 bits" and must fit 400 pixels at height 20.
        for (std::string_view form : found->forms) {
            const std::string text = Filled(form, room.values);
            const int width = i18n_test::TextWidth(room.height, text);
            EXPECT_LE(width, room.width)
                << "\"" << text << "\" at " << room.height << " pixels is " << width << " wide";
        }
    }
}

TEST_P(Catalogue, FitsInTheRowsWhereTheScreensDrawIt) {
    for (const i18n_test::TextRow& row : i18n_test::kTextRows) {
        int total = 0;
        std::string texts;
        for (const char* english : row.english) {
            std::string_view text = english;
            // Without a translation the English text stays and still takes up its part of the row.
            // Only messages without a context are looked at, and of their forms the first.
            for (const MoCatalog::Message& m : catalog->Messages())
                if (!m.context && m.id == english && !m.forms.empty()) text = m.forms[0];
            total += i18n_test::TextWidth(row.height, std::string(text));
            texts += (texts.empty() ? "\"" : ", \"") + std::string(text) + "\"";
        }
        // Gaps lie only between texts: three texts have two, so 40 of the 860 pixels go to gaps
        // and 820 are left for the texts.
        total += row.gap * (int(row.english.size()) - 1);
        EXPECT_LE(total, row.width) << texts << " at " << row.height << " pixels take " << total;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, Catalogue,
                         ::testing::Range(size_t(0), i18n::Languages().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "pt_BR" will do, the speech code "pt-br" would not.
                             return std::string(i18n::Languages()[info.param].code);
                         });

// The measure itself, with the font the screens use.
TEST(TextFit, MeasuresWithTheProgramsFontAndNamesMissingCharacters) {
    // The letters of every shipped language are in the font.
    const char* const alphabets[] = {
        "ĄĆĘŁŃÓŚŹŻąćęłńóśźż",
        "ÄÖÜäöüß",
        "ÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸàâæçéèêëîïôœùûüÿ«»",
        "ÁÉÍÑÓÚÜáéíñóúü¡¿",
        "ÀÁÂÃÇÉÊÍÓÔÕÚàáâãçéêíóôõú",
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    };
    for (const char* letters : alphabets)
        EXPECT_TRUE(i18n_test::MissingGlyphs(letters).empty())
            << letters << ": " << i18n_test::CodePoints(i18n_test::MissingGlyphs(letters));
    // The result keeps the order of the text and leaves out what the font has; U+1F600 is not in
    // the expected list, so it counts as present.
    EXPECT_EQ(i18n_test::MissingGlyphs("a\u4E2Db\uAC00\U0001F600"),
              (std::vector<char32_t>{0x4E2D, 0xAC00}));
    EXPECT_EQ(i18n_test::CodePoints({0x4E2D, 0x1F600}), "U+4E2D U+1F600");

    // Wider as it grows and as its cells do; a Cyrillic text is drawn, not left blank.
    const int title = i18n_test::TextWidth(128, "Options:");
    EXPECT_GT(title, 300);
    EXPECT_LE(title, 600);
    // 600 is the upper bound for the single text above, so the doubled one must be wider than any
    // width accepted there.
    EXPECT_GT(i18n_test::TextWidth(128, "Options: Options:"), 600);
    EXPECT_LT(i18n_test::TextWidth(28, "Options:"), title);
    EXPECT_GT(i18n_test::TextWidth(28, "Русский"), 50);
    EXPECT_EQ(i18n_test::TextWidth(28, ""), 0);
}

} // namespace
