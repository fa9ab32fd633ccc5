#include "ID3v2Keep.h"

#include "ID3v2Convert.h"
#include "ID3v2Frame.h"

#include <algorithm>
#include <optional>

namespace id3v2 {

namespace {

// The frame's header fields and extra bytes, as the new tag carries them.
OutFrame Carried(const TagFrame& f) {
    OutFrame o;
    o.id = f.id;
    o.status = f.status;
    o.format = f.format;
    o.bytes = f.extra;
    return o;
}

// Carries the frames of one walk into a 2.3 tag, one by one.
class FrameKeeper {
  public:
    FrameKeeper(const files::File& source, const FrameWalk& walk) : source_(source), walk_(walk) {}

    void Keep(size_t index) {
        const TagFrame& f = walk_.frames[index];
        OutFrame o = Carried(f);
        if (!(walk_.v22 || walk_.v24) || !f.readable) { // as it is
            if (f.inMemory) {
                o.bytes += f.body;
            } else {
                o.offset = f.offset;
                o.length = f.length;
            }
            out.push_back(std::move(o));
            return;
        }
        std::string body = FrameBody(source_, f);
        if (walk_.v22) {
            std::optional<std::string> converted = BodyFrom22(f.id, body);
            if (!converted) return;
            body = std::move(*converted);
        }
        const bool known = !body.empty() && uint8_t(body[0]) <= 3; // an encoding we read
        if (known && (f.id == "TDRC" || f.id == "TDOR")) {
            KeepTimeStamp(index, std::move(o), body);
            return;
        }
        if (known && (f.id == "TIPL" || f.id == "TMCL")) {
            KeepPeople(std::move(o));
            return;
        }
        const std::string reencoded = ReencodedBody(f.id, body);
        o.bytes += reencoded.empty() ? body : reencoded;
        out.push_back(std::move(o));
    }

    std::vector<OutFrame> out;

  private:
    bool Present(const char* id) const {
        return std::any_of(walk_.frames.begin(), walk_.frames.end(),
                           [&](const TagFrame& f) { return f.id == id; });
    }

    // A time stamp becomes the year, date and time frames of 2.3; an original release time
    // (TDOR) the original year.
    void KeepTimeStamp(size_t index, OutFrame o, const std::string& body) {
        const TagFrame& f = walk_.frames[index];
        const TimeStamp stamp = ReadTimeStamp(body);
        // Only the TDRC that the year is read from becomes TYER; another one (an
        // earlier duplicate) stays as it is, so the saved tag reads the same year.
        const bool readFrom = walk_.source[size_t(RowRecordingTime)] == int(index);
        if (stamp.year.empty() || (f.id == "TDRC" && (Present("TYER") || !readFrom))) {
            o.bytes += body; // kept as it is
            out.push_back(std::move(o));
            return;
        }
        if (f.id == "TDOR") {
            AddText("TORY", stamp.year, f.status);
            return;
        }
        AddText("TYER", stamp.year, f.status);
        AddText("TDAT", stamp.dayMonth, f.status);
        AddText("TIME", stamp.hourMinute, f.status);
    }

    // 2.4's two lists of people are one in 2.3: the first of them becomes it.
    void KeepPeople(OutFrame o) {
        if (people_ || Present("IPLS")) return;
        people_ = true;
        // Both lists, as pairs of zero-terminated strings in one encoding.
        std::string pairs;
        for (const TagFrame& g : walk_.frames)
            if ((g.id == "TIPL" || g.id == "TMCL") && g.readable && g.complete)
                pairs += PeoplePairs(FrameBody(source_, g));
        o.id = "IPLS";
        o.bytes += "\x01" + pairs;
        out.push_back(std::move(o));
    }

    // An ISO-8859-1 text frame, unless its value is empty or the old tag has one.
    void AddText(const char* id, const std::string& value, uint8_t status) {
        if (value.empty() || Present(id)) return;
        OutFrame t = TextFrame(id, std::string(1, '\0') + value);
        t.status = status;
        out.push_back(std::move(t));
    }

    const files::File& source_;
    const FrameWalk& walk_;
    bool people_ = false;
};

} // namespace

bool Keepable(const TagFrame& f) {
    return !f.id.empty() && f.complete && (f.length > 0 || !f.extra.empty());
}

std::vector<OutFrame> KeptFrames(const files::File& source, const FrameWalk& walk,
                                 const std::vector<bool>& dropped) {
    FrameKeeper keeper(source, walk);
    for (size_t i = 0; i < walk.frames.size(); ++i)
        if (!dropped[i] && Keepable(walk.frames[i])) keeper.Keep(i);
    return std::move(keeper.out);
}

} // namespace id3v2
