// The folder listing: what is listed, in which order, and how entries are announced.
#include "Fixture.h"
#include "browser/Listing.h"
#include <algorithm>
#include <random>
#include <set>
#include <tuple>

namespace halvicor::test {
namespace {

using platform::AttrDirectory;
using platform::DirEntry;

DirEntry Dir(const std::string& name) {
    return {name, name, AttrDirectory};
}
DirEntry File(const std::string& name) {
    return {name, name, 0};
}

struct ListingCase {
    const char* name;
    std::vector<DirEntry> entries;
    std::vector<std::string> expected;
};

class Listing : public Converter, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listing, FiltersAndSorts) {
    fp.fs.Listings["/x/"] = GetParam().entries;
    ReadDirectory(s, "/x/");
    EXPECT_EQ(Names(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Listing,
    ::testing::Values(
        ListingCase{"FoldersFirstExactExtensions",
                    {File("z.mp3"), Dir("b"), File("c.txt"), Dir("."), Dir("A"), Dir(".."),
                     File("a.WAV"), File("d.Wav"), File("e.Mp3")},
                    {"..", "A", "b", "a.WAV", "z.mp3"}},
        ListingCase{"ParenthesisBeforeParent",
                    {Dir("."), Dir(".."), Dir("(old)"), Dir("-x"), Dir("0"), Dir("Żaba")},
                    {"(old)", "-x", "..", "0", "Żaba"}},
        ListingCase{"PrefixFirstAndCaseFolded",
                    {File("ab.wav"), File("A.wav"), File("a.WAV"), File("_.mp3"), Dir("..")},
                    {"..", "A.wav", "a.WAV", "ab.wav", "_.mp3"}},
        ListingCase{"RootWithOneItemListsIt", {File("notes.txt")}, {"notes.txt"}},
        // A folder that is no drive's root lists "." and ".." besides its one item: it is
        // filtered as any folder is, so a lone text file is not offered and ".." leads out.
        ListingCase{
            "FolderWithOneItemIsFiltered", {Dir("."), Dir(".."), File("notes.txt")}, {".."}},
        ListingCase{"RootWithFilesOnlyListsThemAll",
                    {File("b.mp3"), File("x.txt"), File("a.wav")},
                    {"a.wav", "b.mp3"}},
        ListingCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A drive's root has no way up: the "." and ".." that Linux lists at a mount point are
// left out, and one item besides them is listed as it is, whatever its kind. Any other
// folder keeps its "..".
TEST_F(Converter, ADriveRootListsNoWayUp) {
    fp.fs.MountTable = {{"/x", platform::DriveType::Fixed},
                        {"/y", platform::DriveType::RamDisk},
                        {"/proc", platform::DriveType::Unknown}};
    const std::vector<DirEntry> dots{Dir("."), Dir("..")};
    auto with = [&dots](std::vector<DirEntry> more) {
        more.insert(more.begin() + 1, dots.begin(), dots.end()); // "." and ".." among them
        return more;
    };
    struct {
        const char* dir;
        std::vector<DirEntry> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"/x/", with({Dir("b"), Dir("A"), File("z.mp3"), File("c.txt")}), {"A", "b", "z.mp3"}},
        {"/y/", with({File("notes.txt")}), {"notes.txt"}},
        {"/y/", with({File("b.mp3"), File("a.wav"), File("x.txt")}), {"a.wav", "b.mp3"}},
        {"/x/", dots, {}},
        {"/", with({Dir("home"), Dir("tmp")}), {"home", "tmp"}},
        // A folder inside a drive, and the root of a mount that is no drive.
        {"/x/sub/", with({Dir("a"), File("notes.txt")}), {"..", "a"}},
        {"/proc/", with({Dir("1")}), {"..", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        fp.fs.Listings[c.dir] = c.entries;
        ReadDirectory(s, c.dir);
        EXPECT_EQ(Names(), c.expected);
    }
}

TEST_F(Converter, ListsHiddenEntriesAndKeepsTheRawBytes) {
    work.Folder(".hidden");
    work.Write(".x.wav");
    work.Write(std::string("bad\xff.mp3"));
    work.Write("skip.txt");
    ReadDirectory(s, work.Dir());
    EXPECT_EQ(Names(), (std::vector<std::string>{".hidden", ".x.wav", "bad\xEF\xBF\xBD.mp3"}));
    EXPECT_EQ(s.FileList[2].RawName, "bad\xff.mp3");
}

TEST_F(Converter, AFolderThatCannotBeReadIsEmpty) {
    ReadDirectory(s, work.Dir() + "gone/");
    EXPECT_EQ(s.LastIndex, -1);
    EXPECT_EQ(CurrentEntry(s).Name, "");
}

// A re-read of the same folder keeps the cursor on its entry; only an entry that is gone
// (or another folder) leaves it at its position.
TEST_F(Converter, RereadingKeepsTheCursorOnItsEntry) {
    auto names = [](int from, int to) {
        std::vector<DirEntry> v{Dir("..")};
        for (int i = from; i < to; ++i)
            v.push_back(File("f" + std::to_string(1000 + i) + ".wav"));
        return v;
    };
    struct {
        const char* what;
        std::vector<DirEntry> before, after;
        int top, row;       // before
        int newTop, newRow; // after the re-read
        const char* entry;
    } cases[] = {
        {"two files added above", names(10, 40), names(8, 40), 0, 1, 0, 3, "f1010.wav"},
        {"pushed below the window", names(10, 40), names(8, 40), 0, 21, 2, 21, "f1030.wav"},
        {"ten files gone above", names(0, 40), names(9, 40), 5, 6, 0, 2, "f1010.wav"},
        {"the entry itself gone", names(10, 40), names(11, 40), 0, 1, 0, 1, "f1011.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fp.fs.Listings["/x/"] = c.before;
        ReadDirectory(s, "/x/");
        s.ListTop = c.top;
        s.ListRow = c.row;
        fp.fs.Listings["/x/"] = c.after;
        ReadDirectory(s, "/x/");
        EXPECT_EQ(s.ListTop, c.newTop);
        EXPECT_EQ(s.ListRow, c.newRow);
        EXPECT_EQ(CurrentEntry(s).Name, c.entry);
    }
    // Another folder holding the same name: the cursor keeps its place, not the name.
    fp.fs.Listings["/y/"] = names(8, 40);
    s.ListTop = 0;
    s.ListRow = 3; // f1013.wav in /x/
    ReadDirectory(s, "/y/");
    EXPECT_EQ(CurrentEntry(s).Name, "f1010.wav");
}

TEST_F(Converter, ListsTwentyThousandEntriesInOrder) {
    // Names whose order is known by construction: four letters counting up in base 26,
    // each letter's case picked at random, so the upper-cased names rise with the count.
    std::mt19937 random(7);
    std::vector<std::string> expected{".."};
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        for (int d = 3, v = i; d >= 0; --d, v /= 26)
            name.insert(name.begin(), char((random() % 2 ? 'a' : 'A') + v % 26));
        expected.push_back(name + ".wav");
    }
    std::vector<DirEntry> entries{Dir("."), Dir("..")};
    std::vector<std::string> shuffled(expected.begin() + 1, expected.end());
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& n : shuffled)
        entries.push_back(File(n));
    fp.fs.Listings["/big/"] = entries;
    ReadDirectory(s, "/big/");
    EXPECT_EQ(Names(), expected);
}

// Long names that share their beginnings, ending at and around every sixteenth byte: the
// order is still that of the upper-cased names' bytes, a prefix first, and names that are
// the same upper-cased (or shown alike) go by their raw bytes.
TEST_F(Converter, LongNamesWithCommonBeginningsSortByTheirUpperCasedBytes) {
    const char* const beginnings[] = {"", "Wojciech Młynarski - ", "wojciech młynarski - ",
                                      "Wojciech Młynarski - Jeszcze w zielone gramy"};
    const char* const pieces[] = {"a", "A", "b", "B", " ", "-", "ł", "Ł", "_", "0", "z", "."};
    const char* const kinds[] = {".wav", ".WAV", ".mp3", ".MP3", ""};
    std::mt19937 random(21);
    struct Made {
        std::string upper, raw, name;
        bool folder;
        bool operator<(const Made& o) const {
            return folder != o.folder ? folder : std::tie(upper, raw) < std::tie(o.upper, o.raw);
        }
    };
    std::set<Made> expected;
    std::set<std::string> raws{"", ".", ".."};
    std::vector<DirEntry> entries{Dir("."), Dir("..")};
    auto add = [&](const std::string& raw, const std::string& name, bool folder) {
        if (!raws.insert(raw).second) return;
        entries.push_back({name, raw, folder ? AttrDirectory : 0u});
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        expected.insert({upper, raw, name, folder});
    };
    for (int i = 0; i < 3000; ++i) {
        std::string name = beginnings[random() % 4];
        for (int n = int(random() % 24); n > 0; --n)
            name += pieces[random() % 12];
        const std::string kind = kinds[random() % 5];
        add(name + kind, name + kind, kind.empty());
    }
    // Not UTF-8: both are shown with U+FFFD, and their raw bytes decide.
    add("Wojciech M\xff.wav", "Wojciech M\xEF\xBF\xBD.wav", false);
    add("Wojciech M\xfe.wav", "Wojciech M\xEF\xBF\xBD.wav", false);
    expected.insert({"..", "..", "..", true});
    std::shuffle(entries.begin(), entries.end(), random);
    fp.fs.Listings["/long/"] = entries;
    ReadDirectory(s, "/long/");
    std::vector<std::string> want, got;
    for (const Made& m : expected)
        want.push_back(m.raw);
    for (int32_t i = 0; i <= s.LastIndex; ++i)
        got.push_back(s.FileList[size_t(i)].RawName);
    EXPECT_EQ(got, want);
}

TEST_F(Converter, AFolderThatShrankBringsTheCursorBackIntoTheList) {
    struct {
        int files, top, row;      // before
        int left, newTop, newRow; // after the re-read
    } cases[] = {
        {100, 78, 21, 10, 0, 9},   // a short list now: the last entry
        {100, 78, 21, 50, 28, 21}, // still longer than the window
        {100, 40, 5, 0, 0, 0},     // nothing left
        {30, 0, 12, 20, 0, 12},    // still in the list: unchanged
    };
    for (const auto& c : cases) {
        std::vector<DirEntry> entries;
        for (int i = 0; i < c.left; ++i)
            entries.push_back(File("f" + std::to_string(1000 + i) + ".wav"));
        fp.fs.Listings["/shrunk/"] = entries;
        s.ListTop = c.top;
        s.ListRow = c.row;
        ReadDirectory(s, "/shrunk/");
        EXPECT_EQ(s.ListTop, c.newTop) << c.left;
        EXPECT_EQ(s.ListRow, c.newRow) << c.left;
        EXPECT_LE(s.ListTop + s.ListRow, std::max(s.LastIndex, 0));
    }
}

TEST(SpeakableName, BlanksDotsUnderscoresAndDashes) {
    EXPECT_EQ(SpeakableName("my_song-01.wav"), "my song 01 wav");
    EXPECT_EQ(SpeakableName("Łódź"), "Łódź");
}

struct AnnounceCase {
    AnnounceForm form;
    const char* name;
    bool folder;
    int voice; // 1 = files voice, 2 = directories voice
    const char* spoken;
};

TEST_F(Converter, AnnouncesInTheThreeForms) {
    s.FilesVoiceIndex = 1;
    s.DirsVoiceIndex = 2;
    const AnnounceCase cases[] = {
        {AnnounceForm::UpAndName, "..", true, 1, "up"},
        {AnnounceForm::UpAndSpeakableName, "..", true, 1, "up"},
        {AnnounceForm::DotsAndName, "..", true, 2, ".."},
        {AnnounceForm::UpAndName, "my_d.x", true, 2, "my_d.x"},
        {AnnounceForm::UpAndSpeakableName, "my_d.x", true, 2, "my_d.x"},
        {AnnounceForm::UpAndName, "my_s.wav", false, 1, "my_s.wav"},
        {AnnounceForm::UpAndSpeakableName, "my_s.wav", false, 1, "my s wav"},
        {AnnounceForm::DotsAndName, "my_s.wav", false, 1, "my_s.wav"},
    };
    for (const auto& c : cases) {
        s.FileList = {{c.folder ? AttrDirectory : 0u, c.name, c.name}};
        s.LastIndex = 0;
        AnnounceEntry(s, c.form);
        EXPECT_EQ(Last(), std::make_pair(c.voice, std::string(c.spoken))) << c.name;
        Silence();
    }
}

TEST_F(Converter, CtrlAnnouncesTheCurrentEntryInFormC) {
    work.Folder("songs");
    Start();
    Silence();
    s.ListRow = 0; // a drive's root has no ".."
    Key(platform::vk::Ctrl, platform::ModCtrl);
    EXPECT_EQ(Last(), std::make_pair(0, std::string("songs")));
    Key(platform::vk::Ctrl, platform::ModCtrl | platform::ModShift);
    EXPECT_EQ(fp.speech.Heard().size(), 5u) << "Ctrl with Shift is not the Ctrl state";
}

} // namespace
} // namespace halvicor::test
