// The shared UTF-8 routines: repair, code-point reading and prefixes, ISO-8859-1, trims.
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace utf8;
using namespace std::string_literals;

namespace {

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"a\x80"
         "b",
         "a" + R + "b"},                                  // lone continuation
        {"\xC0\xAF", R + R},                              // overlong "/"
        {"\xE0\x80\xAF", R + R + R},                      // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", R + R + R + R},              // overlong, four bytes
        {"\xED\xA0\x80", R + R + R},                      // surrogate D800
        {"\xF4\x90\x80\x80", R + R + R + R},              // above U+10FFFF
        {"\xF5\x80", R + R},                              // no such lead byte
        {"\xE2\x82", R},                                  // truncated at the end
        {"\xE2\x82x", R + "x"},                           // truncated before ASCII
        {"\xF0\x9F\x8E", R},                              // truncated four-byte form
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL is valid
        {"\xFF\xFE", R + R},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ToValidUtf8(in), out) << in;
        EXPECT_EQ(IsValidUtf8(in), in == out) << in;
    }
}

TEST(Utf8, CodePointsAndPrefixes) {
    const std::string text = "a\xC4\x85\xE2\x82\xAC\xF0\x9F\x8E\xB5\x80z"; // a ą € 🎵, stray byte, z
    std::vector<char32_t> read;
    for (size_t pos = 0; pos < text.size();)
        read.push_back(NextCodePoint(text, pos));
    EXPECT_EQ(read, (std::vector<char32_t>{U'a', 0x105, 0x20AC, 0x1F3B5, Replacement, U'z'}));

    EXPECT_EQ(FirstCodePoints(text, 0), "");
    EXPECT_EQ(FirstCodePoints(text, 3), "a\xC4\x85\xE2\x82\xAC");
    EXPECT_EQ(FirstCodePoints(text, 99), text);
    EXPECT_EQ(CodePointCount(text), read.size());
    EXPECT_EQ(CodePointCount("a\xC4\x85\xE2\x82\xAC\x80"), 4u) << "a bad byte counts as one";
    EXPECT_EQ(CodePointPrefix("ąęśćżźółń", 3), 6u);
}

TEST(Utf8, CutOffTailIsOnlyAValidBeginning) {
    EXPECT_EQ(CutOffTail("ab\xE2\x82"), 2u);
    EXPECT_EQ(CutOffTail("\xF0\x9F\x8E"), 3u);
    EXPECT_EQ(CutOffTail("ab\xE2\x82\xAC"), 0u); // complete
    EXPECT_EQ(CutOffTail("ab\x82"), 0u);         // a stray continuation is not a beginning
    EXPECT_EQ(CutOffTail("\xED\xA0"), 0u);       // would be a surrogate
}

TEST(Utf8, Latin1BothWays) {
    const uint8_t bytes[] = {'C', 'a', 'f', 0xE9, 0, 0xFF};
    const std::string utf = Latin1ToUtf8(bytes, sizeof bytes);
    EXPECT_EQ(utf, "Café\0ÿ"s);
    EXPECT_TRUE(IsLatin1(utf));
    EXPECT_EQ(Utf8ToLatin1(utf), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    EXPECT_FALSE(IsLatin1("Łódź"));
}

TEST(Utf8, Trims) {
    EXPECT_EQ(TrimControls(" \t\0 a b \x01\n"s), "a b");
    EXPECT_EQ(TrimTrailingControls(" \ta b \0\x1F"s), " \ta b");
    EXPECT_EQ(TrimControls("   "), "");
    EXPECT_EQ(TrimControls("\xC4\x85 "), "\xC4\x85"); // bytes above 127 are never blanks
}

} // namespace
