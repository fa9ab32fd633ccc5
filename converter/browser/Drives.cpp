#include "Drives.h"
#include "AppState.h"
#include "Listing.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include <algorithm>

namespace halvicor {

using namespace platform;

bool IsUsableDrive(DriveType t) {
    return t == DriveType::Removable || t == DriveType::Fixed || t == DriveType::Remote ||
           t == DriveType::CdRom || t == DriveType::RamDisk;
}

// The trailing slash lets roots be compared by whole components. A path that has one is kept as it
// is, and an empty path becomes "/".
std::string DriveRoot(const std::string& mountPath) {
    if (!mountPath.empty() && mountPath.back() == '/') return mountPath;
    return mountPath + "/";
}

namespace {

// The components of a root, without empty ones: "/mnt/a/" gives "mnt", "a".
std::vector<std::string> Components(const std::string& root) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < root.size()) {
        size_t j = root.find('/', i);
        if (j == std::string::npos) j = root.size();
        // Two slashes in a row give j == i and add nothing, so "//a" yields just "a".
        if (j > i) parts.push_back(root.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// The last n components joined by "/".
std::string Tail(const std::vector<std::string>& parts, size_t n) {
    std::string out;
    // Needs n no larger than parts.size(), or the unsigned subtraction wraps; DriveName keeps to
    // this in its calls.
    for (size_t k = parts.size() - n; k < parts.size(); ++k)
        out += (out.empty() ? "" : "/") + parts[k];
    return out;
}

} // namespace

// With "/mnt/a/" and "/media/a/" as drives, the first is tried as "a", which the second also ends
// in, and so becomes "mnt/a". A root without components is named "/", and an empty root gets an
// empty name.
std::string DriveName(const std::vector<std::string>& drives, const std::string& root) {
    std::vector<std::string> parts = Components(root);
    if (parts.empty()) return root.empty() ? "" : "/";
    // The shortest tail that no other drive ends in.
    for (size_t n = 1; n < parts.size(); ++n) {
        std::string tail = Tail(parts, n);
        bool unique = true;
        for (const auto& other : drives) {
            if (other == root) continue;
            std::vector<std::string> o = Components(other);
            if (o.size() >= n && Tail(o, n) == tail) unique = false;
        }
        if (unique) return tail;
    }
    return Tail(parts, parts.size());
}

std::string DriveRootOf(const std::vector<Mount>& mounts, const std::string& dir) {
    std::string d = DriveRoot(dir);
    std::string best;
    for (const auto& m : mounts) {
        if (!IsUsableDrive(m.type)) continue;
        std::string root = DriveRoot(m.path);
        // The longest matching root wins: for "/mnt/a/x", "/mnt/a/" beats "/". As both sides end
        // in a slash, "/mnt/a2" does not match "/mnt/a/".
        if (d.compare(0, root.size(), root) == 0 && root.size() > best.size()) best = root;
    }
    return best.empty() ? "/" : best;
}

bool IsDriveRoot(const std::vector<Mount>& mounts, const std::string& dir) {
    if (dir == "/") return true;
    return std::any_of(mounts.begin(), mounts.end(), [&dir](const Mount& m) {
        return IsUsableDrive(m.type) && DriveRoot(m.path) == dir;
    });
}

std::string StartDirectory(AppState& s) {
    return DriveRootOf(s.Sys.fs.Mounts(), s.Sys.fs.WorkingDirectory());
}

void ScanDrives(AppState& s) {
    auto mounts = s.Sys.fs.Mounts();
    // Drive-letter order becomes path order.
    std::sort(mounts.begin(), mounts.end(),
              [](const Mount& a, const Mount& b) { return a.path < b.path; });
    s.Drive.List.clear();
    for (const auto& m : mounts)
        if (IsUsableDrive(m.type)) s.Drive.List.push_back(DriveRoot(m.path));
}

int32_t DriveCount(const AppState& s) {
    return int32_t(s.Drive.List.size());
}

namespace {

std::string DriveAt(const AppState& s, int32_t i) {
    if (i < 0 || i >= int32_t(s.Drive.List.size())) return "";
    return s.Drive.List[size_t(i)];
}

std::string CursorDriveName(const AppState& s) {
    return DriveName(s.Drive.List, DriveAt(s, s.Drive.Cursor));
}

void SpeakDrive(AppState& s) {
    std::string name = CursorDriveName(s);
    // TRANSLATORS: said on the drive screen; {0} is the drive's name ("usb stick", "/").
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "drive {0}", name));
}

// Whether a drive's root holds anything. A mount point lists "." and ".." even when the
// medium is empty, where a drive root has neither: those two do not count.
bool HasEntries(AppState& s, const std::string& root) {
    if (root.empty()) return false;
    auto entries = s.Sys.fs.ReadDir(root);
    // A folder that cannot be read counts like an empty one, so TakeDrive reports the same error
    // for both.
    if (!entries) return false;
    for (const auto& e : *entries)
        if (e.rawName != "." && e.rawName != "..") return true;
    return false;
}

void TakeDrive(AppState& s) {
    s.ListTop = 0;
    s.ListRow = 0;
    ScanDrives(s);
    std::string root = DriveAt(s, s.Drive.Cursor);
    s.Sys.clock.SleepMs(100);
    if (HasEntries(s, root)) {
        s.CurrentDir = root;
        ClearScreen(s, ClearKind::Black);
        ReadDirectory(s, s.CurrentDir);
        DrawFileList(s);
        ShowScreen(s);
        s.ScreenMode = ModeBrowse;
        return;
    }
    SpeakMessage(s, LowByte(s.OptionsVoiceIndex), Tr(s, "Error. Drive not found."));
    s.ScreenMode = ModeBrowse;
    ClearScreen(s, ClearKind::Black);
    std::string fallback = DriveAt(s, s.Drive.PrevCursor);
    // No drive at that position any more: stay where we were.
    if (!fallback.empty()) s.CurrentDir = fallback;
    ReadDirectory(s, s.CurrentDir);
    DrawFileList(s);
    ShowScreen(s);
}

// Takes the drive one above the cursor (the cursor's own on the first) without leaving.
void PickDriveQuietly(AppState& s) {
    ScanDrives(s);
    std::string root = DriveAt(s, s.Drive.Cursor > 0 ? s.Drive.Cursor - 1 : s.Drive.Cursor);
    if (!root.empty()) s.CurrentDir = root;
}

} // namespace

