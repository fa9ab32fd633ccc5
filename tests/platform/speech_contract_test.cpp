// The contract of every speech back end (platform/Speech.h), one suite that each of them
// passes: the fake, the built-in voice (espeak-ng), the system's speech service
// (speech-dispatcher, against a daemon of the test's own), and every other back end of
// the table (platform/SpeechBackends.cpp), made as the program makes it, with nothing
// added here. A back end that needs something set up first has a voice class of its own
// in Voices() below, which then stands for its line of the table.
#include "SpeechDaemon.h"
#include "platform/SpeechBackends.h"
#include "platform/espeak/EspeakSpeech.h"
#include "platform/fake/FakePlatform.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::ISpeech;
using Event = test_support::SpeechDaemon::Event;

// Minutes of speech; the short text takes about a second.
const std::string& LongText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 300; ++i)
            t += "This sentence keeps the synthesizer busy for a good while. ";
        t.pop_back(); // the service drops a blank at the end
        return t;
    }();
    return text;
}
const std::string ShortText = "Halvicor for blinds";

// Far short of the long text, far beyond the short one, in the back end's own time.
constexpr int kShortTextEnds = 20000;
// A stop takes effect within this.
constexpr int kStopTakesEffect = 2000;

// A back end under test, in the time it speaks in.
class VoiceUnderTest {
  public:
    virtual ~VoiceUnderTest() = default;
    virtual ISpeech& Speech() = 0;
    // Why it could not be made, or "".
    virtual std::string Problem() { return ""; }
    // True once `condition` holds, waiting up to `ms` of the back end's time (by default
    // the wall clock's).
    virtual bool WaitFor(const std::function<bool()>& condition, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }
    // Waits until `text` is being heard.
    virtual bool Hears(const std::string& text) {
        (void)text;
        return WaitFor([&] { return Speech().IsSpeaking(); }, 5000);
    }
    // `text`, heard before, was stopped before its end: where the back end can show it.
    virtual testing::AssertionResult CutOff(const std::string& text) {
        (void)text;
        return testing::AssertionSuccess();
    }
    // `text` was said with the voice at `index` of GetVoices: where the back end can show it.
    virtual testing::AssertionResult SpokeWith(const std::string& text, int index) {
        (void)text, (void)index;
        return testing::AssertionSuccess();
    }
};

// Speaks in virtual time; records what was heard.
class FakeVoice : public VoiceUnderTest {
  public:
    ISpeech& Speech() override { return speech_; }
    bool WaitFor(const std::function<bool()>& condition, int ms) override {
        for (int waited = 0; waited < ms; waited += 10) {
            if (condition()) return true;
            clock_.Advance(10);
        }
        return condition();
    }
    bool Hears(const std::string& text) override {
        const platform::fake::Utterance* now = speech_.Current();
        return now && now->text == text;
    }
    testing::AssertionResult CutOff(const std::string& text) override {
        for (const auto& u : speech_.Heard())
            if (u.text == text && u.cutOff) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "never cut off: " << text.substr(0, 40);
    }
    testing::AssertionResult SpokeWith(const std::string& text, int index) override {
        for (const auto& u : speech_.Heard())
            if (u.text == text)
                return u.voice == index ? testing::AssertionSuccess()
                                        : testing::AssertionFailure() << "voice " << u.voice;
        return testing::AssertionFailure() << "never said: " << text;
    }

  private:
    platform::fake::FakeClock clock_;
    platform::fake::FakeSpeech speech_{clock_};
};

