#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace files {

namespace {

constexpr size_t CopyChunk = 1 << 20;

// `name` in the folder `folderFd` (or a path, with AT_FDCWD); `path` names it in errors.
File OpenRegularAt(int folderFd, const char* name, const std::string& path, int flags) {
    // Non-blocking, so that opening a named pipe cannot hang; regular files ignore it.
    const int fd = ::openat(folderFd, name, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowError(errno, "Cannot open", path);
    File file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowError(errno, "Cannot read", path);
    if (!S_ISREG(st.st_mode)) ThrowError(EINVAL, "Not a regular file", path);
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return file;
}

File OpenRegular(const std::string& path, int access) {
    return OpenRegularAt(AT_FDCWD, path.c_str(), path, access);
}

std::function<void(Moment, const std::string&)>& TestHook() {
    static std::function<void(Moment, const std::string&)> hook;
    return hook;
}

void AtMoment(Moment moment, const std::string& target) {
    if (TestHook()) TestHook()(moment, target);
}

class FileErrors : public std::error_category {
  public:
    const char* name() const noexcept override { return "files"; }
    std::string message(int value) const override {
        switch (FileError(value)) {
        case FileError::ForeignLink:
            return "Another user's link in a shared folder";
        case FileError::Replaced:
            return "Replaced by another file meanwhile";
        }
        return "Unknown error";
    }
};

void CheckRange(uint64_t offset, size_t n, const std::string& path) {
    if (offset > uint64_t(INT64_MAX) || n > uint64_t(INT64_MAX) - offset)
        ThrowError(EINVAL, "Offset out of range in", path);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A name as its folder, held open, and the entry in it.
struct Place {
    int folderFd = -1; // O_PATH; the caller closes it
    std::string folder, name;
};

// The links the system follows at most in one chain.
constexpr int MaxLinkHops = 40;

std::string ReadLinkAt(int folderFd, const std::string& name, const std::string& path) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folderFd, name.c_str(), text.data(), text.size());
        if (n < 0) ThrowError(errno, "Cannot read the link", path);
        if (size_t(n) < text.size()) {
            text.resize(size_t(n));
            return text;
        }
        if (text.size() >= PATH_MAX) ThrowError(ENAMETOOLONG, "Cannot read the link", path);
        text.resize(text.size() * 2);
    }
}

// Opens the folder of `target`, following a final link (and each link it leads to) as the
// system's rule for shared folders lets this user, when `follow`; the folders on the way
// are the system's to resolve.
Place Resolve(const std::string& target, bool follow) {
    std::string path = target;
    for (int hops = 0;; ++hops) {
        auto [folder, name] = SplitPath(path);
        const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) ThrowError(errno, "Cannot open", folder);
        Place place{folderFd, folder, name};
        struct stat link {
        }, at{};
        if (!follow || ::fstatat(folderFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            return place;
        std::string text;
        try {
            if (::fstat(folderFd, &at) != 0) ThrowError(errno, "Cannot read", folder);
            if (!MayFollowLink(link, at))
                ThrowError(FileError::ForeignLink, "Not following the link", path);
            if (hops == MaxLinkHops) ThrowError(ELOOP, "Cannot follow", target);
            text = ReadLinkAt(folderFd, name, path);
            if (text.empty()) ThrowError(ENOENT, "Cannot follow", path);
        } catch (...) {
            ::close(folderFd);
            throw;
        }
        ::close(folderFd);
        path = text.front() == '/' ? text : JoinPath(folder, text);
    }
}

std::string RandomSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    uint8_t bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] ^= uint8_t((uint64_t(now) >> (8 * i)) ^ uint64_t(::getpid()) >> i);
    }
    std::string out;
    for (uint8_t b : bytes)
        out += digits[b % 36];
    return out;
}

constexpr std::string_view TempPrefix = ".halvicor-";
constexpr size_t RandomLength = 8;

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        h ^= uint8_t(c);
        h *= 0x100000001b3u;
    }
    return h;
}

std::string Hex(uint64_t value, int digits) {
    static const char hex[] = "0123456789abcdef";
    std::string out(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[size_t(i)] = hex[value & 15];
    return out;
}

// This machine, so that a temporary made by another one sharing the folder (whose lock we
// may not see) is never taken for one of ours.
std::string MachineTag() {
    std::string id;
    const int fd = ::open("/etc/machine-id", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) id.assign(buf, size_t(n));
        ::close(fd);
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0) id += std::string("\n") + host;
    return Hex(Fnv1a(id), 8);
}

