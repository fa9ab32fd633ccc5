// The system speech service back end against a real speech-dispatcher daemon that each test
// starts on a private socket; what the daemon was asked to do is read from its protocol log.
#include "SpeechDaemon.h"
#include "platform/RealPlatform.h"
#include "platform/speechd/SpeechdSpeech.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using platform::SpeechdSpeech;
using test_support::SpeechDaemon;
using Event = SpeechDaemon::Event;

namespace {

// The built-in voice as the back end sees it: records what it is asked to say, from
// whichever thread asks.
class RecordingSpeech : public platform::ISpeech {
  public:
    struct Said {
        int voice;
        std::string text;
    };
    std::vector<platform::VoiceInfo> GetVoices() override {
        return {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
    }
    void Speak(int voiceIndex, const std::string& text) override {
        std::lock_guard lock(mutex_);
        said_.push_back({voiceIndex, text});
        speaking_ = true;
    }
    void Pause() override {
        std::lock_guard lock(mutex_);
        speaking_ = false;
    }
    bool IsSpeaking() override {
        std::lock_guard lock(mutex_);
        return speaking_;
    }
    std::string WhyNoVoices() override { return ""; }
    void Release() override { Pause(); }
    std::vector<Said> Heard() {
        std::lock_guard lock(mutex_);
        return said_;
    }

  private:
    std::mutex mutex_;
    std::vector<Said> said_;
    bool speaking_ = false;
};

// Reading the daemon's log takes longer as it grows: the limit is in time, not in tries.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Long enough that the daemon is still at it when the next text comes.
std::string LongText() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "This sentence keeps the synthesizer busy for a good while. ";
    text.pop_back(); // the service drops a blank at the end
    return text;
}

const Event* Find(const std::vector<Event>& events, Event::Kind kind, size_t id) {
    for (const auto& e : events)
        if (e.kind == kind && e.id == id) return &e;
    return nullptr;
}

const Event* FindSay(const std::vector<Event>& events, const std::string& text) {
    for (const auto& e : events)
        if (e.kind == Event::Say && e.text == text) return &e;
    return nullptr;
}

size_t IndexOf(const std::vector<Event>& events, const Event* e) {
    return size_t(e - events.data());
}

class SpeechdTest : public ::testing::Test {
  protected:
    SpeechdTest() : daemon(dir.Path() / "daemon") {
        // A named address: no daemon is started on our behalf, the test's is the only one.
        setenv("SPEECHD_ADDRESS", daemon.Address().c_str(), 1);
    }

    // Waits until the daemon has been asked to say `text` and has given it its id, and
    // gives that event.
    Event Said(const std::string& text) {
        Event found{Event::Say, "", 0, 0, {}};
        EXPECT_TRUE(WaitFor([&] {
            auto events = daemon.Events();
            const Event* e = FindSay(events, text);
            if (e) found = *e;
            return e != nullptr && e->id != 0; // the reply is logged after the text
        })) << "never said: "
            << text.substr(0, 60);
        return found;
    }

    bool Logged(Event::Kind kind, size_t id, int ms = 10000) {
        return WaitFor([&] { return Find(daemon.Events(), kind, id) != nullptr; }, ms);
    }

    test_support::TempDir dir{"halvicor-speechd"};
    SpeechDaemon daemon;
    RecordingSpeech builtin;
    platform::EventLog log{(dir.Path() / "events.log").string()};
};

} // namespace

// The voice the daemon was last told to use before it was asked to say `text`: a name, or
// "" for its own default (also when it was never told).
std::string VoiceOf(const std::vector<Event>& events, const std::string& text,
                    std::string* type = nullptr) {
    std::string voice;
    for (const auto& e : events) {
        if (e.kind == Event::Voice) {
            voice = e.text;
            if (type) *type = e.type;
        }
        if (e.kind == Event::Say && e.text == text) break;
    }
    return voice;
}

