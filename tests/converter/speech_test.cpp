// Speaking and selecting voices over the fake speech engine.
#include "Fixture.h"
#include "shell/Messages.h"
#include "shell/Voice.h"

namespace halvicor::test {
namespace {

using Speaking = Converter;

// With three voices the indices 2, 3 and 200 all end at 2. LastVoiceIndex keeps the index after
// this limit, not the one asked for.
TEST_F(Speaking, AnIndexPastTheLastVoiceSpeaksWithTheLastVoice) {
    fp.speech.Voices = {{"a", "One"}, {"b", "Two"}, {"c", "Three"}};
    for (uint8_t index : {2, 3, 200}) {
        SpeakText(s, index, "hello");
        EXPECT_EQ(Last().first, 2) << int(index);
    }
    EXPECT_EQ(s.LastVoiceIndex, 2);
    // SelectVoice applies the same limit, returns the name of the voice and has that voice say it.
    EXPECT_EQ(SelectVoice(s, 7), "Three");
    EXPECT_EQ(Last(), std::make_pair(2, std::string("Three")));
}

// The language and both notices are handed over with each text. A change of UiLanguage therefore
// counts from the next SpeakText, with no other call in between.
TEST_F(Speaking, EachTextGoesInTheLanguageOfTheTextsWithWhatTheVoiceSaysOfItself) {
    struct Case {
        int32_t language;
        std::string code, lost, back;
    } cases[] = {
        {1, "pl", "Systemowa usługa mowy przestała działać; mówi teraz wbudowany głos.",
         "Systemowa usługa mowy znów działa."},
        {0, "en", "The system speech service is gone; the built-in voice speaks now.",
         "The system speech service is back."},
    };
    for (const auto& c : cases) {
        s.UiLanguage = c.language;
        SpeakText(s, 0, "hello");
        EXPECT_EQ(fp.speech.Language.index, c.language);
        EXPECT_EQ(fp.speech.Language.code, c.code);
        EXPECT_EQ(fp.speech.Language.lostNotice, c.lost);
        EXPECT_EQ(fp.speech.Language.backNotice, c.back);
        EXPECT_EQ(fp.speech.Heard().back().language, c.code);
    }
    EXPECT_EQ(LanguageCode(7), ""); // past the list
    EXPECT_EQ(LanguageCode(-1), "");
}

// The engine gets the character itself, while the heard text is the word for it, "spacja" for a
// space. The second character cuts the first one off.
TEST_F(Speaking, ATypedCharacterGoesAsACharacterAndIsLoggedAsItsWord) {
    s.UiLanguage = 1;
    SpeakCharacter(s, 2, " ", "spacja");
    SpeakCharacter(s, 2, "A", "A");
    const auto& h = fp.speech.Heard();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].character, " ");
    EXPECT_EQ(h[0].text, "spacja");
    EXPECT_TRUE(h[0].cutOff);
    EXPECT_EQ(h[1].character, "A");
    EXPECT_EQ(h[1].language, "pl");
    // A plain text after typing must carry an empty character, not the "A" typed before it.
    SpeakText(s, 2, "a text");
    EXPECT_EQ(fp.speech.Heard().back().character, "");
}

// An empty text returns before anything is paused, so the sentence in progress goes on and nothing
// new is recorded.
TEST_F(Speaking, EmptyTextLeavesSpeechGoing) {
    SpeakText(s, 0, "a long sentence");
    SpeakText(s, 0, "");
    ASSERT_EQ(fp.speech.Heard().size(), 1u);
    EXPECT_TRUE(fp.speech.IsSpeaking());
}

// The single pause belongs to the second call. The first found nobody speaking and had nothing to
// pause.
TEST_F(Speaking, ANewTextCutsTheOldOneAfterPausingIt) {
    SpeakText(s, 0, "first text");
    SpeakText(s, 1, "second");
    const auto& h = fp.speech.Heard();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_TRUE(h[0].cutOff);
    EXPECT_EQ(fp.speech.PauseCalls, 1);
    EXPECT_EQ(fp.speech.Current()->text, "second");
}

