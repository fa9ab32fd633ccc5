/*
 * Hands the encoder a WAV file's samples as 16-bit ones, a block at a time. The constructor
 * settles the sample kind, its width and the block size; Length gives the 16-bit total, and Read
 * empties the buffer, having Refill load and convert the next block once nothing is left in it.
 * The file's marks are compared with the starting ones before and after each block is read, and a
 * mismatch ends the reading for good.
 */
#include "WavFileSource.h"

#include <algorithm>
#include <cstring>

namespace halvicor {

WavFileSource::WavFileSource(const files::File& file, const WavHeaderInfo& header,
                             const files::Marks& start, size_t blockBytes)
    : file_(file), start_(start), first_(header.DataOffset), fileBytes_(header.DataSize) {
    WaveFormat f = header.Fmt;
    f.wFormatTag = header.Format;
    kind_ = KindOf(f);
    // Sizes are divided by this width, so a format that gives none counts as 1.
    width_ = std::max(1u, f.Container());
    switch (kind_) {
    case SampleKind::Unsigned8:
        samples_ = fileBytes_;
        break;
    case SampleKind::Signed16:
        samples_ = fileBytes_ / 2;
        break;
    // 100 bytes of 24-bit stereo with an nBlockAlign of 6 make 16 frames, so 32 samples and a
    // Length of 64.
    default:
        // Whole frames only; the bytes of a last one cut short are read, not converted.
        samples_ = f.nBlockAlign ? fileBytes_ / f.nBlockAlign * f.nChannels : 0;
        break;
    }
    // A block holds whole samples, so that none is split between two reads.
    block_ = std::max<size_t>(blockBytes / width_, 1) * width_;
    // Widening happens inside the buffer, so n 8-bit samples need 2n bytes there.
    buffer_.resize(kind_ == SampleKind::Unsigned8 ? 2 * block_ : block_);
}

bool WavFileSource::Length(uint64_t& bytes) {
    switch (kind_) {
    case SampleKind::Unsigned8:
        bytes = 2 * fileBytes_;
        break;
    case SampleKind::Signed16:
        bytes = fileBytes_;
        break;
    default:
        bytes = 2 * samples_;
        break;
    }
    return true;
}

bool WavFileSource::Unchanged() {
    if (!changed_ && !(file_.MarksNow() == start_)) changed_ = true;
    return !changed_;
}

bool WavFileSource::Refill() {
    at_ = end_ = 0;
    if (read_ == fileBytes_ || !Unchanged()) return false;
    const auto want = static_cast<size_t>(std::min<uint64_t>(block_, fileBytes_ - read_));
    const size_t got = file_.ReadUpTo(first_ + read_, buffer_.data(), want);
    read_ += got;
    // Written to while this block was read: its bytes may be of either recording.
    if (got < want || !Unchanged()) {
        changed_ = true;
        return false;
    }
    switch (kind_) {
    case SampleKind::Unsigned8:
        To16Bit(kind_, buffer_.data(), got, buffer_.data());
        end_ = 2 * got;
        break;
    case SampleKind::Signed16:
        end_ = got;
        break;
    default: {
        // Those 100 bytes hold 33 samples of 3 bytes, and the cap keeps 32. A block with nothing
        // but leftovers gives n = 0, and Read just calls Refill again.
        const auto n = static_cast<size_t>(std::min<uint64_t>(got / width_, samples_ - converted_));
        To16Bit(kind_, buffer_.data(), n, buffer_.data());
        converted_ += n;
        end_ = 2 * n;
        break;
    }
    }
    return true;
}

size_t WavFileSource::Read(void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t copied = 0;
    while (copied < n) {
        if (at_ == end_ && !Refill()) break;
        const size_t part = std::min(n - copied, end_ - at_);
        std::memcpy(out + copied, buffer_.data() + at_, part);
        at_ += part;
        copied += part;
    }
    return copied;
}

} // namespace halvicor
