// The program's loop at rest, in virtual time: with nothing to do it waits without a
// time-out, and it looks again only when the audio device or a timer that is on asks it to.
#include "Fixture.h"

#include <algorithm>

namespace {

using halvicor::test::Converter;
using platform::EventType;

class Rest : public Converter {};

TEST_F(Rest, TheLoopWaitsForNothingButWhatAsksIt) {
    Start();
    Silence();
    const struct {
        int audioMs;       // what the device answers: negative at rest
        bool cue;          // the tag entry's cue timer (once a second) is on
        int longestWaitMs; // negative: no limit
    } cases[] = {{-1, false, -1}, {700, false, 700}, {-1, true, 1000}, {300, true, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audioMs << (c.cue ? " with the cue" : ""));
        fp.audio.RestWaitMs = c.audioMs;
        s.Timer3.Enabled = c.cue;
        fp.window.Waits.clear();
        const int rests = fp.audio.Rests;
        halvicor::TForm1 loop(s); // one Run to each form
        fp.window.PushAt(fp.clock.NowMs() + 60000, {EventType::Quit});
        EXPECT_EQ(loop.Run(), 0);
        const auto& waits = fp.window.Waits;
        ASSERT_FALSE(waits.empty());
        EXPECT_EQ(fp.audio.Rests - rests, int(waits.size())) << "the device is asked each time";
        if (c.longestWaitMs < 0) {
            EXPECT_EQ(waits, std::vector<int>{-1}) << "one wait, for the quit";
        } else {
            EXPECT_LE(*std::max_element(waits.begin(), waits.end()), c.longestWaitMs);
            EXPECT_GE(waits.size(), size_t(60000 / c.longestWaitMs));
            EXPECT_LE(waits.size(), size_t(60000 / c.longestWaitMs) * 2 + 2);
        }
    }
}

} // namespace
