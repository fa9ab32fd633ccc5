// Frame conversion between versions: the bodies of ID3v2.2 and 2.4 frames in the form
// their ID3v2.3 counterparts carry them.
#pragma once

#include <optional>
#include <string>

namespace id3v2 {

// The body of a 2.2 frame as its 2.3 counterpart `id` carries it: a picture's image
// format becomes a MIME type, a link's frame ID the 2.3 one. None when it cannot be.
std::optional<std::string> BodyFrom22(const std::string& id, const std::string& body);

// The body of a 2.4 frame re-encoded for 2.3 (UTF-8 and big-endian UTF-16 become
// ISO-8859-1 where that holds every character, else UTF-16 with a byte-order mark), or
// empty when it can stay as it is. Lists keep their zero separators.
std::string ReencodedBody(const std::string& id, const std::string& body);

// A 2.4 time stamp ("yyyy-MM-ddTHH:mm:ss", any tail left out) as the 2.3 frames hold it;
// a part the stamp does not give is empty.
struct TimeStamp {
    std::string year;       // TYER, or TORY of an original release time
    std::string dayMonth;   // TDAT: "DDMM"
    std::string hourMinute; // TIME: "HHMM"
};
TimeStamp ReadTimeStamp(const std::string& body);

// The strings of a 2.4 list of people (TIPL, TMCL) as 2.3's IPLS holds them: each one in
// UTF-16 with a byte-order mark and a terminator. Empty for a list in an unknown encoding.
std::string PeoplePairs(const std::string& list);

} // namespace id3v2
