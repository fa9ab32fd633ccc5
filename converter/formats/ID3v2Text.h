// Text encodings of ID3v2 frames, converted to and from UTF-8 (the general routines are
// in the shared UTF-8 module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace id3v2 {

// UTF-16 from `units` code units at `data`, ending at the first zero unit. A leading
// byte-order mark picks the byte order; without one, `bigEndian` decides. Surrogate
// pairs are joined; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* data, size_t units, bool bigEndian);

// UTF-8 bytes up to the first zero byte, made valid: a leading byte-order mark is
// dropped, a sequence cut off by the end is dropped, any other bad sequence becomes U+FFFD.
std::string Utf8FromBytes(const uint8_t* data, size_t size);

// The text as UTF-16 little-endian code units, without byte-order mark.
std::string Utf8ToUtf16LE(const std::string& text);

// The text as ISO-8859-1, other characters as %XX escapes of their UTF-8 bytes.
std::string Utf8ToLatin1Escaped(const std::string& text);

// Cuts the text to what a frame can carry: at most `latin1Chars` characters when it is
// all ISO-8859-1, else at most `utf16Units` UTF-16 code units (pairs never split);
// then trims it again.
std::string FitText(const std::string& text, size_t latin1Chars, size_t utf16Units);

// One string of a frame in the encoding `encoding` (0 ISO-8859-1, else UTF-16 with a
// byte-order mark), with its terminator when `terminated`.
std::string EncodeString(uint8_t encoding, const std::string& text, bool terminated);

// Reads one string of a frame body in the encoding `encoding` and moves `data` past its
// terminator.
std::string TakeString(uint8_t encoding, std::string_view& data);

} // namespace id3v2
