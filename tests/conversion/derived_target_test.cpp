// A conversion writes a name it derived itself. In a folder from someone else that name
// may be a link to one of the user's files: the link gives way to the new file and the
// file it led to stays as it was.
#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "platform/Keys.h"

namespace {

using namespace conversion_test;
using platform::ModShift;
namespace vk = platform::vk;

class DerivedTarget : public Program {
  protected:
    void Convert(const std::string& name) {
        form.Dispatch({platform::EventType::Paint});
        Select(name);
        Key(vk::Shift, ModShift);
        for (int ticks = 0; s.Timer1.Enabled && ticks < 100; ++ticks) {
            fp.clock.Advance(1000);
            halvicor::Timer1Timer(s);
        }
        if (s.Timer2.Enabled) halvicor::Timer2Timer(s);
    }
    TempDir home{"halvicor-home"};
};

TEST_F(DerivedTarget, ALinkByTheOutputsNameGivesWayAndWhatItLedToStays) {
    Start();
    // The tool writes a whole WAV file at its third argument.
    const Bytes decoded = MakeWav({}, Tone16(1, 8000, 0.1));
    fp.launcher.Programs["lame"] = {.outputArg = 3,
                                    .writes = {{0, std::string(decoded.begin(), decoded.end())}}};
    struct Case {
        const char *source, *output, *linkedTo;
        Bytes content;
        std::string expectedStart;
    } cases[] = {
        {"song.wav", "SONG.mp3", "thesis.txt", MakeWav({}, Tone16(2, 44100, 0.5)), ""},
        {"tune.mp3", "tune.wav", "notes.txt", Bytes(10, 0xFF),
         std::string(decoded.begin(), decoded.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        work.Write(c.source, c.content);
        const std::string mine =
            home.Write(c.linkedTo, "the user's own " + std::string(c.linkedTo));
        ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
        fs::create_symlink(mine, work / c.output);
        Convert(c.source);

        EXPECT_EQ(Heard().back(), "finish");
        EXPECT_FALSE(fs::is_symlink(work / c.output));
        EXPECT_TRUE(fs::is_regular_file(work / c.output));
        const std::string written = ReadAll(work / c.output);
        if (c.expectedStart.empty()) {
            EXPECT_GT(written.size(), 1000u) << "an encoding's worth";
        } else {
            EXPECT_EQ(written, c.expectedStart);
        }
        EXPECT_EQ(ReadAll(mine), "the user's own " + std::string(c.linkedTo));
        struct stat st {};
        ASSERT_EQ(::stat(mine.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(home.Names().size(), 2u) << "nothing written beside the user's files";
}

} // namespace