void DrawDriveScreen(AppState& s) {
    ScanDrives(s);
    ClearScreen(s, ClearKind::Window);
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    auto& list = *s.ListBitmap;
    for (int32_t j = 0; j < DriveCount(s); ++j) {
        const std::string& root = s.Drive.List[size_t(j)];
        int y = 60 * j;
        // The copies of a text too wide for the picture are made smaller alike.
        const int h = list.FittingHeight(10, 48, root);
        list.TextOut(10, y - 10, h, colors::Black, std::nullopt, root);
        list.TextOut(5, y - 5, h, colors::Gray, std::nullopt, root);
        list.TextOut(0, y, h, colors::White, std::nullopt, root);
    }
    std::string name = CursorDriveName(s);
    const int h = list.FittingHeight(310, 400, name);
    // Kept as users know it: the drive under the cursor at (310, 40) and (300, 50).
    list.TextOut(310, 40, h, colors::Gray, std::nullopt, name);
    list.TextOut(300, 50, h, colors::White, std::nullopt, name);
    ShowListPicture(s);
}

void OpenDriveScreen(AppState& s) {
    s.ScreenMode = ModeDrive;
    s.Drive.PrevCursor = s.Drive.Cursor;
    s.Drive.Cursor = 0;
    ScanDrives(s);
    DrawDriveScreen(s);
    // Kept as users know it: Polish says it with two blanks ("Zmień  dysk", po/pl.po).
    // TRANSLATORS: said when the drive screen (F2) opens.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "Change drive"));
}

namespace {

bool InDriveMode(const AppState& s) {
    return s.ScreenMode == ModeDrive;
}

// The drive picture is still in ListBitmap.
void RedrawDriveScreen(AppState& s) {
    ShowScreen(s);
}

// The drive under the cursor, by the name the screen shows large.
std::string DriveShown(const AppState& s) {
    return CursorDriveName(s);
}

} // namespace

constexpr KeyRun kDriveKeys[] = {vk::Ctrl, vk::Esc, vk::Enter, vk::Up, vk::Down, vk::Space};

ModeBlock DriveBlock() {
    return {.name = "drive",
            .active = &InDriveMode,
            .keys = &DriveScreenKey,
            .takes = kDriveKeys,
            .redraw = &RedrawDriveScreen,
            .openKey = vk::F2,
            .open = &OpenDriveScreen,
            .shown = &DriveShown};
}

void DriveScreenKey(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) SpeakDrive(s);
    if (key == vk::Esc) ReturnToBrowse(s);
    if (key == vk::Enter) TakeDrive(s);
    // A drive unmounted while the screen was open can leave the cursor past the last one.
    if (key == vk::Up) {
        const int32_t count = DriveCount(s);
        if (s.Drive.Cursor > count - 1) s.Drive.Cursor = count;
        if (s.Drive.Cursor > 0) s.Drive.Cursor -= 1;
        DrawDriveScreen(s);
        SpeakDrive(s);
    }
    if (key == vk::Down) {
        const int32_t count = DriveCount(s);
        if (s.Drive.Cursor < count - 1)
            s.Drive.Cursor += 1;
        else if (count > 0)
            s.Drive.Cursor = count - 1;
        DrawDriveScreen(s);
        SpeakDrive(s);
    }
    if (key == vk::Space) PickDriveQuietly(s);
}

} // namespace halvicor
