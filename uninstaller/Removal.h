#pragma once
#include "platform/posix/XdgFolders.h"

#include <string>
#include <vector>

namespace platform {
class PosixRegistry;
}

namespace uninstaller {

// The registry key and value that hold the installation folder.
inline constexpr const char* kInstallKey = "\\Software\\Tovimark\\halvicor2";
inline constexpr const char* kInstallValue = "Path";
// The converter's program file: a folder without it holds no installation.
inline constexpr const char* kProgramName = "halvicor2";

// One removal step: the object tested and removed, what is said, and how far the bar goes.
struct RemovalStep {
    // InstallationFolder: a folder of the installation, removed only when it is empty.
    enum Where { Desktop, Group, GroupFolder, Installation, InstallationFolder } where;
    const char* name;  // file name within its folder; empty for the group folder itself
    bool reported;     // false: no message, no progress change
    int progressAfter; // ProgressValue after the step
    int pauseMs;
};

// The thirteen steps, in order, with the silent removal of the texts' catalogues
// (locale/LL.mo for every language of the list, then locale/ when nothing else is in it)
// before ReadMe.txt.
const std::vector<RemovalStep>& RemovalSteps();

// The installation folder as the registry holds it; empty when the value is missing. The
// key is created (empty) when it is missing.
std::string ReadInstallPath(platform::PosixRegistry& registry);

// The user's desktop folder, as the XDG user folders name it.
using platform::xdg::DesktopFolder;
using platform::xdg::DesktopFolderFrom;
// Where the menu entries live: $XDG_DATA_HOME/applications (else ~/.local/share/...).
std::string ProgramsFolder();
// The full path of the running program's file; empty when the system cannot tell.
std::string ProgramFile();

// Adds "/" unless `folder` already ends in one.
std::string WithSeparator(std::string folder);

// Whether `path` names a folder (`folder`) or anything else (a symbolic link counts as what
// it points to). Names are the file system's: exact, case and all.
bool EntryExists(const std::string& path, bool folder);

// Whether `folder` holds the converter's program file, a regular file by its exact name.
bool HoldsProgram(const std::string& folder);

// Removes `path` with everything in it, depth first, never following symbolic links, and
// stops at the first entry that cannot be removed. A link is removed itself.
bool RemoveTree(const std::string& path);

// Splits a full path into its folder (with the trailing "/") and its last name.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

} // namespace uninstaller
