#pragma once
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr uint32_t AttrDirectory = 0x10;

struct DirEntry {
    std::string name;    // UTF-8, invalid bytes replaced by U+FFFD
    std::string rawName; // the bytes the file system holds
    uint32_t attributes = 0;
};

// A folder's entries with all their names end to end in one buffer. Read into the same
// listing again, it reuses its storage: a large folder costs no allocation per entry.
class DirListing {
  public:
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // UTF-8, invalid bytes replaced by U+FFFD. Valid until the listing changes.
    std::string_view Name(size_t i) const { return At(entries_[i].name, entries_[i].nameSize); }
    // The bytes the file system holds.
    std::string_view RawName(size_t i) const { return At(entries_[i].raw, entries_[i].rawSize); }
    uint32_t Attributes(size_t i) const { return entries_[i].attributes; }

    // Empties the listing; its storage stays.
    void Clear() {
        bytes_.clear();
        entries_.clear();
    }
    // `name` is the UTF-8 form of `rawName`; when they are the same bytes they are kept once.
    void Add(std::string_view rawName, std::string_view name, uint32_t attributes) {
        Entry e;
        e.raw = Append(rawName);
        e.rawSize = uint32_t(rawName.size());
        if (name == rawName) {
            e.name = e.raw;
        } else {
            e.name = Append(name);
        }
        e.nameSize = uint32_t(name.size());
        e.attributes = attributes;
        entries_.push_back(e);
    }

  private:
    struct Entry {
        uint32_t raw, rawSize, name, nameSize, attributes;
    };
    std::string_view At(uint32_t at, uint32_t size) const { return {bytes_.data() + at, size}; }
    uint32_t Append(std::string_view b) {
        // Offsets are 32 bits: four gigabytes of names are more than any memory holds.
        if (b.size() > std::numeric_limits<uint32_t>::max() - bytes_.size()) throw std::bad_alloc();
        const auto at = uint32_t(bytes_.size());
        bytes_.append(b);
        return at;
    }
    std::string bytes_;
    std::vector<Entry> entries_;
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
    // The same into `out`, whose storage is reused; false, and `out` empty, when `dir`
    // cannot be searched.
    virtual bool ReadDirInto(const std::string& dir, DirListing& out) = 0;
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
