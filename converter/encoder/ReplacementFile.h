#pragma once
// A new file that takes the place of its target only when it is complete.
#include <cstddef>
#include <cstdint>
#include <string>

namespace halvicor::encoder {

class ReplacementFile {
  public:
    // Creates the new content beside target; throws std::runtime_error when it cannot.
    explicit ReplacementFile(const std::string& target);
    // Removes the new content unless Commit ran.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Bytes written: fewer than n only when the disk refused the rest.
    size_t Write(const void* data, size_t n);
    size_t WriteAt(uint64_t offset, const void* data, size_t n);
    // Flushes it and puts it in the target's place; throws std::runtime_error.
    void Commit();

  private:
    std::string target_, temp_;
    int fd_ = -1;
    uint64_t end_ = 0;
};

} // namespace halvicor::encoder
