// Texts written every way the rooms and the other programs may write them; the keywords
// test has xgettext read this file, and the test program compiles it, so that both agree
// with the real interface.
#include "keywords_sample.h"
#include "platform/i18n/Translate.h"
#include "shell/Tr.h"

namespace halvicor {

namespace {
constexpr MarkedText kTable[] = {N_("Voice files "), NC_("options line", "Voice options ")};
}

std::vector<std::string> SampleTexts(const AppState& s, const std::string& name) {
    const std::string computed = "not a literal";
    return {
        // TRANSLATORS: the title of the options screen.
        Tr(s, "Options"),
        Tr(s, "drive {0}", name),
        TrC(s, "drawn answer", "YES"),
        TrN(s, "{0} bit", "{0} bits", 3, 3),
        TrNC(s, "refusal", "It has {0} channel.", "It has {0} channels.", 5, 5),
        Tr(s, kTable[0]),
        Tr(s, kTable[1]),
        Tr(s, computed),
        i18n::Tr(s.UiLanguage, "Halvicor 2 was not found here."),
        i18n::TrC(s.UiLanguage, "uninstaller", "Cancel"),
        Tr(s, "100% done, "
              "in two parts"),
    };
}

} // namespace halvicor