// What every temporary name of `base` on this machine starts with; the random part follows.
// Built from a hash, so a name of any length leaves room for it.
std::string TempStem(const std::string& base) {
    return std::string(TempPrefix) + Hex(Fnv1a(base), 16) + "-" + MachineTag() + "-";
}

bool IsTempName(std::string_view name, const std::string& stem) {
    if (name.size() != stem.size() + RandomLength || name.substr(0, stem.size()) != stem)
        return false;
    return std::all_of(name.begin() + ptrdiff_t(stem.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks a new temporary for its whole life: the sign to others that it is live. False when
// another instance cleaning up got hold of it first and so removes it. Where the file
// system has no locks, nobody can lock it to remove it either.
bool HoldAsLive(int fd, int folderFd, const std::string& name) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    struct stat held, named;
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(held, named);
}

// A name beside the target (in its folder) that is free right now, for `tryName` to claim
// atomically: it returns 0 when done, or the errno. EEXIST picks another name.
std::string ClaimUniqueName(const std::string& folder, const std::string& stem,
                            const std::function<int(const std::string&)>& tryName) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        const std::string name = stem + RandomSuffix();
        err = tryName(name);
        if (err == 0) return name;
    }
    ThrowError(err, "Cannot create a temporary file in", folder);
}

// Removes the temporaries of this target that a crashed run left: named by this machine
// for this target, ours, regular, and locked by nobody. Links are never followed. Nothing
// here fails the write: what cannot be checked stays.
void RemoveStaleTemporaries(int placeFd, const std::string& stem) {
    const int folderFd = ::openat(placeFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTempName(entry->d_name, stem)) found.emplace_back(entry->d_name);
    for (const std::string& name : found) {
        struct stat named;
        if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        const int fd =
            ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened;
        // Holding the lock, this file cannot come alive again before it goes.
        if (::fstat(fd, &opened) == 0 && SameFile(opened, named) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

void FsyncFolder(int placeFd) {
    const int fd = ::openat(placeFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // the rename has happened; a folder we cannot open is not a failure
    ::fsync(fd);
    ::close(fd);
}

bool Ignorable(int err) {
    return err == EPERM || err == ENOTSUP || err == EACCES;
}

void CopyExtendedAttributes(int from, int to, const std::string& path) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            if (Ignorable(errno)) return;
            ThrowError(errno, "Cannot list the attributes of", path);
        }
        names.resize(size_t(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            break;
        }
        if (errno != ERANGE) ThrowError(errno, "Cannot list the attributes of", path);
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::string_view(name).size() + 1;
        ssize_t got = -1;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) break;
            value.resize(size_t(size));
            got = size == 0 ? 0 : ::fgetxattr(from, name, value.data(), value.size());
            if (got >= 0 || errno != ERANGE) break;
        }
        if (got < 0 && (Ignorable(errno) || errno == ENODATA)) continue;
        if (got < 0) ThrowError(errno, "Cannot read the attributes of", path);
        if (::fsetxattr(to, name, value.data(), size_t(got), 0) != 0 && !Ignorable(errno))
            ThrowError(errno, "Cannot copy the attributes of", path);
    }
}

} // namespace

void ThrowError(int err, const char* what, const std::string& path) {
    throw std::system_error(err, std::generic_category(), std::string(what) + " \"" + path + "\"");
}

void ThrowError(FileError err, const char* what, const std::string& path) {
    throw std::system_error(make_error_code(err), std::string(what) + " \"" + path + "\"");
}

const std::error_category& FileErrorCategory() {
    static const FileErrors category;
    return category;
}

std::error_code make_error_code(FileError e) {
    return {int(e), FileErrorCategory()};
}

bool MayFollowLink(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == folder.st_uid;
}

void SetTestHook(std::function<void(Moment, const std::string&)> hook) {
    TestHook() = std::move(hook);
}

std::optional<uint64_t> SizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return uint64_t(st.st_size);
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File File::OpenRead(const std::string& path) {
    return OpenRegular(path, O_RDONLY);
}

File File::OpenReadWrite(const std::string& path) {
    return OpenRegular(path, O_RDWR);
}

uint64_t File::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowError(errno, "Cannot read", path_);
    return uint64_t(st.st_size);
}

