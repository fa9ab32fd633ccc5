/*
 * Works out folder paths as text, afresh on each call, and neither creates them nor checks that
 * they exist. Home() is the root of the fallbacks: BaseFolder() turns to it when a variable is
 * unset, empty or relative. DesktopFolder() only gathers the environment's values; the search
 * itself is in DesktopFolderFrom(), which works from its arguments and the file below configHome.
 */
#include "XdgFolders.h"
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace platform::xdg {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    // Stopping at one character keeps the root: "///" becomes "/", not an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A base folder: the variable when it holds an absolute path, else below the home.
std::string BaseFolder(const char* variable, const char* belowHome) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return WithoutTrailingSlashes(v);
    return WithoutTrailingSlashes(Home() + belowHome);
}

// A user-dirs.dirs value: "$HOME/..." or an absolute path, in double quotes, with
// backslash escapes. Anything else is not a folder.
std::string UserDirValue(std::string_view raw, const std::string& home) {
    // The size test also refuses a lone quote, which would otherwise count as both the opening and
    // the closing one.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return "";
    raw = raw.substr(1, raw.size() - 2);
    std::string out;
    if (raw.starts_with("$HOME")) {
        out = home;
        raw.remove_prefix(5);
        // The name must end right after $HOME: "$HOMEWORK/x" leaves "WORK/x" and is refused, while
        // a bare "$HOME" gives the home folder itself.
        if (!raw.empty() && raw[0] != '/') return "";
    } else if (raw.empty() || raw[0] != '/') {
        return "";
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        // The character after a backslash is taken literally, so "/a\$b" gives /a$b.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

} // namespace

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && home[0]) return home;
    // The entry lives in storage that a later getpwuid may overwrite; returning a std::string
    // copies the path out first.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0]) return pw->pw_dir;
    return "/tmp";
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string DesktopFolderFrom(const std::string& home, const std::string& configHome,
                              const char* envDesktop) {
    // As xdg-user-dir: the file's line wins over the environment.
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line, found;
    while (std::getline(file, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (!l.starts_with("XDG_DESKTOP_DIR=")) continue;
        l.remove_prefix(16);
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r'))
            l.remove_suffix(1);
        // The last usable line wins, and a malformed one after it does not undo it.
        if (std::string v = UserDirValue(l, home); !v.empty()) found = v;
    }
    if (!found.empty()) return found;
    if (envDesktop && envDesktop[0] == '/') return envDesktop;
    return home + "/Desktop";
}

std::string DesktopFolder() {
    return DesktopFolderFrom(Home(), ConfigHome(), std::getenv("XDG_DESKTOP_DIR"));
}

} // namespace platform::xdg
