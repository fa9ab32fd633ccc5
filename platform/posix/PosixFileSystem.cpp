#include "PosixFileSystem.h"
#include "ProgramFolder.h"
#include "platform/text/Utf8.h"
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace platform {

namespace {

// The record getdents64 fills; glibc declares the call but not this layout.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool IsAscii(const char* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    return true;
}

bool IsDirectoryAt(int dirFd, const char* name) {
    struct stat st;
    return fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Room for the records of one getdents64 call; a larger buffer reads no faster.
constexpr size_t RecordBufferSize = 64 * 1024;

// Closes the folder however the reading ends.
struct FolderFd {
    int fd;
    ~FolderFd() {
        if (fd >= 0) close(fd);
    }
};

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool OneOf(std::string_view s, std::initializer_list<std::string_view> list) {
    for (std::string_view x : list)
        if (s == x) return true;
    return false;
}

// Strictly below `dir` (not `dir` itself).
bool Below(std::string_view path, std::string_view dir) {
    return path.size() > dir.size() + 1 && path.substr(0, dir.size()) == dir &&
           path[dir.size()] == '/';
}

bool IsPseudoFs(std::string_view t) {
    return OneOf(
        t, {"proc",       "sysfs",     "cgroup",  "cgroup2",    "devpts",      "devtmpfs",
            "mqueue",     "debugfs",   "tracefs", "securityfs", "pstore",      "bpf",
            "autofs",     "hugetlbfs", "fusectl", "configfs",   "binfmt_misc", "efivarfs",
            "rpc_pipefs", "nfsd",      "nsfs",    "selinuxfs",  "fuse.portal", "fuse.gvfsd-fuse",
            "squashfs",   "overlay",   "aufs",    "devfs",      "usbfs"});
}

bool IsDiskFs(std::string_view t) {
    return OneOf(t, {"ext2",  "ext3",    "ext4",   "xfs",      "btrfs", "vfat", "msdos",    "fat",
                     "exfat", "ntfs",    "ntfs3",  "fuseblk",  "f2fs",  "jfs",  "reiserfs", "zfs",
                     "hfs",   "hfsplus", "nilfs2", "bcachefs", "minix", "ufs"});
}

bool IsRemoteFs(std::string_view t) {
    return OneOf(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "ceph",
                     "glusterfs", "fuse.glusterfs", "afs", "davfs", "fuse.rclone"});
}

std::string_view StripTrailingSlashes(std::string_view p) {
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    return p;
}

// The mounts of a table in the mount-table format: getmntent splits the fields and undoes
// their octal escapes. A mount point met again keeps only its last line.
std::vector<Mount> ReadMountTable(FILE* table, const RemovableLookup& isRemovable) {
    // Room for the longest device and mount point the kernel writes, each escaped in full;
    // the options after them may be cut.
    std::vector<char> line(4 * 2 * PATH_MAX + 1024);
    std::vector<Mount> all;
    mntent entry;
    while (getmntent_r(table, &entry, line.data(), int(line.size()))) {
        if (!entry.mnt_dir[0] || !entry.mnt_type[0]) continue; // fewer than three fields
        Mount m;
        m.path = std::string(StripTrailingSlashes(entry.mnt_dir));
        m.type = ClassifyMount(entry.mnt_type, m.path, entry.mnt_fsname, isRemovable);
        all.push_back(std::move(m));
    }
    // A later mount on the same point hides the earlier one.
    std::vector<Mount> kept;
    kept.reserve(all.size());
    std::unordered_set<std::string> seen;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (seen.insert(it->path).second) kept.push_back(std::move(*it));
    return {std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend())};
}

} // namespace

