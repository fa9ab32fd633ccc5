#pragma once
// The least any listing of a folder does, as the peer of the program's own: every
// getdents64 record read into one 64 KiB buffer, each name's length and type looked at.
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// The number of records; 0 when the folder cannot be opened.
inline size_t WalkFolder(const std::string& dir, std::vector<char>& buffer) {
    buffer.resize(64 * 1024);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t records = 0, seen = 0;
    for (ssize_t n; (n = getdents64(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t pos = 0; pos < n;) {
            auto* d = reinterpret_cast<const dirent64*>(buffer.data() + pos);
            seen += std::strlen(d->d_name) + d->d_type;
            ++records;
            pos += d->d_reclen;
        }
    close(fd);
    // What was seen goes somewhere, so that the compiler keeps the looking.
    asm volatile("" : : "r"(seen));
    return records;
}

} // namespace bench
