/*
 * Supplies the uninstaller window with the ordered list of things to remove, the lookups that
 * locate them and the recursive delete. TForm1 gets its folder from ReadInstallPath, falling back
 * on ProgramFile and SplitPath, and starts removing only if HoldsProgram accepts it. It then walks
 * RemovalSteps, tests paths with EntryExists, unlinks files itself and leaves the menu group's
 * folder to RemoveTree.
 */
#include "uninstaller/Removal.h"

#include "platform/i18n/Languages.h"
#include "platform/posix/PosixRegistry.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace uninstaller {

namespace {

// "locale/LL.mo" for every language that has a catalogue, as the build installs them.
const std::vector<std::string>& CatalogueNames() {
    // Static because RemovalSteps keeps c_str() pointers into these strings: they must neither
    // move nor change while the program runs.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const i18n::Language& l : i18n::Languages().subspan(1))
            out.push_back("locale/" + std::string(l.code) + ".mo");
        return out;
    }();
    return names;
}

} // namespace

const std::vector<RemovalStep>& RemovalSteps() {
    static const std::vector<RemovalStep> steps = [] {
        // The zeros of an unreported step are never used, as TForm1 calls Step only for reported
        // ones.
        std::vector<RemovalStep> all = {
            {RemovalStep::Desktop, "halvicor 2.desktop", false, 0, 0},
            {RemovalStep::Group, "halvicor2.desktop", true, 5, 100},
            {RemovalStep::Group, "uninstaller.desktop", true, 10, 100},
            {RemovalStep::GroupFolder, "", true, 15, 200},
            {RemovalStep::Installation, "halvicor2", true, 20, 100},
            {RemovalStep::Installation, "qn.ini", true, 45, 100},
            {RemovalStep::Installation, "uninstaller", true, 50, 100},
            {RemovalStep::Installation, "efc.dat", true, 50, 100},
            {RemovalStep::Installation, "hrt2.dat", true, 50, 100},
            {RemovalStep::Installation, "pic.dat", true, 50, 100},
            {RemovalStep::Installation, "lame_enc.dll", true, 50, 100},
            {RemovalStep::Installation, "LAME.EXE", true, 50, 100},
            {RemovalStep::Installation, "ReadMe.txt", true, 50, 100},
        };
        // Starts at ReadMe.txt, the last entry. Each insertion may reallocate, so the iterator is
        // taken afresh from insert, and + 1 puts it back on ReadMe.txt. Two catalogues thus give:
        // first, second, locale, ReadMe.txt; the folder must follow its files, since it goes only
        // when empty.
        auto at = all.end() - 1;
        for (const std::string& name : CatalogueNames())
            at = all.insert(at, {RemovalStep::Installation, name.c_str(), false, 0, 0}) + 1;
        all.insert(at, {RemovalStep::InstallationFolder, "locale", false, 0, 0});
        return all;
    }();
    return steps;
}

namespace {

// Removes the entry `name` of the open folder `dirFd`, depth first.
bool RemoveAt(int dirFd, const char* name) {
    struct stat st;
    // An entry that is already gone counts as removed.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;

    // O_NOFOLLOW makes this fail if the folder has been replaced by a link since the test above.
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the stream owns fd and closedir closes it; only on failure is it closed by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // Names first, then removal: removing while reading may skip entries.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    bool ok = true;
    for (const std::string& n : names)
        if (!RemoveAt(dirfd(dir), n.c_str())) {
            ok = false;
            break;
        }
    closedir(dir);
    return ok && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

std::string ReadInstallPath(platform::PosixRegistry& registry) {
    // Opening the key creates it: the store keeps a key as a folder of its own.
    mkdir(registry.BaseDir().c_str(), 0700);
    for (const char* part : {"/Tovimark", "/Tovimark/halvicor2"})
        mkdir((registry.BaseDir() + part).c_str(), 0700);
    return registry.ReadString(kInstallKey, kInstallValue).value_or("");
}

std::string ProgramsFolder() {
    return platform::xdg::DataHome() + "/applications";
}

std::string ProgramFile() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        // readlink cuts a long path without an error, so a result that fills the buffer may be
        // incomplete: 4096 bytes read means another try with 8192.
        if (size_t(n) < buf.size()) return buf.substr(0, size_t(n));
        buf.resize(buf.size() * 2);
    }
}

std::string WithSeparator(std::string folder) {
    // An empty folder becomes "/", the root, which is why HoldsProgram and InstallationFolder test
    // for empty first.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool EntryExists(const std::string& path, bool folder) {
    struct stat st;
    // A missing path or a dangling link gives false for either value of `folder`.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) == folder;
}

bool HoldsProgram(const std::string& folder) {
    struct stat st;
    return !folder.empty() && stat((WithSeparator(folder) + kProgramName).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool RemoveTree(const std::string& path) {
    std::string folder, name;
    SplitPath(path, folder, name);
    // Refuses paths without a usable last name, such as "", "/" or "a/..".
    if (name.empty()) return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = RemoveAt(fd, name.c_str());
    close(fd);
    return ok;
}

// "/a/b//" gives "/a/" and "b"; a bare "b" gives "./" and "b".
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        folder = "./";
        name = p;
    } else {
        folder = p.substr(0, slash + 1);
        name = p.substr(slash + 1);
    }
    if (name == "." || name == ".." || name == "/") name.clear();
}

} // namespace uninstaller
