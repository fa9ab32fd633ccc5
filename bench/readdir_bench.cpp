// PosixFileSystem::ReadDir against ls on the same folders of empty files, and ReadDirInto
// (into one listing read again and again) against a bare getdents64 walk of them.
// Each figure is the best of 5 runs after one warm-up; ls runs as a child process with its
// output sent to /dev/null, and all are timed by the same monotonic clock.
// Usage: readdir_bench [parent folder for the test folders, default $TMPDIR or /tmp]
#include "FolderWalk.h"
#include "platform/posix/PosixFileSystem.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

template <class F> double BestMs(F&& f) {
    f(); // warm-up: the folder's blocks and the program's pages in memory
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        f();
        const auto t1 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

void RunLs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawnp ls");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ls failed\n");
        std::exit(2);
    }
}

std::string MakeFolder(const std::string& parent, int files) {
    std::string tmpl = parent + "/halvicor-readdir-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const int dir = open(tmpl.c_str(), O_RDONLY | O_DIRECTORY);
    char name[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "track-%06d.mp3", i);
        const int fd = openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("openat");
            std::exit(2);
        }
        close(fd);
    }
    close(dir);
    return tmpl;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = argc > 1 ? argv[1] : tmp && tmp[0] ? tmp : "/tmp";
    platform::PosixFileSystem fs;
    int status = 0;

    for (const int files : {15000, 100000}) {
        const std::string dir = MakeFolder(parent, files);
        size_t listed = 0;
        const double ours = BestMs([&] {
            auto list = fs.ReadDir(dir);
            listed = list ? list->size() : 0;
        });
        if (listed != static_cast<size_t>(files) + 2) {
            std::fprintf(stderr, "ReadDir listed %zu entries, expected %d\n", listed, files + 2);
            status = 1;
        }
        platform::DirListing listing;
        const double into = BestMs([&] { fs.ReadDirInto(dir, listing); });
        std::vector<char> buffer;
        const double walk = BestMs([&] { bench::WalkFolder(dir, buffer); });
        const double lsUnsorted = BestMs([&] { RunLs({"ls", "-a", "-U", dir}); });
        const double lsSorted = BestMs([&] { RunLs({"ls", "-a", dir}); });
        const double ratioUnsorted = ours / lsUnsorted, ratioSorted = ours / lsSorted;

        std::printf("%d entries: ReadDir %.2f ms, ls -a -U %.2f ms, ls -a %.2f ms\n", files, ours,
                    lsUnsorted, lsSorted);
        std::printf("  ReadDir / ls -a -U: %.2f\n", ratioUnsorted);
        std::printf("  ReadDir / ls -a:    %.2f (target <= 1.00)%s\n", ratioSorted,
                    ratioSorted <= 1.0 ? "" : "  OVER");
        std::printf("  ReadDirInto %.2f ms / getdents64 walk %.2f ms: %.2f\n", into, walk,
                    into / walk);
        if (ratioSorted > 1.0) status = 1;
        std::filesystem::remove_all(dir);
    }
    return status;
}
