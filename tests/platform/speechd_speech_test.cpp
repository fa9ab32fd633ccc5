// The system speech service back end against a real speech-dispatcher daemon that each test
// starts on a private socket; what the daemon was asked to do is read from its protocol
// log, and the voice each text was synthesized with from its module's debug log.
#include "SpeechDaemon.h"
#include "platform/RealPlatform.h"
#include "platform/speechd/SpeechdSpeech.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using platform::SpeechdSpeech;
using test_support::SpeechDaemon;
using Event = SpeechDaemon::Event;
using namespace std::chrono_literals;

namespace {

// The built-in voice as the back end sees it: records what it is asked to say, from
// whichever thread asks; an utterance lasts a tenth of a second.
class RecordingSpeech : public platform::ISpeech {
  public:
    struct Said {
        int voice;
        std::string text;
    };
    std::vector<platform::VoiceInfo> GetVoices() override {
        return {{"a", "Alpha", "en"}, {"b", "Beta", "en"}, {"c", "Gamma", "pl"}};
    }
    void Speak(int voiceIndex, const std::string& text) override {
        std::lock_guard lock(mutex_);
        said_.push_back({voiceIndex, text});
        until_ = std::chrono::steady_clock::now() + 100ms;
    }
    void Pause() override {
        std::lock_guard lock(mutex_);
        until_ = {};
    }
    bool IsSpeaking() override {
        std::lock_guard lock(mutex_);
        return std::chrono::steady_clock::now() < until_;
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
    std::chrono::steady_clock::time_point until_;
};

// Reading the daemon's log takes longer as it grows: the limit is in time, not in tries.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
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

// The language of the texts as the program tells it.
platform::TextLanguage Language(int index) {
    if (index == 1)
        return {1, "pl", "Systemowa usługa mowy przestała działać; mówi teraz wbudowany głos.",
                "Systemowa usługa mowy znów działa."};
    return {0, "en", "The system speech service is gone; the built-in voice speaks now.",
            "The system speech service is back."};
}

// Another client of the daemon, as a screen reader would be: its own connection, talking at
// a priority of its own.
class OtherClient {
  public:
    OtherClient(const std::string& socket, const std::string& priority) {
        namespace ssip = platform::ssip;
        ssip::Address address;
        address.socketPath = socket;
        const auto deadline = ssip::Clock::now() + 5s;
        ssip::Reply reply;
        ok_ = link_.Open(address, -1, deadline) == ssip::Status::Ok;
        for (const std::string& c :
             {std::string("SET SELF CLIENT_NAME test:orca:main"), "SET SELF PRIORITY " + priority,
              std::string("SET SELF NOTIFICATION ALL ON")})
            ok_ = ok_ && link_.Command(c, reply, deadline) == ssip::Status::Ok && reply.Done();
    }
    bool Ok() const { return ok_; }
    // Sends a command as it is.
    bool Command(const std::string& command) {
        platform::ssip::Reply reply;
        return link_.Command(command, reply, platform::ssip::Clock::now() + 5s) ==
                   platform::ssip::Status::Ok &&
               reply.Done();
    }
    // Says `text`; its id.
    size_t Say(const std::string& text) {
        namespace ssip = platform::ssip;
        ssip::Reply reply;
        const auto deadline = ssip::Clock::now() + 5s;
        if (link_.Command("SPEAK", reply, deadline) != ssip::Status::Ok ||
            link_.Message(text + "\r\n.\r\n", reply, deadline) != ssip::Status::Ok ||
            reply.lines.empty())
            return 0;
        return size_t(std::atol(reply.lines[0].c_str()));
    }

  private:
    platform::ssip::Link link_;
    bool ok_ = false;
};

class SpeechdTest : public ::testing::Test {
  protected:
    SpeechdTest() : daemon(dir.Path() / "daemon") {
        // A named address: no daemon is started on our behalf, the test's is the only one.
        setenv("SPEECHD_ADDRESS", daemon.Address().c_str(), 1);
    }

