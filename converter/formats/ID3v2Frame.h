// Reading the frames of an ID3v2 tag: the walk over a tag that reads every frame as an
// ID3v2.3 frame and offers the frames of the fields' rows to them.
#pragma once

#include "ID3v2Ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {
class File;
}

namespace id3v2 {

struct TagHeader;

// At most this many bytes of a frame (its encoding byte included) are read into a field.
constexpr size_t FrameReadLimit = 500;

// The compressed frames of one tag inflate to this many bytes in all. A frame that would
// pass it is kept as its compressed bytes and not read: a few kilobytes can declare and
// inflate to gigabytes.
constexpr size_t TagInflateLimit = 1u << 20;

// True when the description of a comment frame whose first bytes are `raw` (encoding,
// language, then the description) is empty.
bool EmptyDescription(const uint8_t* raw, size_t size);

// ID3v2.3 frame flags (status byte, format byte).
constexpr uint8_t V23Compressed = 0x80, V23Encrypted = 0x40, V23Grouped = 0x20;

// One frame in ID3v2.3 form: unsynchronisation undone, a compressed frame inflated, a data
// length indicator dropped. An encrypted frame (or one that does not inflate within the
// tag's limit) keeps its bytes and is never decoded as text.
struct TagFrame {
    std::string id; // the ID3v2.3 ID: of a 2.2 frame its counterpart, empty when it has none
    uint8_t status = 0;
    uint8_t format = 0; // only V23Compressed, V23Encrypted, V23Grouped
    std::string extra;  // what 2.3 puts between header and body: size, method, group
    bool inMemory = false;
    std::string body;    // when inMemory
    int64_t offset = 0;  // else: where the body lies in the file
    uint32_t length = 0; // body bytes, either way
    bool readable = false;
    bool complete = false; // the whole frame lies inside the tag and the file
};

struct FrameWalk {
    bool v22 = false, v24 = false;
    std::array<std::array<uint8_t, FrameReadLimit>, RowCount> raw{};
    std::array<int, RowCount> source; // index into frames of the frame a row holds, or -1
    std::vector<TagFrame> frames;
    size_t inflated = 0; // bytes inflated so far, at most TagInflateLimit
    FrameWalk() { source.fill(-1); }
    bool Found(int row) const { return source[size_t(row)] >= 0; }
};

// Walks the frames of the tag whose header is `header` and whose total size is
// `totalSize`. An input/output error ends the walk; what was found so far stays.
void WalkFrames(const files::File& file, const TagHeader& header, int64_t totalSize,
                FrameWalk& walk);

// All body bytes of a frame.
std::string FrameBody(const files::File& file, const TagFrame& frame);

// Removes the zero byte the unsynchronisation scheme puts after every 0xFF.
std::string Resynchronise(const std::string& bytes);

} // namespace id3v2
