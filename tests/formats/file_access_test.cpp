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
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each starts with a TempDir of its own. The
// tests check leftovers by comparing the complete list of names in that folder, so a helper that
// put an extra file there would break them.
class FileAccess : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        return dir_.Write(name, bytes);
    }
    static std::string Read(const std::string& path) { return test_support::ReadAll(path); }
    // Sorted here, so that a test can compare the result with a fixed list and needn't care in
    // which order the folder is listed. Expected lists must be in byte order, capitals first:
    // "SONG.mp3" comes before "hop".
    std::vector<std::string> Names() const {
        std::vector<std::string> names = dir_.Names();
        std::sort(names.begin(), names.end());
        return names;
    }
    test_support::TempDir dir_{"file_access"};
};

// Runs f and turns a std::system_error into its error number. 0 means that nothing was thrown; an
// exception of another type passes through and fails the test.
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
    // Only bytes 6 to 9 are left of the ten, so a request for 8 gives 4. Running into the end is a
    // short count here, not an error.
    EXPECT_EQ(file.ReadUpTo(6, buf, 8), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_TRUE(file.ReadExactly(2, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "234");
    // Bytes 8 to 10 are asked for and the last one is 9: ReadExactly reports false, where ReadUpTo
    // would return 2.
    EXPECT_FALSE(file.ReadExactly(8, buf, 3));
    EXPECT_EQ(file.ReadUpTo(100, buf, 8), 0u);
    // The end of this range, UINT64_MAX - 2 + 8, wraps round to 5, which would pass for a place
    // inside the file. It has to be an error and not a count of 0 as at offset 100.
    EXPECT_EQ(ErrorOf([&] { file.ReadUpTo(UINT64_MAX - 2, buf, 8); }), EINVAL);
}

TEST_F(FileAccess, RefusesWhatIsNotARegularFileWithoutBlocking) {
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait for ever. A
    // regression shows as a hanging test, not as a failed comparison.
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
        // The message has to name the path as well: the code alone doesn't tell the user which
        // file was missing.
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
}

// Every replacement test runs with unnamed files and as on a file system without them.
constexpr bool Stagings[] = {true, false};

std::string StagingName(bool unnamed) {
    return unnamed ? "unnamed temporary" : "named temporary";
}

// Uses lstat, so a symbolic link is reported as a link and not as what it leads to; the S_ISREG
// check on SONG.mp3 depends on that. The result includes the file type, so callers mask it with
// 07777 to get permissions.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST_F(FileAccess, ReplacementKeepsModeOwnerAndAttributes) {
    for (const bool unnamed : Stagings) {
        SCOPED_TRACE(StagingName(unnamed));
        const std::string target = Write("song.mp3", "old content");
        // 0640 differs from the 0644 that a new file gets under the common umask 022, so a match
        // after the commit shows that the mode was carried over.
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        // Only root may give a file to another user. Without root the owner checks below still
        // run, but just compare the test's own ids.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
        }
        // Not every file system takes user attributes. Where setting one fails, the check for it
        // after the commit is left out.
        const bool xattrs = setxattr(target.c_str(), "user.note", "kept", 4, 0) == 0;
        struct stat before;
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        {
            files::Replacement out(target, {.unnamedFile = unnamed});
            out.Append("new ", 4);
            out.Append("content", 7);
            EXPECT_EQ(Read(target), "old content"); // untouched until the commit
            out.Commit();
        }
        EXPECT_EQ(Read(target), "new content");
        struct stat after;
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        // A new inode number proves that another file took the name; writing into the old file
        // would have kept the number. The old file still exists while the new one is made, so the
        // number can't be reused.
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
        // The second staging has to start from a new file, without the attribute and mode that the
        // first round passed on.
        fs::remove(target);
    }
}

