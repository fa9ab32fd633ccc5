// The file toolkit: reads that never block or overrun, whole replacements that keep the
// original's attributes and leave nothing behind, and the lock between two writers.
#include "FileAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileAccess : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        return dir_.Write(name, bytes);
    }
    static std::string Read(const std::string& path) { return test_support::ReadAll(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names = dir_.Names();
        std::sort(names.begin(), names.end());
        return names;
    }
    test_support::TempDir dir_{"file_access"};
};

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

TEST_F(FileAccess, ReadsAtOffsetsUpToTheEnd) {
    const files::File file = files::File::OpenRead(Write("a", "0123456789"));
    EXPECT_EQ(file.Size(), 10u);
    char buf[8] = {};
    EXPECT_EQ(file.ReadUpTo(6, buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_TRUE(file.ReadExactly(2, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_FALSE(file.ReadExactly(8, buf, 3));
    EXPECT_EQ(file.ReadUpTo(100, buf, 8), 0u);
    EXPECT_EQ(ErrorOf([&] { file.ReadUpTo(UINT64_MAX - 2, buf, 8); }), EINVAL);
}

TEST_F(FileAccess, RefusesWhatIsNotARegularFileWithoutBlocking) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    for (const std::string& path : {Path("fifo"), Path("folder"), std::string("/dev/zero")})
        EXPECT_EQ(ErrorOf([&] { files::File::OpenRead(path); }), EINVAL) << path;
    EXPECT_EQ(ErrorOf([&] { files::File::OpenReadWrite(Path("fifo")); }), EINVAL);
    try {
        files::File::OpenRead(Path("missing"));
        ADD_FAILURE();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
}

TEST_F(FileAccess, ReplacementKeepsModeOwnerAndAttributes) {
    const std::string target = Write("song.mp3", "old content");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
    }
    const bool xattrs = setxattr(target.c_str(), "user.note", "kept", 4, 0) == 0;
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    {
        files::Replacement out(target);
        out.Append("new ", 4);
        out.Append("content", 7);
        EXPECT_EQ(Read(target), "old content"); // untouched until the commit
        out.Commit();
    }
    EXPECT_EQ(Read(target), "new content");
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (xattrs) {
        char value[16] = {};
        EXPECT_EQ(getxattr(target.c_str(), "user.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mp3"});
}

TEST_F(FileAccess, AnUncommittedReplacementLeavesNothing) {
    const std::string target = Write("song.mp3", "old");
    {
        files::Replacement out(target);
        out.Append("half", 4);
    }
    {
        files::Replacement out(Path("new.wav"));
        out.Append("half", 4);
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"song.mp3"});
}

TEST_F(FileAccess, ReplacementMakesNewFilesAndFollowsLinks) {
    const mode_t mask = umask(022);
    {
        files::Replacement out(Path("new.wav"));
        out.Append("fresh", 5);
        out.Commit();
    }
    umask(mask);
    EXPECT_EQ(Read(Path("new.wav")), "fresh");
    struct stat st;
    ASSERT_EQ(stat(Path("new.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    fs::create_directory(Path("real"));
    const std::string real = Write("real/song.mp3", "old");
    fs::create_symlink(real, Path("link.mp3"));
    {
        files::Replacement out(Path("link.mp3"));
        out.Append("new", 3);
        out.Commit();
    }
    EXPECT_TRUE(fs::is_symlink(Path("link.mp3")));
    EXPECT_EQ(Read(real), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.mp3", "new.wav", "real"}));
}

TEST_F(FileAccess, CopiesRangesAndRefusesShortOnes) {
    const files::File source = files::File::OpenRead(Write("src", "abcdefgh"));
    files::Replacement out(Path("dst"));
    EXPECT_TRUE(out.AppendRange(source, 2, 3));
    out.AppendToEnd(source, 6);
    EXPECT_FALSE(out.AppendRange(source, 6, 3));
    EXPECT_EQ(out.Appended(), 5u);
    out.Commit();
    EXPECT_EQ(Read(Path("dst")), "cdegh");
}

TEST_F(FileAccess, OneLockHolderAtATimeAndTheLockFollowsAReplacedFile) {
    const std::string target = Write("song.mp3", "old");
    auto first = std::make_unique<files::ExclusiveLock>(target);
    EXPECT_EQ(ErrorOf([&] { files::ExclusiveLock second(target, 50); }), EWOULDBLOCK);

    // The holder replaces the file and lets go; the waiter ends up on the new file.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        files::Replacement out(target);
        out.Append("new", 3);
        out.Commit();
        first.reset();
    });
    files::ExclusiveLock second(target);
    holder.join();
    struct stat locked, named;
    ASSERT_EQ(fstat(second.Locked().Fd(), &locked), 0);
    ASSERT_EQ(stat(target.c_str(), &named), 0);
    EXPECT_EQ(locked.st_ino, named.st_ino);
}

} // namespace
