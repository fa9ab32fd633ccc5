#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace halvicor {

// A growable byte buffer with a position, read and written like a file.
class MemoryStream {
  public:
    std::vector<uint8_t> Data;
    size_t Position = 0;

    size_t Size() const { return Data.size(); }
    void Clear() {
        Data.clear();
        Position = 0;
    }
    void SetSize(size_t n) {
        Data.resize(n);
        Position = std::min(Position, n);
    }
    void Seek(size_t pos) { Position = pos; }
    void Write(const void* src, size_t n) {
        if (Position + n > Data.size()) Data.resize(Position + n);
        if (n) std::memcpy(Data.data() + Position, src, n);
        Position += n;
    }
    // Reads up to n bytes; returns how many were read.
    size_t Read(void* dst, size_t n) {
        size_t avail = Position < Data.size() ? Data.size() - Position : 0;
        n = std::min(n, avail);
        if (n) std::memcpy(dst, Data.data() + Position, n);
        Position += n;
        return n;
    }
};

} // namespace halvicor
