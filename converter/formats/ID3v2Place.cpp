#include "ID3v2Place.h"

#include "FileAccess.h"
#include "ID3v2Header.h"
#include "MPEGaudio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace id3v2 {

namespace {

// A tag that fits is rewritten in place up to this size; a rebuilt one is padded to it.
constexpr int64_t InPlaceLimit = 4096;

// The size of the new tag and how it goes into the file.
struct TagLayout {
    bool rebuild = false;
    int64_t padding = 0; // below 0: none
    int64_t total = 0;   // header, frames and padding
};

// `old` is the old tag's size, `end` where it really ends.
TagLayout LayOut(const std::vector<OutFrame>& frames, const TagHeader& header, int64_t old,
                 int64_t end) {
    int64_t needed = HeaderSize;
    for (const OutFrame& frame : frames)
        needed += frame.Size() + 10;
    TagLayout layout;
    layout.rebuild = !header.IsId3() || end != old || old < needed || old > InPlaceLimit;
    layout.padding = (layout.rebuild ? InPlaceLimit : old) - needed;
    layout.total = needed + std::max<int64_t>(layout.padding, 0);
    return layout;
}

// Makes the locked file writable by its owner unless it is writable already: that very
// file, whatever its name leads to by now.
void MakeWritable(const files::File& locked) {
    struct stat st;
    if (::fstat(locked.Fd(), &st) != 0) files::ThrowError(errno, "Cannot read", locked.Path());
    const std::string self = "/proc/self/fd/" + std::to_string(locked.Fd());
    const bool writable = ::access(self.c_str(), W_OK) == 0 ||
                          (errno == ENOENT && ::access(locked.Path().c_str(), W_OK) == 0);
    if ((st.st_mode & S_IWUSR) && writable) return;
    if (::fchmod(locked.Fd(), (st.st_mode | S_IWUSR) & 07777) != 0)
        files::ThrowError(errno, "Cannot make writable", locked.Path());
}

bool SameFile(const files::File& a, const files::File& b) {
    struct stat sa, sb;
    return ::fstat(a.Fd(), &sa) == 0 && ::fstat(b.Fd(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// True when the name does not lead straight to the locked file: a symbolic link, or a
// name given to another file since.
bool ReachedThroughLink(const std::string& fileName, const files::File& locked) {
    struct stat named, held;
    if (::lstat(fileName.c_str(), &named) != 0 || ::fstat(locked.Fd(), &held) != 0) return true;
    return S_ISLNK(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

// True when MPEG audio follows the tag, found as the information screen finds it.
bool HoldsMpegAudio(const files::File& file, const TagHeader& header) {
    TMPEGaudio mpeg;
    mpeg.ScanFile(
        [&file](uint64_t offset, uint8_t* dst, size_t n) { return file.ReadUpTo(offset, dst, n); },
        int64_t(file.Size()), header.IsId3() ? TagTotalSize(header) : 0);
    return mpeg.FirstFrame.Found;
}

// The whole new tag of `total` bytes in memory; false when a kept frame cannot be read.
bool TagImage(const files::File& source, const std::vector<OutFrame>& frames, int64_t total,
              std::vector<uint8_t>& tag) {
    tag = V23HeaderBytes(total);
    for (const OutFrame& frame : frames) {
        AppendFrame(tag, frame);
        if (frame.offset < 0) continue;
        const size_t at = tag.size();
        tag.resize(at + frame.length);
        if (!source.ReadExactly(uint64_t(frame.offset), tag.data() + at, frame.length))
            return false;
    }
    tag.resize(size_t(total), 0);
    return true;
}

// Writes the tag over the old one of the same size; every frame lies inside that small
// old tag, so the tag is built in memory first.
bool WriteInPlace(const std::string& fileName, const files::File& source,
                  const std::vector<OutFrame>& frames, int64_t total) {
    std::vector<uint8_t> tag;
    if (!TagImage(source, frames, total, tag)) return false;
    MakeWritable(source);
    files::File file = files::File::OpenReadWrite(fileName);
    if (!SameFile(file, source)) return false;
    file.WriteAt(0, tag.data(), tag.size());
    file.Sync();
    file.Close();
    return true;
}

// Replaces the file by the new tag followed by what comes after the old tag (from `end`).
bool RebuildFile(const std::string& fileName, const files::File& source,
                 const std::vector<OutFrame>& frames, const TagLayout& layout, int64_t end) {
    MakeWritable(source);
    // Through a link the file it leads to is replaced, which MayWriteThrough let pass; the
    // commit replaces only the locked source (another file there by then fails it).
    files::Replacement out(fileName, files::FinalLink::Follow);
    const std::vector<uint8_t> tagHeader = V23HeaderBytes(layout.total);
    out.Append(tagHeader.data(), tagHeader.size());
    for (const OutFrame& frame : frames) {
        std::vector<uint8_t> bytes;
        AppendFrame(bytes, frame);
        out.Append(bytes.data(), bytes.size());
        if (frame.offset >= 0 && !out.AppendRange(source, uint64_t(frame.offset), frame.length))
            return false;
    }
    const std::vector<uint8_t> zeros(size_t(std::max<int64_t>(layout.padding, 0)), 0);
    out.Append(zeros.data(), zeros.size());
    out.AppendToEnd(source, uint64_t(end));
    out.Commit(&source);
    return true;
}

} // namespace

bool MayWriteThrough(const std::string& fileName, const files::File& locked,
                     const TagHeader& header) {
    // A link named like an MP3 file may lead to any file: a tag goes through it only
    // into MPEG audio.
    return !ReachedThroughLink(fileName, locked) || HoldsMpegAudio(locked, header);
}

bool PlaceTag(const std::string& fileName, const files::File& source, const TagHeader& header,
              bool headerRead, const std::vector<OutFrame>& frames) {
    const int64_t old = TagTotalSize(header);
    // The in-place write covers `old` bytes: it must not reach past the real end.
    const int64_t end = header.IsId3() ? TagEnd(source, header) : 0;
    const TagLayout layout = LayOut(frames, header, old, end);
    if (layout.total - HeaderSize > int64_t(SynchsafeMax))
        files::ThrowError(EFBIG, "No tag of that size fits", fileName);
    if (!layout.rebuild) return WriteInPlace(fileName, source, frames, layout.total);
    if (!headerRead) return false;
    return RebuildFile(fileName, source, frames, layout, end);
}

} // namespace id3v2
