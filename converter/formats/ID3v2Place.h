// File placement: whether a tag may go into the file by this name, and putting the new tag
// there: over the old one in place, or at the head of a rebuilt file.
#pragma once

#include "ID3v2Write.h"

#include <string>
#include <vector>

namespace files {
class File;
}

namespace id3v2 {

struct TagHeader;

// False when the name leads to the locked file only through a link (or has been given
// to another file since) and no MPEG audio follows the tag there.
bool MayWriteThrough(const std::string& fileName, const files::File& locked,
                     const TagHeader& header);

// Writes a tag of `frames` into the file whose header is `header` (`headerRead` when all
// ten bytes were there): in place when the old tag is small enough and room for it, else
// by rebuilding the file. Ranges of frames are copied from `source`, the file locked under
// the name. False when the file is shorter than a tag header or no longer holds what was
// read of it; an input/output error (or a tag too large for its size field) throws.
bool PlaceTag(const std::string& fileName, const files::File& source, const TagHeader& header,
              bool headerRead, const std::vector<OutFrame>& frames);

} // namespace id3v2