TEST_F(FileAccess, AnUncommittedReplacementLeavesNothing) {
    for (const bool unnamed : Stagings) {
        SCOPED_TRACE(StagingName(unnamed));
        const std::string target = Write("song.mp3", "old");
        {
            // Destroyed without Commit at the end of the block: the target has to keep its old
            // content, not get the half-written one.
            files::Replacement out(target, {.unnamedFile = unnamed});
            out.Append("half", 4);
        }
        {
            // The same for a target that doesn't exist yet. Here the name new.wav must not appear
            // at all, not even as an empty file.
            files::Replacement out(Path("new.wav"), {.unnamedFile = unnamed});
            out.Append("half", 4);
        }
        EXPECT_EQ(Read(target), "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"song.mp3"});
    }
}

TEST_F(FileAccess, ANewFileGetsTheModeAnyNewFileGets) {
    // With this mask a file created with 0666 ends as 0666 & ~027 = 0640. That differs both from a
    // private 0600 and from the usual 0644. The mask belongs to the whole process, so the old one
    // is put back after the loop.
    const mode_t mask = umask(027);
    for (const bool unnamed : Stagings) {
        SCOPED_TRACE(StagingName(unnamed));
        const std::string target = Path(unnamed ? "a.wav" : "b.wav");
        files::Replacement out(target, {.unnamedFile = unnamed});
        out.Append("fresh", 5);
        out.Commit();
        // `out` is still alive here: the content and the name are in place when Commit returns,
        // not only after the destructor.
        EXPECT_EQ(Read(target), "fresh");
        EXPECT_EQ(ModeOf(target) & 07777, 0640u);
    }
    umask(mask);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// A folder from someone else holds links by the names a conversion derives: the new file
// takes the link's place and what it pointed at is never written.
TEST_F(FileAccess, ADerivedNameThatIsALinkGivesWayToANewFile) {
    const test_support::TempDir home{"file_access_home"};
    const std::string thesis = home.Write("thesis.txt", "my thesis");
    // Mode 0600 and, under root, a foreign owner mark what the link leads to. If the new file took
    // its attributes from there, the checks for 0644 and the own user id would fail.
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(thesis.c_str(), 1234, 2345), 0);
    }
    home.Folder("papers");
    struct Case {
        const char* what;
        // A relative text such as "notes.txt" or "hop" is resolved from the folder of the link.
        // "hop" is itself a link to the thesis, so that case passes through two links.
        std::string pointsAt;  // what the link named SONG.mp3 leads to
        std::string untouched; // a file that must keep its content, if any
    } cases[] = {
        {"a file elsewhere", thesis, thesis}, {"a file beside it", "notes.txt", Path("notes.txt")},
        {"a link to a file", "hop", thesis},  {"nothing", home / "gone.txt", ""},
        {"a folder", home / "papers", ""},
    };
    const mode_t mask = umask(022);
    for (const bool unnamed : Stagings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(StagingName(unnamed) + ", a link to " + c.what);
            Write("notes.txt", "my notes");
            fs::create_symlink(thesis, Path("hop"));
            fs::create_symlink(c.pointsAt, Path("SONG.mp3"));
            // An empty `untouched` marks the cases with no file to compare: the link leads to
            // nothing or to a folder.
            const std::string before = c.untouched.empty() ? "" : Read(c.untouched);
            {
                files::Replacement out(Path("SONG.mp3"), {.finalLink = files::FinalLink::Replace,
                                                          .unnamedFile = unnamed});
                out.Append("MP3 data", 8);
                out.Commit();
            }
            EXPECT_TRUE(S_ISREG(ModeOf(Path("SONG.mp3"))));
            EXPECT_EQ(ModeOf(Path("SONG.mp3")) & 07777, 0644u);
            struct stat st {};
            ASSERT_EQ(lstat(Path("SONG.mp3").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(Read(Path("SONG.mp3")), "MP3 data");
            if (!c.untouched.empty()) {
                EXPECT_EQ(Read(c.untouched), before);
            }
            EXPECT_EQ(Read(thesis), "my thesis");
            EXPECT_EQ(ModeOf(thesis) & 07777, 0600u);
            // The two names are thesis.txt and papers. A third would mean that a temporary or the
            // new file was put in the folder the link leads to.
            EXPECT_EQ(home.Names().size(), 2u) << "nothing new beside what was linked to";
            EXPECT_FALSE(fs::exists(home / "gone.txt"));
            EXPECT_TRUE(fs::is_empty(home / "papers"));
            EXPECT_EQ(Names(), (std::vector<std::string>{"SONG.mp3", "hop", "notes.txt"}));
            // fs::remove takes away a link itself, never its target, so the thesis is still there
            // for the next case.
            for (const std::string& name : Names())
                fs::remove(Path(name));
        }
    }
    umask(mask);
}

// A file the user chose, reached through a link, is replaced where it is.
TEST_F(FileAccess, AChosenFileIsReplacedThroughItsLink) {
    const std::string real = Write("real/song.mp3", "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, Path("link.mp3"));
    for (const bool unnamed : Stagings) {
        SCOPED_TRACE(StagingName(unnamed));
        {
            files::Replacement out(Path("link.mp3"),
                                   {.finalLink = files::FinalLink::Follow, .unnamedFile = unnamed});
            // The two rounds write different texts, so the second can't pass on what the first
            // left behind.
            out.Append(unnamed ? "new" : "newer", unnamed ? 3 : 5);
            out.Commit();
        }
        EXPECT_TRUE(fs::is_symlink(Path("link.mp3")));
        EXPECT_EQ(Read(real), unnamed ? "new" : "newer");
        EXPECT_EQ(ModeOf(real) & 07777, 0640u);
        EXPECT_EQ(Names(), (std::vector<std::string>{"link.mp3", "real"}));
        // Names() lists only the top folder. This counts the entries beside the real file, where a
        // leftover temporary would otherwise go unseen.
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), {}), 1);
    }
}

