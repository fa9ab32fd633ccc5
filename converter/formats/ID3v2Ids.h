// Frame IDs: the rows of frames the fields come from, and the ID3v2.3 counterparts of the
// ID3v2.2 IDs.
#pragma once

#include <cstdint>
#include <string_view>

namespace id3v2 {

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

// The ID3v2.3 ID of an ID3v2.2 frame as the ID3 documents map them (and, for the frames of
// its own that iTunes writes into 2.2 tags, as it writes them into 2.3 tags); nullptr for a
// frame that 2.3 has no counterpart for.
const char* V23IdOf22(std::string_view id);

} // namespace id3v2