TEST_F(Speaking, ANewTextWaitsOnlyAsLongAsThePausedVoiceSpeaks) {
    for (uint64_t lag : {0, 3}) {
        fp.speech.PauseLagMs = lag;
        SpeakText(s, 0, "first");
        // The clock is read only after "first" has started, because in the second round that call
        // has to wait too, for the "second" of the round before.
        const uint64_t before = fp.clock.NowMs();
        SpeakText(s, 0, "second");
        EXPECT_EQ(fp.clock.NowMs() - before, lag);
        EXPECT_EQ(Last().second, "second");
    }
}

// Without a limit this wait would hold the whole program for 100 seconds. It gives up after about
// half a second and speaks the new text all the same.
TEST_F(Speaking, TheWaitForAPausedVoiceIsBounded) {
    fp.speech.PauseLagMs = 100000; // a voice that never reports silence
    SpeakText(s, 0, "first");
    uint64_t before = fp.clock.NowMs();
    SpeakText(s, 0, "second");
    EXPECT_LE(fp.clock.NowMs() - before, 501u);
    EXPECT_EQ(Last().second, "second");
}

TEST(EventLog, WritesEveryUtteranceAndBox) {
    TempDir dir;
    std::string path = dir.Path().string() + "/events.log";
    {
        platform::fake::FakePlatform fp(path);
        AppState s(fp.Get());
        // A tab separates the fields of a log line, so the one in the text is written as a space.
        // Index 9 is logged as 4, the last voice, after the same limit as in speaking.
        SpeakText(s, 9, "tab\there");
        // A message is spoken first, with voice 0, and then goes to the box, which gives two lines
        // in this order.
        ShowMessage(s, "Plik nie istnieje...");
        EXPECT_TRUE(fp.messageBox.Texts.empty()) << "with the log on, boxes go to the log";
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "speak\t4\ttab here\nspeak\t0\tPlik nie istnieje...\nbox\tPlik nie istnieje...\n");
}

// A screen reader runs beside us: once, after the title, in the user's language, how to
// keep its voice out of this program; not at the next activation.
TEST_F(Speaking, BesideAScreenReaderTheTitleIsFollowedOnceByHowToSilenceIt) {
    // An empty config means that no file is written, so the first case runs on the defaults, in
    // English. The last line of the other one, 1, chooses Polish.
    struct Case {
        std::string config, title, notice;
    } cases[] = {
        {"", "Halvicor for blinds",
         "A screen reader is running, so two voices may speak at once. To silence it in this "
         "program only, press Ctrl+Orca key+Space here and turn off \"Enable speech\" on the "
         "\"Speech\" page."},
        {"4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\n0\r\n0\r\n2\r\n1\r\n",
         "Halvicor dla niewidomych",
         "Działa czytnik ekranu, więc mogą mówić dwa głosy naraz. Aby wyciszyć go tylko w tym "
         "programie, naciśnij tutaj Ctrl+klawisz Orca+Spacja i na stronie „Mowa” odznacz „Włącz "
         "mowę”."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (!c.config.empty()) Config(c.config);
        // The notice is given once, so the flag is set again for the second case.
        s.ScreenReaderRunning = true;
        fp.speech.ClearHeard();
        form.on_activate();
        const auto texts = fp.speech.Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], c.title);
        EXPECT_EQ(texts[1], c.notice);
        EXPECT_TRUE(s.ScreenMessage.empty()) << "said, not shown";
        form.on_activate();
        // Two texts from the first activation and one from the second: the title alone.
        EXPECT_EQ(fp.speech.Texts().size(), 3u);
        EXPECT_EQ(fp.speech.Texts().back(), c.title);
    }
}

} // namespace
} // namespace halvicor::test
