/*
 * Decodes, checks, repairs and converts UTF-8 held in byte strings. Reading rests on one decoder,
 * DecodeAt, whose verdict and length drive the validity check, the repair and the search for a
 * cut-off tail; the code-point counts and the ISO-8859-1 functions step through text with
 * NextCodePoint, and the trims look at single bytes. The length is at least one byte even for bad
 * input, so the loops always move on. DecodeAt and NextCodePoint need a position inside the text.
 */
#include "Utf8.h"

namespace utf8 {

namespace {

bool IsControlOrBlank(char c) {
    // Without the cast, a signed char would make bytes from 0x80 up negative, and the trims would
    // eat the ends of non-ASCII letters.
    return static_cast<uint8_t>(c) <= 32;
}

enum class Step { Ok, Bad, Cut };

// Decodes the sequence at text[pos] (pos < size). `length` is what it spans: the whole
// sequence when Ok, else the maximal invalid subpart (at least one byte). Cut means the
// text ends inside a valid beginning.
Step DecodeAt(std::string_view text, size_t pos, char32_t& cp, size_t& length) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    const uint8_t b = s[pos];
    length = 1;
    if (b < 0x80) {
        cp = b;
        return Step::Ok;
    }
    // Continuation bytes needed, and the range of the first one: the narrow ranges after
    // E0, ED, F0 and F4 exclude overlong forms, surrogates and code points past U+10FFFF.
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F;
    } else if (b == 0xE0) {
        need = 2, lo = 0xA0, cp = b & 0x0F;
    } else if (b == 0xED) {
        need = 2, hi = 0x9F, cp = b & 0x0F;
    } else if (b >= 0xE1 && b <= 0xEF) {
        need = 2, cp = b & 0x0F;
    } else if (b == 0xF0) {
        need = 3, lo = 0x90, cp = b & 0x07;
    } else if (b >= 0xF1 && b <= 0xF3) {
        need = 3, cp = b & 0x07;
    } else if (b == 0xF4) {
        need = 3, hi = 0x8F, cp = b & 0x07;
    } else {
        // A stray continuation byte (80 to BF), C0, C1 and F5 to FF cannot begin a sequence;
        // `length` stays 1, so the next byte is tried as a new start.
        return Step::Bad;
    }
    size_t got = 0;
    while (got < need) {
        const size_t at = pos + 1 + got;
        if (at >= n) {
            length = 1 + got;
            return Step::Cut;
        }
        // The offending byte is not counted in `length`, so it is read again by itself: E2 41
        // gives one bad byte, then the letter A.
        if (s[at] < lo || s[at] > hi) {
            length = 1 + got;
            return Step::Bad;
        }
        // Six more bits each time: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (s[at] & 0x3F);
        // Only the first continuation byte has a narrowed range.
        lo = 0x80, hi = 0xBF;
        ++got;
    }
    length = 1 + need;
    return Step::Ok;
}

} // namespace

char32_t NextCodePoint(std::string_view text, size_t& pos) {
    char32_t cp;
    size_t length;
    const Step step = DecodeAt(text, pos, cp, length);
    pos += length;
    // `cp` may be unset or half built unless the step is Ok, so it must not be passed on
    // otherwise.
    return step == Step::Ok ? cp : Replacement;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view raw) {
    for (size_t pos = 0; pos < raw.size();) {
        char32_t cp;
        size_t length;
        if (DecodeAt(raw, pos, cp, length) != Step::Ok) return false;
        pos += length;
    }
    return true;
}

std::string ToValidUtf8(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() + 8);
    for (size_t pos = 0; pos < raw.size();) {
        char32_t cp;
        size_t length;
        if (DecodeAt(raw, pos, cp, length) == Step::Ok)
            out.append(raw.data() + pos, length);
        else
            AppendUtf8(out, Replacement);
        pos += length;
    }
    return out;
}

// Tries starts ever further from the end: for a text ending in E2 82, one byte back is a lone
// continuation byte (Bad), two back is Cut with length 2, so 2 is returned.
size_t CutOffTail(std::string_view raw) {
    // A cut-off sequence is at most three bytes long.
    for (size_t back = 1; back <= 3 && back <= raw.size(); ++back) {
        const size_t pos = raw.size() - back;
        char32_t cp;
        size_t length;
        if (DecodeAt(raw, pos, cp, length) == Step::Cut && length == back) return back;
    }
    return 0;
}

std::string Latin1ToUtf8(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i)
        AppendUtf8(out, data[i]);
    return out;
}

bool IsLatin1(std::string_view text) {
    for (size_t pos = 0; pos < text.size();)
        if (NextCodePoint(text, pos) > 0xFF) return false;
    return true;
}

// A bad sequence would come out as the byte FD, the low byte of U+FFFD; IsLatin1 refuses such a
// text beforehand.
std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();)
        out += static_cast<char>(NextCodePoint(text, pos) & 0xFF);
    return out;
}

size_t CodePointPrefix(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < text.size(); ++n)
        NextCodePoint(text, pos);
    return pos;
}

size_t CodePointCount(std::string_view text) {
    size_t pos = 0, n = 0;
    for (; pos < text.size(); ++n)
        NextCodePoint(text, pos);
    return n;
}

std::string FirstCodePoints(std::string_view text, size_t count) {
    return std::string(text.substr(0, CodePointPrefix(text, count)));
}

// Works on bytes without decoding: in valid UTF-8 the values 0 to 32 occur only as characters of
// their own, so no sequence is split.
std::string TrimControls(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && IsControlOrBlank(text[first]))
        ++first;
    while (last > first && IsControlOrBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

std::string TrimTrailingControls(std::string_view text) {
    size_t last = text.size();
    while (last > 0 && IsControlOrBlank(text[last - 1]))
        --last;
    return std::string(text.substr(0, last));
}

} // namespace utf8
