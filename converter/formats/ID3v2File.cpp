/*
 * Reads, writes and copies byte ranges through a POSIX descriptor that the handle owns and closes.
 * Reads take an explicit offset and leave the file position alone, while the copy functions append
 * at the target's current position. Copies pass through a buffer of at most 1 MiB, so their memory
 * use does not grow with the file. Failures come back as false or -1, and a failed copy leaves in
 * the target what it had already written.
 */
#include "ID3v2File.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace id3v2 {

namespace {
constexpr size_t CopyChunk = 1 << 20;
}

bool FileHandle::OpenForReading(const std::string& fileName) {
    Close();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool FileHandle::Close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    // Forgotten even when close fails, so that the destructor cannot close a number that may by
    // then belong to another file.
    fd_ = -1;
    return result == 0;
}

int64_t FileHandle::Size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

int64_t FileHandle::ReadUpTo(int64_t offset, void* buffer, size_t size) const {
    if (fd_ < 0 || offset < 0) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, size - done, offset + int64_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: the count returned is then short, which ReadExactly turns into false.
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

bool FileHandle::ReadExactly(int64_t offset, void* buffer, size_t size) const {
    return ReadUpTo(offset, buffer, size) == int64_t(size);
}

bool FileHandle::WriteAll(const void* buffer, size_t size) const {
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data; the next round continues after it.
        done += size_t(n);
    }
    return true;
}

bool FileHandle::WriteAllAt(int64_t offset, const void* buffer, size_t size) const {
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, in + done, size - done, offset + int64_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool CopyRange(const FileHandle& source, int64_t offset, int64_t length, const FileHandle& target) {
    std::vector<unsigned char> buffer(size_t(std::min<int64_t>(length, CopyChunk)));
    while (length > 0) {
        // A length of 2.5 MiB goes in parts of 1, 1 and 0.5 MiB; a length of 0 copies nothing and
        // succeeds.
        const size_t part = size_t(std::min<int64_t>(length, CopyChunk));
        if (!source.ReadExactly(offset, buffer.data(), part)) return false;
        if (!target.WriteAll(buffer.data(), part)) return false;
        offset += int64_t(part);
        length -= int64_t(part);
    }
    return true;
}

bool CopyToEnd(const FileHandle& source, int64_t offset, const FileHandle& target) {
    std::vector<unsigned char> buffer(CopyChunk);
    for (;;) {
        const int64_t n = source.ReadUpTo(offset, buffer.data(), buffer.size());
        if (n < 0) return false;
        // The end is found by reading, not from a size taken beforehand.
        if (n == 0) return true;
        if (!target.WriteAll(buffer.data(), size_t(n))) return false;
        offset += n;
    }
}

} // namespace id3v2
