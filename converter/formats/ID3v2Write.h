// Tag writing: the frames a save writes for the fields, with the frames of the old tag
// that stay, and the bytes of a frame as written.
#pragma once

#include "ID3v2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace files {
class File;
}

namespace id3v2 {

struct FrameWalk;

// A frame as written: header fields, then `bytes`, then (offset >= 0) a range of the file.
struct OutFrame {
    std::string id;
    uint8_t status = 0, format = 0;
    std::string bytes;
    int64_t offset = -1;
    uint32_t length = 0;
    int64_t Size() const { return int64_t(bytes.size()) + (offset >= 0 ? length : 0); }
};

OutFrame TextFrame(const char* id, std::string body);

// Appends the frame's ten-byte header and its `bytes` (not the range of the file).
void AppendFrame(std::vector<uint8_t>& out, const OutFrame& frame);

// The frames of the new tag for the fields `wanted`, where the old tag (walked when
// `keepFrames`) reads as `before`: a field that reads as the file's frames do is left to
// them; a changed one is written from the field and its frames go.
std::vector<OutFrame> NewTagFrames(const files::File& source, const FrameWalk& walk,
                                   bool keepFrames, const FieldValues& wanted,
                                   const FieldValues& before);

} // namespace id3v2