bool PosixFileSystem::ReadDirInto(const std::string& dir, DirListing& out) {
    out.Clear();
    const FolderFd folder{open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return false;

    // The root lists no "." and "..", as a drive root does not. The root is the path "/"
    // itself: a link to it is a folder like any other, with its way back up.
    const bool isRoot = dir == "/";

    // Records are 8-byte aligned within the buffer, and new[] aligns the buffer itself.
    std::unique_ptr<char[]> records(new char[RecordBufferSize]); // not zeroed
    std::string repaired;
    for (;;) {
        const ssize_t n = getdents64(folder.fd, records.get(), RecordBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.Clear();
            return false;
        }
        if (n == 0) return true;
        for (size_t pos = 0; pos < size_t(n);) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(records.get() + pos);
            pos += d->d_reclen;
            const char* name = d->d_name;
            if (isRoot && IsDotOrDotDot(name)) continue;
            const std::string_view raw(name, std::strlen(name));
            std::string_view shown = raw;
            if (!IsAscii(raw.data(), raw.size()) && !utf8::IsValidUtf8(raw)) {
                repaired = utf8::ToValidUtf8(raw);
                shown = repaired;
            }
            bool isDir;
            if (d->d_type == DT_DIR)
                isDir = true;
            else if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK)
                isDir = IsDirectoryAt(folder.fd, name); // follows the link
            else
                isDir = false;
            out.Add(raw, shown, isDir ? AttrDirectory : 0);
        }
    }
}

std::optional<std::vector<DirEntry>> PosixFileSystem::ReadDir(const std::string& dir) {
    DirListing listing;
    if (!ReadDirInto(dir, listing)) return std::nullopt;
    std::vector<DirEntry> entries(listing.size());
    for (size_t i = 0; i < listing.size(); ++i) {
        entries[i].name = listing.Name(i);
        entries[i].rawName = listing.RawName(i);
        entries[i].attributes = listing.Attributes(i);
    }
    return entries;
}

DriveType ClassifyMount(std::string_view fsType, std::string_view mountPath,
                        std::string_view device, const RemovableLookup& isRemovable) {
    const std::string_view path = StripTrailingSlashes(mountPath);
    if (path == "/") return DriveType::Fixed;
    if (IsPseudoFs(fsType)) return DriveType::Unknown;
    if (fsType == "iso9660" || fsType == "udf") return DriveType::CdRom;
    if (IsRemoteFs(fsType)) return DriveType::Remote;
    const bool underMedia = Below(path, "/media") || Below(path, "/run/media");
    if (fsType == "tmpfs" || fsType == "ramfs")
        return path == "/tmp" || Below(path, "/mnt") || underMedia ? DriveType::RamDisk
                                                                   : DriveType::Unknown;
    if (underMedia) return DriveType::Removable;
    if (IsDiskFs(fsType))
        return isRemovable && isRemovable(device) ? DriveType::Removable : DriveType::Fixed;
    return DriveType::Unknown;
}

std::vector<Mount> ParseMounts(std::string_view text, const RemovableLookup& isRemovable) {
    if (text.empty()) return {};
    std::string copy(text);
    FILE* table = fmemopen(copy.data(), copy.size(), "r");
    if (!table) return {};
    std::vector<Mount> mounts = ReadMountTable(table, isRemovable);
    std::fclose(table);
    return mounts;
}

bool IsRemovableBlockDevice(std::string_view device) {
    if (device.substr(0, 5) != "/dev/") return false;
    char resolved[PATH_MAX];
    if (!realpath(std::string(device).c_str(), resolved)) return false;
    const std::string_view real(resolved);
    const std::string name(real.substr(real.rfind('/') + 1));
    if (name.empty()) return false;
    const std::string base = "/sys/class/block/" + name;
    // A partition has no flag of its own; its disk is the folder above it.
    for (const std::string& flag : {base + "/removable", base + "/../removable"}) {
        std::ifstream in(flag);
        char c;
        if (in >> c) return c == '1';
    }
    return false;
}

std::vector<Mount> PosixFileSystem::Mounts() {
    FILE* table = setmntent("/proc/self/mounts", "re");
    if (!table) return {};
    std::vector<Mount> mounts = ReadMountTable(table, IsRemovableBlockDevice);
    endmntent(table);
    return mounts;
}

std::string PosixFileSystem::WorkingDirectory() {
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size())) break;
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    while (buf.size() > 1 && buf.back() == '/')
        buf.pop_back();
    return buf;
}

std::string PosixFileSystem::ProgramDirectory() {
    return posix::ProgramFolder();
}

bool PosixFileSystem::FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
