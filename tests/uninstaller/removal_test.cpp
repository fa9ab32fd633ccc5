/*
 * Drives the uninstaller's window over throwaway folders and checks what it deletes, logs and
 * leaves alone. Most tests take an installed product from the fixture, change the files or the
 * registry's Path, start the form and press a key. The form ends its run by throwing ProcessExit,
 * and the test then compares the event log, the files left on disk and the fake system's clock. A
 * run needs a regular file named exactly halvicor2 in the installation folder, so tests that
 * expect exit code 0 keep one there. Cases about withheld rights run through a helper that drops
 * root, because root is not bound by folder permissions.
 */
#include "Fixture.h"
#include "platform/Keys.h"
#include "support/UnknownUser.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace uninstaller::test {
namespace {

using Removal = Installed;

// Run discards this return value. If the key press does not throw ProcessExit, Run gives -1
// itself, so the callers' check for 0 fails.
int Uninstall(TForm1& form) {
    form.FormKeyDown(platform::vk::Enter);
    return -1;
}

// Builds the twelve lines as Lines("step") returns them, for example "5\tRemoving
// halvicor2.desktop". One verb serves the whole list, so a test with a mixed outcome overwrites
// single entries.
std::vector<std::string> Expected(const std::string& groupPath, bool present) {
    const std::string verb = present ? "Removing " : "Not found ";
    std::vector<std::string> lines;
    // The order is part of what is tested, and other tests index into it: 2 is the group folder, 3
    // the program, 4 the first file after it and 8 pic.dat. Progress reaches 50 at the
    // uninstaller's own file and stays there.
    const std::pair<int, std::string> steps[] = {
        {5, "halvicor2.desktop"}, {10, "uninstaller.desktop"},
        {15, groupPath},          {20, "halvicor2"},
        {45, "qn.ini"},           {50, "uninstaller"},
        {50, "efc.dat"},          {50, "hrt2.dat"},
        {50, "pic.dat"},          {50, "lame_enc.dll"},
        {50, "LAME.EXE"},         {50, "ReadMe.txt"}};
    for (const auto& [progress, name] : steps)
        lines.push_back(std::to_string(progress) + "\t" + verb + name);
    return lines;
}

// Twelve steps give eleven pauses of 100 ms and one of 200, so the fake clock must stand at 1300.
// A sound that is waited for would add its length to the same clock.
TEST_F(Removal, EveryFilePresentIsRemovedStepByStepAndSettingsStay) {
    // Keeps the group folder from being empty once its two known entries are gone, so only a
    // recursive removal can clear it.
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
    // The folder above the group is shared with other programs' entries and must outlive it.
    EXPECT_TRUE(home.Has(".local/share/applications"));
    for (const std::string& f : kProgramFiles)
        EXPECT_FALSE(home.Has("prog/" + f)) << f;
    EXPECT_TRUE(home.Has("prog/config.ini"));
    EXPECT_TRUE(home.Has("Desktop"));
}

TEST_F(Removal, EveryFileButTheProgramMissingSaysNotFoundAndEndsAtFifty) {
    fs::remove_all(home / "prog");
    // Without this file the folder would not count as an installation, and the run would end with
    // code 1 before its first step.
    home.Write("prog/halvicor2", "x");
    fs::remove_all(home / ".local/share/applications/halvicor2");
    fs::remove(home / "Desktop/halvicor 2.desktop");
    ASSERT_EQ(Run(Uninstall), 0);

    auto want = Expected(home / ".local/share/applications/halvicor2", false);
    // The program is the one thing still present, so entry 3 alone takes the other verb.
    want[3] = "20\tRemoving halvicor2";
    EXPECT_EQ(Lines("step"), want);
    EXPECT_EQ(form.ProgressValue, 50);
    EXPECT_EQ(form.ProgressMessage, "Not found ReadMe.txt");
}

// Works without the fixture because each suffix needs its own folder, registry and form. The log
// is given no file here, so the outcome is read from the disk alone.
TEST(RemovalPaths, InstallationFolderWithOrWithoutTrailingSeparator) {
    for (const char* suffix : {"", "/", "//"}) {
        SCOPED_TRACE(suffix);
        TempDir t;
        for (const char* f : {"prog/halvicor2", "prog/ReadMe.txt", "prog/config.ini"})
            t.Write(f, "x");
        FakeSystem s;
        s.desktop = s.programs = t / "none";
        platform::PosixRegistry r(t / "config");
        platform::EventLog l;
        // The / binds before the +, so the suffix is appended to the finished path string: "prog"
        // with "//" is stored as ".../prog//".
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

// The user's files whose names differ from ours only in case.
const char* const kLookAlikes[] = {"README.TXT",  "readme.txt",   "PIC.DAT",  "hrt2.DAT",
                                   "Uninstaller", "HALVICOR2",    "EFC.DAT",  "Qn.INI",
                                   "lame.exe",    "Lame_Enc.dll", "Halvicor2"};

// Needs a file system that tells case apart; elsewhere the look-alikes would overwrite the
// installed files instead of lying beside them.
TEST_F(Removal, OnlyTheExactInstalledNamesGoLookAlikesStay) {
    for (const char* f : kLookAlikes)
        home.Write(std::string("prog/") + f, "mine");
    home.Write("Desktop/Halvicor 2.desktop", "mine");
    home.Write(".local/share/applications/Halvicor2/halvicor2.desktop", "mine");
    ASSERT_EQ(Run(Uninstall), 0);
    for (const std::string& f : kProgramFiles)
        EXPECT_FALSE(home.Has("prog/" + f)) << f;
    for (const char* f : kLookAlikes)
        EXPECT_TRUE(home.Has(std::string("prog/") + f)) << f;
    EXPECT_TRUE(home.Has("Desktop/Halvicor 2.desktop"));
    EXPECT_TRUE(home.Has(".local/share/applications/Halvicor2/halvicor2.desktop"));
    EXPECT_FALSE(home.Has("Desktop/halvicor 2.desktop"));
}

TEST_F(Removal, ALookAlikeIsNotFound) {
    // Only the program itself is ours; of the rest only look-alikes are there.
    fs::remove_all(home / "prog");
    home.Write("prog/halvicor2", "x");
    for (const char* f : kLookAlikes)
        home.Write(std::string("prog/") + f, "mine");
    ASSERT_EQ(Run(Uninstall), 0);
    const auto steps = Lines("step");
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[3], "20\tRemoving halvicor2");
    const std::string notFound[] = {"45\tNot found qn.ini",   "50\tNot found uninstaller",
                                    "50\tNot found efc.dat",  "50\tNot found hrt2.dat",
                                    "50\tNot found pic.dat",  "50\tNot found lame_enc.dll",
                                    "50\tNot found LAME.EXE", "50\tNot found ReadMe.txt"};
    // Entries 0 to 3 are the two menu entries, the group and the program, so the eight remaining
    // files start at index 4.
    for (size_t i = 0; i < std::size(notFound); ++i)
        EXPECT_EQ(steps[4 + i], notFound[i]);
    for (const char* f : kLookAlikes)
        EXPECT_TRUE(home.Has(std::string("prog/") + f)) << f;
}

TEST_F(Removal, ReadOnlyFilesAreRemovedAndTheRunGoesOn) {
    fs::permissions(home / "prog/pic.dat", fs::perms::owner_read);
    ASSERT_EQ(Run(Uninstall), 0);
    EXPECT_EQ(Lines("step")[8], "50\tRemoving pic.dat");
    EXPECT_FALSE(home.Has("prog/pic.dat"));
    EXPECT_EQ(Lines("step").back(), "50\tRemoving ReadMe.txt");
}

// The step line is the same as for a successful removal: it names the attempt, and only the file
// still on disk shows that it failed.
TEST_F(Removal, AFileThatCannotBeRemovedIsReportedAndTheRunGoesOn) {
    AsOrdinaryUser(home, [&] {
        // Without the write right on the folder, no name in it can be unlinked, whatever the
        // rights of the files.
        fs::permissions(home / "prog", fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_EQ(Run(Uninstall), 0);
        EXPECT_EQ(Lines("step")[3], "20\tRemoving halvicor2");
        EXPECT_EQ(Lines("step").back(), "50\tRemoving ReadMe.txt");
        EXPECT_TRUE(home.Has("prog/halvicor2"));
    });
}

// Changes the process's working folder for the life of the object.
class InFolder {
  public:
    // The old folder is read before the change, so the destructor has it to go back to.
    explicit InFolder(const std::string& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    // The test's local object dies before the fixture's members, so the process has left the
    // temporary home by the time that is deleted.
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    // Restored by one object only, hence the deleted copies: a copy would change the process-wide
    // folder a second time.
    fs::path before_;
};

TEST_F(Removal, NoPathValueCleansTheUninstallersOwnFolderNeverTheCurrentOne) {
    // The registry keeps each value as a file in its key's folder, so this drops the value and
    // leaves the key.
    fs::remove(home / ".config/Tovimark/halvicor2/Path");
    // An empty path joined to a file name would resolve against the current folder. These decoys
    // include halvicor2, so that folder would even pass for an installation.
    for (const char* f : {"halvicor2", "ReadMe.txt", "pic.dat", "uninstaller"})
        home.Write(std::string("notes/") + f, "mine");
    const InFolder here(home / "notes");
    // Does by hand what Run does, so that InstallPath can be checked between the start and the key
    // press.
    form.FormCreate();
    EXPECT_EQ(form.InstallPath, "");
    EXPECT_THROW(form.FormKeyDown(platform::vk::Enter), ProcessExit);
    EXPECT_EQ(Lines("exit"), std::vector<std::string>{"0"});
    EXPECT_EQ(Lines("step")[3], "20\tRemoving halvicor2");
    for (const std::string& f : kProgramFiles)
        EXPECT_FALSE(home.Has("prog/" + f)) << f;
    EXPECT_TRUE(home.Has("prog/config.ini"));
    for (const char* f : {"halvicor2", "ReadMe.txt", "pic.dat", "uninstaller"})
        EXPECT_TRUE(home.Has(std::string("notes/") + f)) << f;
}

// Covers both ways to a folder, the registry's Path and the place of the uninstaller's own file. A
// directory called halvicor2 does not count as the program, and "gone/" is reported as "gone",
// without its separator.
TEST_F(Removal, AFolderWithoutTheProgramIsNoInstallationAndNothingGoes) {
    struct Case {
        const char* name;
        const char* path;        // the registry's Path below the home; null for none
        const char* programFile; // the uninstaller's own file below the home; null: unknown
        const char* lookedIn;    // the folder named on the window, below the home
    };
    const Case cases[] = {
        {"look-alikes, no Path", nullptr, "notes/uninstaller", "notes"},
        {"look-alikes named by Path", "notes", "prog/uninstaller", "notes"},
        {"Path to a folder named halvicor2", "odd", "prog/uninstaller", "odd"},
        {"Path to a missing folder", "gone/", "prog/uninstaller", "gone"},
        {"no Path, own file unknown", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own small machine, since the fixture's home already holds a
        // complete installation.
        TempDir t("uninstaller");
        for (const char* f : kLookAlikes)
            t.Write(std::string("notes/") + f, "mine");
        t.Write("notes/uninstaller", "the copy started");
        t.Folder("odd/halvicor2");
        t.Write("odd/ReadMe.txt", "mine");
        t.Write("Desktop/halvicor 2.desktop", "x");
        t.Write("apps/halvicor2/halvicor2.desktop", "x");
        t.Write("prog/ReadMe.txt", "x");
        // Sorted because directory iteration has no fixed order. The log is left out because the
        // run itself writes it.
        const auto names = [&] {
            std::vector<std::string> all;
            for (auto& e : fs::recursive_directory_iterator(t.Path()))
                if (e.path().filename() != "events.log") all.push_back(e.path().string());
            std::sort(all.begin(), all.end());
            return all;
        };
        FakeSystem s;
        s.desktop = t / "Desktop";
        s.programs = t / "apps";
        s.programFile = c.programFile ? t / c.programFile : "";
        platform::PosixRegistry r(t / "config");
        if (c.path) {
            ASSERT_TRUE(r.WriteString(kInstallKey, kInstallValue, t / c.path));
        }
        ReadInstallPath(r); // the key as the window's start makes it
        // Taken after ReadInstallPath, which creates a missing key's folder; taken earlier, the
        // cases without a Path would show that folder as a change.
        const auto before = names();
        platform::EventLog l(t / "events.log");
        TForm1 f(s, r, l);
        f.FormCreate();
        try {
            f.FormKeyDown(platform::vk::Enter);
            ADD_FAILURE() << "the process did not end";
        } catch (const ProcessExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_EQ(names(), before);
        EXPECT_EQ(f.UninstallState, 3);
        EXPECT_EQ(f.LookedIn, c.lookedIn ? t / c.lookedIn : "");
        std::ifstream in(t / "events.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Compares the whole log, so a single "step" line would fail the case too.
        EXPECT_EQ(lines, (std::vector<std::string>{"sound\topening",
                                                   "message\tHalvicor 2 was not found here.",
                                                   "sound\tnotfound", "exit\t1"}));
        // Heard to its end, then left on the window to be read.
        ASSERT_EQ(s.sounds.size(), 2u);
        EXPECT_TRUE(s.sounds[1].wait);
        EXPECT_EQ(s.pauses, std::vector<int>{2000});
    }
}

// Reading has a side effect: the missing key's folder is made, while the value still reads as
// empty.
TEST_F(Removal, AMissingKeyIsCreatedEmpty) {
    fs::remove_all(home / ".config/Tovimark");
    EXPECT_EQ(ReadInstallPath(registry), "");
    EXPECT_TRUE(fs::is_directory(home / ".config/Tovimark/halvicor2"));
}

// The named files are removed only if they are not folders or links to folders.
TEST_F(Removal, APathOfTheHomeItselfRemovesOnlyTheNamedFiles) {
    SetPath(home.Path().string());
    home.Write("halvicor2", "x");
    home.Write("notes.txt", "x");
    fs::create_directories(home / "ReadMe.txt/inside"); // a folder by a file's name
    // Left empty on purpose: a plain remove call deletes an empty directory as readily as a file,
    // whereas ReadMe.txt above has content that would stop it.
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

// Removing the group has to unlink both links themselves; descending into the first would delete
// the file it leads to.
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
    // Has looks at the link itself and does not follow it, so false here means that the link is
    // gone, not merely its target.
    EXPECT_FALSE(home.Has(".local/share/applications/halvicor2"));
    // The entries named through the link go, as named; the folder it points to stays.
    EXPECT_FALSE(home.Has("keep/halvicor2.desktop"));
    EXPECT_TRUE(home.Has("keep"));
}

TEST_F(Removal, AGroupThatCannotBeRemovedStaysInPartAndIsReported) {
    home.Write(".local/share/applications/halvicor2/sub/a", "x");
    home.Write(".local/share/applications/halvicor2/sub/b", "x");
    // The files are written before this call because the helper, when run as root, hands over what
    // already exists; a file's rights can be changed only by its owner or root.
    AsOrdinaryUser(home, [&] {
        fs::permissions(home / ".local/share/applications/halvicor2/sub",
                        fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_EQ(Run(Uninstall), 0);
        EXPECT_EQ(Lines("step")[2], "15\tRemoving " + home / ".local/share/applications/halvicor2");
        EXPECT_TRUE(home.Has(".local/share/applications/halvicor2/sub/a"));
        EXPECT_TRUE(home.Has(".local/share/applications/halvicor2/sub/b"));
        // Gives the rights back so that the temporary home can be deleted; TempDir's destructor
        // restores them on its top folder only.
        fs::permissions(home / ".local/share/applications/halvicor2/sub", fs::perms::owner_all);
    });
}

// An absolute path in the file wins over the environment, and a relative one is passed over at
// either stage. $HOME is replaced only as a whole name, so "$HOMEx" falls through to "/h/Desktop",
// and an escaped quote loses its backslash.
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

// Uses a default-made registry, as the fixture's is given its folder outright. Both lookups must
// fall back to the same /tmp. The check runs in a child process because a root process that has
// changed its user this way cannot change back.
TEST(RemovalPaths, WithNoHomeKnownTheMenuFolderLiesBelowTheRegistrysHome) {
    if (!test_support::CanBecomeUnknownUser()) GTEST_SKIP() << "needs root for a user unknown";
    test_support::AsUnknownUser([] {
        EXPECT_EQ(platform::PosixRegistry().BaseDir(), "/tmp/.config");
        EXPECT_EQ(ProgramsFolder(), "/tmp/.local/share/applications");
    });
}

} // namespace
} // namespace uninstaller::test
