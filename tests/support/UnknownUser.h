#pragma once
// Runs test code as a user whom the password database does not know, with no HOME or XDG
// base variables: the one case in which no home folder can be found.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Only root can become such a user: the caller skips when this is false.
inline bool CanBecomeUnknownUser() {
    return geteuid() == 0;
}

// The user's id (and group's), one the password database does not know.
inline uid_t UnknownUid() {
    uid_t uid = 60999;
    while (uid > 1000 && getpwuid(uid))
        --uid;
    return uid;
}

// Runs `body` in a child process as that user; the child's failures, printed as they
// happen, fail the test.
inline void AsUnknownUser(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork";
    if (pid == 0) {
        const uid_t uid = UnknownUid();
        int code = 2;
        if (!getpwuid(uid) && setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0) {
            for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"})
                unsetenv(v);
            body();
            code = ::testing::Test::HasFailure() ? 1 : 0;
        } else {
            std::fprintf(stderr, "cannot become a user without a password entry\n");
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unknown user's run failed, wait status " << status;
}

} // namespace test_support
