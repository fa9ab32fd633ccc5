#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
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

File OpenRegular(const std::string& path, int access) {
    // Non-blocking, so that opening a named pipe cannot hang; regular files ignore it.
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowError(errno, "Cannot open", path);
    File file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowError(errno, "Cannot read", path);
    if (!S_ISREG(st.st_mode)) ThrowError(EINVAL, "Not a regular file", path);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

void CheckRange(uint64_t offset, size_t n, const std::string& path) {
    if (offset > uint64_t(INT64_MAX) || n > uint64_t(INT64_MAX) - offset)
        ThrowError(EINVAL, "Offset out of range in", path);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A symbolic link is replaced by way of the file it names, so the link stays.
std::string ResolveTarget(const std::string& target) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return target;
    std::string resolved(real);
    ::free(real);
    return resolved;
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

// A name in `folder` that is free right now, for `tryName` to claim atomically: it returns
// 0 when done, or the errno. EEXIST picks another name.
std::string ClaimUniqueName(const std::string& folder, const std::string& base,
                            const std::function<int(const std::string&)>& tryName) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        const std::string name = folder + "/." + base + "." + RandomSuffix();
        err = tryName(name);
        if (err == 0) return name;
    }
    ThrowError(err, "Cannot create a temporary file in", folder);
}

void FsyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

Replacement::Replacement(const std::string& target, mode_t newFileMode)
    : target_(ResolveTarget(target)) {
    std::string base;
    std::tie(folder_, base) = SplitPath(target_);
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, newFileMode);
    if (fd >= 0) {
        unnamed_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        name_ = ClaimUniqueName(folder_, base, [&](const std::string& name) {
            fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, newFileMode);
            return fd >= 0 ? 0 : errno;
        });
    } else {
        ThrowError(errno, "Cannot create a temporary file in", folder_);
    }
    out_ = File(fd, name_.empty() ? target_ : name_);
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

void Replacement::Commit(const File* original) {
    if (!out_.IsOpen()) ThrowError(EBADF, "Nothing to write to", target_);
    struct stat st;
    const bool replacing = ::stat(target_.c_str(), &st) == 0;
    if (original) {
        CopyAttributes(*original, out_);
    } else if (replacing) {
        CopyAttributes(File::OpenRead(target_), out_);
    }
    out_.Sync();

    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(out_.Fd());
        auto linkTo = [&](const std::string& name) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT) return errno; // no /proc: the call root may make
            return ::linkat(out_.Fd(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        };
        // A new file takes its name at once; a replacement goes through a name of its own,
        // since a link never replaces.
        int err = replacing ? EEXIST : linkTo(target_);
        if (err == EEXIST) {
            name_ = ClaimUniqueName(folder_, SplitPath(target_).second, linkTo);
        } else if (err != 0) {
            ThrowError(err, "Cannot create", target_);
        }
    }
    if (!name_.empty()) {
        if (::rename(name_.c_str(), target_.c_str()) != 0)
            ThrowError(errno, "Cannot replace", target_);
        name_.clear();
    }
    FsyncFolder(folder_);
    out_.Close();
}

void Replacement::Discard() noexcept {
    out_ = File(); // closes it
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
}

ExclusiveLock::ExclusiveLock(const std::string& path, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        file_ = File::OpenRead(path);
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
        if (::fstat(file_.Fd(), &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            ThrowError(EWOULDBLOCK, "Cannot lock", path);
    }
}

} // namespace files
