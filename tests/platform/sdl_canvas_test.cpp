#include "platform/sdl/SdlCanvas.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace platform;

namespace {

constexpr Color Red{255, 0, 0};

struct Rows {
    int first = -1, last = -1;
};

// First and last row holding a pixel that differs from `background`.
Rows InkRows(const SdlCanvas& c, Color background) {
    Rows rows;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.Pixel(x, y) != background) {
                if (rows.first < 0) rows.first = y;
                rows.last = y;
                break;
            }
    return rows;
}

} // namespace

TEST(SdlCanvas, RoundRectFillsInsideAndKeepsCornersAndOutside) {
    SdlCanvas c(220, 120);
    c.Fill(colors::White);
    c.FillRoundRect(10, 10, 210, 110, 50, 50, colors::Green);

    // Inside, including the middle of every edge.
    for (auto [x, y] : {std::pair{110, 60}, {10, 60}, {209, 60}, {110, 10}, {110, 109}})
        EXPECT_EQ(c.Pixel(x, y), colors::Green) << x << "," << y;
    // Corners outside the ellipses, and the exclusive right and bottom edges.
    for (auto [x, y] : {std::pair{10, 10},
                        {13, 13},
                        {209, 10},
                        {10, 109},
                        {206, 106},
                        {210, 60},
                        {110, 110},
                        {9, 60},
                        {110, 9}})
        EXPECT_EQ(c.Pixel(x, y), colors::White) << x << "," << y;
    // Just inside the corner arc is filled.
    EXPECT_EQ(c.Pixel(20, 20), colors::Green);
    // No outline in a third colour.
    std::set<std::tuple<int, int, int>> seen;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            Color p = c.Pixel(x, y);
            seen.insert({p.r, p.g, p.b});
        }
    EXPECT_EQ(seen.size(), 2u);
}

TEST(SdlCanvas, RoundRectWithEllipseLargerThanRectStaysInside) {
    SdlCanvas c(40, 20);
    c.FillRoundRect(0, 0, 40, 20, 500, 500, Red);
    EXPECT_EQ(c.Pixel(20, 10), Red);
    EXPECT_EQ(c.Pixel(0, 0), colors::Black);
    EXPECT_EQ(c.Pixel(39, 19), colors::Black);
}

// The cell height is the font's ascent + descent: the bar reaches the last row of the
// cell, nothing leaves it, and the capital's height scales with it.
TEST(SdlCanvas, TextFillsExactlyTheAskedCellHeight) {
    for (int height : {18, 20, 48, 90, 400}) {
        SCOPED_TRACE(height);
        const int top = 30;
        SdlCanvas c(1200, height + 2 * top);
        c.TextOut(10, top, height, colors::White, std::nullopt, "\xC3\x89|H"); // "É|H"
        Rows ink = InkRows(c, colors::Black);
        EXPECT_GE(ink.first, top);
        EXPECT_LE(ink.first, top + 2);
        EXPECT_EQ(ink.last, top + height - 1);

        SdlCanvas h(600, height + 2 * top);
        h.TextOut(10, top, height, colors::White, std::nullopt, "H");
        Rows cap = InkRows(h, colors::Black);
        const double capHeight = cap.last - cap.first + 1;
        EXPECT_NEAR(capHeight / height, 0.626, 1.5 / height + 0.02);
    }
}

TEST(SdlCanvas, BackgroundFillsTheTextCellOnly) {
    SdlCanvas c(300, 60);
    c.Fill(colors::Green);
    const int w = c.TextWidth(20, "Folder");
    ASSERT_GT(w, 40);
    c.TextOut(10, 10, 20, colors::Black, colors::Aqua, "Folder");

    EXPECT_EQ(c.Pixel(10, 10), colors::Aqua);
    EXPECT_EQ(c.Pixel(10 + w - 1, 10 + 19), colors::Aqua);
    EXPECT_EQ(c.Pixel(10 + w, 15), colors::Green);
    EXPECT_EQ(c.Pixel(15, 30), colors::Green);
    EXPECT_EQ(c.Pixel(9, 15), colors::Green);
    int dark = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 10 + w; ++x)
            dark += c.Pixel(x, y) == colors::Black;
    EXPECT_GT(dark, 20); // the glyphs are drawn over the cell

    // Without a background the old picture shows between the glyphs.
    SdlCanvas t(300, 60);
    t.Fill(colors::Green);
    t.TextOut(10, 10, 20, colors::White, std::nullopt, "Folder");
    EXPECT_EQ(t.Pixel(10, 10), colors::Green);
    EXPECT_NE(InkRows(t, colors::Green).first, -1);
}

TEST(SdlCanvas, EmptyTextDrawsNothing) {
    SdlCanvas c(50, 30);
    c.Fill(colors::Blue);
    EXPECT_EQ(c.TextWidth(20, ""), 0);
    c.TextOut(0, 0, 20, colors::White, colors::Aqua, "");
    c.TextOut(0, 0, 0, colors::White, colors::Aqua, "x");
    EXPECT_EQ(InkRows(c, colors::Blue).first, -1);
}

