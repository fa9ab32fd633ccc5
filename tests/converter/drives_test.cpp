// The drive screen: opening, moving, taking a drive and the fallback.
#include "Fixture.h"
#include "browser/Drives.h"
#include "browser/Listing.h"

namespace halvicor::test {
namespace {

using platform::DriveType;
namespace vk = platform::vk;

// Takes the program through its drive screen on a faked mount table, then checks the helpers that
// name a drive and find the one a path lies on. The mounts, listings and working directory are in
// place before Start, because the program lists its folder as it opens. After that a test sends
// keys and reads the outcome from two places: the state in `s` and the speech recorded in `fp`.
// Silence lets earlier speech run out before the key under test.
class DriveScreen : public Converter {
  protected:
    void SetUp() override {
        // A, C and D as mount points; A is an empty CD; some mounts are no drives.
        fp.fs.MountTable = {{"/proc", DriveType::Unknown},
                            {"/d", DriveType::Fixed},
                            {"/a", DriveType::CdRom},
                            {"/c", DriveType::Fixed},
                            {"/sys", DriveType::Unknown}};
        fp.fs.Listings["/a/"] = {{".", ".", platform::AttrDirectory},
                                 {"..", "..", platform::AttrDirectory}}; // nothing on it
        fp.fs.Listings["/c/"] = {{"x.wav", "x.wav", 0}};
        fp.fs.Listings["/d/"] = {{"y.mp3", "y.mp3", 0}, {"z.mp3", "z.mp3", 0}};
        fp.fs.WorkDir = "/d";
        Start();
        Silence();
    }
    std::string Spoken() const { return Last().second; }
};

TEST_F(DriveScreen, OpensOnTheFirstDriveAndMovesWithinTheUsableOnes) {
    EXPECT_EQ(s.CurrentDir, "/d/");
    Key(vk::F2);
    EXPECT_EQ(s.ScreenMode, ModeDrive);
    // The two Unknown mounts are left out and the rest comes sorted, though the table has /d
    // before /a and /c.
    EXPECT_EQ(s.Drive.List, (std::vector<std::string>{"/a/", "/c/", "/d/"}));
    EXPECT_EQ(s.Drive.Cursor, 0);
    EXPECT_EQ(s.Drive.PrevCursor, 1);
    EXPECT_EQ(Spoken(), "Change drive");
    Key(vk::Up);
    EXPECT_EQ(Spoken(), "drive a");
    // Four presses on three drives: the cursor goes 0, 1, 2 and then stays on 2.
    for (int i = 0; i < 4; ++i)
        Key(vk::Down);
    EXPECT_EQ(s.Drive.Cursor, 2);
    EXPECT_EQ(Spoken(), "drive d");
    Silence();
    Key(vk::Ctrl, platform::ModCtrl);
    EXPECT_EQ(Spoken(), "drive d");
    // The drive's name is drawn very large.
    bool large = false;
    for (int y = 200; y < 450 && !large; y += 2)
        for (int x = 300; x < 900 && !large; x += 2)
            large = s.ListBitmap->Pixel(x, y) == platform::colors::White;
    EXPECT_TRUE(large);
}

TEST_F(DriveScreen, EnterTakesADriveFromItsFirstEntry) {
    // Row 1 is valid in /d/, which has two files, so finding row 0 afterwards shows that taking a
    // drive resets it.
    s.ListRow = 1;
    Key(vk::F2);
    Key(vk::Down);
    uint64_t before = fp.clock.NowMs();
    Key(vk::Enter);
    EXPECT_GE(fp.clock.NowMs() - before, 100u) << "waits for the drive";
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(s.CurrentDir, "/c/");
    EXPECT_EQ(s.ListRow, 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.wav"});
}

TEST_F(DriveScreen, AnEmptyDriveIsNotFoundAndTheDriveWhereTheCursorStoodIsListed) {
    Key(vk::F2);
    Key(vk::Enter); // on the empty CD
    EXPECT_EQ(Spoken(), "Error. Drive not found.");
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(s.CurrentDir, "/c/") << "position 1: the second usable drive";
    // The next time, the fallback is where the cursor was left.
    Key(vk::F2);
    // From position 0 two presses reach 2; leaving from there makes 2 the next fallback in place
    // of 1.
    Key(vk::Down);
    Key(vk::Down);
    Key(vk::Enter);
    EXPECT_EQ(s.CurrentDir, "/d/");
    Key(vk::F2);
    Key(vk::Enter);
    EXPECT_EQ(s.CurrentDir, "/d/") << "the cursor stood on d, position 2";
}

TEST_F(DriveScreen, EscReturnsWithoutChangingFolderAndSpaceTakesTheDriveAbove) {
    Key(vk::F2);
    Key(vk::Down);
    Key(vk::Down);
    Silence();
    size_t heard = fp.speech.Heard().size();
    // The cursor is on position 2, so the drive above is position 1, /c/; the screen stays open.
    Key(vk::Space);
    EXPECT_EQ(s.CurrentDir, "/c/");
    EXPECT_EQ(s.ScreenMode, ModeDrive);
    EXPECT_EQ(fp.speech.Heard().size(), heard) << "Space says nothing";
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.wav"});
    EXPECT_EQ(fp.speech.Heard().size(), heard) << "nothing is said on the way back";
}

TEST_F(DriveScreen, ACursorPastTheLastDriveComesBackAndAnUnknownLanguageSaysNothing) {
    Key(vk::F2);
    s.Drive.Cursor = 5; // drives were unmounted while the screen was open
    // The cursor is brought back to the last drive, not moved by one: 5 gives 2 here, and 7 with
    // Up gives 2 below, not 6.
    Key(vk::Down);
    EXPECT_EQ(s.Drive.Cursor, 2);
    EXPECT_EQ(Spoken(), "drive d");
    s.Drive.Cursor = 7;
    Key(vk::Up);
    EXPECT_EQ(s.Drive.Cursor, 2) << "up from past the end is the last drive";
    EXPECT_EQ(Spoken(), "drive d");
    Silence();
    size_t heard = fp.speech.Heard().size();
    s.UiLanguage = 7;
    Key(vk::Down);
    Key(vk::Ctrl, platform::ModCtrl);
    EXPECT_EQ(fp.speech.Heard().size(), heard) << "a text in no language is not spoken";
}

TEST(DriveNames, AreTheShortestTailOfTheRootThatTellsTheDrivesApart) {
    // One part of the root is enough unless another drive ends the same way: both "music" roots
    // need their parent, and the two that end in x become music/x and srv/x.
    std::vector<std::string> drives{
        "/", "/media/usb stick/", "/mnt/a/music/", "/mnt/b/music/", "/srv/music/x/", "/srv/x/"};
    struct {
        const char* root;
        const char* name;
    } cases[] = {{"/", "/"},
                 {"/media/usb stick/", "usb stick"},
                 {"/mnt/a/music/", "a/music"},
                 {"/mnt/b/music/", "b/music"},
                 {"/srv/music/x/", "music/x"},
                 {"/srv/x/", "srv/x"}};
    for (const auto& c : cases)
        EXPECT_EQ(DriveName(drives, c.root), c.name) << c.root;
    // The deepest mount that holds the path wins, with Unknown ones passed over, so
    // /home/u/net/x/y belongs to /home/u/net/. Whole parts of the path are compared: /homework
    // begins with the letters of /home but lies on /.
    std::vector<platform::Mount> mounts{{"/", DriveType::Fixed},
                                        {"/home", DriveType::Fixed},
                                        {"/home/u/net", DriveType::Remote},
                                        {"/home/u/net/x", DriveType::Unknown}};
    EXPECT_EQ(DriveRootOf(mounts, "/home/u/net/x/y"), "/home/u/net/");
    EXPECT_EQ(DriveRootOf(mounts, "/home/user"), "/home/");
    EXPECT_EQ(DriveRootOf(mounts, "/homework"), "/");
}

} // namespace
} // namespace halvicor::test
