#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t AttrDirectory = 0x10;

struct DirEntry {
    std::string name;    // UTF-8, invalid bytes replaced by U+FFFD
    std::string rawName; // the bytes the file system holds
    uint32_t attributes = 0;
};

enum class DriveType {
    Unknown = 0,
    NoRoot = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6
};

struct Mount {
    std::string path; // mount point, without a trailing "/" except for "/"
    DriveType type = DriveType::Unknown;
};

class IFileSystem {
  public:
    virtual ~IFileSystem() = default;
    // Every entry of `dir` in the order the system gives them, hidden ones included, "." and
    // ".." as the system gives them except in "/". nullopt when it cannot be searched.
    virtual std::optional<std::vector<DirEntry>> ReadDir(const std::string& dir) = 0;
    // The mount table, typed.
    virtual std::vector<Mount> Mounts() = 0;
    // The process's working directory, without a trailing "/" (except "/").
    virtual std::string WorkingDirectory() = 0;
    // The folder holding the running program's own file, without a trailing "/" (except
    // "/"); empty when the system cannot tell.
    virtual std::string ProgramDirectory() = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // Removes the file (a link itself, not what it points to); false when the system
    // refuses.
    virtual bool DeleteFile(const std::string& path) = 0;
};

} // namespace platform
