#pragma once
#include "platform/FileSystem.h"
#include "shell/ModeBlock.h"
#include <cstdint>
#include <string>
#include <vector>

namespace halvicor {
struct AppState;

bool IsUsableDrive(platform::DriveType t);
// A mount point as a folder path ending in "/".
std::string DriveRoot(const std::string& mountPath);
// What speech and the large text call a drive: the shortest tail of its root's path that
// no other drive of `drives` ends in ("music", or "a/music" beside "b/music"; "/" for "/").
std::string DriveName(const std::vector<std::string>& drives, const std::string& root);
// The root of the usable drive holding `dir` (the longest mount path containing it),
// or "/" when none does.
std::string DriveRootOf(const std::vector<platform::Mount>& mounts, const std::string& dir);
// The start folder: the root of the working directory's drive.
std::string StartDirectory(AppState& s);
// Whether `dir` (ending in "/") is the root of a usable drive of `mounts`, or "/": a folder
// with no way up.
bool IsDriveRoot(const std::vector<platform::Mount>& mounts, const std::string& dir);

void ScanDrives(AppState& s);
// The number of usable drives the last scan found.
int32_t DriveCount(const AppState& s);
void DrawDriveScreen(AppState& s);
void OpenDriveScreen(AppState& s);
// The drive screen's row of the mode table, and its keys.
ModeBlock DriveBlock();
void DriveScreenKey(AppState& s, uint16_t& key, uint8_t modifiers);

} // namespace halvicor
