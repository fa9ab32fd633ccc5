#include "platform/i18n/Format.h"

#include <gtest/gtest.h>

#include <cstdint>

using i18n::Format;

TEST(Format, PutsValuesAtTheirNumberedPlacesAndLeavesTheRest) {
    const std::string drive = "USB {1}";
    EXPECT_EQ(Format("drive {0}", drive), "drive USB {1}"); // a value is not searched again
    EXPECT_EQ(Format("{1}: {0}", "a", "b"), "b: a");
    EXPECT_EQ(Format("{0}{0} {0}", "x"), "xx x");
    EXPECT_EQ(Format("converting {0}%", 42), "converting 42%");
    EXPECT_EQ(Format("{0} {1} {2}", -3, uint64_t(UINT64_MAX), std::string_view("v")),
              "-3 18446744073709551615 v");
    // Braces that name no value stay as they are.
    for (const char* kept :
         {"{", "}", "{}", "{x}", "{0", "{-1}", "{2}", "{99999999999999999999999}", "a { b } c"})
        EXPECT_EQ(Format(kept, "A", "B"), kept) << kept;
    EXPECT_EQ(Format("{{0}}", "A"), "{A}");
    EXPECT_EQ(Format("{01}", "A", "B"), "B");
    // Without values the text is taken as it is.
    EXPECT_EQ(Format("{0} stays"), "{0} stays");
}
