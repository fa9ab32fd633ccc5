#pragma once
// The uninstaller's window over a fake machine, in a temporary home.
#include "platform/EventLog.h"
#include "platform/posix/PosixRegistry.h"
#include "support/TempDir.h"
#include "uninstaller/Removal.h"
#include "uninstaller/TForm1.h"

#include <SDL2/SDL.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace uninstaller::test {

namespace fs = std::filesystem;

using test_support::TempDir;

// Keeps time instead of waiting, and records what a user would see and hear.
class FakeSystem : public ISystem {
  public:
    struct Played {
        size_t bytes;
        bool wait;
    };
    ~FakeSystem() override { SDL_FreeSurface(shown); }

    void Show(SDL_Surface* frame) override {
        SDL_FreeSurface(shown);
        shown = SDL_DuplicateSurface(frame);
        ++shows;
    }
    void PlaySound(std::span<const unsigned char> wav, bool wait) override {
        sounds.push_back({wav.size(), wait});
        if (wait) clockMs += Duration(wav);
    }
    void Pause(int ms) override {
        pauses.push_back(ms);
        clockMs += ms;
    }
    std::string DesktopFolder() override { return desktop; }
    std::string ProgramsFolder() override { return programs; }
    std::string ProgramFile() override { return programFile; }
    std::vector<uint16_t> KeysDown() override { return keysDown; }

    // Length in ms of a canonical 44-byte-header PCM WAV image.
    static int Duration(std::span<const unsigned char> wav) {
        if (wav.size() < 44) return 0;
        const auto u32 = [&](size_t at) {
            return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
                   uint32_t(wav[at + 3]) << 24;
        };
        return u32(28) ? int(uint64_t(u32(40)) * 1000 / u32(28)) : 0;
    }

    std::string desktop, programs, programFile;
    std::vector<uint16_t> keysDown; // held on the keyboard now
    SDL_Surface* shown = nullptr;   // the last frame shown
    int shows = 0;
    std::vector<Played> sounds;
    std::vector<int> pauses;
    int64_t clockMs = 0;
};

// Runs `body` as an ordinary user: as root (root removes anything, from any folder) in a
// child that hands `home` to nobody (65534) and drops to it; the child's failures, printed
// as they happen, become its exit status.
inline void AsOrdinaryUser(const TempDir& home, const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork";
    if (pid == 0) {
        int code = 2;
        std::error_code ec;
        bool handed = lchown(home.Path().c_str(), kNobody, kNobody) == 0;
        for (auto it = fs::recursive_directory_iterator(home.Path(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            handed = handed && lchown(it->path().c_str(), kNobody, kNobody) == 0;
        if (handed && !ec && setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
            setuid(kNobody) == 0) {
            body();
            code = ::testing::Test::HasFailure() ? 1 : 0;
        } else {
            std::fprintf(stderr, "cannot become the ordinary user %u\n", unsigned(kNobody));
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the ordinary user's run failed, wait status " << status;
}

// A home with the product installed in it the way `make install` lays it out.
class Installed : public ::testing::Test {
  protected:
    static inline const std::vector<std::string> kProgramFiles = {
        "halvicor2", "qn.ini",       "uninstaller", "efc.dat",   "hrt2.dat",
        "pic.dat",   "lame_enc.dll", "LAME.EXE",    "ReadMe.txt"};

    void SetUp() override {
        sys.desktop = home / "Desktop";
        sys.programs = home / ".local/share/applications";
        sys.programFile = home / "prog/uninstaller";
        Install();
    }

    // Lays the product out (again, after a run removed it).
    void Install() {
        home.Write("Desktop/halvicor 2.desktop", "x");
        home.Write(".local/share/applications/halvicor2/halvicor2.desktop", "x");
        home.Write(".local/share/applications/halvicor2/uninstaller.desktop", "x");
        for (const std::string& f : kProgramFiles)
            home.Write("prog/" + f, "x");
        home.Write("prog/config.ini", "settings");
        SetPath(home / "prog");
    }

    void SetPath(const std::string& path) {
        ASSERT_TRUE(registry.WriteString(kInstallKey, kInstallValue, path));
    }

    // Starts the window; returns the exit code `act` ends the process with, or -1.
    template <class Act> int Run(Act act) {
        form.FormCreate();
        try {
            act(form);
        } catch (const ProcessExit& e) {
            return e.code;
        }
        return -1;
    }

    // The log's lines of one kind, the kind left out.
    std::vector<std::string> Lines(const std::string& kind) const {
        std::ifstream in(logPath);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(kind + "\t")) out.push_back(line.substr(kind.size() + 1));
        return out;
    }

    TempDir home{"uninstaller"};
    std::string logPath = home / "events.log";
    FakeSystem sys;
    platform::PosixRegistry registry{home / ".config"};
    platform::EventLog log{logPath};
    TForm1 form{sys, registry, log};
};

} // namespace uninstaller::test
