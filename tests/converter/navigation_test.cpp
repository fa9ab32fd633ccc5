// Moving through the list, entering folders and going back up.
#include "Fixture.h"
#include "browser/Listing.h"
#include "browser/Navigation.h"
#include "support/Program.h"

namespace halvicor::test {
namespace {

// Each test starts with the program already open, then replaces the list in s by hand, so the
// cursor moves are checked without folders on disk. The moves are called directly on s rather than
// through keys.
class Moves : public Converter {
  protected:
    void SetUp() override { Start(); }
    // A list of n WAV files named f0.wav ... (sorted by number with padding).
    void List(int n) {
        s.FileList.clear();
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%02d.wav", i);
            s.FileList.push_back({0, name, name});
        }
        // LastIndex is the index of the last entry, not a count: List(0) leaves -1, the value a
        // folder with no entries gives.
        s.LastIndex = n - 1;
    }
};

// The selected entry is at top + row: top is the first entry in the window, row the line within
// it. The expected values fit a window of 22 rows, 0 to 21.
struct MoveCase {
    const char* name;
    void (*move)(AppState&);
    int entries, top, row;
    int newTop, newRow;
};

// With 40 entries, End gives top 18 and row 21, since 18 + 21 = 39. PageUp in the window first
// goes to row 0; from top 30 it then scrolls by 21 to top 9, and from top 8 it stops at 0.
// PageDown on 30 entries stops at top 8, because 8 + 21 = 29.
TEST_F(Moves, FollowTheirArithmetic) {
    const MoveCase cases[] = {
        {"PageDownFrom0", PageDown, 30, 0, 0, 0, 21},
        {"PageDownAgain", PageDown, 30, 0, 21, 8, 21},
        {"PageUpFromLastRow", PageUp, 60, 30, 21, 30, 0},
        {"PageUpScrolls", PageUp, 60, 30, 5, 9, 0},
        {"PageUpNotPastTheTop", PageUp, 60, 8, 17, 0, 0},
        {"UpAtTheTop", MoveUp, 5, 0, 0, 0, 0},
        {"UpScrolls", MoveUp, 40, 3, 0, 2, 0},
        {"DownAtTheEnd", MoveDown, 5, 0, 4, 0, 4},
        {"DownScrolls", MoveDown, 40, 0, 21, 1, 21},
        {"DownScrollsToTheEnd", MoveDown, 23, 1, 21, 1, 21},
        {"EndLong", MoveEnd, 40, 0, 0, 18, 21},
        {"EndShort", MoveEnd, 5, 0, 0, 0, 4},
        {"Home", MoveHome, 40, 18, 21, 0, 0},
        {"EmptyDown", MoveDown, 0, 0, 0, 0, 0},
        {"EmptyEnd", MoveEnd, 0, 0, 0, 0, 0},
        {"EmptyPageDown", PageDown, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        List(c.entries);
        s.ListTop = c.top;
        s.ListRow = c.row;
        c.move(s);
        EXPECT_EQ(s.ListTop, c.newTop) << c.name;
        EXPECT_EQ(s.ListRow, c.newRow) << c.name;
        const std::string& name = CurrentEntry(s).Name;
        if (c.entries > 0) {
            // Of the moves in the table, only MoveUp speaks the name through SpeakableName; the
            // others say it as it is written. An empty list has no name to compare, so only its
            // position is checked.
            EXPECT_EQ(Last().second, c.move == MoveUp ? SpeakableName(name) : name)
                << c.name << " announces the entry";
        }
        Silence();
    }
}

TEST_F(Moves, UpReadsNamesSpeakablyDownAsWritten) {
    s.FileList = {{0, "a.wav", "a.wav"}, {0, "my_song.wav", "my_song.wav"}};
    s.LastIndex = 1;
    MoveDown(s);
    EXPECT_EQ(Last().second, "my_song.wav");
    Silence();
    MoveUp(s);
    MoveDown(s);
    Silence();
    MoveUp(s);
    EXPECT_EQ(Last().second, "a wav");
}

// One entry leaves no room to move, yet both calls still announce it. The two voice indexes
// differ, so the pair shows which voice spoke as well as the words.
TEST_F(Moves, TheParentEntryIsUpWithTheFilesVoiceOrDotsWithTheFoldersVoice) {
    s.FilesVoiceIndex = 1;
    s.DirsVoiceIndex = 3;
    s.FileList = {{platform::AttrDirectory, "..", ".."}};
    s.LastIndex = 0;
    MoveUp(s);
    EXPECT_EQ(Last(), std::make_pair(1, std::string("up")));
    Silence();
    MoveEnd(s);
    EXPECT_EQ(Last(), std::make_pair(3, std::string("..")));
}

TEST(ParentPath, DropsTheLastFolderAndStaysAtTheRoot) {
    EXPECT_EQ(ParentPath("/music/old/"), "/music/");
    EXPECT_EQ(ParentPath("/music/"), "/");
    EXPECT_EQ(ParentPath("/"), "/");
    // Two folder names of 300 characters make a path of 603; the result must keep the first name
    // whole, with its closing slash.
    std::string deep = "/" + std::string(300, 'x') + "/" + std::string(300, 'y') + "/";
    EXPECT_EQ(ParentPath(deep), "/" + std::string(300, 'x') + "/");
}

using test_support::Select;

// Entering c saves row 3, and going up does not replace it. The same row is therefore used three
// times: in b it is c, in a it is a1.wav (after "..", b and a0.wav), and at the root it is cut
// back to row 1.
TEST_F(Converter, TheSingleSavedSlotIsReusedOnTheWayUp) {
    for (const char* f : {"a/b/c/x.wav", "a/b/b1/1.wav", "a/b/b2/2.wav", "a/a0.wav", "a/a1.wav",
                          "a/a2.wav", "a/a3.wav", "z/y.wav"})
        work.Write(f);
    Start();
    auto enter = [&] { Key(platform::vk::Enter); };
    Select(s, "a");
    enter();
    EXPECT_EQ(s.CurrentDir, work.Dir() + "a/");
    Select(s, "b");
    enter();
    Select(s, "c"); // row 3, after "..", b1 and b2
    enter();
    EXPECT_EQ(s.CurrentDir, work.Dir() + "a/b/c/");
    EXPECT_EQ(s.ListRow, 0);

    Select(s, "..");
    enter();
    EXPECT_EQ(s.CurrentDir, work.Dir() + "a/b/");
    EXPECT_EQ(CurrentEntry(s).Name, "c") << "the position in b is back exactly";
    EXPECT_EQ(s.ListRow, 3);
    Select(s, "..");
    enter();
    EXPECT_EQ(s.CurrentDir, work.Dir() + "a/");
    EXPECT_EQ(s.ListRow, 3) << "the same saved position, in a";
    EXPECT_EQ(CurrentEntry(s).Name, "a1.wav");
    Select(s, "..");
    enter();
    EXPECT_EQ(s.CurrentDir, work.Dir());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "z"})) << "no way up from a drive's root";
    EXPECT_EQ(s.ListRow, 1) << "row 3 is past the root's two entries: the last one";
    EXPECT_EQ(CurrentEntry(s).Name, "z");
}