    // Waits until `d` has been asked to say `text` and has given it its id, and gives that
    // event.
    Event Said(const std::string& text) { return SaidBy(daemon, text); }
    static Event SaidBy(const SpeechDaemon& d, const std::string& text) {
        Event found{Event::Say, "", 0, 0, {}};
        EXPECT_TRUE(WaitFor([&] {
            auto events = d.Events();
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

    // What the module synthesized `text` with, once it has.
    static SpeechDaemon::Synthesis SynthesizedBy(const SpeechDaemon& d, const std::string& text) {
        SpeechDaemon::Synthesis found;
        EXPECT_TRUE(WaitFor([&] {
            for (const auto& made : d.Synthesized())
                if (made.text == text) {
                    found = made;
                    return true;
                }
            return false;
        })) << "never synthesized: "
            << text << "\n"
            << test_support::ReadAll(d.ModuleLog()).substr(0, 3000);
        return found;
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
        EXPECT_TRUE(speech.FirstVoiceIsTheUsers());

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
        std::vector<std::string> expected{""}, languages{c.language};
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
                    (pass == 2 && !sameBase(language))) {
                    expected.push_back(name);
                    languages.push_back(lower(language));
                }
        expected.resize(SpeechdSpeech::MaxVoices);
        languages.resize(SpeechdSpeech::MaxVoices);

        const auto voices = speech.GetVoices();
        std::vector<std::string> names, spoken;
        for (const auto& v : voices) {
            names.push_back(v.id);
            spoken.push_back(v.language);
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(spoken, languages);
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

// The user's FEMALE2 of their language, whatever came before: a named voice of ours or of
// another client. The module's debug log shows the voice each message was made with.
TEST_F(SpeechdTest, VoiceZeroIsTheUsersOwnVoiceForEveryTextWhateverCameBefore) {
    SpeechDaemon own(dir.Path() / "female",
                     "DefaultLanguage \"pl\"\nDefaultVoiceType \"FEMALE2\"\n");
    setenv("SPEECHD_ADDRESS", own.Address().c_str(), 1);
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.SetLanguage(Language(1));
    const auto voices = speech.GetVoices();
    const int named = int(
        std::find_if(voices.begin(), voices.end(), [](const auto& v) { return v.id == "Polish"; }) -
        voices.begin());
    ASSERT_LT(size_t(named), voices.size());
    OtherClient other(own.Socket(), "TEXT");
    ASSERT_TRUE(other.Ok());
    ASSERT_TRUE(other.Command("SET SELF SYNTHESIS_VOICE Afrikaans"));

    // Names and menus alternate, as they do on every screen.
    for (int round = 0; round < 3; ++round) {
        const std::string name = "plik " + std::to_string(round),
                          menu = "menu " + std::to_string(round),
                          after = "po drugim " + std::to_string(round);
        for (const auto& [voice, text] : {std::pair{0, name}, std::pair{named, menu}}) {
            speech.Speak(voice, text);
            SaidBy(own, text);
            ASSERT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
        }
        // Another client's named voice in between.
        const size_t theirs = other.Say("obcy " + std::to_string(round));
        ASSERT_NE(theirs, 0u);
        ASSERT_TRUE(WaitFor([&] {
            return Find(own.Events(), Event::End, theirs) ||
                   Find(own.Events(), Event::Canceled, theirs);
        }));
        speech.Speak(0, after);
        SaidBy(own, after);

        for (const std::string& text : {name, after}) {
            const auto made = SynthesizedBy(own, text);
            EXPECT_EQ(made.voiceType, 5) << text; // FEMALE2
            EXPECT_EQ(made.language, "pl") << text;
            EXPECT_EQ(made.synthesisVoice, "") << text;
        }
        EXPECT_EQ(SynthesizedBy(own, menu).synthesisVoice, "Polish");
    }
    EXPECT_TRUE(builtin.Heard().empty());
}

// A service set up for English, and an interface in Polish and then English again: the
// user's voice speaks each text in its own language, told only when it differs.
TEST_F(SpeechdTest, EachTextGoesInItsOwnLanguage) {
    SpeechDaemon own(dir.Path() / "english",
                     "DefaultLanguage \"en-US\"\nDefaultVoiceType \"FEMALE2\"\n");
    setenv("SPEECHD_ADDRESS", own.Address().c_str(), 1);
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    struct Step {
        int language;
        std::string text, told, made; // told: the language sent before it, "" for none
    } steps[] = {
        {0, "in English", "", "en-us"},
        {1, "po polsku", "pl", "pl"},
        {1, "dalej po polsku", "", "pl"},
        {0, "English again", "en-US", "en-us"},
    };
    for (const auto& st : steps) {
        speech.SetLanguage(Language(st.language));
        speech.Speak(0, st.text);
        SaidBy(own, st.text);
        std::string told;
        for (const auto& e : own.Events()) {
            if (e.kind == Event::Language) told = e.text;
            if (e.kind == Event::Say && !e.text.empty() && e.text != " ") {
                if (e.text == st.text) break;
                told.clear(); // what was told before the text before
            }
        }
        EXPECT_EQ(told, st.told) << st.text;
        auto made = SynthesizedBy(own, st.text);
        for (char& c : made.language) // the module has it as it was set, in either case
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(made.language, st.made) << st.text;
        EXPECT_EQ(made.voiceType, 5) << st.text;
    }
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

    // Our texts go at the "important" priority, which does not cut itself off: ours cuts
    // off the first before the second goes; the first never ended on its own.
    const auto events = daemon.Events();
    EXPECT_EQ(Find(events, Event::End, one.id), nullptr);
    const size_t cancel =
        size_t(std::find_if(events.begin(), events.end(),
                            [](const Event& e) { return e.kind == Event::Cancel; }) -
               events.begin());
    EXPECT_LT(IndexOf(events, FindSay(events, first)), cancel);
    EXPECT_LT(cancel, IndexOf(events, FindSay(events, "second")));
    EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
}

// A screen reader talks at "message" priority (a long text of that priority held ours
// back for seconds) or at "text" priority: neither holds a key's text back.
TEST_F(SpeechdTest, AnotherClientsTalkNeverHoldsOurTextBack) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    bool important = false;
    for (const auto& e : daemon.Entries())
        important = important || (e.data && e.text == "SET SELF PRIORITY IMPORTANT");
    EXPECT_TRUE(important);
    for (const std::string priority : {"MESSAGE", "TEXT"}) {
        SCOPED_TRACE(priority);
        OtherClient other(daemon.Socket(), priority);
        ASSERT_TRUE(other.Ok());
        const size_t theirs = other.Say(LongText() + " " + priority);
        ASSERT_TRUE(Logged(Event::Begin, theirs));
        const std::string ours = "our entry " + priority;
        speech.Speak(0, ours);
        const Event e = Said(ours);
        ASSERT_TRUE(Logged(Event::Begin, e.id));
        // Theirs was cut off for ours, not waited for.
        const auto events = daemon.Events();
        EXPECT_EQ(Find(events, Event::End, theirs), nullptr);
        ASSERT_TRUE(Logged(Event::Canceled, theirs));
        ASSERT_TRUE(Logged(Event::End, e.id));
    }
}

TEST_F(SpeechdTest, IsSpeakingUntilTheDaemonSaysTheUtteranceEnded) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();

    // A long text: still speaking while the daemon has not ended it.
    speech.Speak(0, LongText());
    EXPECT_TRUE(speech.IsSpeaking());
    const Event one = Said(LongText());
    ASSERT_TRUE(Logged(Event::Begin, one.id));
    std::this_thread::sleep_for(200ms);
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
    const auto begun = [&](const std::string& text) {
        return WaitFor([&] {
            const auto events = daemon.Events();
            for (const auto& e : events)
                if (e.kind == Event::Say && e.text == text && Find(events, Event::Begin, e.id))
                    return true;
            return false;
        });
    };
    for (int round = 0; round < 5; ++round) {
        const std::string busy = LongText() + std::to_string(round);
        speech.Speak(0, busy);
        ASSERT_TRUE(begun(busy)) << round;
        // A stop that goes to the service alone, and a text while it is being carried out.
        speech.Pause();
        std::this_thread::sleep_for(25ms);
        const std::string after = "after the stop " + std::to_string(round);
        speech.Speak(0, after);
        EXPECT_TRUE(begun(after)) << round << "\n"
                                  <<
            [&] {
                std::string shown; // what the daemon did from the long text on
                bool from = false;
                for (const auto& e : daemon.Events()) {
                    from = from || (e.kind == Event::Say && e.text == busy);
                    if (from)
                        shown += std::to_string(int(e.kind)) + ":" + std::to_string(e.id) + ":" +
                                 e.text.substr(0, 20) + "\n";
                }
                return shown;
            }();
        EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); })) << round;
    }
    EXPECT_TRUE(builtin.Heard().empty());
}

// A service that answers and takes every text but never begins one (its synthesizer or
// sound output is stuck): the text handed over is said by the built-in voice.
TEST_F(SpeechdTest, AServiceThatNeverBeginsATextHandsItToTheBuiltInVoice) {
    test_support::FaultyService silent(dir.Path() / "unspoken.sock",
                                       test_support::FaultyService::Fault::Unspoken);
    setenv("SPEECHD_ADDRESS", silent.Address().c_str(), 1);
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.SetLanguage(Language(0));
    const int before = silent.Commands();
    speech.Speak(0, "the entry");
    ASSERT_TRUE(WaitFor([&] { return speech.Lost(); }, 30000));
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].text, Language(0).lostNotice + " the entry");
    // The blank and the text, and nothing more.
    EXPECT_EQ(silent.Commands() - before, 2);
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
    // A text with nothing in it to say ends at once.
    speech.Speak(0, "\n");
    EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
    EXPECT_TRUE(speech.Connected());
    EXPECT_TRUE(builtin.Heard().empty());
}

