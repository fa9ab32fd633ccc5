#include "uninstaller/TForm1.h"

#include "platform/EventLog.h"
#include "platform/Keys.h"
#include "platform/i18n/Catalogues.h"
#include "uninstaller/Language.h"
#include "uninstaller/Removal.h"
#include "uninstaller/Resources.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace uninstaller {

namespace {

constexpr SDL_Rect kGroupBox1{220, 232, 372, 54};
// Measured from the inside of the group box, below its caption; DrawUninstaller adds the box's own
// position.
constexpr int kBarLeft = 24, kBarTop = 13, kBarWidth = 320, kBarHeight = 20;

// The caller owns the surface returned. The loaders close rw themselves (the argument 1), also
// when decoding fails.
SDL_Surface* Decode(ResourceKind kind, const char* name) {
    const auto data = FindResource(kind, name);
    if (data.empty()) throw std::runtime_error(std::string("resource not found: ") + name);
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    SDL_Surface* loaded =
        kind == ResourceKind::Bitmap ? SDL_LoadBMP_RW(rw, 1) : IMG_LoadTyped_RW(rw, 1, "JPG");
    if (!loaded)
        throw std::runtime_error(std::string("resource cannot be decoded: ") + name + ": " +
                                 SDL_GetError());
    // One pixel format for everything drawn: copies are plain blits.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!converted) throw std::runtime_error(std::string("out of memory for ") + name);
    return converted;
}

std::vector<unsigned char> Copy(const char* name) {
    const auto data = FindResource(ResourceKind::RawData, name);
    if (data.empty()) throw std::runtime_error(std::string("resource not found: ") + name);
    return {data.begin(), data.end()};
}

// SDL_FreeSurface accepts null, so freeing twice does no harm: CancelAndExit frees the pictures
// and the destructor comes by again.
void Free(SDL_Surface*& s) {
    SDL_FreeSurface(s);
    s = nullptr;
}

} // namespace

TForm1::TForm1(ISystem& system, platform::PosixRegistry& registry, platform::EventLog& log)
    : system_(system), registry_(registry), log_(log) {}

TForm1::~TForm1() {
    FreePictures();
}

void TForm1::FreePictures() {
    Free(un1_);
    Free(un2_);
    Free(cl1_);
    Free(cl2_);
    Free(sidePicture_);
    Free(FrameBitmap);
}

bool TForm1::InUninstallButton(int x, int y) {
    // Both ends count, so the area is 94 by 24 pixels. It starts one pixel inside the picture,
    // which is drawn at (370, 320).
    return x >= 371 && x <= 464 && y >= 321 && y <= 344;
}

bool TForm1::InCancelButton(int x, int y) {
    return x >= 481 && x <= 574 && y >= 321 && y <= 344;
}

void TForm1::FormCreate() {
    FreePictures();
    HoverUninstall = false;
    HoverCancel = false;
    FrameBitmap =
        SDL_CreateRGBSurfaceWithFormat(0, ClientWidth, ClientHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!FrameBitmap) throw std::runtime_error("out of memory for the frame");
    painter_ = std::make_unique<Painter>();
    cl1_ = Decode(ResourceKind::Bitmap, "cl_1");
    cl2_ = Decode(ResourceKind::Bitmap, "cl_2");
    un1_ = Decode(ResourceKind::Bitmap, "un_1");
    un2_ = Decode(ResourceKind::Bitmap, "un_2");
    UninstallState = 1;
    InstallPath = ReadInstallPath(registry_);
    UseInstalledLanguage();
    sidePicture_ = Decode(ResourceKind::RawData, "#100");
    openingSound_ = Copy("#811");
    cancelSound_ = Copy("#710");
    notFoundSound_ = Copy("#812");
    PlayResourceSound(Sound::Opening, false);
    // The window is shown: a key that is down now was pressed for something else.
    HeldKeys = system_.KeysDown();
}

void TForm1::PlayResourceSound(Sound sound, bool wait) {
    switch (sound) {
    case Sound::Opening:
        log_.Write("sound", "opening");
        system_.PlaySound(openingSound_, wait);
        break;
    case Sound::Cancel:
        log_.Write("sound", "cancel");
        system_.PlaySound(cancelSound_, wait);
        break;
    case Sound::NotFound:
        log_.Write("sound", "notfound");
        system_.PlaySound(notFoundSound_, wait);
        break;
    }
}

