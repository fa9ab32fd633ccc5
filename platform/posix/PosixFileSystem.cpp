#include "PosixFileSystem.h"
#include "platform/text/Utf8.h"
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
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

// Records of successive getdents64 calls; a chunk never moves, so its records stay aligned.
struct Chunk {
    std::unique_ptr<char[]> data;
    size_t used = 0;
};

constexpr size_t ChunkSize = 256 * 1024;

bool ReadAllRecords(int fd, std::vector<Chunk>& chunks) {
    for (;;) {
        if (chunks.empty() || ChunkSize - chunks.back().used < 64 * 1024)
            chunks.push_back(Chunk{std::unique_ptr<char[]>(new char[ChunkSize]), 0}); // not zeroed
        Chunk& c = chunks.back();
        ssize_t n = getdents64(fd, c.data.get() + c.used, ChunkSize - c.used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        c.used += static_cast<size_t>(n);
    }
}

template <class F> void ForEachRecord(const std::vector<Chunk>& chunks, F&& f) {
    for (const Chunk& c : chunks) {
        for (size_t pos = 0; pos < c.used;) {
            auto* d = reinterpret_cast<const LinuxDirent64*>(c.data.get() + pos);
            f(*d);
            pos += d->d_reclen;
        }
    }
}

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

} // namespace

std::optional<std::vector<DirEntry>> PosixFileSystem::ReadDir(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;

    // The root lists no "." and "..", as a drive root does not. The root is the path "/"
    // itself: a link to it is a folder like any other, with its way back up.
    const bool isRoot = dir == "/";

    std::vector<Chunk> chunks;
    if (!ReadAllRecords(fd, chunks)) {
        close(fd);
        return std::nullopt;
    }

    size_t count = 0;
    ForEachRecord(chunks, [&](const LinuxDirent64&) { ++count; });

    std::vector<DirEntry> entries;
    entries.reserve(count);
    ForEachRecord(chunks, [&](const LinuxDirent64& d) {
        const char* name = d.d_name;
        if (isRoot && IsDotOrDotDot(name)) return;
        const size_t len = std::strlen(name);
        DirEntry& e = entries.emplace_back();
        e.rawName.assign(name, len);
        if (IsAscii(name, len))
            e.name = e.rawName;
        else
            e.name = utf8::ToValidUtf8(e.rawName);
        bool isDir;
        if (d.d_type == DT_DIR)
            isDir = true;
        else if (d.d_type == DT_UNKNOWN || d.d_type == DT_LNK)
            isDir = IsDirectoryAt(fd, name); // follows the link
        else
            isDir = false;
        if (isDir) e.attributes |= AttrDirectory;
    });
    close(fd);
    return entries;
}

std::string UnescapeMountField(std::string_view f) {
    const auto oct = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\\' && f.size() - i > 3 && oct(f[i + 1]) && oct(f[i + 2]) && oct(f[i + 3]) &&
            f[i + 1] <= '3') {
            out.push_back(
                static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(f[i]);
    }
    return out;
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
    std::vector<Mount> all;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);

        std::array<std::string_view, 3> fields; // device, mount point, type
        size_t nf = 0;
        while (nf < fields.size()) {
            const size_t start = line.find_first_not_of(' ');
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const size_t end = line.find(' ');
            fields[nf++] = line.substr(0, end);
            line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
        }
        if (nf < fields.size()) continue;

        const std::string device = UnescapeMountField(fields[0]);
        const std::string path = UnescapeMountField(fields[1]);
        Mount m;
        m.path = std::string(StripTrailingSlashes(path));
        m.type = ClassifyMount(fields[2], m.path, device, isRemovable);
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
    std::ifstream in("/proc/self/mounts");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMounts(text.str(), IsRemovableBlockDevice);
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
    // The kernel's link to the program file; a file replaced since the start keeps its old
    // name with " (deleted)" after it, which goes with the last part.
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const size_t slash = buf.rfind('/');
    if (buf.empty() || buf[0] != '/' || slash == std::string::npos) return {};
    return slash == 0 ? "/" : buf.substr(0, slash);
}

bool PosixFileSystem::FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace platform
