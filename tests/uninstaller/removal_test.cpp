#include "Fixture.h"
#include "platform/Keys.h"

#include <sys/stat.h>
#include <unistd.h>

namespace uninstaller::test {
namespace {

using Removal = Installed;

int Uninstall(TForm1& form) {
    form.FormKeyDown(platform::vk::Enter);
    return -1;
}

std::vector<std::string> Expected(const std::string& groupPath, bool present) {
    const std::string verb = present ? "Removing " : "Not found ";
    std::vector<std::string> lines;
    const std::pair<int, std::string> steps[] = {
        {5, "halvicor2.desktop"}, {10, "uninstaller.desktop"},
        {15, groupPath},          {20, "halvicor2"},
        {45, "qn.ini"},           {50, "uninstaller"},
        {50, "EFC.DAT"},          {50, "hrt2.dat"},
        {50, "pic.dat"},          {50, "lame_enc.dll"},
        {50, "LAME.EXE"},         {50, "ReadMe.txt"}};
    for (const auto& [progress, name] : steps)
        lines.push_back(std::to_string(progress) + "\t" + verb + name);
    return lines;
}

TEST_F(Removal, EveryFilePresentIsRemovedStepByStepAndSettingsStay) {
    home.Write(".local/share/applications/halvicor2/deeper/more/left.desktop", "x");
    ASSERT_EQ(Run(Uninstall), 0);

    const std::string group = home / ".local/share/applications/halvicor2";
    EXPECT_EQ(Lines("step"), Expected(group, true));
    EXPECT_EQ(Lines("exit"), std::vector<std::string>{"0"});
    // The pauses block: 100 ms a step, 200 after the group folder.
    EXPECT_EQ(sys.clockMs, 11 * 100 + 200);
    EXPECT_EQ(form.ProgressValue, 50);

    EXPECT_FALSE(home.Has("Desktop/halvicor 2.desktop"));
    EXPECT_FALSE(home.Has(".local/share/applications/halvicor2"));
    EXPECT_TRUE(home.Has(".local/share/applications"));
    for (const std::string& f : kProgramFiles)
        EXPECT_FALSE(home.Has("prog/" + f)) << f;
    EXPECT_TRUE(home.Has("prog/config.ini"));
    EXPECT_TRUE(home.Has("Desktop"));
}

TEST_F(Removal, EveryFileMissingSaysNotFoundAndEndsAtFifty) {
    fs::remove_all(home / "prog");
    fs::remove_all(home / ".local/share/applications/halvicor2");
    fs::remove(home / "Desktop/halvicor 2.desktop");
    ASSERT_EQ(Run(Uninstall), 0);

    EXPECT_EQ(Lines("step"), Expected(home / ".local/share/applications/halvicor2", false));
    EXPECT_EQ(form.ProgressValue, 50);
    EXPECT_EQ(form.ProgressMessage, "Not found ReadMe.txt");
}

TEST(RemovalPaths, InstallationFolderWithOrWithoutTrailingSeparator) {
    for (const char* suffix : {"", "/", "//"}) {
        SCOPED_TRACE(suffix);
        TempDir t;
        for (const char* f : {"prog/halvicor2", "prog/ReadMe.txt", "prog/config.ini"})
            t.Write(f, "x");
        FakeSystem s;
        s.desktop = s.programs = s.current = t / "none";
        platform::PosixRegistry r(t / "config");
        platform::EventLog l;
        ASSERT_TRUE(r.WriteString(kInstallKey, kInstallValue, t / "prog" + suffix));
        TForm1 f(s, r, l);
        f.FormCreate();
        EXPECT_EQ(f.InstallPath, t / "prog" + suffix); // shown as read
        EXPECT_THROW(f.FormKeyDown(platform::vk::Space), ProcessExit);
        EXPECT_FALSE(t.Has("prog/halvicor2"));
        EXPECT_FALSE(t.Has("prog/ReadMe.txt"));
        EXPECT_TRUE(t.Has("prog/config.ini"));
    }
}

TEST_F(Removal, NamesMatchWhateverTheirCase) {
    fs::remove(home / "prog/LAME.EXE");
    home.Write("prog/lame.exe", "x");
    home.Write("prog/Qn.INI", "x");
    ASSERT_EQ(Run(Uninstall), 0);
    const auto steps = Lines("step");
    EXPECT_EQ(steps[6], "50\tRemoving EFC.DAT"); // the installed file is efc.dat
    EXPECT_EQ(steps[4], "45\tRemoving qn.ini");
    EXPECT_EQ(steps[10], "50\tRemoving LAME.EXE");
    EXPECT_FALSE(home.Has("prog/efc.dat"));
    EXPECT_FALSE(home.Has("prog/lame.exe"));
    EXPECT_FALSE(home.Has("prog/Qn.INI"));
}

TEST_F(Removal, ReadOnlyFilesAreRemovedAndTheRunGoesOn) {
    fs::permissions(home / "prog/pic.dat", fs::perms::owner_read);
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_EQ(Lines("step")[8], "50\tRemoving pic.dat");
    EXPECT_FALSE(home.Has("prog/pic.dat"));
    EXPECT_EQ(Lines("step").back(), "50\tRemoving ReadMe.txt");
}

TEST_F(Removal, AFileThatCannotBeRemovedIsReportedAndTheRunGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "root removes files from any folder";
    fs::permissions(home / "prog", fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_EQ(Lines("step")[3], "20\tRemoving halvicor2");
    EXPECT_EQ(Lines("step").back(), "50\tRemoving ReadMe.txt");
    EXPECT_TRUE(home.Has("prog/halvicor2"));
}

TEST_F(Removal, NoPathValueCleansTheCurrentFolderAndShowsAnEmptyPath) {
    fs::remove(home / ".config/Tovimark/halvicor2/Path");
    home.Write("elsewhere/halvicor2", "x");
    home.Write("elsewhere/config.ini", "x");
    form.FormCreate();
    EXPECT_EQ(form.InstallPath, "");
    EXPECT_THROW(form.FormKeyDown(platform::vk::Enter), ProcessExit);
    EXPECT_EQ(Lines("step")[3], "20\tRemoving halvicor2");
    EXPECT_FALSE(home.Has("elsewhere/halvicor2"));
    EXPECT_TRUE(home.Has("elsewhere/config.ini"));
    EXPECT_TRUE(home.Has("prog/halvicor2"));
}

TEST_F(Removal, AMissingKeyIsCreatedEmpty) {
    fs::remove_all(home / ".config/Tovimark");
    EXPECT_EQ(ReadInstallPath(registry), "");
    EXPECT_TRUE(fs::is_directory(home / ".config/Tovimark/halvicor2"));
}

TEST_F(Removal, APathOfTheHomeItselfRemovesOnlyTheNamedFiles) {
    SetPath(home.Path().string());
    home.Write("halvicor2", "x");
    home.Write("notes.txt", "x");
    fs::create_directories(home / "ReadMe.txt/inside"); // a folder by a file's name
    fs::create_directories(home / "pic.dat");
    fs::create_symlink(home / "prog", home / "uninstaller"); // a link to a folder
    ASSERT_EQ(Run(Uninstall), 0);

    EXPECT_FALSE(home.Has("halvicor2"));
    EXPECT_TRUE(home.Has("notes.txt"));
    EXPECT_TRUE(home.Has("ReadMe.txt/inside"));
    EXPECT_TRUE(home.Has("pic.dat"));
    EXPECT_TRUE(home.Has("uninstaller"));
    EXPECT_TRUE(home.Has("prog/halvicor2"));
    EXPECT_EQ(Lines("step")[8], "50\tNot found pic.dat");
}

TEST_F(Removal, TheGroupFolderGoesWithoutFollowingLinksOutOfIt) {
    home.Write("keep/precious.txt", "x");
    fs::create_directory_symlink(home / "keep", home / ".local/share/applications/halvicor2/link");
    fs::create_symlink(home / "keep/precious.txt",
                       home / ".local/share/applications/halvicor2/file-link");
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_FALSE(home.Has(".local/share/applications/halvicor2"));
    EXPECT_TRUE(home.Has("keep/precious.txt"));
}

TEST_F(Removal, AGroupThatIsALinkLosesOnlyTheLink) {
    fs::remove_all(home / ".local/share/applications/halvicor2");
    home.Write("keep/halvicor2.desktop", "x");
    fs::create_directory_symlink(home / "keep", home / ".local/share/applications/halvicor2");
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_FALSE(home.Has(".local/share/applications/halvicor2"));
    // The entries named through the link go, as named; the folder it points to stays.
    EXPECT_FALSE(home.Has("keep/halvicor2.desktop"));
    EXPECT_TRUE(home.Has("keep"));
}

TEST_F(Removal, AGroupThatCannotBeRemovedStaysInPartAndIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root removes files from any folder";
    home.Write(".local/share/applications/halvicor2/sub/a", "x");
    home.Write(".local/share/applications/halvicor2/sub/b", "x");
    fs::permissions(home / ".local/share/applications/halvicor2/sub",
                    fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_EQ(Lines("step")[2], "15\tRemoving " + home / ".local/share/applications/halvicor2");
    EXPECT_TRUE(home.Has(".local/share/applications/halvicor2/sub/a"));
    fs::permissions(home / ".local/share/applications/halvicor2/sub", fs::perms::owner_all);
}

TEST(DesktopFolder, FromUserDirsThenEnvironmentThenHome) {
    struct Case {
        const char* file; // user-dirs.dirs, or null for none
        const char* env;
        std::string want;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", nullptr, "/h/Bureau"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/D\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/env",
         "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/My\\\"Desk\"\n", nullptr, "/h/My\"Desk"},
        {"XDG_DESKTOP_DIR=relative\n", "/env", "/env"}, // not a folder: ignored
        {"XDG_DESKTOP_DIR=\"$HOMEx\"\n", nullptr, "/h/Desktop"},
        {nullptr, "/env/desk", "/env/desk"},
        {nullptr, "relative", "/h/Desktop"},
        {nullptr, nullptr, "/h/Desktop"},
    };
    for (const Case& c : cases) {
        TempDir config;
        if (c.file) config.Write("user-dirs.dirs", c.file);
        EXPECT_EQ(DesktopFolderFrom("/h", config.Path().string(), c.env), c.want)
            << (c.file ? c.file : "(no file)");
    }
}

} // namespace
} // namespace uninstaller::test
