// UTF-8 text: decoding with repair, ISO-8859-1, code-point prefixes and trims. No
// dependencies, so that the formats, the platform back ends and the converter share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t Replacement = 0xFFFD;

// Reads one code point at `pos` and moves past it. A maximal invalid sequence (bad lead or
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF, a cut-off
// end) reads as one U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& pos);

void AppendUtf8(std::string& out, char32_t cp);

bool IsValidUtf8(std::string_view raw);
// `raw` with every maximal invalid sequence replaced by one U+FFFD; zero bytes are kept.
std::string ToValidUtf8(std::string_view raw);
// Byte length of a sequence at the end of `raw` that is the valid beginning of a longer
// one (0 when there is none).
size_t CutOffTail(std::string_view raw);

// ISO-8859-1 bytes, one character each, all kept (zero bytes included).
std::string Latin1ToUtf8(const uint8_t* data, size_t size);
// True when every character lies in ISO-8859-1 (U+0000 to U+00FF).
bool IsLatin1(std::string_view text);
// The text as ISO-8859-1 bytes; only for texts that IsLatin1 accepts.
std::string Utf8ToLatin1(std::string_view text);

// Byte length of the first `count` code points; the whole text when it has fewer.
size_t CodePointPrefix(std::string_view text, size_t count);
std::string FirstCodePoints(std::string_view text, size_t count);
// How many characters the text has (a bad sequence counts as one).
size_t CodePointCount(std::string_view text);

// Without leading and trailing characters of codes 0 to 32.
std::string TrimControls(std::string_view text);
// Without trailing characters of codes 0 to 32.
std::string TrimTrailingControls(std::string_view text);

} // namespace utf8
