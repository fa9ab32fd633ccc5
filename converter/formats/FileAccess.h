// Files read and written at offsets, safe replacement of a user's file, and the lock that
// keeps two writers of one file apart. Every failure throws std::system_error carrying the
// errno (or a FileError) and the path; a read that meets the end of the file is not a
// failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <utility>

namespace files {

// Refusals of our own, beside the system's errors.
enum class FileError {
    // A symbolic link that the system's rule for shared folders does not let this user
    // follow: another user's link in a sticky folder that everybody may write to.
    ForeignLink = 1,
    // The name no longer leads to the file that was checked (and locked): another file
    // or a link took its place meanwhile.
    Replaced = 2,
};
const std::error_category& FileErrorCategory();
std::error_code make_error_code(FileError e);

} // namespace files

template <> struct std::is_error_code_enum<files::FileError> : std::true_type {};

namespace files {

// Reads up to n bytes at offset into dst and returns how many; fewer only at the end.
// May throw; parsers let the exception pass.
using ReadAt = std::function<size_t(uint64_t offset, uint8_t* dst, size_t n)>;

[[noreturn]] void ThrowError(int err, const char* what, const std::string& path);
[[noreturn]] void ThrowError(FileError err, const char* what, const std::string& path);

// What tells a file and its content apart from another: which file it is (device and
// inode) and its size and times of change, from fstat.
struct Marks {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
    bool operator==(const Marks&) const = default;
};

// Whether this user may follow the link `link` (lstat) found in the folder `folder`, by
// the rule the system applies when fs.protected_symlinks is on: anywhere but in a sticky
// folder that everybody may write to, where only links of the user or of the folder's
// owner are followed. Applied whatever that setting is.
bool MayFollowLink(const struct stat& link, const struct stat& folder);

// The size of what `path` names; nullopt when nothing can be looked at there.
std::optional<uint64_t> SizeOf(const std::string& path);
// Removes the name `path` (a link itself, never what it leads to). True when nothing is
// left there, also when nothing was.
bool RemoveFile(const std::string& path);

class File {
  public:
    File() = default;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // A regular file by its raw path bytes; never blocks on a pipe or device, and refuses
    // anything that is not a regular file (EINVAL).
    static File OpenRead(const std::string& path);
    static File OpenReadWrite(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    uint64_t Size() const;
    Marks MarksNow() const;
    size_t ReadUpTo(uint64_t offset, void* dst, size_t n) const;
    // True when all n bytes were there; false when the file ends first.
    bool ReadExactly(uint64_t offset, void* dst, size_t n) const;
    void WriteAt(uint64_t offset, const void* src, size_t n) const;
    void Sync() const;
    // Closes and reports a failure of close (a late write error).
    void Close();

  private:
    int fd_ = -1;
    std::string path_;
};

// What replacing a name that is a symbolic link does.
enum class FinalLink {
    // The link itself gives way to a new regular file, made as any new file is; what it
    // pointed at is never written. For names the program derived, such as a conversion's
    // output beside its source.
    Replace,
    // The file the link leads to is replaced and the link stays, where MayFollowLink lets
    // this user follow it (each link of a chain); another user's link in a shared sticky
    // folder is refused (FileError::ForeignLink). For a file the user chose.
    Follow,
};

struct ReplaceOptions {
    FinalLink finalLink = FinalLink::Replace;
    mode_t newFileMode = 0666; // of a file made new, before the umask
    // False builds under a temporary name even where an unnamed file could be had, as on
    // file systems without them (FAT, exFAT, NTFS drives).
    bool unnamedFile = true;
    // False leaves the flush to the system: for a scratch file of our own, which nobody
    // wants back after a crash, never for a user's.
    bool flush = true;
};

// A new content for `target`, built in its folder: an unnamed file (O_TMPFILE) where the
// file system has them, else a temporary name that is removed again unless committed.
// Commit flushes it (unless told not to), gives it the original's mode, owner, group and
// extended attributes (when a regular file is being replaced) and puts it in the original's
// place in one rename; until then, and on any failure, the target stays as it was.
//
// The folder is opened once, when the target's name is resolved, and everything after
// goes through that descriptor: a link swapped into the path later leads nowhere. With
// FinalLink::Follow the file committed over is the very file found then (or the original
// given to Commit): a different one there at the commit fails it with FileError::Replaced.
//
// Temporary names are short whatever the target's length: ".halvicor-", a hash of the
// target's name, a tag of this machine and a random part. The maker holds a lock on its
// temporary for the temporary's whole life, so one that nobody holds was left by a crash:
// each new replacement removes those of its own target and machine that are ours (never
// through a link, never one still locked).
class Replacement {
  public:
    explicit Replacement(const std::string& target, const ReplaceOptions& options = {});
    Replacement(const std::string& target, FinalLink finalLink)
        : Replacement(target, ReplaceOptions{.finalLink = finalLink}) {}
    ~Replacement(); // discards what was not committed
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    const File& Output() const { return out_; }
    // Writes at the end of what was appended so far.
    void Append(const void* src, size_t n);
    uint64_t Appended() const { return appended_; }
    // Copies `length` bytes of `source` from `offset`; false when fewer exist.
    bool AppendRange(const File& source, uint64_t offset, uint64_t length);
    // Copies `source` from `offset` to its end.
    void AppendToEnd(const File& source, uint64_t offset);

    // `original`, when given, is the open original (with FinalLink::Follow, the one that was
    // checked and locked) whose attributes the new file takes; otherwise they are taken from
    // the regular file at the target, if there is one.
    void Commit(const File* original = nullptr);
    void Discard() noexcept;
    // The resolved name the new file takes.
    const std::string& Target() const { return target_; }

  private:
    File Current() const;
    void CheckStillThere(const File& current, const File* original) const;

    std::string target_, folder_, base_, stem_; // stem_: every temporary name of this target
    std::string name_;                          // the temporary's name (in the folder)
    File folderDir_;                            // O_PATH, held for the whole life
    File out_;
    uint64_t appended_ = 0;
    FinalLink finalLink_;
    bool flush_ = true;
    bool unnamed_ = false;
    std::optional<std::pair<uint64_t, uint64_t>> found_; // device and inode at the start
};

// Holds an exclusive lock (flock) on a file for its whole life. Waits up to `waitMs` for
// another holder; a file replaced meanwhile is opened again, so the lock is always on the
// file that the path names. A final link is followed as FinalLink::Follow follows it
// (another user's link in a shared sticky folder throws FileError::ForeignLink). Throws
// EWOULDBLOCK when the wait runs out.
class ExclusiveLock {
  public:
    explicit ExclusiveLock(const std::string& path, int waitMs = 10000);
    const File& Locked() const { return file_; }

  private:
    File file_; // the lock goes with the descriptor
};

// Gives `to` the mode, owner, group (where the system allows) and extended attributes
// of `from`.
void CopyAttributes(const File& from, const File& to);

// For tests: called with the target's name at two moments of every replacement, so that
// a test can change what lies there exactly then. nullptr for none.
enum class Moment {
    Resolving,  // a Replacement is about to resolve its target's name
    Committing, // Commit is about to look at what the name leads to
};
void SetTestHook(std::function<void(Moment, const std::string& target)> hook);

} // namespace files
