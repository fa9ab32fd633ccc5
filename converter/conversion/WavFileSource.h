// The samples of a WAV file as the encoder takes them, 16-bit, read from the file in large
// blocks and widened or reduced block by block while the encoder asks for them: the
// conversion holds a few blocks, not the file.
#pragma once
#include "SampleFormat.h"
#include "encoder/EncoderSource.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvicor {

class WavFileSource : public IEncoderSource {
  public:
    // Bytes of the file read at a time (fewer when a frame does not divide them).
    static constexpr size_t BlockBytes = 1 << 20;

    // `header` is the chunk walk of `file`, its samples of a kind the encoder takes;
    // `start` the file's marks when it was opened, before its header was read.
    WavFileSource(const files::File& file, const WavHeaderInfo& header, const files::Marks& start,
                  size_t blockBytes = BlockBytes);

    // What the 16-bit samples make: every byte of 8- and 16-bit data, and 2 bytes for
    // each sample of the whole frames of deeper data.
    bool Length(uint64_t& bytes) override;
    // Fewer bytes than asked for, and none after, once the file has changed.
    size_t Read(void* dst, size_t n) override;
    // Looks at the file again: false once its marks differ from those at the start.
    bool Unchanged() override;

    SampleKind Kind() const { return kind_; }
    // The samples converted, when the file holds them all.
    uint64_t Samples() const { return samples_; }
    // The file changed while it was read: another file, size or time of change than at
    // the start (checked at every block and before the commit), or an end before that
    // of its "data" chunk.
    bool Changed() const { return changed_; }

  private:
    bool Refill();

    const files::File& file_;
    files::Marks start_;
    SampleKind kind_;
    unsigned width_;     // bytes of one sample in the file
    uint64_t first_;     // offset of the first sample byte
    uint64_t fileBytes_; // sample bytes to read from the file
    uint64_t samples_;   // samples that become 16-bit ones
    uint64_t read_ = 0;  // bytes read from the file so far
    uint64_t converted_ = 0;
    size_t block_; // file bytes per read
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0; // the 16-bit bytes of the buffer not yet handed on
    bool changed_ = false;
};

} // namespace halvicor
