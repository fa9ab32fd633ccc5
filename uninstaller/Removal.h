#pragma once
#include <string>
#include <vector>

namespace platform {
class PosixRegistry;
}

namespace uninstaller {

// The registry key and value that hold the installation folder.
inline constexpr const char* kInstallKey = "\\Software\\Tovimark\\halvicor2";
inline constexpr const char* kInstallValue = "Path";

// One removal step: the object tested and removed, what is said, and how far the bar goes.
struct RemovalStep {
    enum Where { Desktop, Group, GroupFolder, Installation } where;
    const char* name;  // file name within its folder; empty for the group folder itself
    bool reported;     // false: no message, no progress change
    int progressAfter; // ProgressValue after the step
    int pauseMs;
};

// The thirteen steps, in order.
const std::vector<RemovalStep>& RemovalSteps();

// The installation folder as the registry holds it; empty when the value is missing. The
// key is created (empty) when it is missing.
std::string ReadInstallPath(platform::PosixRegistry& registry);

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs in `configHome`, else the
// environment's `envDesktop` (may be null), else home + "/Desktop".
std::string DesktopFolderFrom(const std::string& home, const std::string& configHome,
                              const char* envDesktop);
// The same from the process's environment.
std::string DesktopFolder();
// Where the menu entries live: $XDG_DATA_HOME/applications (else ~/.local/share/...).
std::string ProgramsFolder();
// The process's working directory.
std::string CurrentFolder();

// Adds "/" unless `folder` already ends in one.
std::string WithSeparator(std::string folder);

// The entries of `folder` named `name` ignoring ASCII case, as full paths; folders only
// (a symbolic link counts as what it points to) or everything else.
std::vector<std::string> MatchingEntries(const std::string& folder, const std::string& name,
                                         bool folders);

// Removes `path` with everything in it, depth first, never following symbolic links, and
// stops at the first entry that cannot be removed. A link is removed itself.
bool RemoveTree(const std::string& path);

// Splits a full path into its folder (with the trailing "/") and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

} // namespace uninstaller
