/*
 * Converts tag strings to and from UTF-8, the form the text has outside the tag. TakeString picks
 * a decoder by the encoding byte and moves its view past the string, so repeated calls read
 * consecutive strings; EncodeString goes the other way. The decoders stop at the first zero and
 * tolerate malformed input, and FitText shortens text by whole code points.
 */
#include "ID3v2Text.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <string_view>

namespace id3v2 {

using utf8::AppendUtf8;
using utf8::NextCodePoint;

std::string Utf16ToUtf8(const uint8_t* data, size_t units, bool bigEndian) {
    auto unitAt = [&](size_t i) -> char16_t {
        const uint8_t a = data[2 * i], b = data[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    size_t i = 0;
    if (units > 0) {
        // A byte order mark overrides the caller's `bigEndian` and is not part of the text.
        if (data[0] == 0xFF && data[1] == 0xFE) {
            bigEndian = false, i = 1;
        } else if (data[0] == 0xFE && data[1] == 0xFF) {
            bigEndian = true, i = 1;
        }
    }
    std::string out;
    for (; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u == 0) break;
        // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = U+1F600. The bound on `i + 1` keeps a high surrogate in the last unit from reading
        // past the data.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character; the unit after it is
        // still read on its own.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? utf8::Replacement : char32_t(u));
    }
    return out;
}

std::string Utf8FromBytes(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Without a zero byte, find returns npos and the whole range is kept.
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    bytes.remove_suffix(utf8::CutOffTail(bytes));
    return utf8::ToValidUtf8(bytes);
}

std::string Utf8ToUtf16LE(const std::string& text) {
    std::string out;
    auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = NextCodePoint(text, pos);
        // Code points beyond 16 bits take two units: U+1F600 less 0x10000 is 0xF600, which splits
        // into D83D and DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string Utf8ToLatin1Escaped(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        // Characters up to U+00FF stay single bytes, a literal '%' included, so the result cannot
        // be reversed unambiguously. Others become their UTF-8 bytes in hex: U+20AC gives
        // %E2%82%AC.
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        // A bad sequence is escaped as the U+FFFD it reads as.
        std::string bytes;
        if (cp == utf8::Replacement && !utf8::IsValidUtf8(text.substr(start, pos - start)))
            AppendUtf8(bytes, cp);
        else
            bytes = text.substr(start, pos - start);
        for (unsigned char b : bytes) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string FitText(const std::string& text, size_t latin1Chars, size_t utf16Units) {
    const bool latin1 = utf8::IsLatin1(text);
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        const char32_t cp = NextCodePoint(text, next);
        // Counts what the encoded text will take: one per Latin-1 character, otherwise UTF-16
        // units, two for a surrogate pair. With room for 2 units, "a" followed by U+1F600 is cut
        // to "a".
        const size_t cost = !latin1 && cp >= 0x10000 ? 2 : 1;
        if (count + cost > (latin1 ? latin1Chars : utf16Units)) break;
        count += cost;
        pos = next;
    }
    // Text that fits is returned untouched; only a cut one goes through TrimControls.
    if (pos == text.size()) return text;
    return utf8::TrimControls(text.substr(0, pos));
}

std::string EncodeString(uint8_t encoding, const std::string& text, bool terminated) {
    if (encoding == 0) return utf8::Utf8ToLatin1(text) + (terminated ? std::string(1, '\0') : "");
    return "\xFF\xFE" + Utf8ToUtf16LE(text) + (terminated ? std::string(2, '\0') : "");
}

std::string TakeString(uint8_t encoding, std::string_view& data) {
    const bool wide = encoding == 1 || encoding == 2;
    size_t end = 0;
    if (wide) {
        // Steps by whole units, so the adjacent zeros in 41 00 00 01 are not taken for a
        // terminator.
        while (end + 1 < data.size() && !(data[end] == 0 && data[end + 1] == 0))
            end += 2;
        end = std::min(end, data.size());
    } else {
        end = std::min(data.find('\0'), data.size());
    }
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    std::string text;
    if (encoding == 0) {
        text = utf8::Latin1ToUtf8(p, end);
    } else if (wide && end + 1 == data.size()) {
        // An odd last byte: read as the field reader reads it, followed by a zero byte.
        std::string padded(data);
        padded.push_back('\0');
        text = Utf16ToUtf8(reinterpret_cast<const uint8_t*>(padded.data()), padded.size() / 2,
                           encoding == 2);
        end = data.size();
    } else if (wide) {
        text = Utf16ToUtf8(p, end / 2, encoding == 2);
    } else {
        text = Utf8FromBytes(p, end);
    }
    // Skips the terminator too: "ab", zero, "cd" leaves "cd". The minimum covers a last string
    // that has no terminator.
    data.remove_prefix(std::min(data.size(), end + (wide ? 2 : 1)));
    return text;
}

} // namespace id3v2