void TForm1::DrawUninstaller() {
    GroupBox1Visible = ProgressBar1Visible = UninstallState == 2;
    if (!FrameBitmap || !painter_) return;
    SDL_Surface* f = FrameBitmap;
    Painter& p = *painter_;
    p.Fill(f, {0, 0, f->w, f->h}, kButtonFace);
    p.Fill(f, {0, 0, f->w, 50}, kWhite);
    p.Picture(f, sidePicture_, 0, 50);
    // TRANSLATORS: the uninstaller's window, 600 pixels wide: its title line at x 140,
    // the other texts at x 200, in 12-point bold type; CANCEL and UNINSTAL name the
    // buttons, which are pictures and stay English.
    const std::string path = i18n::Tr(Language, "Installation path: ");
    if (UninstallState == 1) {
        p.Text(f, 140, 20, i18n::Tr(Language, "Uninstaller will remove Halvicor2. "));
        p.Picture(f, HoverUninstall ? un2_ : un1_, 370, 320);
        p.Picture(f, HoverCancel ? cl2_ : cl1_, 480, 320);
        p.Text(f, 200, 100, path);
        p.Text(f, 200, 130, InstallPath);
        p.Text(f, 200, 170, i18n::Tr(Language, "Click CANCEL to abort uninstallation"));
        p.Text(f, 200, 200, i18n::Tr(Language, "Click UNINSTAL to remove Halvicor2 "));
    }
    if (UninstallState == 2) {
        p.Text(f, 140, 20, i18n::Tr(Language, "Halvicor2 is being uninstalled."));
        p.Text(f, 200, 100, path);
        p.Text(f, 200, 130, InstallPath);
        p.Text(f, 200, 150, ProgressMessage);
    }
    if (UninstallState == 3) {
        p.Text(f, 140, 20, i18n::Tr(Language, kNotFound));
        p.Text(f, 200, 100, path);
        p.Text(f, 200, 130, LookedIn);
    }
    // The framework's controls lie over the paint box.
    // TRANSLATORS: the caption of the uninstaller's progress box, 372 pixels wide.
    if (GroupBox1Visible) p.GroupBox(f, kGroupBox1, i18n::Tr(Language, "Uninstallation progress"));
    if (ProgressBar1Visible) {
        const int top = kGroupBox1.y + p.CaptionHeight() + kBarTop;
        p.ProgressBar(f, {kGroupBox1.x + 2 + kBarLeft, top, kBarWidth, kBarHeight}, ProgressValue);
    }
    system_.Show(f);
}

void TForm1::FormPaint() {
    DrawUninstaller();
}

void TForm1::Timer1Timer() {
    // A held key that has been let go may be pressed afresh.
    if (!HeldKeys.empty()) {
        // Asks the display rather than waiting for a key-up, which never arrives here if the key
        // was let go while another window had the keyboard.
        const std::vector<uint16_t> down = system_.KeysDown();
        std::erase_if(HeldKeys,
                      [&](uint16_t k) { return std::ranges::find(down, k) == down.end(); });
    }
    DrawUninstaller();
}

void TForm1::PaintBox1MouseMove(int x, int y) {
    HoverUninstall = false;
    HoverCancel = false;
    if (UninstallState == 1) {
        HoverUninstall = InUninstallButton(x, y);
        HoverCancel = InCancelButton(x, y);
    }
    DrawUninstaller();
}

void TForm1::PaintBox1MouseDown(int x, int y) {
    HoverUninstall = false;
    HoverCancel = false;
    // Outside state 1 a click does nothing, so a removal cannot be started twice.
    if (UninstallState != 1) return;
    if (InUninstallButton(x, y)) {
        HoverUninstall = true;
        // Does not return: both ways through StartUninstallation end in ProcessExit. The cancel
        // test below is reached only by clicks outside this button.
        StartUninstallation();
    }
    if (InCancelButton(x, y)) {
        HoverCancel = true;
        CancelAndExit();
    }
}

void TForm1::FormKeyDown(uint16_t key, bool repeat) {
    // A key in HeldKeys stays ignored until FormKeyUp or the timer takes it out, even if its first
    // event here is not marked as a repeat.
    if (repeat || std::ranges::find(HeldKeys, key) != HeldKeys.end()) return;
    if (UninstallState != 1) return;
    if (key == platform::vk::Space || key == platform::vk::Enter) StartUninstallation();
    if (key == platform::vk::Esc) CancelAndExit();
}

void TForm1::FormKeyUp(uint16_t key) {
    std::erase(HeldKeys, key);
}

void TForm1::FormActivate() {
    // Keys held in another window when this one took the keyboard stay theirs.
    for (uint16_t k : system_.KeysDown())
        if (std::ranges::find(HeldKeys, k) == HeldKeys.end()) HeldKeys.push_back(k);
}

void TForm1::FormClose() {
    // In state 1 nothing has been removed yet, so leaving is harmless. In the other states the
    // request is ignored and the exit under way sets the code.
    if (UninstallState != 1) return;
    log_.Write("exit", "1");
    throw ProcessExit{1};
}

std::string TForm1::InstallationFolder() {
    std::string install = ReadInstallPath(registry_);
    if (install.empty()) {
        // Never the current folder: the one the uninstaller itself was installed into.
        std::string name;
        // SplitPath puts the folder straight into install; the file name is not used. If the
        // program file is unknown too, install stays empty.
        if (const std::string self = system_.ProgramFile(); !self.empty())
            SplitPath(self, install, name);
    }
    // Empty has to stay empty: WithSeparator would turn it into "/", and the search would go on in
    // the root folder.
    return install.empty() ? install : WithSeparator(install);
}