// The longest name a folder takes still leaves room for the temporaries beside it.
TEST_F(FileAccess, ALongestNameIsReplacedAgainAndAgain) {
    // 251 letters and ".mp3" make 255 bytes, the longest name common Linux file systems take. A
    // temporary named by adding a prefix and a random part to the full name would be too long to
    // create.
    const std::string name = std::string(251, 'a') + ".mp3";
    ASSERT_EQ(name.size(), 255u);
    for (const bool unnamed : Stagings) {
        SCOPED_TRACE(StagingName(unnamed));
        // The first text creates the file in the first round; the later ones replace it. Repeating
        // shows that no temporary of one write stands in the way of the next.
        for (const std::string text : {"first", "second", "third"}) {
            files::Replacement out(Path(name), {.unnamedFile = unnamed});
            out.Append(text.data(), text.size());
            out.Commit();
            EXPECT_EQ(Read(Path(name)), text);
        }
        EXPECT_EQ(Names(), std::vector<std::string>{name});
    }
}

// Another instance of the program: a replacement of its own, live until told to commit.
class OtherInstance {
  public:
    // `crash`: the instance dies in the middle of its write, leaving what a crash leaves.
    OtherInstance(const std::string& target, bool crash) {
        // Two pipes keep the processes in step: the child sends a byte on `ready` once its data is
        // written, then waits on `go` until the parent lets it commit.
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // Each side closes the ends it doesn't use. If the child kept go[1] open, its read
            // from go[0] could never see the end of the pipe after the parent had closed its end.
            close(ready[0]);
            close(go[1]);
            int code = 0;
            try {
                files::Replacement out(target, {.unnamedFile = false});
                out.Append("theirs", 6);
                if (crash) _exit(0); // no unwinding: the temporary stays
                char c = 0;
                // The read gives 0 if the parent closes the pipe without sending a byte. The child
                // then leaves with code 3 and without committing.
                if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
                out.Commit();
            } catch (...) {
                code = 2;
            }
            // _exit, not exit or return: the child is a copy of the test process and must not run
            // on into the remaining tests, nor flush output buffers and run exit handlers that
            // belong to the parent.
            _exit(code);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        if (crash) {
            close(ready[0]);
            Wait();
        } else {
            char c = 0;
            // Blocks until the child has a temporary with data in it, so a test can look for that
            // file right after the constructor.
            EXPECT_EQ(read(ready[0], &c, 1), 1);
            close(ready[0]);
        }
    }
    ~OtherInstance() {
        // Wait sets pid_ to -1, so an instance that crashed or has already committed isn't waited
        // for twice.
        if (pid_ > 0) Commit();
    }
    // The exit code: 0 when its commit succeeded.
    int Commit() {
        if (write(go_, "c", 1) != 1) ADD_FAILURE() << "the other instance is gone";
        return Wait();
    }