// espeak-ng, in the time of the audio mixed: the test is the audio thread, ten
// milliseconds at a time, so that an utterance lasts as long as its samples whatever the
// machine's load (time stands still while the engine has nothing ready).
class BuiltinVoice : public VoiceUnderTest {
  public:
    ISpeech& Speech() override { return speech_; }
    bool WaitFor(const std::function<bool()>& condition, int ms) override {
        constexpr int kRate = 44100, kFrames = kRate / 100;
        std::vector<int16_t> buffer(2 * kFrames);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int mixed = 0; mixed < ms && std::chrono::steady_clock::now() < giveUp;) {
            if (condition()) return true;
            const int queued = speech_.QueuedSamples();
            if (audio_.Source) audio_.Source->MixInto(buffer.data(), kFrames, kRate);
            if (speech_.QueuedSamples() < queued || !speech_.SynthesisRunning())
                mixed += 10;
            else // the engine is behind on a loaded machine: a real device would wait too
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

  private:
    platform::fake::FakeAudio audio_;
    platform::EspeakSpeech speech_{audio_};
};

// A back end of the table, made as RealPlatform makes it, with a fake built-in voice to
// hand over to (which never stops speaking, so that a hand-over shows).
class ListedVoice : public VoiceUnderTest {
  public:
    explicit ListedVoice(std::string_view name) {
        const platform::SpeechBackend* backend = platform::FindSpeechBackend(name);
        if (!backend || !backend->make)
            made_.problem = "no back end to make named " + std::string(name);
        else
            made_ = backend->make({audio_, log_, fallback_});
    }
    ISpeech& Speech() override { return *made_.speech; }
    std::string Problem() override {
        return made_.speech ? "" : made_.problem.empty() ? "not made" : made_.problem;
    }

  private:
    platform::fake::FakeAudio audio_;
    platform::EventLog log_{""};
    platform::fake::FakeClock clock_;
    platform::fake::FakeSpeech fallback_{clock_};
    platform::SpeechMade made_;
};

// The system's service, through the table, against a daemon of its own whose protocol
// log shows what it was asked to say and when it began, ended or cut off each text.
class SystemVoice : public VoiceUnderTest {
  public:
    ISpeech& Speech() override { return listed_.Speech(); }
    std::string Problem() override { return listed_.Problem(); }
    bool Hears(const std::string& text) override {
        return VoiceUnderTest::WaitFor(
            [&] {
                const auto events = daemon_.Events();
                const size_t id = IdOf(events, text);
                return id && Has(events, Event::Begin, id);
            },
            10000);
    }
    testing::AssertionResult CutOff(const std::string& text) override {
        if (VoiceUnderTest::WaitFor(
                [&] {
                    const auto events = daemon_.Events();
                    const size_t id = IdOf(events, text);
                    return id && Has(events, Event::Canceled, id) && !Has(events, Event::End, id);
                },
                10000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the daemon never cut off " << text.substr(0, 40);
    }
    testing::AssertionResult SpokeWith(const std::string& text, int index) override {
        const std::string want = Speech().GetVoices()[size_t(index)].id;
        std::string voice;
        if (!VoiceUnderTest::WaitFor([&] { return IdOf(daemon_.Events(), text) != 0; }, 10000))
            return testing::AssertionFailure() << "never said: " << text;
        // The voice the daemon was last told before the text; "" is its own default.
        for (const Event& e : daemon_.Events()) {
            if (e.kind == Event::Voice) voice = e.text;
            if (e.kind == Event::Say && e.text == text) break;
        }
        if (voice == want) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "said with \"" << voice << "\", not \"" << want << "\"";
    }

  private:
    static size_t IdOf(const std::vector<Event>& events, const std::string& text) {
        for (const Event& e : events)
            if (e.kind == Event::Say && e.text == text) return e.id;
        return 0;
    }
    static bool Has(const std::vector<Event>& events, Event::Kind kind, size_t id) {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.kind == kind && e.id == id; });
    }
    // Named, so that no daemon is started on our behalf: the test's is the only one.
    static std::string Addressed(const test_support::SpeechDaemon& daemon) {
        setenv("SPEECHD_ADDRESS", daemon.Address().c_str(), 1);
        return "system";
    }

