// The frames of an ID3v2 tag: the table of frames the fields come from, and the walk
// over a tag that collects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace files {
class File;
}

namespace id3v2 {

struct TagHeader;

// At most this many bytes of a frame (its encoding byte included) are read.
constexpr size_t FrameReadLimit = 500;

enum FrameRow {
    RowTitle,
    RowArtist,
    RowAlbum,
    RowTrack,
    RowYear,
    RowGenre,
    RowComment,
    RowComposer,
    RowEncoder,
    RowCopyright,
    RowLanguage,
    RowLink,
    RowRecordingTime, // read only
    RowOrigArtist,
    RowContentGroup, // read only
    RowOrigAlbum,    // read only
    RowCount
};

// The ID of a row in ID3v2.3/2.4 tags (four characters) and in ID3v2.2 tags (three).
const char* FrameId(int row, bool v22);

// The row of a frame ID, or -1.
int FindRow(const uint8_t* id, bool v22);

// A frame of an ID3v2.3 or 2.4 tag that no row knows, to be carried into a saved tag.
struct KeptFrame {
    uint8_t header[10]; // in ID3v2.3 form: ID, plain size, flags
    int64_t dataOffset; // where its data lies in the file
    uint32_t size;
};

struct FrameWalk {
    std::array<std::array<uint8_t, FrameReadLimit>, RowCount> raw{};
    std::array<bool, RowCount> found{};
    std::vector<KeptFrame> kept;
};

// Walks the frames of the tag whose header is `header` and whose total size is
// `totalSize`. With `keepUnknown`, also lists the frames a save carries over.
void WalkFrames(const files::File& file, const TagHeader& header, int64_t totalSize,
                bool keepUnknown, FrameWalk& walk);

} // namespace id3v2
