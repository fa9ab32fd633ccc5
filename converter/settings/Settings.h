#pragma once
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// Reads the ten-line settings file. False, with nothing changed, when it does not exist
// (an empty name included).
// Throws std::runtime_error at an integer line that is not an integer (the lines before it
// keep their new values) or when it cannot be read, with a text in the user's language
// that names the file and the line and says how to get a good file again.
bool LoadSettings(AppState& s, const std::string& fileName);
void ApplyDefaultSettings(AppState& s);

// The three voice lines of the settings.
enum class VoiceLine { Files, Directories, Options };
// The voice a line has without a settings file: 0, 0 and 2 (English voices of the built-in
// voice's list), all 0 when voice 0 is the user's own voice of the system.
int32_t DefaultVoiceIndex(AppState& s, VoiceLine line);
// Replaces the file by the ten lines, all or nothing; throws std::runtime_error (the file
// untouched) when it cannot be written, and with an empty name (the folder is gone)
// writes nothing and throws the message that says so.
void SaveSettings(AppState& s, const std::string& fileName);
// Records the version and the working directory for the uninstaller.
void RecordProgramInfo(AppState& s);

// The settings file of the working directory; empty when that folder is gone.
std::string SettingsPath(AppState& s);

// Standard signed integer conversion: optional blanks, sign, decimal digits.
bool ParseInteger(const std::string& text, int32_t& value);

} // namespace halvicor
