/*
 * Builds new content under a hidden temporary name beside the target and renames it over the
 * target on commit, so the target's name leads to the old content or the new, not a mix.
 * Sequential and positioned writes share one descriptor, but only the sequential ones move the
 * append position. Write failures show up as short counts, so a caller has to check those before
 * committing.
 */
#include "ReplacementFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace halvicor::encoder {
namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
    throw std::runtime_error(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/a.mp3" the part before the slash is empty, so the root is named explicitly.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
    size_t slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "/m/a.mp3" gives "/m/.a.mp3.XXXXXX"; it shares the target's folder because rename cannot
    // cross file systems.
    temp_ = FolderOf(target) + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("Cannot create file", target, errno);
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

size_t ReplacementFile::Write(const void* data, size_t n) {
    size_t done = WriteAt(end_, data, n);
    // Advances by the bytes really written, so after a short write the next append continues
    // without a gap.
    end_ += done;
    return done;
}

size_t ReplacementFile::WriteAt(uint64_t offset, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    return done;
}

void ReplacementFile::Commit() {
    // A replaced file keeps its mode and owner; a new one gets what creat would give it.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        // Owner before mode, since changing the owner can clear set-user-ID bits.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own group may be kept by an ordinary user; the mode still is.
        }
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        // mkostemp creates the file as 0600; with a umask of 022 it becomes 0644 here.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd_) != 0) Fail("Cannot write file", target_, errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("Cannot write file", target_, errno);
    ::close(fd_);
    // From here the destructor has nothing to close or unlink.
    fd_ = -1;
    int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace halvicor::encoder
