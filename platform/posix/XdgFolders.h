#pragma once
// The user's folders as the freedesktop.org conventions name them: the base folders
// (XDG_CONFIG_HOME, XDG_DATA_HOME) and the user folders of user-dirs.dirs. Both programs
// use these, so this library depends on nothing else of either.
#include <string>

namespace platform::xdg {

// $HOME, else the password database's home, else "/tmp".
std::string Home();

// $XDG_CONFIG_HOME when it holds an absolute path (a relative one is to be ignored), else
// Home() + "/.config"; without trailing slashes.
std::string ConfigHome();
// The same for $XDG_DATA_HOME, else Home() + "/.local/share".
std::string DataHome();

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs in `configHome`, else the
// environment's `envDesktop` (may be null) when absolute, else home + "/Desktop".
std::string DesktopFolderFrom(const std::string& home, const std::string& configHome,
                              const char* envDesktop);
// The same from the process's environment.
std::string DesktopFolder();

} // namespace platform::xdg