TEST_F(SpeechdTest, OffersTheUsersOwnVoiceFirstThenTheVoicesOfTheirLanguage) {
    // A user's set-up of the service: the language and the voice type they chose.
    struct Case {
        std::string settings, language, type;
    } cases[] = {
        {"DefaultLanguage \"pl\"\n", "pl", "MALE1"},
        {"DefaultLanguage \"en-US\"\nDefaultVoiceType \"FEMALE2\"\n", "en-us", "FEMALE2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SpeechDaemon own(dir.Path() / ("daemon-" + c.language), c.settings);
        setenv("SPEECHD_ADDRESS", own.Address().c_str(), 1);
        SpeechdSpeech speech(builtin, log);
        ASSERT_TRUE(speech.Connected()) << speech.Problem();

        // The daemon's own list, as it sent it: "249-NAME<TAB>LANGUAGE<TAB>VARIANT" lines.
        std::vector<std::pair<std::string, std::string>> listed;
        for (const auto& reply : own.Replies()) {
            if (reply.rfind("249-", 0) != 0) continue;
            std::istringstream lines(reply);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("249-", 0) != 0) continue;
                const size_t tab = line.find('\t'), next = line.find('\t', tab + 1);
                listed.emplace_back(line.substr(4, tab - 4), line.substr(tab + 1, next - tab - 1));
            }
            break;
        }
        ASSERT_GT(listed.size(), SpeechdSpeech::MaxVoices); // espeak-ng's thousands

        // First the user's own voice, then their language, the same language elsewhere,
        // and the rest, each as the daemon listed them; 256 in all.
        // Language tags are compared without regard to case ("en-US" is listed).
        const auto lower = [](std::string l) {
            for (char& ch : l)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return l;
        };
        std::vector<std::string> expected{""};
        const std::string base = c.language.substr(0, c.language.find('-'));
        const auto same = [&](const std::string& l) { return lower(l) == c.language; };
        const auto sameBase = [&](const std::string& l) {
            const std::string low = lower(l);
            return low == base || low.rfind(base + "-", 0) == 0;
        };
        for (int pass = 0; pass < 3; ++pass)
            for (const auto& [name, language] : listed)
                if ((pass == 0 && same(language)) ||
                    (pass == 1 && !same(language) && sameBase(language)) ||
                    (pass == 2 && !sameBase(language)))
                    expected.push_back(name);
        expected.resize(SpeechdSpeech::MaxVoices);

        const auto voices = speech.GetVoices();
        std::vector<std::string> names;
        for (const auto& v : voices)
            names.push_back(v.id);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(voices[0].description, "Default voice (espeak-ng)");
        EXPECT_EQ(voices[1].description, voices[1].id);
        EXPECT_TRUE(speech.WhyNoVoices().empty());

        // Index 0 sets no voice of ours; after a voice of the list it goes back to the
        // user's own, of their voice type. Past the end of the list: the last voice.
        struct Say {
            int index;
            std::string voice, text;
        } says[] = {{0, "", "own voice"},
                    {1, names[1], "first of the language"},
                    {0, "", "own voice again"},
                    {int(names.size()) + 40, names.back(), "past the end"}};
        for (const auto& say : says) {
            speech.Speak(say.index, say.text);
            EXPECT_TRUE(WaitFor([&] { return FindSay(own.Events(), say.text) != nullptr; }));
            std::string type;
            EXPECT_EQ(VoiceOf(own.Events(), say.text, &type), say.voice) << say.text;
            if (say.text == "own voice again") {
                EXPECT_EQ(type, c.type);
            }
        }
    }
    EXPECT_TRUE(builtin.Heard().empty());
}

TEST_F(SpeechdTest, ASecondUtteranceCutsOffTheFirst) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    const std::string first = LongText();
    speech.Speak(0, first);
    const Event one = Said(first);
    ASSERT_TRUE(Logged(Event::Begin, one.id));

    // As the shell cuts off: stop, wait for silence, release, speak.
    speech.Pause();
    EXPECT_FALSE(speech.IsSpeaking());
    speech.Release();
    speech.Speak(0, "second");
    const Event two = Said("second");
    ASSERT_TRUE(Logged(Event::End, two.id));
    ASSERT_TRUE(Logged(Event::Canceled, one.id));

    // The service cut off the first when the second came (the "text" priority says only
    // the latest); the first never ended on its own.
    const auto events = daemon.Events();
    EXPECT_EQ(Find(events, Event::End, one.id), nullptr);
    EXPECT_LT(IndexOf(events, FindSay(events, first)), IndexOf(events, FindSay(events, "second")));
    EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
}

