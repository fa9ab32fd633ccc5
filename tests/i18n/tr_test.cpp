// The rooms' lookups over the fake platform, with a Polish catalogue beside the program.
#include "AppState.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Tr.h"

#include <gtest/gtest.h>

namespace halvicor {
namespace {

class Texts : public ::testing::Test {
  protected:
    Texts() : s(fp.Get()) { fp.fs.ProgramDir = std::string(HALVICOR_I18N_FIXTURES) + "/program"; }

    platform::fake::FakePlatform fp;
    AppState s;
};

constexpr MarkedText kLabel = N_("MP3 BitRate ");
constexpr MarkedText kDrawnYes = NC_("drawn answer", "YES");

TEST_F(Texts, EnglishIsTheCodesTextAndPolishTheCatalogues) {
    struct Case {
        std::string english, polish;
        std::string (*text)(const AppState&);
    };
    const Case cases[] = {
        {"Options", "Opcje", [](const AppState& s) { return Tr(s, "Options"); }},
        {"Change drive", "Zmień  dysk", [](const AppState& s) { return Tr(s, "Change drive"); }},
        {"drive C", "dysk C", [](const AppState& s) { return Tr(s, "drive {0}", "C"); }},
        {"3 of 7", "7: 3", [](const AppState& s) { return Tr(s, "{0} of {1}", 3, 7); }},
        {"YES", "TAK", [](const AppState& s) { return TrC(s, "drawn answer", "YES"); }},
        {"YES", "YES", [](const AppState& s) { return TrC(s, "said delete answer", "YES"); }},
        {"YES", "TAK", [](const AppState& s) { return Tr(s, kDrawnYes); }},
        {"MP3 BitRate ", "MP3 Bit Rate ", [](const AppState& s) { return Tr(s, kLabel); }},
        {"It has 5 channels; up to 2 can be converted.",
         "Ma 5 kanałów; można przekonwertować najwyżej 2.",
         [](const AppState& s) {
             return TrNC(s, "refusal", "It has {0} channel; up to 2 can be converted.",
                         "It has {0} channels; up to 2 can be converted.", 5, 5);
         }},
        // Not translated: English in Polish too.
        {"finish", "finish", [](const AppState& s) { return Tr(s, "finish"); }},
    };
    for (const Case& c : cases) {
        s.UiLanguage = 0;
        EXPECT_EQ(c.text(s), c.english);
        s.UiLanguage = 1;
        EXPECT_EQ(c.text(s), c.polish);
        // A language past the list has no texts, as before.
        s.UiLanguage = 7;
        EXPECT_EQ(c.text(s), "");
        s.UiLanguage = -1;
        EXPECT_EQ(c.text(s), "");
    }
}

// The Polish noun after n as the rooms chose it by hand: `one` after 1, `few` after
// numbers ending in 2 to 4 (but not 12 to 14), `many` after the others.
std::string PolishPlural(uint64_t n, const std::string& one, const std::string& few,
                         const std::string& many) {
    if (n == 1) return one;
    const uint64_t last = n % 10, lastTwo = n % 100;
    if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return few;
    return many;
}

// The catalogue's plural rule gives what that rule gave, for every number.
TEST_F(Texts, PluralsFollowTheCataloguesRule) {
    for (uint64_t n : {0,  1,  2,  3,   4,   5,   11,  12,  13,   14,   15,
                       21, 22, 25, 101, 102, 111, 112, 122, 1000, 1002, 1012}) {
        s.UiLanguage = 0;
        EXPECT_EQ(TrN(s, "{0} bit", "{0} bits", n, n),
                  std::to_string(n) + (n == 1 ? " bit" : " bits"));
        s.UiLanguage = 1;
        EXPECT_EQ(TrN(s, "{0} bit", "{0} bits", n, n),
                  std::to_string(n) + " " + PolishPlural(n, "bit", "bity", "bitów"));
    }
}

// The catalogues are looked for where the platform says the program is, each time.
TEST_F(Texts, FollowTheProgramsFolder) {
    s.UiLanguage = 1;
    EXPECT_EQ(Tr(s, "Options"), "Opcje");
    fp.fs.ProgramDir = std::string(HALVICOR_I18N_FIXTURES) + "/nowhere";
    EXPECT_EQ(Tr(s, "Options"), "Options");
    // Without a program folder, the working directory stands in.
    fp.fs.ProgramDir = "";
    fp.fs.WorkDir = std::string(HALVICOR_I18N_FIXTURES) + "/program";
    EXPECT_EQ(Tr(s, "Options"), "Opcje");
    s.UiLanguage = 2;
    EXPECT_EQ(Tr(s, "Options"), "Optionen");
}

} // namespace
} // namespace halvicor