    test_support::TempDir dir_{"halvicor-contract"};
    test_support::SpeechDaemon daemon_{dir_.Path() / "daemon"};
    ListedVoice listed_{Addressed(daemon_)};
};

// A back end the suite runs, by the name of its tests.
struct Voice {
    std::string name;
    std::string_view backend; // its line of the table, when it has one
    std::function<std::unique_ptr<VoiceUnderTest>()> make;
};

void PrintTo(const Voice& voice, std::ostream* out) {
    *out << voice.name;
}

std::vector<Voice> Voices() {
    std::vector<Voice> voices = {
        {"Fake", "", [] { return std::make_unique<FakeVoice>(); }},
        {"Builtin", platform::DefaultSpeechBackend().name,
         [] { return std::make_unique<BuiltinVoice>(); }},
        {"System", "system", [] { return std::make_unique<SystemVoice>(); }},
    };
    for (const platform::SpeechBackend& backend : platform::SpeechBackends()) {
        const bool own = std::any_of(voices.begin(), voices.end(),
                                     [&](const Voice& v) { return v.backend == backend.name; });
        if (own) continue;
        std::string name = "Listed_";
        for (char c : backend.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        const std::string_view listed = backend.name;
        voices.push_back(
            {name, listed, [listed] { return std::make_unique<ListedVoice>(listed); }});
    }
    return voices;
}

class SpeechContract : public ::testing::TestWithParam<Voice> {
  protected:
    void SetUp() override { Fresh(); }
    // A back end of its own, made now.
    void Fresh() {
        voice.reset();
        voice = GetParam().make();
        ASSERT_EQ(voice->Problem(), "");
    }
    ISpeech& Speech() { return voice->Speech(); }
    bool Silent(int ms) {
        return voice->WaitFor([&] { return !Speech().IsSpeaking(); }, ms);
    }
    std::unique_ptr<VoiceUnderTest> voice;
};

INSTANTIATE_TEST_SUITE_P(Backends, SpeechContract, ::testing::ValuesIn(Voices()),
                         [](const auto& info) { return info.param.name; });

TEST_P(SpeechContract, ListsItsVoicesByName) {
    const auto voices = this->Speech().GetVoices();
    ASSERT_FALSE(voices.empty());
    for (const auto& v : voices)
        EXPECT_FALSE(v.description.empty()) << v.id;
    EXPECT_EQ(this->Speech().WhyNoVoices(), "");
    EXPECT_EQ(this->Speech().GetVoices().size(), voices.size());
}

TEST_P(SpeechContract, IsSpeakingFromTheSpeakUntilTheTextEnds) {
    ISpeech& s = this->Speech();
    EXPECT_FALSE(s.IsSpeaking());
    s.Speak(0, ShortText);
    EXPECT_TRUE(s.IsSpeaking()); // at once, before a sound is made
    EXPECT_TRUE(this->voice->Hears(ShortText));
    EXPECT_TRUE(this->Silent(kShortTextEnds));
    // And stays silent.
    EXPECT_FALSE(this->voice->WaitFor([&] { return s.IsSpeaking(); }, 200));
}

TEST_P(SpeechContract, ANewTextCutsOffTheOneBeingSaid) {
    ISpeech& s = this->Speech();
    s.Speak(0, LongText());
    ASSERT_TRUE(this->voice->Hears(LongText()));
    s.Speak(0, ShortText);
    EXPECT_TRUE(s.IsSpeaking());
    EXPECT_TRUE(this->voice->CutOff(LongText()));
    // Only the short text is left to hear.
    EXPECT_TRUE(this->Silent(kShortTextEnds));
}

TEST_P(SpeechContract, AnIndexPastTheEndIsTheLastVoiceAndOneBelowZeroTheFirst) {
    ISpeech& s = this->Speech();
    const int count = int(s.GetVoices().size());
    struct Case {
        int index, heard;
    } cases[] = {{count, count - 1}, {count + 100, count - 1}, {-1, 0}};
    for (const Case& c : cases) {
        const std::string text = "voice number " + std::to_string(c.index);
        s.Speak(c.index, text);
        EXPECT_TRUE(s.IsSpeaking()) << c.index;
        EXPECT_TRUE(this->voice->SpokeWith(text, c.heard)) << c.index;
        EXPECT_TRUE(this->Silent(kShortTextEnds)) << c.index;
    }
}

TEST_P(SpeechContract, PauseAndReleaseStopTheTextAndTheVoicesStay) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "Release" : "Pause");
        this->Fresh(); // each stop on a back end of its own
        ISpeech& s = this->Speech();
        const size_t voices = s.GetVoices().size();
        s.Speak(0, LongText());
        ASSERT_TRUE(this->voice->Hears(LongText()));
        release ? s.Release() : s.Pause();
        EXPECT_TRUE(this->Silent(kStopTakesEffect));
        EXPECT_TRUE(this->voice->CutOff(LongText()));
        // The next text is said as ever.
        EXPECT_EQ(s.GetVoices().size(), voices);
        s.Speak(0, ShortText);
        EXPECT_TRUE(this->voice->Hears(ShortText));
        EXPECT_TRUE(this->Silent(kShortTextEnds));
    }
}

} // namespace
