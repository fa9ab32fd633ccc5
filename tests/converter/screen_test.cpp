// What the screen shows: the pictures' pixels and the window after the stretch.
#include "Fixture.h"
#include "browser/Listing.h"
#include "platform/text/Utf8.h"
#include "shell/Screen.h"

namespace halvicor::test {
namespace {

using platform::Color;
namespace colors = platform::colors;

bool AnyPixel(const platform::ICanvas& c, int x1, int y1, int x2, int y2, Color color) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (c.Pixel(x, y) == color) return true;
    return false;
}

class Screen : public Converter {
  protected:
    void SetUp() override { Start(); }
    void Show(const std::vector<FileEntry>& entries, int top, int row) {
        s.FileList = entries;
        s.LastIndex = int32_t(entries.size()) - 1;
        s.ListTop = top;
        s.ListRow = row;
        DrawFileList(s);
        ShowScreen(s);
    }
    static std::vector<FileEntry> Files(int n, const std::string& ext = ".wav") {
        std::vector<FileEntry> v;
        for (int i = 0; i < n; ++i) {
            std::string name = "song" + std::to_string(i) + ext;
            v.push_back({0, name, name});
        }
        return v;
    }
};

TEST_F(Screen, TheBackgroundFollowsTheKindOfTheCurrentEntry) {
    struct Case {
        const char* name;
        uint32_t attributes;
        Color middle;
    } cases[] = {{"a.wav", 0, colors::Green},
                 {"a.mp3", 0, colors::Blue},
                 {"folder", platform::AttrDirectory, colors::Black}};
    for (const auto& c : cases) {
        Show({{c.attributes, c.name, c.name}}, 0, 0);
        EXPECT_EQ(s.ListBitmap->Pixel(450, 300), c.middle) << c.name;
        EXPECT_EQ(s.ListBitmap->Pixel(1, 1), colors::Black) << c.name << ": rounded corner";
        // Stretched over the window above a black band and the bottom line.
        EXPECT_EQ(fp.window.Pixel(960, 700), c.middle) << c.name;
        EXPECT_EQ(fp.window.Pixel(960, 905), colors::Black) << c.name;
    }
}

TEST_F(Screen, TheCursorRowIsOnAqua) {
    Show(Files(5), 0, 3);
    EXPECT_EQ(s.ListBitmap->Pixel(11, 60), colors::Aqua);
    EXPECT_FALSE(AnyPixel(*s.ListBitmap, 10, 0, 200, 60, colors::Aqua));
    // The cursor's name is gray on aqua; the other rows white on black.
    EXPECT_TRUE(AnyPixel(*s.ListBitmap, 10, 60, 200, 78, colors::Gray));
    EXPECT_TRUE(AnyPixel(*s.ListBitmap, 10, 20, 200, 38, colors::White));
}

TEST_F(Screen, FortyEntriesDrawTwentyThreeRowsTheLastCut) {
    Show(Files(40), 0, 0);
    EXPECT_TRUE(AnyPixel(*s.ListBitmap, 10, 440, 300, 450, colors::White)) << "row 22, cut";
    // Ten entries from the top 30 fill rows 0 to 9 and nothing below.
    Show(Files(40), 30, 0);
    EXPECT_TRUE(AnyPixel(*s.ListBitmap, 10, 180, 300, 198, colors::White));
    EXPECT_FALSE(AnyPixel(*s.ListBitmap, 0, 200, 900, 450, colors::White));
}

// What a picture shows of a text drawn at (x, y) is all of it: the same drawing on a
// picture twice as wide shows nothing more.
void ExpectWhole(const platform::ICanvas& shown, const platform::ICanvas& wide) {
    for (int y = 0; y < wide.Height(); y += 2)
        for (int x = 0; x < wide.Width(); x += 2) {
            const Color expected = x < shown.Width() ? shown.Pixel(x, y) : colors::Black;
            ASSERT_EQ(wide.Pixel(x, y), expected) << x << "," << y;
        }
}

// The bottom line's text at 90 pixels, or as large as it can be to end at the right edge;
// both of its copies at the same height.
TEST_F(Screen, TheBottomLineShowsTheFirstThirtyCharactersWhole) {
    std::string name = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ.wav";
    Show({{0, name, name}}, 0, 0);
    const std::string first = name.substr(0, 30);
    const int h = s.LineBitmap->FittingHeight(23, 90, first);
    EXPECT_LT(h, 90);
    EXPECT_GT(h, 40);
    auto wide = fp.window.CreateCanvas(1800, 150);
    wide->TextOut(23, 12, h, colors::Gray, std::nullopt, first);
    wide->TextOut(20, 15, h, colors::White, std::nullopt, first);
    ExpectWhole(*s.LineBitmap, *wide);
    EXPECT_EQ(utf8::FirstCodePoints("ąęśćżźółń", 3), "ąęś");

    // A short name keeps the 90 pixels.
    Show({{0, "a.wav", "a.wav"}}, 0, 0);
    wide->Fill(colors::Black);
    wide->TextOut(23, 12, 90, colors::Gray, std::nullopt, "a.wav");
    wide->TextOut(20, 15, 90, colors::White, std::nullopt, "a.wav");
    ExpectWhole(*s.LineBitmap, *wide);
}

// Texts that ran off the window: the Polish title on the help screen's bottom line, and
// the progress screen's "Converting...".
TEST_F(Screen, NoScreenTextRunsPastTheRightEdge) {
    s.UiLanguage = 1;
    DrawBottomLine(s, "Halvicor dla niewidomych");
    auto wide = fp.window.CreateCanvas(1800, 150);
    const int h = s.LineBitmap->FittingHeight(23, 90, "Halvicor dla niewidomych");
    wide->TextOut(23, 12, h, colors::Gray, std::nullopt, "Halvicor dla niewidomych");
    wide->TextOut(20, 15, h, colors::White, std::nullopt, "Halvicor dla niewidomych");
    ExpectWhole(*s.LineBitmap, *wide);

    s.EncodeProgress = 40;
    form.Dispatch({platform::EventType::Paint});
    for (int y = 270; y < 450; ++y)
        for (int x = 890; x < 900; ++x) {
            const Color c = s.ListBitmap->Pixel(x, y);
            ASSERT_TRUE(c != colors::White && c != colors::Gray) << "cut at " << x << "," << y;
        }
    EXPECT_TRUE(AnyPixel(*s.ListBitmap, 800, 270, 890, 450, colors::White)) << "still large";
    s.EncodeProgress = 100;
}

TEST_F(Screen, APaintInTheBrowserReadsTheFolderAgain) {
    work.Write("new.mp3");
    int reads = fp.fs.ReadDirCalls;
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(fp.fs.ReadDirCalls, reads + 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"new.mp3"}));
    s.ListRow = 0;
    fp.window.SetSize(800, 600);
    form.Dispatch({platform::EventType::Resize});
    EXPECT_EQ(fp.window.Pixel(400, 200), colors::Blue) << "redrawn at the new size";
}

} // namespace
} // namespace halvicor::test