void TForm1::UseInstalledLanguage() {
    const std::string folder = InstallationFolder();
    Language = InstalledLanguage(folder);
    // The texts of the installation being removed, else those beside this program; read
    // now, as the removal takes the catalogues away.
    std::vector<std::string> folders;
    if (!folder.empty()) folders.push_back(folder);
    std::string own, name;
    if (const std::string self = system_.ProgramFile(); !self.empty()) SplitPath(self, own, name);
    for (std::string& f : i18n::DataFolders(own))
        folders.push_back(std::move(f));
    i18n::Shared().SetFolders(std::move(folders));
    i18n::Shared().Loaded(Language);
}

// The whole removal runs inside the click or key handler. No events are handled meanwhile, so the
// window changes only through the draws made along the way.
void TForm1::StartUninstallation() {
    const std::string folder = InstallationFolder();
    // NotFoundAndExit throws, so nothing below runs unless the program file is there. An empty
    // folder fails the test as well.
    if (!HoldsProgram(folder)) NotFoundAndExit(folder);
    UninstallState = 2;
    DrawUninstaller();
    RemoveInstallation(folder);
}

void TForm1::NotFoundAndExit(const std::string& folder) {
    UninstallState = 3;
    LookedIn = folder;
    while (LookedIn.size() > 1 && LookedIn.back() == '/')
        LookedIn.pop_back();
    HoverUninstall = HoverCancel = false;
    DrawUninstaller();
    log_.Write("message", i18n::Tr(Language, kNotFound));
    // Heard in full, and long enough on the window to be read.
    PlayResourceSound(Sound::NotFound, true);
    system_.Pause(2000);
    log_.Write("exit", "1");
    throw ProcessExit{1};
}

void TForm1::CancelAndExit() {
    // Waits for the sound to end before its bytes are cleared below. The window keeps showing the
    // last frame after FreePictures, as frames are copied to it.
    PlayResourceSound(Sound::Cancel, true);
    FreePictures();
    system_.Pause(100);
    openingSound_.clear();
    cancelSound_.clear();
    log_.Write("exit", "1");
    throw ProcessExit{1};
}

// Called after the entry has been dealt with; the pause only keeps the message readable. The draw
// has to come before it.
void TForm1::Step(const std::string& message, int progress, int pauseMs) {
    ProgressMessage = message;
    ProgressValue = progress;
    DrawUninstaller();
    log_.Write("step", std::to_string(progress), message);
    system_.Pause(pauseMs);
}

void TForm1::RemoveInstallation(const std::string& install) {
    const std::string desktop = WithSeparator(system_.DesktopFolder());
    const std::string group = system_.ProgramsFolder() + "/halvicor2";

    for (const RemovalStep& s : RemovalSteps()) {
        std::string folder, name = s.name, shown = s.name;
        bool folders = false;
        switch (s.where) {
        case RemovalStep::Desktop:
            folder = desktop;
            break;
        case RemovalStep::Group:
            folder = group + "/";
            break;
        case RemovalStep::GroupFolder:
            SplitPath(group, folder, name);
            shown = group;
            folders = true;
            break;
        case RemovalStep::Installation:
            folder = install;
            break;
        case RemovalStep::InstallationFolder:
            // Only an empty one: what else the user keeps there stays.
            rmdir((install + name).c_str());
            continue;
        }
        // Only what the step names, spelt as it is installed, in the folder it names: a file
        // step never removes a folder, whatever the installation folder is.
        const std::string path = folder + name;
        bool found = !name.empty() && EntryExists(path, folders);
        // A file in a folder of the installation (locale/pl.mo) only when that folder is
        // one itself, not a link to somewhere else.
        if (const size_t slash = name.rfind('/'); found && slash != std::string::npos) {
            struct stat st;
            found =
                lstat((folder + name.substr(0, slash)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (found) {
            if (folders)
                RemoveTree(path);
            else
                unlink(path.c_str());
        }
        if (s.reported)
            // TRANSLATORS: a removal step of the uninstaller; {0} is the file or folder.
            Step(found ? i18n::Tr(Language, "Removing {0}", shown)
                       : i18n::Tr(Language, "Not found {0}", shown),
                 s.progressAfter, s.pauseMs);
    }
    ScheduleSelfDelete();
}

void TForm1::ScheduleSelfDelete() {
    // The running program's file was removed with the others (the system allows it), so
    // nothing is left to do after the process has ended.
    log_.Write("exit", "0");
    // The one exit with code 0; cancelling, closing and finding no installation all end with 1.
    throw ProcessExit{0};
}

} // namespace uninstaller
