// Files written where other users can reach: another user's link in a shared sticky
// folder is never followed, and a file put in the place of the one checked is never
// written over.
#include "FileAccess.h"
#include "ID3v2.h"
#include "support/TempDir.h"
#include "support/UnknownUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::ReadAll;
using test_support::WriteAll;

// Frames of MPEG 1 Layer III at 128 kbit/s and 44100 Hz, 417 bytes each.
std::string MpegAudio(int frames = 4) {
    std::string out;
    for (int i = 0; i < frames; ++i)
        out += "\xFF\xFB\x90\x64"s + std::string(413, '\x11');
    return out;
}

std::error_code ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code();
    }
    return {};
}

void Replace(const std::string& target, const std::string& content) {
    files::Replacement out(target, files::FinalLink::Follow);
    out.Append(content.data(), content.size());
    out.Commit();
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // CI runs as root, who can be another user; elsewhere there is nobody to be.
        if (!test_support::CanBecomeUnknownUser()) GTEST_SKIP() << "needs root for another user";
        victim_ = dir_.Write("home/thesis.txt", "my thesis");
        ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
    }
    void TearDown() override { files::SetTestHook(nullptr); }

    // A folder of the given mode, owner and group (the owner's by default), the mode set
    // after the owner.
    std::string Folder(const std::string& name, mode_t mode, uid_t owner, gid_t group = -1) {
        const std::string path = dir_ / name;
        fs::create_directories(path);
        EXPECT_EQ(chown(path.c_str(), owner, group == gid_t(-1) ? gid_t(owner) : group), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }
    // `name` in `folder` made a link to `to` by `owner`: another user plants it from a
    // child process of their own (the folder's descriptor reaches it past the private
    // folders above).
    static void Plant(const std::string& folder, const std::string& name, const std::string& to,
                      bool byOther) {
        if (!byOther) {
            ASSERT_EQ(symlink(to.c_str(), (folder + "/" + name).c_str()), 0);
            return;
        }
        const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        test_support::AsUnknownUser(
            [&] { ASSERT_EQ(symlinkat(to.c_str(), fd, name.c_str()), 0) << std::strerror(errno); });
        close(fd);
    }

    test_support::TempDir dir_{"shared"};
    std::string victim_;
};

