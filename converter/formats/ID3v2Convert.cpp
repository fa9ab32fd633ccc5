#include "ID3v2Convert.h"

#include "ID3v2Frame.h"
#include "ID3v2Ids.h"
#include "ID3v2Text.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace id3v2 {

namespace {

// The media type of a 2.2 picture's image format ("PNG", "JPG").
std::string MimeOfImageFormat(const std::string& format) {
    std::string name;
    for (char c : format)
        if (uint8_t(c) > 32) name += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "-->") return name; // the picture is a link, in 2.3 as in 2.2
    if (name == "jpg") return "image/jpeg";
    return name.empty() ? "" : "image/" + name; // an empty type means an image
}

// True when a comment frame of this body reads as one with a description.
bool ReadsDescribed(const std::string& body) {
    std::array<uint8_t, FrameReadLimit> raw{};
    std::copy_n(body.begin(), std::min(body.size(), raw.size()), raw.begin());
    return !EmptyDescription(raw.data(), raw.size());
}

// A 2.4 body taken apart after its encoding byte: its strings as UTF-8 text, the bytes
// between them as they are.
class BodyParts {
  public:
    struct Part {
        bool text;
        std::string value; // UTF-8 text, or bytes copied as they are
        bool terminated;
    };

    BodyParts(uint8_t encoding, std::string_view rest) : encoding_(encoding), rest_(rest) {}

    void String(bool terminated) {
        std::string value = TakeString(encoding_, rest_);
        parts.push_back({true, std::move(value), terminated});
    }
    // Strings up to the end, each but the last terminated.
    void StringsToEnd() {
        while (!rest_.empty()) {
            std::string value = TakeString(encoding_, rest_);
            parts.push_back({true, std::move(value), !rest_.empty()});
        }
    }
    void Bytes(size_t n) {
        parts.push_back({false, std::string(rest_.substr(0, n)), false});
        rest_.remove_prefix(std::min(n, rest_.size()));
    }
    void BytesToEnd() { Bytes(rest_.size()); }
    // A zero-terminated ISO-8859-1 string, kept as bytes.
    void Latin1() { Bytes(std::min(rest_.find('\0'), rest_.size()) + 1); }

    // The body again, after an encoding byte: ISO-8859-1 when that holds every text, else
    // UTF-16 with a byte-order mark.
    std::string Joined(const std::string& id) const {
        const bool latin = std::all_of(parts.begin(), parts.end(), [](const Part& p) {
            return !p.text || utf8::IsLatin1(p.value);
        });
        // ISO-8859-1 text is read past zero bytes, so a list stays in UTF-16, which is not.
        const uint8_t to = latin && !(id[0] == 'T' && parts.size() > 1) ? 0 : 1;
        std::string out(1, char(to));
        for (const Part& p : parts)
            out += p.text ? EncodeString(to, p.value, p.terminated) : p.value;
        return out;
    }

    std::vector<Part> parts;

  private:
    uint8_t encoding_;
    std::string_view rest_;
};

// Takes apart the body of a frame `id` whose text is re-encoded; false for any other.
bool TakeApart(const std::string& id, BodyParts& body) {
    if (id[0] == 'T') { // text frames and TXXX: strings to the end
        body.StringsToEnd();
    } else if (id == "COMM" || id == "USLT") { // language, description, text
        body.Bytes(3);
        body.String(true);
        body.String(false);
    } else if (id == "USER") { // language, text
        body.Bytes(3);
        body.String(false);
    } else if (id == "WXXX") { // description, link
        body.String(true);
        body.BytesToEnd();
    } else if (id == "APIC") { // MIME type, picture type, description, picture
        body.Latin1();
        body.Bytes(1);
        body.String(true);
        body.BytesToEnd();
    } else if (id == "GEOB") { // MIME type, file name, description, object
        body.Latin1();
        body.String(true);
        body.String(true);
        body.BytesToEnd();
    } else {
        return false;
    }
    return true;
}

// The `n` characters of `time` from `at` when they are all digits, else empty.
std::string Digits(const std::string& time, size_t at, size_t n) {
    if (time.size() < at + n) return std::string();
    const std::string part = time.substr(at, n);
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })
               ? part
               : std::string();
}

} // namespace

std::optional<std::string> BodyFrom22(const std::string& id, const std::string& body) {
    if (id == "APIC") {
        if (body.size() < 5) return std::nullopt; // encoding, image format, picture type
        return body.substr(0, 1) + MimeOfImageFormat(body.substr(1, 3)) + '\0' + body.substr(4);
    }
    if (id == "LINK") {
        const char* linked =
            body.size() >= 3 ? V23IdOf22(std::string_view(body).substr(0, 3)) : nullptr;
        if (!linked) return std::nullopt;
        return linked + body.substr(3);
    }
    return body;
}

std::string ReencodedBody(const std::string& id, const std::string& body) {
    if (body.size() < 2 || uint8_t(body[0]) < 2 || uint8_t(body[0]) > 3) return {};
    std::string_view rest(body);
    rest.remove_prefix(1);
    BodyParts parts{uint8_t(body[0]), rest};
    if (!TakeApart(id, parts)) return {};
    std::string out = parts.Joined(id);
    // A comment with a description must keep one, or it would become the comment: a
    // description that does not decode stays as one replacement character.
    if (id == "COMM" && ReadsDescribed(body) && !ReadsDescribed(out)) {
        parts.parts[1].value = "\xEF\xBF\xBD";
        out = parts.Joined(id);
    }
    return out;
}

TimeStamp ReadTimeStamp(const std::string& body) {
    std::string_view rest(body);
    const uint8_t encoding = body.empty() ? 0 : uint8_t(body[0]);
    rest.remove_prefix(std::min<size_t>(1, rest.size()));
    const std::string time = TakeString(encoding, rest);
    TimeStamp stamp;
    stamp.year = Digits(time, 0, 4);
    const std::string month = Digits(time, 5, 2), day = Digits(time, 8, 2);
    if (!month.empty() && !day.empty()) stamp.dayMonth = day + month;
    const std::string hour = Digits(time, 11, 2), minute = Digits(time, 14, 2);
    if (!hour.empty() && !minute.empty()) stamp.hourMinute = hour + minute;
    return stamp;
}

std::string PeoplePairs(const std::string& list) {
    if (list.empty() || uint8_t(list[0]) > 3) return {};
    std::string_view rest(list);
    rest.remove_prefix(1);
    std::string pairs;
    while (!rest.empty())
        pairs += EncodeString(1, TakeString(uint8_t(list[0]), rest), true);
    return pairs;
}

} // namespace id3v2
