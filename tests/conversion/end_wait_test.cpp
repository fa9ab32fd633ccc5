// The end of either conversion is heard when it comes, not at the next tick of its timer;
// the spoken progress keeps its once-a-second cadence.
#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "encoder/LameKSM.h"
#include "platform/Keys.h"

#include <algorithm>

namespace {

using namespace conversion_test;
using platform::EventType;
using platform::ModShift;
namespace vk = platform::vk;

class EndWait : public Program {
  protected:
    void SetUp() override {
        Start();
        work.Write("Song.mp3", std::string("not really an mp3"));
        work.Write("song.wav", MakeWav({}, Tone16(2, 44100, 1.0)));
        form.Dispatch({EventType::Paint}); // lists what the test wrote
    }
    // The lame tool as the test describes it; it writes its third argument, TMP.WAV.
    void Tool(platform::fake::FakeProgram program) {
        program.outputArg = 3;
        fp.launcher.Programs["lame"] = std::move(program);
    }
    // What was said, with its time after `t0` on the fake clock.
    std::vector<std::pair<uint64_t, std::string>> SaidSince(uint64_t t0) const {
        std::vector<std::pair<uint64_t, std::string>> said;
        for (const auto& u : fp.speech.Heard())
            if (u.startMs >= t0) said.emplace_back(u.startMs - t0, u.text);
        return said;
    }
    // Where the line is last in the event log; -1 when it is not.
    long LogIndex(const std::string& line) const {
        const auto lines = Log();
        const auto it = std::find(lines.rbegin(), lines.rend(), line);
        return long(lines.rend() - it) - 1;
    }
    // A complete WAV file as the tool writes it.
    const Bytes goodWav = MakeWav({}, Tone16(2, 44100, 0.1));
    const std::string good{goodWav.begin(), goodWav.end()};
};

TEST_F(EndWait, TheDecodingEndsInTheTurnAfterTheTool) {
    Tool({.writes = {{0, good}}, .endsAtMs = 300});
    Select("Song.mp3");
    Key(vk::Shift, ModShift);
    fp.clock.Advance(200);
    form.ProcessMessages();
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy) << "nothing before its end";
    EXPECT_EQ(s.Convert.TimerTicks, 0) << "nor a tick of the meter";
    const int wakes = fp.window.Wakes;

    fp.clock.Advance(100);
    EXPECT_EQ(fp.window.Wakes, wakes + 1) << "its end wakes the loop";
    form.ProcessMessages();
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_FALSE(s.Timer1.Enabled);
    EXPECT_TRUE(ReadAll(work / "Song.wav") == good);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Song.mp3", "Song.wav", "song.wav"}));
}

// The program's own loop, in virtual time: the window waits for the next tick, an event or
// a wake, as the real one does.
TEST_F(EndWait, TheLoopSaysFinishWhenTheWorkEndsAndTheProgressOnTheSecond) {
    // The tool's output grows every second, so that it is never taken for hung, and is
    // whole at 42.3 s.
    std::vector<platform::fake::FakeProgram::Write> writes;
    const size_t piece = good.size() / 44;
    for (size_t k = 0; k < 43; ++k)
        writes.push_back({k * 1000, good.substr(k * piece, piece)});
    writes.push_back({42300, good.substr(43 * piece)});
    Tool({.writes = writes, .endsAtMs = 42300});
    struct {
        const char* file;
        const char* target;
        std::vector<std::pair<uint64_t, std::string>> said;
    } cases[] = {
        {"Song.mp3",
         "Song.wav",
         {{0, "converting " + work / "Song.mp3" + " to wav"},
          {21000, "converting"},
          {42000, "converting"},
          {42300, "finish"}}},
        {"song.wav", "SONG.mp3", {{0, "converting"}, {0, "finish"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        halvicor::TForm1 loop(s); // one Run to each form
        Select(c.file);
        fp.clock.Advance(100000); // nothing is being said
        const uint64_t t0 = fp.clock.NowMs();
        fp.window.PushKey(vk::Shift, ModShift);
        fp.window.PushAt(t0 + 60000, {EventType::Quit});
        EXPECT_EQ(loop.Run(), 0);
        const auto said = SaidSince(t0);
        ASSERT_EQ(said.size(), c.said.size());
        for (size_t i = 0; i < said.size(); ++i) {
            EXPECT_EQ(said[i].second, c.said[i].second);
            // Each utterance waits a virtual millisecond or two for the one before.
            EXPECT_GE(said[i].first, c.said[i].first) << said[i].second;
            EXPECT_LT(said[i].first, c.said[i].first + 20) << said[i].second;
        }
        EXPECT_LT(LogIndex("converted\t" + work / c.target),
                  LogIndex("speak\t2\t" + c.said.back().second))
            << "said once the file is in place";
        EXPECT_TRUE(fs::exists(work / c.target));
    }
}

// Every chunk takes a second, so a tick is due in the turn after the last one too; the
// file is not in place until the encoder returns.
TEST_F(EndWait, FinishWaitsForTheEncoderToReturn) {
    work.Write("long.wav", MakeWav({}, Tone16(2, 44100, 3.0)));
    form.Dispatch({EventType::Paint});
    s.Mp3Encoder->OnProgress = [this](TLameKSM&, uint16_t) { fp.clock.Advance(1000); };
    Select("long.wav");
    Key(vk::Shift, ModShift);
    s.Mp3Encoder->OnProgress = nullptr;
    EXPECT_FALSE(Heard("finish")) << "said inside the encoding";
    form.ProcessMessages();
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_EQ(Names(), (std::vector<std::string>{"LONG.mp3", "long.wav", "Song.mp3", "song.wav"}));
    EXPECT_LT(LogIndex("converted\t" + work / "LONG.mp3"), LogIndex("speak\t2\tfinish"));
}

} // namespace