// Typed in the tag editor: the space bar as the key, a letter as a character, so that the
// user's own spelling and capital-letter settings apply.
TEST_F(SpeechdTest, ATypedCharacterGoesAsACharacterOrAKey) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    struct Case {
        std::string character, said, sent;
    } cases[] = {{"A", "A", "A"}, {" ", "space", "space"}, {"7", "7", "7"}, {"ł", "ł", "ł"}};
    for (const auto& c : cases) {
        const size_t before = daemon.Events().size();
        speech.SpeakCharacter(0, c.character, c.said);
        ASSERT_TRUE(WaitFor([&] {
            const auto events = daemon.Events();
            return std::any_of(events.begin() + long(std::min(before, events.size())), events.end(),
                               [&](const Event& e) {
                                   return e.kind == Event::Char && e.text == c.sent && e.id != 0;
                               });
        })) << c.sent;
        EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
    }
    EXPECT_EQ(FindSay(daemon.Events(), "space"), nullptr);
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
    speech.SetLanguage(Language(0));
    speech.Speak(1, "before");
    Said("before");

    daemon.Stop();
    speech.Speak(1, "the entry");
    ASSERT_TRUE(WaitFor([&] { return speech.Lost(); }));
    const std::string notice = Language(0).lostNotice + " the entry";
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].voice, 1);
    EXPECT_EQ(builtin.Heard()[0].text, notice);
    EXPECT_NE(test_support::ReadAll((dir.Path() / "events.log").string())
                  .find("speak\t1\t" + notice + "\n"),
              std::string::npos);

    // From now on everything is the built-in voice's.
    speech.Speak(0, "next");
    speech.SpeakCharacter(0, " ", "space");
    ASSERT_EQ(builtin.Heard().size(), 3u);
    EXPECT_EQ(builtin.Heard()[1].text, "next");
    EXPECT_EQ(builtin.Heard()[2].text, "space");
    EXPECT_EQ(speech.GetVoices().size(), 3u);
    EXPECT_FALSE(speech.FirstVoiceIsTheUsers());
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
        // The worker is now stuck in an exchange with the daemon; the keys go on.
        for (const char* text : {"one", "two", "three"}) {
            speech.Pause();
            EXPECT_FALSE(speech.IsSpeaking());
            speech.Speak(0, text);
        }
    } // and the destructor returns
    daemon.Thaw();
    EXPECT_TRUE(builtin.Heard().empty());
}