Marks File::MarksNow() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowError(errno, "Cannot read", path_);
    return {.device = uint64_t(st.st_dev),
            .inode = uint64_t(st.st_ino),
            .size = uint64_t(st.st_size),
            .modifiedSec = int64_t(st.st_mtim.tv_sec),
            .modifiedNsec = int64_t(st.st_mtim.tv_nsec),
            .changedSec = int64_t(st.st_ctim.tv_sec),
            .changedNsec = int64_t(st.st_ctim.tv_nsec)};
}

size_t File::ReadUpTo(uint64_t offset, void* dst, size_t n) const {
    CheckRange(offset, n, path_);
    auto* out = static_cast<uint8_t*>(dst);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, out + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ThrowError(errno, "Cannot read", path_);
        if (r == 0) break;
        got += size_t(r);
    }
    return got;
}

bool File::ReadExactly(uint64_t offset, void* dst, size_t n) const {
    return ReadUpTo(offset, dst, n) == n;
}

void File::WriteAt(uint64_t offset, const void* src, size_t n) const {
    CheckRange(offset, n, path_);
    const auto* in = static_cast<const uint8_t*>(src);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd_, in + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) ThrowError(r < 0 ? errno : EIO, "Cannot write", path_);
        done += size_t(r);
    }
}

void File::Sync() const {
    if (::fsync(fd_) != 0) ThrowError(errno, "Cannot flush", path_);
}

void File::Close() {
    if (fd_ < 0) return;
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0 && errno != EINTR) ThrowError(errno, "Cannot close", path_);
}

void CopyAttributes(const File& from, const File& to) {
    struct stat st {};
    if (::fstat(from.Fd(), &st) != 0) ThrowError(errno, "Cannot read", from.Path());
    // Owner first: changing it clears set-user-ID bits that the mode then restores. A user
    // who may not give the file away may still be allowed to keep its group.
    if (::fchown(to.Fd(), st.st_uid, st.st_gid) != 0) ::fchown(to.Fd(), uid_t(-1), st.st_gid);
    if (::fchmod(to.Fd(), st.st_mode & 07777) != 0)
        ThrowError(errno, "Cannot set the mode of", to.Path());
    CopyExtendedAttributes(from.Fd(), to.Fd(), from.Path());
}

Replacement::Replacement(const std::string& target, const ReplaceOptions& options)
    : finalLink_(options.finalLink), flush_(options.flush) {
    AtMoment(Moment::Resolving, target);
    const Place place = Resolve(target, options.finalLink == FinalLink::Follow);
    folderDir_ = File(place.folderFd, place.folder);
    const int dirFd = folderDir_.Fd();
    folder_ = place.folder;
    base_ = place.name;
    target_ = JoinPath(folder_, base_);
    struct stat st {};
    if (finalLink_ == FinalLink::Follow &&
        ::fstatat(dirFd, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        found_ = std::pair{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    stem_ = TempStem(base_);
    RemoveStaleTemporaries(dirFd, stem_);
    const mode_t mode = options.newFileMode;
    int fd = -1;
    if (options.unnamedFile) fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        unnamed_ = true;
        // Held before it has a name, when nobody else can reach it yet.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
    } else if (!options.unnamedFile || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        name_ = ClaimUniqueName(folder_, stem_, [&](const std::string& name) {
            fd = ::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
            if (fd < 0) return errno;
            if (HoldAsLive(fd, dirFd, name)) return 0;
            ::close(fd);
            return EEXIST;
        });
    } else {
        ThrowError(errno, "Cannot create a temporary file in", folder_);
    }
    out_ = File(fd, name_.empty() ? target_ : JoinPath(folder_, name_));
}

Replacement::~Replacement() {
    Discard();
}

void Replacement::Append(const void* src, size_t n) {
    out_.WriteAt(appended_, src, n);
    appended_ += n;
}

bool Replacement::AppendRange(const File& source, uint64_t offset, uint64_t length) {
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(length, CopyChunk)));
    while (length > 0) {
        const size_t part = size_t(std::min<uint64_t>(length, CopyChunk));
        if (!source.ReadExactly(offset, buffer.data(), part)) return false;
        Append(buffer.data(), part);
        offset += part;
        length -= part;
    }
    return true;
}

void Replacement::AppendToEnd(const File& source, uint64_t offset) {
    std::vector<uint8_t> buffer(CopyChunk);
    for (;;) {
        const size_t n = source.ReadUpTo(offset, buffer.data(), buffer.size());
        if (n == 0) return;
        Append(buffer.data(), n);
        offset += n;
    }
}

