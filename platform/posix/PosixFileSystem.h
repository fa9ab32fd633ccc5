#pragma once
#include "platform/FileSystem.h"
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file system of a Linux machine: folders through getdents64, drives from the mount table
// (read with getmntent).
class PosixFileSystem : public IFileSystem {
  public:
    std::optional<std::vector<DirEntry>> ReadDir(const std::string& dir) override;
    bool ReadDirInto(const std::string& dir, DirListing& out) override;
    std::vector<Mount> Mounts() override;
    // Empty when the system cannot say (the folder was removed, say).
    std::string WorkingDirectory() override;
    std::string ProgramDirectory() override;
    // Follows symbolic links: true when opening `path` would reach something other than a folder.
    bool FileExists(const std::string& path) override;
    bool DeleteFile(const std::string& path) override;
};

// Tells whether a mount's source device is a removable block device.
using RemovableLookup = std::function<bool(std::string_view device)>;

// The drive type of one mount-table line.
DriveType ClassifyMount(std::string_view fsType, std::string_view mountPath,
                        std::string_view device, const RemovableLookup& isRemovable);

// The mounts of a /proc/self/mounts text, its fields' escapes (\040 for a blank …) undone;
// a mount point met again keeps only its last line.
std::vector<Mount> ParseMounts(std::string_view text, const RemovableLookup& isRemovable);

// The sysfs answer: /sys/class/block/<dev>/removable (of the whole disk for a partition).
bool IsRemovableBlockDevice(std::string_view device);

} // namespace platform
