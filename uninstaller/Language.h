#pragma once
#include <cstdint>
#include <string>

namespace uninstaller {

// The interface language the converter keeps in its settings file, FOLDER/config.ini (the
// number on its tenth line), so that the uninstaller speaks to the user as the program did.
// English when there is no such file, it is no regular file, the line is missing or holds
// no number, or the number names no language; only the first kMaxSettingsBytes are read,
// and the file is only read.
int64_t InstalledLanguage(const std::string& folder);

inline constexpr size_t kMaxSettingsBytes = 64 * 1024;
inline constexpr int kLanguageLine = 10;

} // namespace uninstaller