  private:
    int Wait() {
        close(go_);
        int status = 0;
        // Resets pid_ while passing the old value on. A child ended by a signal has no exit code;
        // 128 stands for that, apart from the codes 0, 2 and 3 used above.
        waitpid(std::exchange(pid_, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    pid_t pid_ = -1;
    int go_ = -1;
};

TEST_F(FileAccess, StaleTemporariesOfTheTargetGoAndLiveOnesStay) {
    const std::string target = Write("SONG.mp3", "old");
    Write("other.mp3", "other");
    // The temporary a crash leaves, by its name: ".halvicor-<target>-<machine>-<random>".
    auto crash = [&](const std::string& path) {
        // The name of the temporary has a random part, so it is found by comparing the folder
        // before and after: the new name is the one the crash left.
        const std::vector<std::string> before = Names();
        { OtherInstance crashed(path, true); }
        for (const std::string& name : Names())
            if (std::find(before.begin(), before.end(), name) == before.end()) return name;
        ADD_FAILURE() << "no temporary left";
        return std::string();
    };
    const std::string stale = crash(target), otherTarget = crash(Path("other.mp3"));
    // The parts add up to 10 for the prefix, 8 for "SONG.mp3", 1 for a dash, 16 for the machine, 1
    // for a dash and 8 random characters: 44. The first 36 are therefore the same for all
    // temporaries of this target on this machine, and index 27 lies within the machine part, which
    // covers 19 to 34.
    ASSERT_EQ(stale.size(), 44u) << stale;
    const std::string stem = stale.substr(0, 36);
    std::string otherMachine = stale;
    otherMachine[27] = otherMachine[27] == '0' ? '1' : '0';

    std::vector<std::string> kept = {
        "SONG.mp3",        "other.mp3",        otherTarget, // another target's, even if stale
        otherMachine,                          // made on another machine sharing the folder
        stem + "ABCDEFGH",                     // not a random part of ours
        stem + "abcdefg",  stem + "abcdefgh~", // not of our length
    };
    // The first three entries exist already; writing starts with otherMachine at index 3.
    for (size_t i = 3; i < kept.size(); ++i)
        Write(kept[i], "not ours");
    // A link by our very name: neither it nor what it leads to goes.
    kept.push_back(stem + "linklink");
    fs::create_symlink("other.mp3", Path(kept.back()));
    if (geteuid() == 0) {
        kept.push_back(stem + "someones");
        Write(kept.back(), "another user's");
        ASSERT_EQ(chown(Path(kept.back()).c_str(), 1234, 1234), 0);
    }
    // A live instance's write removes that stale one; a crash after it leaves another.
    const std::vector<std::string> beforeLive = Names();
    auto live = std::make_unique<OtherInstance>(target, false);
    // Starting a replacement is enough to clear a stale temporary of the same target: the live
    // instance hasn't committed yet.
    EXPECT_FALSE(dir_.Has(stale));
    std::string liveName;
    for (const std::string& name : Names())
        if (std::find(beforeLive.begin(), beforeLive.end(), name) == beforeLive.end())
            liveName = name;
    ASSERT_EQ(liveName.substr(0, 36), stem);
    const std::string stale2 = crash(target);
    ASSERT_EQ(stale2.substr(0, 36), stem);
    ASSERT_TRUE(dir_.Has(liveName)) << "the crashed write left the live one alone";
    kept.push_back(liveName);
    std::sort(kept.begin(), kept.end());

    {
        files::Replacement out(target, {.unnamedFile = false});
        out.Append("ours", 4);
        out.Commit();
    }
    EXPECT_EQ(Read(target), "ours");
    EXPECT_EQ(Names(), kept) << "only the stale one has gone";
    EXPECT_EQ(Read(Path("other.mp3")), "other");

    // The live instance commits last, so its content wins over "ours". Its temporary becomes the
    // target, which is why liveName then leaves the list.
    EXPECT_EQ(live->Commit(), 0) << "the live instance finishes its write";
    live.reset();
    EXPECT_EQ(Read(target), "theirs");
    kept.erase(std::find(kept.begin(), kept.end(), liveName));
    EXPECT_EQ(Names(), kept);
}

TEST_F(FileAccess, CopiesRangesAndRefusesShortOnes) {
    const files::File source = files::File::OpenRead(Write("src", "abcdefgh"));
    files::Replacement out(Path("dst"));
    EXPECT_TRUE(out.AppendRange(source, 2, 3));
    out.AppendToEnd(source, 6);
    // Bytes 6 to 8 are asked for and the source ends at 7. The refused range adds nothing:
    // Appended stays at 3 + 2 = 5, and the replacement can still be committed.
    EXPECT_FALSE(out.AppendRange(source, 6, 3));
    EXPECT_EQ(out.Appended(), 5u);
    out.Commit();
    EXPECT_EQ(Read(Path("dst")), "cdegh");
}

TEST_F(FileAccess, OneLockHolderAtATimeAndTheLockFollowsAReplacedFile) {
    const std::string target = Write("song.mp3", "old");
    auto first = std::make_unique<files::ExclusiveLock>(target);
    // A second lock in the same process is refused too, so the lock also works between threads.
    // The 50 limits the wait; the lock further down is taken without that argument and waits for
    // the holder.
    EXPECT_EQ(ErrorOf([&] { files::ExclusiveLock second(target, 50); }), EWOULDBLOCK);

    // The holder replaces the file and lets go; the waiter ends up on the new file.
    std::thread holder([&] {
        // The pause gives the main thread time to start waiting on the old file before it is
        // replaced, which is the case of interest. The result must be the same if the holder
        // happens to finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        files::Replacement out(target);
        out.Append("new", 3);
        out.Commit();
        first.reset();
    });
    files::ExclusiveLock second(target);
    holder.join();
    // fstat shows the file that is locked, stat the one the path names now. Equal inode numbers
    // mean the waiter didn't stay with the replaced file, where its lock would keep out nobody who
    // opens the path afterwards.
    struct stat locked, named;
    ASSERT_EQ(fstat(second.Locked().Fd(), &locked), 0);
    ASSERT_EQ(stat(target.c_str(), &named), 0);
    EXPECT_EQ(locked.st_ino, named.st_ino);
}

} // namespace