// The rule of the system's protection of links (fs.protected_symlinks), whatever that
// setting is: in a sticky folder anybody may write to, only the user's own links and the
// folder owner's are followed. A refused link stays, and so does what it leads to.
TEST_F(SharedFolder, AnotherUsersLinkIsFollowedOnlyWhereTheSystemWouldFollowIt) {
    const uid_t other = test_support::UnknownUid();
    struct {
        const char* what;
        mode_t mode;
        bool folderOfOther, linkOfOther, followed;
    } cases[] = {
        {"another user's link in a sticky folder for all", 01777, false, true, false},
        {"the user's own link there", 01777, false, false, true},
        {"the link of the sticky folder's owner", 01777, true, true, true},
        {"another user's link in a folder for all, not sticky", 0777, false, true, true},
        // Written by the other user as one of its group, not by everybody.
        {"another user's link in a sticky folder of a group", 01770, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(victim_, "my thesis");
        const std::string share = Folder("share" + std::to_string(n++), c.mode,
                                         c.folderOfOther ? other : getuid(), gid_t(other));
        Plant(share, "config.ini", victim_, c.linkOfOther);
        const std::string link = share + "/config.ini";

        const std::error_code replaced = ErrorOf([&] { Replace(link, "new settings"); });
        const std::error_code locked = ErrorOf([&] { files::ExclusiveLock lock(link, 0); });
        if (c.followed) {
            EXPECT_FALSE(replaced) << replaced.message();
            EXPECT_FALSE(locked) << locked.message();
            EXPECT_EQ(ReadAll(victim_), "new settings");
        } else {
            EXPECT_EQ(replaced, files::FileError::ForeignLink);
            EXPECT_EQ(locked, files::FileError::ForeignLink);
            EXPECT_EQ(ReadAll(victim_), "my thesis");
        }
        EXPECT_TRUE(IsLink(link)) << "the link stays";
        EXPECT_EQ(fs::status(victim_).permissions(), fs::perms(0600));
        EXPECT_EQ(std::distance(fs::directory_iterator(share), {}), 1) << "nothing left beside";
    }
}

// Every link of a chain is judged where it lies: the user's own link leading to another
// user's link in the shared folder goes no further.
TEST_F(SharedFolder, EachLinkOfAChainIsJudgedInItsOwnFolder) {
    const std::string share = Folder("share", 01777, getuid());
    Plant(share, "hop", victim_, true);
    dir_.Folder("mine");
    const std::string link = dir_ / "mine/config.ini";
    ASSERT_EQ(symlink((share + "/hop").c_str(), link.c_str()), 0);
    EXPECT_EQ(ErrorOf([&] { Replace(link, "new settings"); }), files::FileError::ForeignLink);
    EXPECT_EQ(ReadAll(victim_), "my thesis");
}

// The tag save checks the locked file and then builds the new one; a link swapped in at
// either moment (before the new file's name is resolved, or at its commit) fails the save
// and leaves the file it leads to as it was.
TEST_F(SharedFolder, ATagSaveNeverReplacesAnotherFileThanTheOneItChecked) {
    const std::string folder = Folder("music", 0777, getuid());
    const std::string song = folder + "/song.mp3";
    struct {
        const char* what;
        files::Moment at;
        bool link; // swapped for a link to the thesis, or for another regular file
    } cases[] = {
        {"a link before the name is resolved", files::Moment::Resolving, true},
        {"a link at the commit", files::Moment::Committing, true},
        {"another file at the commit", files::Moment::Committing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(victim_, "my thesis");
        ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
        fs::remove(song);
        WriteAll(song, MpegAudio());
        ASSERT_EQ(chmod(song.c_str(), 0666), 0);
        bool swapped = false;
        files::SetTestHook([&](files::Moment moment, const std::string& target) {
            if (moment != c.at || swapped || target != song) return;
            swapped = true;
            const std::string other = folder + "/other";
            if (c.link) {
                ASSERT_EQ(symlink(victim_.c_str(), other.c_str()), 0);
            } else {
                WriteAll(other, "their song");
            }
            ASSERT_EQ(rename(other.c_str(), song.c_str()), 0);
        });
        TID3v2 tag;
        tag.SetTitle("New"); // no tag yet: the file is built anew
        EXPECT_FALSE(tag.Save(song));
        files::SetTestHook(nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::Replaced);
        EXPECT_EQ(ReadAll(victim_), "my thesis");
        EXPECT_EQ(fs::status(victim_).permissions(), fs::perms(0600)) << "nor its mode";
        EXPECT_EQ(IsLink(song), c.link);
        if (!c.link) {
            EXPECT_EQ(ReadAll(song), "their song");
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary left";
    }
    // Unswapped, the same save goes through.
    fs::remove(song);
    WriteAll(song, MpegAudio());
    TID3v2 tag;
    tag.SetTitle("New");
    EXPECT_TRUE(tag.Save(song));
    EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::None);
    TID3v2 again;
    ASSERT_TRUE(again.Load(song));
    EXPECT_EQ(again.Title, "New");
}

// A tag save through another user's link in a shared sticky folder is refused before
// anything is written, in place or not.
TEST_F(SharedFolder, ATagSaveThroughAnotherUsersLinkIsRefused) {
    const std::string share = Folder("share", 01777, getuid());
    const std::string real = dir_.Write("home/song.mp3", MpegAudio());
    Plant(share, "song.mp3", real, true);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "a tag that fits in place" : "a file built anew");
        const std::string before = ReadAll(real);
        TID3v2 tag;
        tag.SetTitle(inPlace ? "Short" : std::string(5000, 'T'));
        EXPECT_FALSE(tag.Save(share + "/song.mp3"));
        EXPECT_EQ(tag.LastSaveFailure.kind, id3v2::SaveFailure::ForeignLink);
        EXPECT_TRUE(ReadAll(real) == before);
        // A tag of the user's own for the next round, which fits in place.
        TID3v2 own;
        own.SetTitle("Old");
        ASSERT_TRUE(own.Save(real));
    }
}

} // namespace