TEST_F(SpeechdTest, IsSpeakingUntilTheDaemonSaysTheUtteranceEnded) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();

    // A long text: still speaking while the daemon has not ended it.
    speech.Speak(0, LongText());
    EXPECT_TRUE(speech.IsSpeaking());
    const Event one = Said(LongText());
    ASSERT_TRUE(Logged(Event::Begin, one.id));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Find(daemon.Events(), Event::End, one.id), nullptr);
    EXPECT_TRUE(speech.IsSpeaking());

    // Pause stops it: the daemon is told to cancel, and it is no longer speaking.
    speech.Pause();
    EXPECT_FALSE(speech.IsSpeaking());
    EXPECT_TRUE(Logged(Event::Canceled, one.id));

    // A short text: false once the daemon's end notification has come.
    speech.Speak(0, "short");
    EXPECT_TRUE(speech.IsSpeaking());
    ASSERT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
    const Event two = Said("short");
    EXPECT_TRUE(Logged(Event::End, two.id, 1000));
}

TEST_F(SpeechdTest, ATextRightAfterAStopOfItsOwnIsStillSaid) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    for (int round = 0; round < 5; ++round) {
        // On a loaded machine the daemon now and then leaves a long text that follows a
        // cut-off unbegun, and starts the next text as usual: it is then given another.
        bool begun = false;
        for (int attempt = 0; attempt < 3 && !begun; ++attempt) {
            const std::string busy =
                LongText() + std::to_string(round) + "." + std::to_string(attempt);
            speech.Speak(0, busy);
            begun = Logged(Event::Begin, Said(busy).id);
        }
        ASSERT_TRUE(begun) << round;
        // A stop that goes to the service alone, and a text while it is being carried out.
        speech.Pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string after = "after the stop " + std::to_string(round);
        speech.Speak(0, after);
        const Event e = Said(after);
        EXPECT_TRUE(Logged(Event::Begin, e.id)) << round;
        EXPECT_TRUE(Logged(Event::End, e.id)) << round;
    }
}

TEST_F(SpeechdTest, TextsGoAsPlainTextAndABadOneIsRepairedNotRefused) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    struct Case {
        std::string given, said;
    } cases[] = {
        {"<b>Tom &amp; Jerry</b>.wav", "<b>Tom &amp; Jerry</b>.wav"},
        {"caf\xe9.mp3", "caf\xef\xbf\xbd.mp3"}, // Latin-1 in a file name
        {"after the bad one", "after the bad one"},
        {"two\nlines", "two\nlines"},
        {".hidden.wav", ".hidden.wav"}, // a dot that begins a line is SSIP's own
        {"one\n.\ntwo", "one\n.\ntwo"},
    };
    for (const auto& c : cases) {
        speech.Speak(0, c.given);
        const Event e = Said(c.said);
        EXPECT_TRUE(Logged(Event::End, e.id)) << c.said;
    }
    EXPECT_TRUE(speech.Connected());
    EXPECT_TRUE(builtin.Heard().empty());
}

TEST_F(SpeechdTest, ADaemonThatRestartedIsReconnected) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.Speak(2, "before");
    Said("before");

    const std::string before = speech.GetVoices()[2].id;

    // It comes back set up for another language.
    daemon.Stop();
    daemon.Configure("DefaultLanguage \"pl\"\n");
    daemon.Start();
    speech.Speak(2, "after");
    Said("after");
    EXPECT_FALSE(speech.Lost());
    // The voice is set again on the new connection, and the list read again after it.
    EXPECT_EQ(VoiceOf(daemon.Events(), "after"), before);
    // A daemon just started may take its time over the list, the more so on a busy machine.
    EXPECT_TRUE(WaitFor([&] { return speech.GetVoices()[1].id == "Polish"; }, 40000))
        << speech.GetVoices()[1].id;
    speech.Speak(2, "in the new list");
    Said("in the new list");
    EXPECT_EQ(VoiceOf(daemon.Events(), "in the new list"), speech.GetVoices()[2].id);
    EXPECT_TRUE(builtin.Heard().empty());
}