// A 10 s freeze used to give 7 s of silence in which every key's text was lost. Now the
// text not begun within the begin bound (1 s: the daemon begins a text within tens of
// milliseconds) is said by the built-in voice at once, with the keys that came meanwhile
// cutting it off as ever: the newest is said.
TEST_F(SpeechdTest, AStalledServiceHandsTheNewestTextToTheBuiltInVoiceWithinTheBound) {
    SpeechdSpeech speech(builtin, log);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    EXPECT_EQ(speech.BeginBound(), 1000ms);
    for (int i = 0; i < 5; ++i) {
        speech.Speak(0, "warm " + std::to_string(i));
        Logged(Event::Begin, Said("warm " + std::to_string(i)).id);
    }
    // Eight times the slowest begin, and never below a second: the daemon's begins are
    // far below it, unless the machine is very busy.
    EXPECT_GE(speech.BeginBound(), 1000ms);
    EXPECT_LE(speech.BeginBound(), 3000ms);
    daemon.Freeze();
    speech.SetLanguage(Language(1)); // a user who reads Polish
    for (const char* text : {"pierwszy", "drugi", "trzeci"}) {
        speech.Speak(0, text);
        std::this_thread::sleep_for(100ms);
    }
    // No key need follow: the text that found it stalled is said by the built-in voice.
    ASSERT_TRUE(WaitFor([&] { return speech.Lost(); }, 30000));
    ASSERT_EQ(builtin.Heard().size(), 1u);
    EXPECT_EQ(builtin.Heard()[0].text,
              "Systemowa usługa mowy przestała działać; mówi teraz wbudowany głos. trzeci");
    speech.Speak(0, "czwarty");
    ASSERT_EQ(builtin.Heard().size(), 2u);
    daemon.Thaw();
}

