/*
 * Keeps string values as files in a folder tree under one base folder. Reading and writing both
 * map the key to a folder through KeyFolder and check the value name with SafeName, so neither can
 * name a path outside the base by its parts. Writing then makes the folders, fills a temporary
 * file and renames it over the value; reading takes the whole file as it is.
 */
#include "PosixRegistry.h"
#include "XdgFolders.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool SafeName(std::string_view n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// mkdir -p with mode 0700 for what it creates.
bool MakeFolders(const std::string& path) {
    // Starts at 1 to skip a leading slash; "/a/b" makes "/a", then "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir gives for a plain file, so the last part is checked to be a
    // folder.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    // write may take only part of the data, so each pass goes on from what is done.
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Flushes the folder's own entries, so that a rename in it lasts through a crash; failure is not
// reported.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

PosixRegistry::PosixRegistry() : PosixRegistry(DefaultBaseDir()) {}

PosixRegistry::PosixRegistry(std::string baseDir) : base_(std::move(baseDir)) {
    while (base_.size() > 1 && base_.back() == '/')
        base_.pop_back();
}

std::string PosixRegistry::DefaultBaseDir() {
    return xdg::ConfigHome();
}

std::optional<std::string> PosixRegistry::KeyFolder(const std::string& key) const {
    std::string_view rest = key;
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t sep = rest.find('\\');
        parts.push_back(rest.substr(0, sep));
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 1);
    }
    // Only the first part is dropped, in any case of letters: "\Software\A\B" leaves A and B,
    // while "\Software" alone leaves nothing and is refused.
    if (EqualsAsciiNoCase(parts.front(), "Software")) parts.erase(parts.begin());
    if (parts.empty()) return std::nullopt; // values right in the base would mix with others
    std::string folder = base_;
    for (std::string_view p : parts) {
        // A doubled or trailing backslash gives an empty part, which refuses the whole key.
        if (!SafeName(p)) return std::nullopt;
        folder += '/';
        folder += p;
    }
    return folder;
}

bool PosixRegistry::WriteString(const std::string& key, const std::string& value,
                                const std::string& data) {
    const auto folder = KeyFolder(key);
    if (!folder || !SafeName(value) || base_.empty()) return false;
    // The store makes its base and what lies below, never the folders above it: a home
    // folder that does not exist stays so.
    const size_t slash = base_.find_last_of('/');
    struct stat above;
    if (slash == std::string::npos ||
        stat(slash == 0 ? "/" : base_.substr(0, slash).c_str(), &above) != 0 ||
        !S_ISDIR(above.st_mode))
        return false;
    if (!MakeFolders(*folder)) return false;

    // The temporary file lies in the value's own folder because rename is atomic only within one
    // file system.
    std::string temp = *folder + "/." + value + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    const bool written = WriteAll(fd, data) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), (*folder + "/" + value).c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(*folder);
    return true;
}

std::optional<std::string> PosixRegistry::ReadString(const std::string& key,
                                                     const std::string& value) {
    const auto folder = KeyFolder(key);
    if (!folder || !SafeName(value)) return std::nullopt;
    const int fd = open((*folder + "/" + value).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt; // a folder, or a read error
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // An empty file gives an empty string, distinct from nullopt for a value that cannot be read.
    return data;
}

} // namespace platform
