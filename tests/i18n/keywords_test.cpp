// xgettext takes every text the interface's names are written with, and only those.
#include "AppState.h"
#include "keywords_sample.h"
#include "platform/fake/FakePlatform.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Keywords, XgettextFindsEveryTextOfTheInterface) {
    std::string command = test_support::ShellQuote(HALVICOR_XGETTEXT);
    // The options come as one string joined by '|'. Each piece is quoted by itself, so "a|b" gives
    // two arguments and a blank within an option does not split it.
    std::istringstream options(HALVICOR_XGETTEXT_OPTIONS);
    for (std::string o; std::getline(options, o, '|');)
        command += " " + test_support::ShellQuote(o);
    // Without the header and the source locations, the output depends on the sample's messages
    // alone and can be compared whole.
    command += " --omit-header --no-location --output=- " +
               test_support::ShellQuote(HALVICOR_KEYWORDS_SAMPLE);
    std::string pot;
    ASSERT_TRUE(test_support::RunCommand(command, pot)) << pot;
    // The match is exact: a missing, extra or reordered entry fails, and so does a lost context or
    // translator comment.
    EXPECT_EQ(pot, R"(#, no-c-format
msgid "Voice files "
msgstr ""

#, no-c-format
msgctxt "options line"
msgid "Voice options "
msgstr ""

#. TRANSLATORS: the title of the options screen.
#, no-c-format
msgid "Options"
msgstr ""

#, no-c-format
msgid "drive {0}"
msgstr ""

#, no-c-format
msgctxt "drawn answer"
msgid "YES"
msgstr ""

#, no-c-format
msgid "{0} bit"
msgid_plural "{0} bits"
msgstr[0] ""
msgstr[1] ""

#, no-c-format
msgctxt "refusal"
msgid "It has {0} channel."
msgid_plural "It has {0} channels."
msgstr[0] ""
msgstr[1] ""

#, no-c-format
msgid "Halvicor 2 was not found here."
msgstr ""

#, no-c-format
msgctxt "uninstaller"
msgid "Cancel"
msgstr ""

#, no-c-format
msgid "100% done, in two parts"
msgstr ""
)");
}

TEST(Keywords, TheSampleSaysItsTextsInEnglish) {
    platform::fake::FakePlatform fp;
    halvicor::AppState s(fp.Get());
    const std::vector<std::string> texts = halvicor::SampleTexts(s, "USB");
    // "not a literal" is returned here, yet the template above has no entry for it. Arguments are
    // already filled in: "{0} bits" with 3 reads "3 bits".
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Options", "drive USB", "YES", "3 bits", "It has 5 channels.",
                         "Voice files ", "Voice options ", "not a literal",
                         "Halvicor 2 was not found here.", "Cancel", "100% done, in two parts"}));
}

} // namespace
