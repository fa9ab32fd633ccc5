#pragma once
// Building binary fixtures byte by byte.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

// `v` as `width` little-endian bytes.
inline void Le(Bytes& b, uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void Text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

} // namespace test_support
