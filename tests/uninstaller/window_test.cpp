/*
 * Drives the uninstaller's form by calling its event handlers directly and checks what the user
 * would see and hear. The fixture's sys records sounds, pauses and the last frame shown, while
 * Lines reads entries back from the log. Some tests call FormCreate and then single handlers;
 * others hand Run an action to perform on the open window and check the exit code: 0 after a
 * removal, 1 after a cancel, a close or no installation found, -1 while still asking. Frames are
 * checked by comparing pixels with the bitmap resources or counting colours.
 */
#include "Fixture.h"
#include "platform/Keys.h"
#include "uninstaller/Resources.h"

#include <functional>

namespace uninstaller::test {
namespace {

using Window = Installed;

// Works only on 32-bit surfaces. The pitch is in bytes, hence the division by 4: with a pitch of
// 2400, (10, 10) is element 6010. The mask drops the unused top byte, so that equal colours
// compare equal.
Uint32 PixelAt(SDL_Surface* s, int x, int y) {
    return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
}

// True when `frame` shows the bitmap resource `name` with its corner at (x, y).
bool Shows(SDL_Surface* frame, const char* name, int x, int y) {
    const auto data = FindResource(ResourceKind::Bitmap, name);
    SDL_Surface* raw = SDL_LoadBMP_RW(SDL_RWFromConstMem(data.data(), int(data.size())), 1);
    // The resource has 16 colours and a palette; PixelAt needs whole 32-bit pixels in the frame's
    // colour order.
    SDL_Surface* bmp = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(raw);
    bool same = true;
    // Stops at the first difference. The bitmap must fit inside the frame at (x, y), since PixelAt
    // checks no bounds.
    for (int by = 0; by < bmp->h && same; ++by)
        for (int bx = 0; bx < bmp->w && same; ++bx)
            same = PixelAt(bmp, bx, by) == PixelAt(frame, x + bx, y + by);
    SDL_FreeSurface(bmp);
    return same;
}

// Pixels of `rgb` along the row y from x1 to x2 (exclusive).
int CountOnRow(SDL_Surface* s, int y, int x1, int x2, Uint32 rgb) {
    int n = 0;
    for (int x = x1; x < x2; ++x)
        n += PixelAt(s, x, y) == rgb;
    return n;
}

// Ink is pure black only, so grey edges of letters do not count. The right and bottom limits are
// exclusive.
bool HasInk(SDL_Surface* s, int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (PixelAt(s, x, y) == 0) return true;
    return false;
}

TEST(HitAreas, EdgesOfBothButtons) {
    struct Case {
        int x, y;
        bool uninstall, cancel;
    };
    // Points on either side of the edges: Uninstall takes x 371 to 464 and Cancel x 481 to 574,
    // with y 344 inside and 345 outside. These areas are not the drawn bitmaps: un_1 is painted
    // from x 370 and is 91 wide, so it covers 370 to 460.
    const Case cases[] = {
        {370, 330, false, false}, {371, 330, true, false},  {464, 344, true, false},
        {465, 330, false, false}, {371, 320, false, false}, {371, 345, false, false},
        {480, 330, false, false}, {481, 330, false, true},  {574, 344, false, true},
        {575, 330, false, false}, {481, 321, false, true},  {520, 345, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TForm1::InUninstallButton(c.x, c.y), c.uninstall) << c.x << "," << c.y;
        EXPECT_EQ(TForm1::InCancelButton(c.x, c.y), c.cancel) << c.x << "," << c.y;
    }
}

TEST_F(Window, OpensAskingWithTheOpeningSoundAndNoProgressBox) {
    form.FormCreate();
    form.FormPaint();
    EXPECT_EQ(form.UninstallState, 1);
    EXPECT_EQ(form.InstallPath, home / "prog");
    ASSERT_EQ(sys.sounds.size(), 1u);
    EXPECT_FALSE(sys.sounds[0].wait);
    // The WAV header and 8.32 s of 16-bit mono at 24000 Hz.
    EXPECT_EQ(sys.sounds[0].bytes, 44u + 399360u);
    EXPECT_EQ(Lines("sound"), std::vector<std::string>{"opening"});

    ASSERT_NE(sys.shown, nullptr);
    EXPECT_EQ(sys.shown->w, 600);
    EXPECT_EQ(sys.shown->h, 440);
    EXPECT_FALSE(form.GroupBox1Visible);
    EXPECT_EQ(PixelAt(sys.shown, 10, 10), 0xFFFFFFu);                // the title band
    EXPECT_EQ(PixelAt(sys.shown, 590, 100), 0xF0F0F0u);              // button face
    // All 372 pixels from 220 to 591 are plain button face, so no edge of the box crosses this
    // row.
    EXPECT_EQ(CountOnRow(sys.shown, 270, 220, 592, 0xF0F0F0u), 372); // no progress box
    EXPECT_TRUE(Shows(sys.shown, "un_1", 370, 320));
    EXPECT_TRUE(Shows(sys.shown, "cl_1", 480, 320));
    // Shows that something black is drawn in each 16-pixel band, not which words.
    for (int y : {20, 100, 130, 170, 200})
        EXPECT_TRUE(HasInk(sys.shown, 200, y, 400, y + 16)) << "text at y " << y;
}

TEST_F(Window, HoverShowsTheHighlightedButtonUntilThePointerLeaves) {
    form.FormCreate();
    // No FormPaint follows: the move itself must bring the new frame to the screen.
    form.PaintBox1MouseMove(400, 330);
    EXPECT_TRUE(form.HoverUninstall);
    EXPECT_TRUE(Shows(sys.shown, "un_2", 370, 320));
    EXPECT_TRUE(Shows(sys.shown, "cl_1", 480, 320));
    form.PaintBox1MouseMove(500, 330);
    EXPECT_TRUE(Shows(sys.shown, "un_1", 370, 320));
    EXPECT_TRUE(Shows(sys.shown, "cl_2", 480, 320));
    // One pixel left of the hit area, though still on the drawn button.
    form.PaintBox1MouseMove(370, 330);
    EXPECT_FALSE(form.HoverUninstall || form.HoverCancel);
    EXPECT_TRUE(Shows(sys.shown, "un_1", 370, 320));
}

TEST_F(Window, CancelPlaysTheClickToItsEndAndRemovesNothing) {
    const auto esc = [](TForm1& f) { f.FormKeyDown(platform::vk::Esc); };
    const auto click = [](TForm1& f) { f.PaintBox1MouseDown(481, 330); };
    // The unary plus turns each lambda into a plain function pointer; without it the two have
    // different types and cannot share the list.
    for (auto act : {+esc, +click}) {
        sys.sounds.clear();
        std::ofstream(logPath, std::ios::trunc); // the log appends: it starts afresh
        EXPECT_EQ(Run(act), 1);
        ASSERT_EQ(sys.sounds.size(), 2u);
        // The first sound is the opening one, which Run plays again in each round; the second is
        // the click, 228 bytes of samples after its header.
        EXPECT_EQ(sys.sounds[1].bytes, 44u + 228u);
        // Waiting matters here: the program ends right after the click.
        EXPECT_TRUE(sys.sounds[1].wait);
        EXPECT_EQ(sys.pauses, std::vector<int>{100});
        // Otherwise the second round would find {100, 100}.
        sys.pauses.clear();
        EXPECT_EQ(Lines("sound"), (std::vector<std::string>{"opening", "cancel"}));
        EXPECT_EQ(Lines("exit"), std::vector<std::string>{"1"});
        EXPECT_TRUE(Lines("step").empty());
        EXPECT_TRUE(home.Has("prog/halvicor2"));
        EXPECT_TRUE(home.Has("Desktop/halvicor 2.desktop"));
    }
}

TEST_F(Window, EnterSpaceOrAClickOnUninstallStartTheRemoval) {
    const auto enter = [](TForm1& f) { f.FormKeyDown(platform::vk::Enter); };
    const auto space = [](TForm1& f) { f.FormKeyDown(platform::vk::Space); };
    const auto click = [](TForm1& f) { f.PaintBox1MouseDown(371, 330); };
    for (auto act : {+enter, +space, +click}) {
        std::ofstream(logPath, std::ios::trunc); // the log appends: it starts afresh
        // The round before removed the files, so each one needs a new installation.
        Install();
        EXPECT_EQ(Run(act), 0);
        EXPECT_EQ(form.UninstallState, 2);
        EXPECT_TRUE(form.GroupBox1Visible && form.ProgressBar1Visible);
        EXPECT_EQ(Lines("step").size(), 12u);
        EXPECT_EQ(Lines("exit"), std::vector<std::string>{"0"});
        // The opening sound is not stopped: nothing else was played.
        EXPECT_EQ(Lines("sound"), std::vector<std::string>{"opening"});
    }
}

TEST_F(Window, TheLastFrameShowsTheBarAtFiftyAndTheLastMessage) {
    ASSERT_EQ(Run([](TForm1& f) { f.FormKeyDown(platform::vk::Enter); }), 0);
    EXPECT_EQ(form.ProgressMessage, "Removing ReadMe.txt");
    // The bar's inside is 318 pixels wide: 159 filled at 50.
    int green = 0;
    // Searches down for the first row with any green, so the bar's exact height in the window is
    // left open. That row must then hold 318 * 50 / 100 = 159 green pixels.
    for (int y = 232; y < 286 && !green; ++y)
        green = CountOnRow(sys.shown, y, 220, 592, 0x06B025u);
    EXPECT_EQ(green, 159);
    EXPECT_TRUE(HasInk(sys.shown, 200, 150, 400, 166)); // the message
    EXPECT_FALSE(Shows(sys.shown, "un_1", 370, 320));
}

TEST_F(Window, OnlyAFreshPressAfterTheWindowIsShownCounts) {
    using platform::vk::Enter, platform::vk::Esc, platform::vk::Space;
    struct Case {
        const char* name;
        // Keys already down when the window appears; they are put into sys.keysDown before Run.
        std::vector<uint16_t> heldAtShow;
        std::function<void(TForm1&, FakeSystem&)> act;
        int exit; // -1: still asking
    };
    const Case cases[] = {
        {"repeats of a key pressed here",
         {},
         [](TForm1& f, FakeSystem&) {
             // The second argument marks the event as an automatic repeat.
             f.FormKeyDown(Enter, true);
             f.FormKeyDown(Space, true);
             f.FormKeyDown(Esc, true);
         },
         -1},
        {"a key held since before the window, its first event looking fresh",
         {Enter, Space},
         [](TForm1& f, FakeSystem& s) {
             f.FormKeyDown(Enter);
             f.FormKeyDown(Enter, true);
             f.FormKeyDown(Space);
             // The tick finds both keys still in keysDown, so the next Enter is ignored even
             // without the repeat mark.
             f.Timer1Timer(); // still held
             f.FormKeyDown(Enter);
             s.keysDown = {};
         },
         -1},
        {"let go (seen by the timer), then pressed",
         {Enter},
         [](TForm1& f, FakeSystem& s) {
             f.FormKeyDown(Enter);
             // Changing keysDown alone tells the form nothing; the tick that follows notices the
             // release.
             s.keysDown = {};
             f.Timer1Timer();
             f.FormKeyDown(Enter);
         },
         0},
        {"let go (its key-up), then pressed",
         {Space},
         [](TForm1& f, FakeSystem&) {
             f.FormKeyDown(Space);
             // The key-up is enough by itself: keysDown still lists Space here and no tick runs.
             f.FormKeyUp(Space);
             f.FormKeyDown(Space);
         },
         0},
        {"another key held does not hold Enter back",
         {Esc},
         [](TForm1& f, FakeSystem&) { f.FormKeyDown(Enter); },
         0},
        {"held Esc cancels nothing", {Esc}, [](TForm1& f, FakeSystem&) { f.FormKeyDown(Esc); }, -1},
        {"held in another window when this one got the keyboard back",
         {},
         [](TForm1& f, FakeSystem& s) {
             // Getting the keyboard back must take note of the held keys again, as showing the
             // window does.
             s.keysDown = {Enter};
             f.FormActivate();
             f.FormKeyDown(Enter);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(logPath, std::ios::trunc);
        Install();
        sys.keysDown = c.heldAtShow;
        const int code = Run([&](TForm1& f) { c.act(f, sys); });
        EXPECT_EQ(code, c.exit);
        // State 1 is asking and 2 is removing, so every case that expects -1 must stay in 1.
        EXPECT_EQ(form.UninstallState, c.exit == 0 ? 2 : 1);
        EXPECT_EQ(Lines("step").empty(), c.exit != 0);
        // No case may play the cancel click, not even the one with Esc held.
        EXPECT_EQ(Lines("sound"), std::vector<std::string>{"opening"});
    }
}

TEST_F(Window, NoInstallationFoundIsShownAndHeard) {
    // Points the form at a folder that holds no installation, so Space leads to the message
    // instead of a removal.
    SetPath(home / "Desktop");
    ASSERT_EQ(Run([](TForm1& f) { f.FormKeyDown(platform::vk::Space); }), 1);
    ASSERT_NE(sys.shown, nullptr);
    EXPECT_FALSE(form.GroupBox1Visible || form.ProgressBar1Visible);
    EXPECT_FALSE(Shows(sys.shown, "un_1", 370, 320));
    EXPECT_FALSE(Shows(sys.shown, "cl_1", 480, 320));
    EXPECT_EQ(CountOnRow(sys.shown, 270, 220, 592, 0xF0F0F0u), 372); // no progress box
    for (int y : {20, 100, 130})
        EXPECT_TRUE(HasInk(sys.shown, 200, y, 400, y + 16)) << "text at y " << y;
    // Recorded sounds are told apart by their size in bytes.
    EXPECT_EQ(sys.sounds.back().bytes, FindResource(ResourceKind::RawData, "#812").size());
    EXPECT_EQ(Lines("message"), std::vector<std::string>{kNotFoundText});
    EXPECT_TRUE(home.Has("Desktop/halvicor 2.desktop"));
}

TEST_F(Window, OtherKeysAndClicksElsewhereDoNothing) {
    form.FormCreate();
    for (uint16_t key : {platform::vk::Tab, platform::vk::LetterA, platform::vk::F1})
        form.FormKeyDown(key);
    form.PaintBox1MouseDown(370, 330);
    form.PaintBox1MouseDown(100, 100);
    EXPECT_EQ(form.UninstallState, 1);
    // Only the opening sound: a stray cancel would have added the click.
    EXPECT_EQ(sys.sounds.size(), 1u);
}

TEST_F(Window, WhileRemovingKeysClicksAndCloseDoNothing) {
    form.FormCreate();
    // Set by hand, so that the handlers can be tried in this state with no removal running.
    form.UninstallState = 2;
    form.FormKeyDown(platform::vk::Esc);
    form.FormKeyDown(platform::vk::Enter);
    form.PaintBox1MouseDown(481, 330);
    form.PaintBox1MouseMove(400, 330);
    // While asking, closing ends the run with exit code 1; here it must simply return.
    EXPECT_NO_THROW(form.FormClose());
    // The same point lights the button while the form is asking.
    EXPECT_FALSE(form.HoverUninstall);
    EXPECT_EQ(sys.sounds.size(), 1u);
}

TEST_F(Window, TheCloseButtonEndsWithoutTheClick) {
    // The same exit code as Cancel, but with no click in the sound log.
    EXPECT_EQ(Run([](TForm1& f) { f.FormClose(); }), 1);
    EXPECT_EQ(Lines("sound"), std::vector<std::string>{"opening"});
    EXPECT_TRUE(home.Has("prog/halvicor2"));
}

TEST_F(Window, TheTimerRepaints) {
    form.FormCreate();
    // Counted from here, because FormCreate may already have shown frames.
    const int before = sys.shows;
    form.Timer1Timer();
    form.Timer1Timer();
    EXPECT_EQ(sys.shows, before + 2);
}

} // namespace
} // namespace uninstaller::test