TEST_F(Converter, AFolderThatCannotBeListedIsSaidAndTheUserStaysWhereTheyWere) {
    for (const char* f : {"a.wav", "gone/x.wav", "b.wav"})
        work.Write(f);
    Start();
    Select(s, "gone");
    int32_t row = s.ListRow;
    fs::remove_all(work.Path() / "gone"); // deleted after it was listed
    Silence();
    Key(platform::vk::Enter);
    EXPECT_EQ(Last(), std::make_pair(2, std::string("Cannot open folder.")));
    EXPECT_EQ(s.CurrentDir, work.Dir());
    EXPECT_EQ(s.ListRow, row);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "b.wav"}));
    // The re-read list has a.wav in the row where the deleted folder was, so one Down reaches
    // b.wav.
    Key(platform::vk::Down);
    EXPECT_EQ(Last().second, "b.wav") << "the keys lead on";

    s.UiLanguage = 1;
    work.Write("gone2/y.wav");
    // The paint reads the folder again; without it gone2, made after the last reading, would not
    // be in the list to select.
    form.Dispatch({platform::EventType::Paint});
    Select(s, "gone2");
    fs::remove_all(work.Path() / "gone2");
    Key(platform::vk::Enter);
    EXPECT_EQ(Last().second, "Nie można otworzyć katalogu.");
}

TEST_F(Converter, AFolderDeletedWhileShownLeadsBackToItsParentAtItsEntry) {
    for (const char* f : {"a.wav", "m/deep/x.wav", "m/y.wav", "z.wav"})
        work.Write(f);
    Start();
    Select(s, "m");
    Key(platform::vk::Enter);
    Select(s, "deep");
    Key(platform::vk::Enter);
    ASSERT_EQ(s.CurrentDir, work.Dir() + "m/deep/");
    // Removing m takes deep with it, so one step up is not enough: the program must climb past m
    // to the first folder that can still be listed.
    fs::remove_all(work.Path() / "m"); // the folder and its parent
    Silence();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(Last().second, "Cannot open folder.");
    EXPECT_EQ(s.CurrentDir, work.Dir());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "z.wav"}));
    // The entry m is gone from the list, so there is no exact place to return to; the row only has
    // to lie within the list.
    EXPECT_LE(s.ListRow, s.LastIndex);
    // An empty folder that can be listed is no error.
    work.Folder("empty");
    // This listing lacks even "..", so LastIndex becomes -1. That must be told apart from a folder
    // that fails to list: no error is spoken.
    fp.fs.Listings[work.Dir() + "empty/"] = {};
    s.CurrentDir = work.Dir() + "empty/";
    Silence();
    size_t heard = fp.speech.Heard().size();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(s.LastIndex, -1);
    EXPECT_EQ(fp.speech.Heard().size(), heard);
}

TEST_F(Converter, EnterOnAFileOrAnEmptyListDoesNothing) {
    work.Write("x.wav");
    Start();
    Select(s, "x.wav");
    Key(platform::vk::Enter);
    EXPECT_EQ(s.CurrentDir, work.Dir());
    fp.fs.Listings[work.Dir() + "e/"] = {};
    // Setting CurrentDir and painting shows the empty folder without any navigation, so the Enter
    // that follows is the only thing that could change the folder.
    s.CurrentDir = work.Dir() + "e/";
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(s.LastIndex, -1);
    Key(platform::vk::Enter);
    EXPECT_EQ(s.CurrentDir, work.Dir() + "e/");
}

} // namespace
} // namespace halvicor::test