// What the name leads to now, opened once and never through a link: nothing (none there,
// or with FinalLink::Replace a link that gives way) or a regular file.
File Replacement::Current() const {
    const bool follow = finalLink_ == FinalLink::Follow;
    const int fd =
        ::openat(folderDir_.Fd(), base_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        if (err == ENOENT) return {};
        if (err == ELOOP &&
            ::fstatat(folderDir_.Fd(), base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            // A link where the file was resolved: something took its place.
            if (follow) ThrowError(FileError::Replaced, "Cannot replace", target_);
            return {};
        }
        ThrowError(err, "Cannot open", target_);
    }
    File file(fd, target_);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowError(errno, "Cannot read", target_);
    if (!S_ISREG(st.st_mode)) ThrowError(EINVAL, "Not a regular file", target_);
    return file;
}

// With FinalLink::Follow, `current` must be the file checked: the original given, or what
// the name led to at the start (or, as then, nothing).
void Replacement::CheckStillThere(const File& current, const File* original) const {
    if (finalLink_ != FinalLink::Follow) return;
    std::optional<std::pair<uint64_t, uint64_t>> expected = found_;
    struct stat st {};
    if (original) {
        if (::fstat(original->Fd(), &st) != 0) ThrowError(errno, "Cannot read", original->Path());
        expected = std::pair{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    }
    std::optional<std::pair<uint64_t, uint64_t>> now;
    if (current.IsOpen()) {
        if (::fstat(current.Fd(), &st) != 0) ThrowError(errno, "Cannot read", target_);
        now = std::pair{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    }
    if (now != expected) ThrowError(FileError::Replaced, "Cannot replace", target_);
}

void Replacement::Commit(const File* original) {
    if (!out_.IsOpen()) ThrowError(EBADF, "Nothing to write to", target_);
    AtMoment(Moment::Committing, target_);
    {
        const File current = Current();
        CheckStillThere(current, original);
        if (original) {
            CopyAttributes(*original, out_);
        } else if (current.IsOpen()) {
            CopyAttributes(current, out_);
        }
    }
    if (flush_) out_.Sync();
    // Once more just before the rename, after the flush's wait: still the same file there.
    if (finalLink_ == FinalLink::Follow) CheckStillThere(Current(), original);

    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(out_.Fd());
        auto linkTo = [&](const std::string& name) {
            if (::linkat(AT_FDCWD, self.c_str(), folderDir_.Fd(), name.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT) return errno; // no /proc: the call root may make
            return ::linkat(out_.Fd(), "", folderDir_.Fd(), name.c_str(), AT_EMPTY_PATH) == 0
                       ? 0
                       : errno;
        };
        // A new file takes its name at once; a replacement goes through a name of its own,
        // since a link never replaces.
        const int err = linkTo(base_);
        if (err == EEXIST) {
            name_ = ClaimUniqueName(folder_, stem_, linkTo);
        } else if (err != 0) {
            ThrowError(err, "Cannot create", target_);
        }
    }
    if (!name_.empty()) {
        // A rename puts the file in place of whatever the name is, a link included.
        if (::renameat(folderDir_.Fd(), name_.c_str(), folderDir_.Fd(), base_.c_str()) != 0)
            ThrowError(errno, "Cannot replace", target_);
        name_.clear();
    }
    if (flush_) FsyncFolder(folderDir_.Fd());
    out_.Close();
}

void Replacement::Discard() noexcept {
    // The name goes while the lock is still held, so nobody else can have taken it.
    if (!name_.empty()) ::unlinkat(folderDir_.Fd(), name_.c_str(), 0);
    name_.clear();
    out_ = File(); // closes it
}

ExclusiveLock::ExclusiveLock(const std::string& path, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const Place place = Resolve(path, true);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{place.folderFd};
        // Never through a link: Resolve has followed those this user may follow.
        file_ = OpenRegularAt(place.folderFd, place.name.c_str(), path, O_RDONLY | O_NOFOLLOW);
        while (::flock(file_.Fd(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) ThrowError(errno, "Cannot lock", path);
            if (std::chrono::steady_clock::now() >= deadline)
                ThrowError(EWOULDBLOCK, "Cannot lock", path);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The holder before us may have put a new file in this one's place.
        struct stat locked {
        }, named{};
        if (::fstat(file_.Fd(), &locked) == 0 &&
            ::fstatat(place.folderFd, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(locked, named))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            ThrowError(EWOULDBLOCK, "Cannot lock", path);
    }
}

} // namespace files
