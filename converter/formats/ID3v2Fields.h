// The fields of a tag as its frames read: decoded from the frames a walk offered to the
// rows, and, for a save, merged with what the user changed.
#pragma once

#include "ID3v2.h"

#include <string>

namespace id3v2 {

struct FrameWalk;

// The text of a row's frame, or empty when the row has none.
std::string RowText(const FrameWalk& walk, int row);

// The fields as a load reads them from the walk's frames.
FieldValues DecodeFields(const FrameWalk& walk);

// The fields a save writes: each one changed since the load as it is now, each other one
// as the file holds it.
FieldValues Wanted(const FieldValues& now, const FieldValues& loaded, const FieldValues& file);

} // namespace id3v2