// A text that would run past the right edge is drawn at the largest height at which it
// ends there, whole; past the bottom and left edges it is cut. What shows is exactly what
// a larger canvas shows in the same place at that height.
TEST(SdlCanvas, TextTooWideIsMadeSmallerAndCutOnlyAtTheOtherEdges) {
    const std::string text =
        "A name much longer than the picture is wide, \xC5\x9B\xC4\x87 and more";
    SdlCanvas small(200, 30), large(2000, 60);
    EXPECT_EQ(small.FittingHeight(120, 20, "ab"), 20) << "what fits keeps its height";
    const int h = small.FittingHeight(120, 20, text);
    EXPECT_LT(h, 20);
    EXPECT_LE(small.TextWidth(h, text), 80);
    EXPECT_GT(small.TextWidth(h + 1, text), 80) << "the largest that fits";
    small.TextOut(120, 15, 20, colors::White, colors::Gray, text);
    large.TextOut(120, 15, h, colors::White, colors::Gray, text);
    int differences = 0, ink = 0;
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x) {
            differences += small.Pixel(x, y) != large.Pixel(x, y);
            ink += small.Pixel(x, y) == colors::White;
        }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(ink, 0);
    for (int y = 0; y < large.Height(); ++y)
        for (int x = small.Width(); x < large.Width(); ++x)
            ASSERT_EQ(large.Pixel(x, y), colors::Black) << "nothing is left over at " << x;
    // The cell is the smaller text's, cut at the bottom edge only.
    const int right = 120 + small.TextWidth(h, text);
    int cellAtRight = 0, pastRight = 0, belowCell = 0;
    for (int y = 0; y < small.Height(); ++y) {
        cellAtRight += y >= 15 && y < 15 + h && small.Pixel(right - 1, y) == colors::Gray;
        pastRight += right < small.Width() && small.Pixel(right, y) != colors::Black;
        belowCell += y >= 15 + h && small.Pixel(150, y) != colors::Black;
    }
    EXPECT_EQ(small.Pixel(120, 15), colors::Gray);
    EXPECT_GT(cellAtRight, 0);
    EXPECT_EQ(pastRight, 0);
    EXPECT_EQ(belowCell, 0);

    // Cut at the left edge: the same text 1000 pixels further right on the large one.
    const std::string shorter = "A name much longer";
    small.Fill(colors::Black);
    large.Fill(colors::Black);
    ASSERT_LT(small.TextWidth(20, shorter), 350);
    small.TextOut(-150, 0, 20, colors::White, std::nullopt, shorter);
    large.TextOut(850, 0, 20, colors::White, std::nullopt, shorter);
    differences = 0;
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x)
            differences += small.Pixel(x, y) != large.Pixel(x + 1000, y);
    EXPECT_EQ(differences, 0);
    EXPECT_NE(InkRows(small, colors::Black).first, -1);

    // Wholly outside: nothing, and no failure.
    small.Fill(colors::Black);
    small.TextOut(250, 0, 20, colors::White, colors::Gray, text);
    small.TextOut(0, 40, 20, colors::White, colors::Gray, text);
    small.TextOut(-5000, -5000, 20, colors::White, colors::Gray, text);
    EXPECT_EQ(InkRows(small, colors::Black).first, -1);
}

TEST(SdlCanvas, StretchFromPlacesThePictureScaled) {
    SdlCanvas list(900, 450), line(900, 150), frame(1920, 1080);
    list.Fill(colors::Green);
    list.FillRoundRect(450, 0, 900, 225, 0, 0, colors::Blue);
    list.FillRoundRect(0, 225, 450, 450, 0, 0, colors::Aqua);
    list.FillRoundRect(450, 225, 900, 450, 0, 0, colors::White);
    line.Fill(Red);
    frame.Fill(colors::Gray);

    frame.StretchFrom(list, {0, 0, 1920, 880});
    frame.StretchFrom(line, {0, 930, 1920, 1080});

    struct Case {
        int x, y;
        Color expected;
    } cases[] = {
        {0, 0, colors::Green},
        {957, 437, colors::Green},
        {962, 0, colors::Blue},
        {1919, 437, colors::Blue},
        {0, 442, colors::Aqua},
        {957, 879, colors::Aqua},
        {962, 442, colors::White},
        {1919, 879, colors::White},
        {0, 880, colors::Gray},
        {1000, 929, colors::Gray},
        {0, 930, Red},
        {1919, 1079, Red},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame.Pixel(c.x, c.y), c.expected) << c.x << "," << c.y;

    frame.StretchFrom(list, {10, 10, 10, 500}); // empty target: nothing
    EXPECT_EQ(frame.Pixel(10, 100), colors::Green);
}

TEST(SdlCanvas, DrawCopiesUnscaledAndClips) {
    SdlCanvas picture(20, 10), target(30, 30);
    picture.Fill(colors::Blue);
    picture.FillRoundRect(0, 0, 1, 1, 0, 0, Red);
    target.Draw(picture, -5, 25);
    EXPECT_EQ(target.Pixel(0, 25), colors::Blue);
    EXPECT_EQ(target.Pixel(14, 29), colors::Blue);
    EXPECT_EQ(target.Pixel(15, 25), colors::Black);
    EXPECT_EQ(target.Pixel(0, 24), colors::Black);
    target.Draw(picture, 3, 4);
    EXPECT_EQ(target.Pixel(3, 4), Red);
    EXPECT_EQ(target.Pixel(22, 13), colors::Blue);
    EXPECT_EQ(target.Pixel(23, 13), colors::Black);
    EXPECT_EQ(target.Pixel(-1, 0), colors::Black); // off the picture
}

TEST(SdlCanvas, ResizeKeepsTheTopLeftAndBlackensTheRest) {
    SdlCanvas c(10, 10);
    c.Fill(colors::White);
    c.Resize(20, 5);
    EXPECT_EQ(c.Width(), 20);
    EXPECT_EQ(c.Height(), 5);
    EXPECT_EQ(c.Pixel(9, 4), colors::White);
    EXPECT_EQ(c.Pixel(10, 0), colors::Black);
    c.Resize(0, 0);
    c.Fill(colors::White);
    c.TextOut(0, 0, 20, colors::White, colors::Aqua, "x");
    EXPECT_EQ(c.Width(), 0);
}