TEST_F(SpeechdTest, ADaemonGoneForGoodHandsOverToTheBuiltInVoiceAndSaysSo) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.Speak(1, "before");
    Said("before");

    daemon.Stop();
    speech.Speak(1, "the entry");
    ASSERT_TRUE(WaitFor([&] { return speech.Lost(); }));
    const std::string notice = std::string(SpeechdSpeech::LostNotice) + " the entry";
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].voice, 1);
    EXPECT_EQ(builtin.Heard()[0].text, notice);
    EXPECT_NE(test_support::ReadAll((dir.Path() / "events.log").string())
                  .find("speak\t1\t" + notice + "\n"),
              std::string::npos);

    // From now on everything is the built-in voice's.
    speech.Speak(0, "next");
    ASSERT_EQ(builtin.Heard().size(), 2u);
    EXPECT_EQ(builtin.Heard()[1].text, "next");
    EXPECT_EQ(speech.GetVoices().size(), 3u);
    EXPECT_TRUE(speech.IsSpeaking());
    speech.Pause();
    EXPECT_FALSE(speech.IsSpeaking());
}

TEST_F(SpeechdTest, AServiceThatStopsAnsweringHoldsUpNeitherTheKeysNorTheExit) {
    {
        SpeechdSpeech speech(builtin, log);
        ASSERT_TRUE(speech.Connected()) << speech.Problem();
        speech.Speak(0, "before");
        Said("before");
        daemon.Freeze();
        // The worker is now stuck in a call to the daemon; the keys go on.
        for (const char* text : {"one", "two", "three"}) {
            speech.Pause();
            EXPECT_FALSE(speech.IsSpeaking());
            speech.Speak(0, text);
        }
    } // and the destructor returns
    daemon.Thaw();
    EXPECT_TRUE(builtin.Heard().empty());
}

TEST_F(SpeechdTest, AServiceFrozenForGoodHandsOverToTheBuiltInVoice) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.Speak(0, "before");
    Said("before");
    daemon.Freeze();
    speech.SetNoticeLanguage(1); // a user who reads Polish
    speech.Speak(0, "the entry");
    // No key need follow: the text that found it frozen is said by the built-in voice.
    EXPECT_TRUE(WaitFor([&] { return speech.Lost(); }, 30000));
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].text,
              "Systemowa usługa mowy przestała działać; mówi teraz wbudowany głos. the entry");
    daemon.Thaw();
}

TEST_F(SpeechdTest, AServiceThatNeverAnswersAtStartIsNotWaitedFor) {
    // A socket that takes connections and never answers; and the daemon, stopped.
    const std::string mute = (dir.Path() / "mute.sock").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    mute.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    for (const std::string& where : {"unix_socket:" + mute, daemon.Address()}) {
        SCOPED_TRACE(where);
        setenv("SPEECHD_ADDRESS", where.c_str(), 1);
        daemon.Freeze();
        SpeechdSpeech speech(builtin, log);
        EXPECT_FALSE(speech.Connected());
        EXPECT_NE(speech.Problem().find("does not answer"), std::string::npos) << speech.Problem();
        daemon.Thaw();
    }
    close(listener);
}

TEST_F(SpeechdTest, NoDaemonAtStartLeavesItUnconnected) {
    daemon.Stop();
    SpeechdSpeech speech(builtin, log);
    EXPECT_FALSE(speech.Connected());
    EXPECT_FALSE(speech.Problem().empty());
    speech.Speak(0, "hello");
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].text, "hello"); // no notice: start-up says it its own way
}

TEST_F(SpeechdTest, RealPlatformSpeaksWithTheChosenService) {
    const platform::SpeechBackend& system = *platform::FindSpeechBackend("system");
    {
        platform::RealPlatform real("", (dir.Path() / "registry").string());
        EXPECT_EQ(&real.Get().speech, &real.builtinSpeech);
        EXPECT_TRUE(real.speechProblem.empty());
    }
    {
        platform::RealPlatform real("", (dir.Path() / "registry").string(), system);
        ASSERT_NE(real.chosenSpeech, nullptr) << real.speechProblem;
        EXPECT_EQ(&real.Get().speech, real.chosenSpeech.get());
        real.Get().speech.Speak(0, "through the platform");
        Said("through the platform");
    }
    daemon.Stop();
    {
        platform::RealPlatform real("", (dir.Path() / "registry").string(), system);
        EXPECT_EQ(real.chosenSpeech, nullptr);
        EXPECT_EQ(&real.Get().speech, &real.builtinSpeech);
        EXPECT_NE(real.speechProblem.find("cannot be reached"), std::string::npos)
            << real.speechProblem;
        EXPECT_NE(real.speechProblem.find(real.speechReason), std::string::npos);
        EXPECT_FALSE(real.speechReason.empty());
    }
}
