#pragma once
// What the encoder component reads its samples from: 16-bit little-endian PCM, interleaved
// when there are two channels, each byte once and in order.
#include <cstddef>
#include <cstdint>

namespace halvicor {
class MemoryStream;
}

class IEncoderSource {
  public:
    virtual ~IEncoderSource() = default;
    // The number of sample bytes it holds; false when it has no samples to find.
    virtual bool Length(uint64_t& bytes) = 0;
    // The next sample bytes, up to n, into dst; fewer only where they end. May throw.
    virtual size_t Read(void* dst, size_t n) = 0;
    // Asked once every sample is encoded, before the output takes its place: false when
    // what was read can no longer be trusted (its file changed meanwhile), and the output
    // is then thrown away.
    virtual bool Unchanged() { return true; }
};

// The samples of a RIFF/WAVE image in memory: the "data" chunk after its "fmt ", read
// through the stream's own position.
class MemoryImageSource : public IEncoderSource {
  public:
    explicit MemoryImageSource(halvicor::MemoryStream& image) : image_(image) {}
    // Finds the chunk and puts the stream's position at its first byte.
    bool Length(uint64_t& bytes) override;
    size_t Read(void* dst, size_t n) override;

  private:
    halvicor::MemoryStream& image_;
    uint64_t left_ = 0;
};
