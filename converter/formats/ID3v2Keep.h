// Frame keeping: which frames of the old tag a save carries into the new ID3v2.3 tag, and
// in what form.
#pragma once

#include "ID3v2Write.h"

#include <vector>

namespace files {
class File;
}

namespace id3v2 {

struct FrameWalk;
struct TagFrame;

// A frame a saved tag can carry: whole, and not empty (2.3 has no empty frames).
bool Keepable(const TagFrame& f);

// The frames of the old tag in the form a saved 2.3 tag carries them, minus `dropped`.
std::vector<OutFrame> KeptFrames(const files::File& source, const FrameWalk& walk,
                                 const std::vector<bool>& dropped);

} // namespace id3v2
