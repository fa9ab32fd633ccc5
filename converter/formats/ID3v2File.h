// Small POSIX file helpers for the ID3v2 reader and writer: whole reads and writes
// at an offset, range copies. None of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace id3v2 {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    // Opens a regular file for reading (never blocks on a pipe or device).
    bool OpenForReading(const std::string& fileName);
    bool Close(); // false when closing reports an error
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    int64_t Size() const; // -1 on error
    // Reads up to `size` bytes at `offset`; returns how many were read, -1 on error.
    int64_t ReadUpTo(int64_t offset, void* buffer, size_t size) const;
    // True when exactly `size` bytes were read.
    bool ReadExactly(int64_t offset, void* buffer, size_t size) const;
    bool WriteAll(const void* buffer, size_t size) const; // at the current position
    bool WriteAllAt(int64_t offset, const void* buffer, size_t size) const;

  private:
    int fd_ = -1;
};

// Appends `length` bytes of `source` from `offset` to `target`; false when fewer exist.
bool CopyRange(const FileHandle& source, int64_t offset, int64_t length, const FileHandle& target);
// Appends everything of `source` from `offset` to its end.
bool CopyToEnd(const FileHandle& source, int64_t offset, const FileHandle& target);

} // namespace id3v2
