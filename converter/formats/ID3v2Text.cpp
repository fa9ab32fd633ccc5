#include "ID3v2Text.h"

namespace id3v2 {

namespace {

constexpr char32_t Replacement = 0xFFFD;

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

bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

enum class Utf8Step { Ok, Bad, Cut };

// Decodes one UTF-8 sequence at data[pos] (pos < size). On Ok, `length` is its size;
// on Bad, one byte is consumed; Cut means the data ends inside a valid beginning.
Utf8Step DecodeUtf8At(const uint8_t* data, size_t size, size_t pos, char32_t& cp, size_t& length) {
    const uint8_t lead = data[pos];
    length = 1;
    if (lead < 0x80) {
        cp = lead;
        return Utf8Step::Ok;
    }
    size_t need;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        need = 1, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, min = 0x10000, cp = lead & 0x07;
    } else {
        return Utf8Step::Bad;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (pos + k >= size) return Utf8Step::Cut;
        const uint8_t b = data[pos + k];
        if (!IsContinuation(b)) return b == 0 ? Utf8Step::Cut : Utf8Step::Bad;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8Step::Bad;
    length = need + 1;
    return Utf8Step::Ok;
}

} // namespace

std::string TrimControls(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<uint8_t>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<uint8_t>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

std::string Latin1ToUtf8(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i)
        AppendUtf8(out, data[i]);
    return out;
}

std::string Utf16ToUtf8(const uint8_t* data, size_t units, bool bigEndian) {
    auto unitAt = [&](size_t i) -> char16_t {
        const uint8_t a = data[2 * i], b = data[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    size_t i = 0;
    if (units > 0) {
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
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? Replacement : char32_t(u));
    }
    return out;
}

std::string Utf8FromBytes(const uint8_t* data, size_t size) {
    size_t pos = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) pos = 3;
    std::string out;
    while (pos < size && data[pos] != 0) {
        char32_t cp;
        size_t length;
        const Utf8Step step = DecodeUtf8At(data, size, pos, cp, length);
        if (step == Utf8Step::Cut) break;
        AppendUtf8(out, step == Utf8Step::Ok ? cp : Replacement);
        pos += length;
    }
    return out;
}

char32_t NextCodePoint(const std::string& text, size_t& pos) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    char32_t cp;
    size_t length;
    if (DecodeUtf8At(data, text.size(), pos, cp, length) != Utf8Step::Ok) {
        ++pos;
        return Replacement;
    }
    pos += length;
    return cp;
}

bool IsLatin1(const std::string& text) {
    for (size_t pos = 0; pos < text.size();)
        if (NextCodePoint(text, pos) > 0xFF) return false;
    return true;
}

std::string Utf8ToLatin1(const std::string& text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();)
        out += static_cast<char>(NextCodePoint(text, pos) & 0xFF);
    return out;
}

std::string Utf8ToUtf16LE(const std::string& text) {
    std::string out;
    auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = NextCodePoint(text, pos);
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
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        std::string bytes;
        if (cp == Replacement && pos - start == 1)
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
    const bool latin1 = IsLatin1(text);
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        const char32_t cp = NextCodePoint(text, next);
        const size_t cost = !latin1 && cp >= 0x10000 ? 2 : 1;
        if (count + cost > (latin1 ? latin1Chars : utf16Units)) break;
        count += cost;
        pos = next;
    }
    if (pos == text.size()) return text;
    return TrimControls(text.substr(0, pos));
}

} // namespace id3v2