// The freeze ends: the service is tried again in the background and, once it answers and
// the built-in voice has finished, speaks again, saying so; also a daemon started anew.
TEST_F(SpeechdTest, AfterAFreezeOrARestartTheServiceSpeaksAgainAndSaysSo) {
    SpeechdSpeech::Timing timing;
    timing.retryEvery = 300ms;
    SpeechdSpeech speech(builtin, log, timing);
    ASSERT_TRUE(speech.Connected()) << speech.Problem();
    speech.SetLanguage(Language(0));
    speech.Speak(0, "before");
    Said("before");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t heard = builtin.Heard().size();
        if (round == 0)
            daemon.Freeze();
        else
            daemon.Stop();
        const std::string lost = "lost " + std::to_string(round);
        speech.Speak(0, lost);
        ASSERT_TRUE(WaitFor([&] { return speech.Lost(); }, 30000));
        ASSERT_EQ(builtin.Heard().size(), heard + 1);
        EXPECT_EQ(builtin.Heard().back().text, Language(0).lostNotice + " " + lost);
        if (round == 0)
            daemon.Thaw();
        else
            daemon.Start();
        ASSERT_TRUE(WaitFor([&] { return !speech.Lost(); }, 30000));
        Said(Language(0).backNotice);
        const std::string next = "next " + std::to_string(round);
        speech.Speak(0, next);
        Said(next);
        EXPECT_EQ(builtin.Heard().size(), heard + 1) << "nothing more from the built-in voice";
        EXPECT_TRUE(speech.FirstVoiceIsTheUsers());
    }
    EXPECT_NE(test_support::ReadAll((dir.Path() / "events.log").string())
                  .find("speak\t0\t" + Language(0).backNotice + "\n"),
              std::string::npos);
}

TEST_F(SpeechdTest, AServiceThatNeverAnswersAtStartIsNotWaitedFor) {
    // A socket that takes connections and never answers; and the daemon, stopped.
    test_support::FaultyService mute(dir.Path() / "mute.sock",
                                     test_support::FaultyService::Fault::Silent);
    for (const std::string& where : {mute.Address(), daemon.Address()}) {
        SCOPED_TRACE(where);
        setenv("SPEECHD_ADDRESS", where.c_str(), 1);
        daemon.Freeze();
        SpeechdSpeech speech(builtin, log);
        EXPECT_FALSE(speech.Connected());
        EXPECT_NE(speech.Problem().find("does not answer"), std::string::npos) << speech.Problem();
        daemon.Thaw();
    }
}

// The whole start (connection, client name, settings, voice list) ends within its bound
// whatever the service does, and with why; nothing it sends is kept past 64 KiB a line.
TEST_F(SpeechdTest, AStuckOrBrokenServiceNeverHoldsTheStart) {
    using Fault = test_support::FaultyService::Fault;
    struct Case {
        Fault fault;
        int answered;
        std::string why;
    } cases[] = {
        {Fault::Silent, 1, "does not answer"},
        {Fault::Endless, 0, "longer than 64 KiB"},
        {Fault::GiantLine, 0, "longer than 64 KiB"},
        {Fault::HalfAnswer, 0, "does not answer"},
        {Fault::EndlessList, 0, "does not give its voice list"},
    };
    SpeechdSpeech::Timing timing;
    timing.start = 1500ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test_support::FaultyService service(dir.Path() / "faulty.sock", c.fault, c.answered);
        setenv("SPEECHD_ADDRESS", service.Address().c_str(), 1);
        auto started = std::async(std::launch::async, [&] {
            auto speech = std::make_unique<SpeechdSpeech>(builtin, log, timing);
            return std::make_pair(speech->Connected(), speech->Problem());
        });
        // Far more than the bound: only a start that hangs fails here.
        ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
        const auto [connected, problem] = started.get();
        EXPECT_FALSE(connected);
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
    }
    EXPECT_TRUE(builtin.Heard().empty());
}

TEST_F(SpeechdTest, NoDaemonAtStartLeavesItUnconnected) {
    daemon.Stop();
    SpeechdSpeech speech(builtin, log);
    EXPECT_FALSE(speech.Connected());
    EXPECT_NE(speech.Problem().find("nothing answers at " + daemon.Address()), std::string::npos)
        << speech.Problem();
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
