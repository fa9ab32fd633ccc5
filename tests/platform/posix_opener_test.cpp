#include "platform/posix/PosixOpener.h"
#include "platform/posix/PosixProcessLauncher.h"
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A stand-in for xdg-open that writes its arguments, one a line, and whether a descriptor
// of its parent reached it.
class StandIn {
  public:
    explicit StandIn(int inheritedFd) {
        std::string tmpl = (fs::temp_directory_path() / "halvicor-opener-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        program_ = dir_ + "/open-standin";
        std::ofstream(program_) << "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >"
                                << dir_ << "/args.tmp\n"
                                << "if [ -e /proc/self/fd/" << inheritedFd
                                << " ]; then echo open; else echo closed; fi >>" << dir_
                                << "/args.tmp\n"
                                << "mv " << dir_ << "/args.tmp " << dir_ << "/args\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    ~StandIn() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& Program() const { return program_; }
    // What it wrote, once it has run (empty after 5 s without).
    std::string Written() const {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(dir_ + "/args");
            if (in) return std::string((std::istreambuf_iterator<char>(in)), {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

  private:
    std::string dir_, program_;
};

// True once no child of this process is left, running or dead and unreaped.
bool NoChildLeft() {
    for (int i = 0; i < 500; ++i) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PosixOpener, PassesTheAddressAsOneArgumentKeepsItsDescriptorsAndLeavesNoZombie) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // without close-on-exec, as a library might leave one
    StandIn standIn(fds[0]);
    PosixProcessLauncher launcher;
    PosixOpener opener(launcher, standIn.Program());
    // Nothing here is read by a shell: blanks, quotes and $( ) arrive as they are.
    const std::string address = "http://example.org/a b?q='x'&r=$(touch pwned);ls";
    opener.Open(address);
    EXPECT_EQ(standIn.Written(), address + "\nclosed\n");
    EXPECT_TRUE(NoChildLeft());
    close(fds[0]);
    close(fds[1]);
}

TEST(PosixOpener, NoHandlerAndOptionLikeAddressesStartNothing) {
    StandIn standIn(0);
    PosixProcessLauncher launcher;
    PosixOpener(launcher, standIn.Program()).Open("-e");
    PosixOpener(launcher, standIn.Program()).Open("");
    PosixOpener(launcher, "halvicor-no-such-program").Open("http://example.org/");
    EXPECT_TRUE(NoChildLeft());
    EXPECT_FALSE(fs::exists(fs::path(standIn.Program()).parent_path() / "args"));
}

} // namespace
