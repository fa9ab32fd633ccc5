#pragma once
// Checks of drawn text: a text is shown when every pixel it fully covers, drawn alone on
// a black picture of the same size, has the expected colour in the real picture.
#include "platform/Canvas.h"
#include "platform/fake/FakePlatform.h"
#include <climits>
#include <string>

namespace halvicor::test {

inline bool Shows(platform::fake::FakeWindow& window, const platform::ICanvas& picture, int x,
                  int y, int height, const std::string& text, platform::Color colour,
                  int bottom = INT_MAX) {
    auto reference = window.CreateCanvas(picture.Width(), picture.Height());
    reference->Fill(platform::colors::Black);
    reference->TextOut(x, y, height, platform::colors::White, std::nullopt, text);
    int covered = 0;
    for (int py = 0; py < picture.Height() && py < bottom; ++py)
        for (int px = 0; px < picture.Width(); ++px) {
            if (reference->Pixel(px, py) != platform::colors::White) continue;
            if (picture.Pixel(px, py) != colour) return false;
            ++covered;
        }
    return covered > 0;
}

// The bottom line as DrawBottomLine leaves it for `text`: gray below, white on top.
inline bool BottomLineShows(platform::fake::FakeWindow& window, const platform::ICanvas& line,
                            const std::string& text) {
    auto reference = window.CreateCanvas(line.Width(), line.Height());
    reference->Fill(platform::colors::Black);
    reference->TextOut(23, 12, 90, platform::colors::Gray, std::nullopt, text);
    reference->TextOut(20, 15, 90, platform::colors::White, std::nullopt, text);
    for (int py = 0; py < line.Height(); ++py)
        for (int px = 0; px < line.Width(); ++px)
            if (reference->Pixel(px, py) != line.Pixel(px, py)) return false;
    return true;
}

} // namespace halvicor::test
