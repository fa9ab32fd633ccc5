/*
 * Tests a registry kept as folders and plain files. The parts of a key are split at backslashes:
 * the leading Software is dropped, the rest become folders below the base, and the value is a file
 * that holds the bare text. The fixture gives each test a new root and puts the base one level
 * below it, not yet made, so a test can see what a first write creates and that a refused one
 * creates nothing.
 */
#include "platform/posix/PosixRegistry.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "halvicor-reg-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so it needs a buffer it may change.
        root_ = mkdtemp(tmpl.data());
        base_ = root_ + "/config";
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string root_, base_;
};

const std::string Key = "\\Software\\Tovimark\\HalviApp";

} // namespace

TEST_F(RegistryTest, RoundTripMakesPrivateFoldersAndPlainFiles) {
    PosixRegistry reg(base_);
    // A value never written reads as nothing, which differs from the empty text that "Empty" gives
    // back below.
    EXPECT_FALSE(reg.ReadString(Key, "Path"));
    ASSERT_TRUE(reg.WriteString(Key, "Version", "2.0"));
    ASSERT_TRUE(reg.WriteString(Key, "Path", "/home/ann/Muzyka \xC5\xBC\xC3\xB3\xC5\x82w"));
    ASSERT_TRUE(reg.WriteString(Key, "Empty", ""));

    EXPECT_EQ(reg.ReadString(Key, "Version"), "2.0");
    EXPECT_EQ(reg.ReadString(Key, "Path"), "/home/ann/Muzyka \xC5\xBC\xC3\xB3\xC5\x82w");
    EXPECT_EQ(reg.ReadString(Key, "Empty"), "");
    // Another program reads the same store by its folders and files.
    EXPECT_EQ(Slurp(base_ + "/Tovimark/HalviApp/Version"), "2.0");
    // Without the leading "\" the key is the same.
    EXPECT_EQ(reg.ReadString("Software\\Tovimark\\HalviApp", "Version"), "2.0");
    EXPECT_FALSE(reg.ReadString("\\Software\\Tovimark\\halvicor2", "Version"));

    // The base and each folder below it must be open to the owner alone. The mask 0777 strips the
    // file type from st_mode before the comparison.
    for (const std::string& dir : {base_, base_ + "/Tovimark", base_ + "/Tovimark/HalviApp"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
}

TEST_F(RegistryTest, OverwriteReplacesTheFileAndLeavesNoTemporaries) {
    PosixRegistry reg(base_);
    ASSERT_TRUE(reg.WriteString(Key, "Path", "/a/much/longer/old/path"));
    const std::string file = base_ + "/Tovimark/HalviApp/Path";
    // A second name for the old file: rewriting in place would change what it shows.
    fs::create_hard_link(file, root_ + "/old");
    ASSERT_TRUE(reg.WriteString(Key, "Path", "/new"));

    EXPECT_EQ(reg.ReadString(Key, "Path"), "/new");
    // The old text under the second name shows that the write put a new file in place of the old
    // one.
    EXPECT_EQ(Slurp(root_ + "/old"), "/a/much/longer/old/path");
    int files = 0;
    // "Path" counts 1 and any other name 100, so the sum is 1 only if that file stands alone; one
    // leftover would make it 101.
    for (const auto& e : fs::directory_iterator(base_ + "/Tovimark/HalviApp"))
        files += e.path().filename() == "Path" ? 1 : 100;
    EXPECT_EQ(files, 1);
}

TEST_F(RegistryTest, RefusesNamesThatLeaveTheStore) {
    PosixRegistry reg(base_);
    // Parts that are empty, "." or "..", or that hold a slash or a NUL, are refused in keys and
    // value names alike, as is a key with nothing below Software. The lengths 13 and 3 keep the
    // NUL inside the string, which would otherwise end there.
    const std::pair<std::string, std::string> bad[] = {
        {"\\Software\\..\\x", "v"},
        {"\\Software\\.\\x", "v"},
        {"\\Software\\a\\\\b", "v"},
        {"\\Software\\a\\", "v"},
        {"\\Software\\a/b", "v"},
        {std::string("\\Software\\a\0b", 13), "v"},
        {"\\Software", "v"},
        {"", "v"},
        {Key, ""},
        {Key, "."},
        {Key, ".."},
        {Key, "../../escape"},
        {Key, std::string("a\0b", 3)},
    };
    for (const auto& [key, value] : bad) {
        EXPECT_FALSE(reg.WriteString(key, value, "x")) << key << " " << value;
        EXPECT_FALSE(reg.ReadString(key, value)) << key << " " << value;
    }
    // Counted in the root and not in the base, so even an empty base folder would show.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator{}), 0)
        << "something was created";
}

TEST_F(RegistryTest, ValueOnAFolderIsNotText) {
    PosixRegistry reg(base_);
    // Writing below the subkey makes a folder named Sub, just where the value Sub of Key would
    // have its file.
    ASSERT_TRUE(reg.WriteString(Key + "\\Sub", "v", "x"));
    EXPECT_FALSE(reg.ReadString(Key, "Sub"));
    EXPECT_FALSE(reg.WriteString(Key, "Sub", "x"));
}

TEST_F(RegistryTest, BaseComesFromTheEnvironment) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The texts are copied before setenv, which may invalidate what getenv returned. Afterwards
    // the old pointers serve only to tell a variable that was unset from one that was empty.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_CONFIG_HOME", base_.c_str(), 1);
    EXPECT_EQ(PosixRegistry().BaseDir(), base_);
    setenv("XDG_CONFIG_HOME", "relative", 1); // ignored, as the convention asks
    setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(PosixRegistry().BaseDir(), root_ + "/.config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PosixRegistry().BaseDir(), root_ + "/.config");

    // A home that does not exist is never made: the write fails.
    setenv("HOME", (root_ + "/no-such-home").c_str(), 1);
    // The parent of this home exists and could be written to, so only the rule keeps the folder
    // from being made.
    EXPECT_FALSE(PosixRegistry().WriteString(Key, "v", "x"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/no-such-home"));

    oldXdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}
