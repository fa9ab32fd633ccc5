// The BrlAPI display against a real brltty of the test's own, read through its virtual
// display driver.
#include "BrlttyServer.h"
#include "platform/Keys.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using test_support::BrlttyServer;
using test_support::TempDir;
using test_support::VirtualDisplay;

namespace {

std::vector<std::string> LogLines(const std::string& path, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(test_support::ReadAll(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + "\t", 0) == 0) lines.push_back(line.substr(kind.size() + 1));
    return lines;
}

// Waits until `count` texts have reached the display and been logged, at most five seconds
// (the display may show a text a moment before its writer has logged it).
bool WaitWritten(BrlapiBraille& braille, uint64_t count) {
    for (int i = 0; i < 500 && braille.Written() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return braille.Written() >= count;
}

// Waits for the display's next event (a key-down, or its loss), at most five seconds.
std::optional<Event> NextKey(BrlapiBraille& braille) {
    for (int i = 0; i < 500; ++i) {
        if (auto key = braille.TakeEvent()) return key;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Waits until the display is (or is no longer) the program's, at most five seconds.
bool WaitHolding(BrlapiBraille& braille, bool holding) {
    for (int i = 0; i < 500 && braille.Connected() != holding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return braille.Connected() == holding;
}

class BrlapiBrailleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        ASSERT_TRUE(server.Start(display)) << server.Log();
    }

    std::unique_ptr<BrlapiBraille> Open() {
        return std::make_unique<BrlapiBraille>(
            log, BrailleServer{.host = server.Host(), .auth = server.KeyFile()});
    }

    TempDir dir;
    std::string logPath = dir / "events.log";
    EventLog log{logPath};
    BrlttyServer server;
    VirtualDisplay display;
};

TEST_F(BrlapiBrailleTest, EachTextReplacesTheLastWholeAndIsLogged) {
    auto braille = Open();
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"Halvicor for blinds", "Halvicor for blinds"},
        {"..", ".."}, // nothing of the longer text before is left
        {"WYJŚCIE ? NIE", "WYJŚCIE ? NIE"},
        {"two\tlines\nhere", "two lines here"}, // control characters as blanks
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"", ""}, // an empty text blanks the display
    };
    for (const Case& c : cases) {
        braille->Write(c.text);
        EXPECT_EQ(display.WaitFor(c.shown).value_or(display.Showing()), c.shown) << c.text;
    }
    EXPECT_TRUE(WaitWritten(*braille, std::size(cases)));
    EXPECT_EQ(braille->Written(), std::size(cases));
    std::vector<std::string> logged = LogLines(logPath, "braille");
    ASSERT_EQ(logged.size(), std::size(cases));
    EXPECT_EQ(logged[0], "Halvicor for blinds");
    EXPECT_EQ(logged[3], "two lines here"); // the log's own rule for TAB and line breaks
    EXPECT_EQ(logged[5], "");
}

// Display-fulls end at a word's end wherever the word fits; only a longer word is cut.
TEST(BrailleWindows, PanAtWordsWhereTheyFit) {
    struct Case {
        std::u32string text;
        size_t cells;
        std::vector<std::u32string> windows;
    } cases[] = {
        {U"song.wav", 40, {U"song.wav"}},
        {U"", 40, {U""}},
        {U"exactly ten", 11, {U"exactly ten"}},
        {U"one two three", 8, {U"one two", U"three"}},
        {U"one two three", 7, {U"one two", U"three"}}, // the blank after the edge counts
        {U"one   two", 4, {U"one", U"two"}},           // blanks between are shown by neither
        {U"abcdefghij klm", 4, {U"abcd", U"efgh", U"ij", U"klm"}},
        {U"  lead", 4, {U"lead"}},
        {U"\u2833\u2800\u2801\u2803", 2, {U"\u2833", U"\u2801\u2803"}}, // contracted blanks
        {U"any", 0, {U"any"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u32string> got;
        for (const BrailleWindow& w : BrailleWindows(c.text, c.cells))
            got.push_back(c.text.substr(w.begin, w.length));
        EXPECT_EQ(got, c.windows) << c.cells;
    }
}

TEST_F(BrlapiBrailleTest, ATextLongerThanTheDisplayPansAWordAtATime) {
    auto braille = Open();
    const std::string text = "Track 07 - Moonlight Sonata, first movement, Adagio sostenuto.mp3";
    const std::string first = "Track 07 - Moonlight Sonata, first"; // "movement," would not fit
    const std::string second = "movement, Adagio sostenuto.mp3";
    braille->Write(text);
    ASSERT_TRUE(display.WaitFor(first)) << display.Showing();
    display.Send("FWinRt");
    EXPECT_EQ(display.WaitFor(second).value_or(display.Showing()), second);
    display.Send("FWinRt"); // at the end: stays; the next key shows the first part again
    display.Send("FWinLt");
    EXPECT_EQ(display.WaitFor(first).value_or(display.Showing()), first);
    EXPECT_FALSE(braille->TakeEvent()) << "panning is the display's own business";
    EXPECT_EQ(braille->Written(), 1u);
    EXPECT_EQ(LogLines(logPath, "braille").size(), 1u);

    // A word wider than the display is cut at its width.
    const std::string word(50, 'x');
    braille->Write(word);
    ASSERT_TRUE(display.WaitFor(word.substr(0, 40))) << display.Showing();
    display.Send("FWinRt");
    EXPECT_EQ(display.WaitFor(word.substr(40)).value_or(display.Showing()), word.substr(40));
}

TEST_F(BrlapiBrailleTest, DisplayKeysComeAsTheKeyboardKeysTheyStandFor) {
    auto braille = Open();
    std::atomic<int> wakes = 0;
    braille->SetKeyWake([&] { ++wakes; });
    braille->Write("alpha"); // connects
    ASSERT_TRUE(display.WaitFor("alpha"));
    struct Case {
        const char* command;
        uint16_t key;
    } cases[] = {
        {"LnDn", vk::Down},       {"LnUp", vk::Up},        {"Route 5", vk::Enter},
        {"KEY_ENTER", vk::Enter}, {"KEY_ESCAPE", vk::Esc}, {"GUI_BACK", vk::Esc},
        {"Back", vk::Esc},
    };
    for (const Case& c : cases) {
        display.Send("Top"); // a command the program leaves to the server
        display.Send(c.command);
        auto key = NextKey(*braille);
        ASSERT_TRUE(key) << c.command;
        EXPECT_EQ(key->type, EventType::KeyDown);
        EXPECT_EQ(key->key, c.key) << c.command;
        EXPECT_EQ(key->modifiers, 0) << c.command;
    }
    EXPECT_FALSE(braille->TakeEvent());
    EXPECT_GE(wakes.load(), int(std::size(cases)));
}

// The display is the program's only while its window has the focus: another client (a
// screen reader beside it) then shows its text and gets the keys, and the program's latest
// text comes back at once with the focus.
TEST_F(BrlapiBrailleTest, TheDisplayIsOursOnlyWhileTheWindowHasTheFocus) {
    test_support::BrlapiClient reader; // a screen reader at the session's place, as Orca is
    ASSERT_TRUE(reader.Open(server));
    ASSERT_TRUE(reader.Write("ORCA: Firefox window"));
    ASSERT_TRUE(display.WaitFor("ORCA: Firefox window"));
    auto braille = Open();
    braille->Write("alpha");
    ASSERT_TRUE(display.WaitFor("alpha"));
    display.Send("LnDn");
    auto key = NextKey(*braille);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, vk::Down);
    EXPECT_FALSE(reader.ReadKey(100));

    braille->SetFocus(false, 0);
    ASSERT_TRUE(WaitHolding(*braille, false));
    braille->Write("beta"); // kept for later: the display is the reader's
    // brltty shows the reader's text with its next write (as Orca writes on every change of
    // focus); the keys are the reader's at once.
    ASSERT_TRUE(reader.Write("ORCA: Terminal"));
    EXPECT_EQ(display.WaitFor("ORCA: Terminal").value_or(display.Showing()), "ORCA: Terminal");
    display.Send("Route 3");
    EXPECT_TRUE(reader.ReadKey(2000)) << "the reader gets the display's keys";
    EXPECT_FALSE(braille->TakeEvent());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(display.Showing(), "ORCA: Terminal");

    braille->SetFocus(true, 0);
    EXPECT_EQ(display.WaitFor("beta").value_or(display.Showing()), "beta");
    display.Send("LnUp");
    key = NextKey(*braille);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, vk::Up);
    EXPECT_FALSE(reader.ReadKey(100));
    EXPECT_EQ(LogLines(logPath, "braille"), (std::vector<std::string>{"alpha", "beta"}));
}

// As an X client in a session whose terminal BrlAPI knows (WINDOWPATH), the program's
// display sits under its window, where a focus teller such as xbrlapi finds it: the teller's
// word alone switches between the program and the screen reader, at once.
TEST_F(BrlapiBrailleTest, UnderItsXWindowAFocusTellerSwitchesTheDisplay) {
    setenv("WINDOWPATH", "7", 1);
    test_support::BrlapiClient teller, reader; // xbrlapi first, then Orca, on the session's VT
    ASSERT_TRUE(teller.Open(server));
    ASSERT_TRUE(reader.Open(server));
    ASSERT_TRUE(reader.Write("ORCA: Firefox window"));
    constexpr int window = 0x2a00007, other = 0x1c00003;
    ASSERT_TRUE(teller.SetFocus(window));
    auto braille = Open();
    braille->SetFocus(true, window);
    braille->Write("alpha");
    ASSERT_TRUE(display.WaitFor("alpha")) << display.Showing();
    ASSERT_TRUE(teller.SetFocus(other));
    EXPECT_EQ(display.WaitFor("ORCA: Firefox window").value_or(display.Showing()),
              "ORCA: Firefox window");
    braille->SetFocus(false, window);
    ASSERT_TRUE(teller.SetFocus(window));
    braille->SetFocus(true, window);
    EXPECT_EQ(display.WaitFor("alpha").value_or(display.Showing()), "alpha");
    unsetenv("WINDOWPATH");
}

TEST_F(BrlapiBrailleTest, AfterTheServerRestartsTheNextTextArrives) {
    auto braille = Open();
    braille->Write("before");
    ASSERT_TRUE(display.WaitFor("before"));
    server.Stop();
    // The loss is told once, however many texts then find no server.
    auto lost = NextKey(*braille);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->type, EventType::BrailleLost);
    braille->Write("while it is away"); // lost with the server, and no harm done
    braille->Write("and again");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(braille->TakeEvent());
    ASSERT_TRUE(server.Start(display)) << server.Log();
    braille->Write("after");
    EXPECT_EQ(display.WaitFor("after").value_or(display.Showing()), "after");
    ASSERT_TRUE(WaitWritten(*braille, 2));
    std::vector<std::string> logged = LogLines(logPath, "braille");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "after");
    EXPECT_EQ(logged.front(), "before");
    // Its keys work on the new connection too.
    display.Send("LnDn");
    auto key = NextKey(*braille);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->type, EventType::KeyDown);
    EXPECT_EQ(key->key, vk::Down);
}

// Contracted braille with a liblouis table: "the" is one cell (dots 2-3-4-6) in English
// grade 2, "braille" three. The log keeps the text as the program gave it, and the
// display's keys work as before (a routing key is Enter, whatever cell it is on).
TEST_F(BrlapiBrailleTest, ALiblouisTableContractsTheText) {
    const std::string contracted = "\u282e\u2800\u2803\u2817\u2807"; // "the braille"
    struct Case {
        const char* what;
        std::vector<std::string> brltty; // the server's options
        std::string table;               // the user's (HALVICOR_BRAILLE_TABLE)
        std::string shown;
    } cases[] = {
        {"the user's table", {}, "en-us-g2.ctb", contracted},
        {"brltty's, in its way of naming one", {}, "louis:en-us-g2.ctb", contracted},
        {"brltty's contraction table", {"-c", "louis:en-us-g2.ctb"}, "", contracted},
        {"brltty's own table is not liblouis's", {"-c", "en-us-g2"}, "", "the braille"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.Start(display, c.brltty)) << server.Log();
        {
            BrlapiBraille braille(
                log, {.host = server.Host(), .auth = server.KeyFile(), .table = c.table});
            braille.Write("the braille");
            EXPECT_EQ(display.WaitFor(c.shown).value_or(display.Showing()), c.shown) << c.what;
            display.Send("Route 2");
            auto key = NextKey(braille);
            ASSERT_TRUE(key) << c.what;
            EXPECT_EQ(key->key, vk::Enter) << c.what;
        }
        EXPECT_EQ(LogLines(logPath, "braille").back(), "the braille");
    }
}

// A table liblouis cannot read is named once on stderr, and computer braille is shown.
TEST_F(BrlapiBrailleTest, AnUnreadableTableFallsBackToComputerBraille) {
    testing::internal::CaptureStderr();
    {
        BrlapiBraille braille(
            log, {.host = server.Host(), .auth = server.KeyFile(), .table = "no-such-table.ctb"});
        braille.Write("the braille");
        EXPECT_EQ(display.WaitFor("the braille").value_or(display.Showing()), "the braille");
        braille.Write("again");
        EXPECT_TRUE(display.WaitFor("again"));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no-such-table.ctb"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// Without any server: nothing is shown, logged or printed, however many texts come.
TEST(BrlapiBrailleAlone, NoServerDoesNothingAndSaysNothing) {
    TempDir dir;
    const std::string logPath = dir / "events.log";
    EventLog log(logPath);
    testing::internal::CaptureStderr();
    {
        BrlapiBraille braille(log, {.host = BrlttyServer::FreeHost()});
        for (int i = 0; i < 20; ++i) {
            braille.Write("text " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(braille.Written(), 0u);
        EXPECT_FALSE(braille.Connected());
        EXPECT_FALSE(braille.TakeEvent());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(LogLines(logPath, "braille").empty());
}

// A server that refuses us (a wrong key) is named once on stderr, not once per text.
TEST_F(BrlapiBrailleTest, ARefusingServerIsToldOnce) {
    test_support::WriteAll(dir / "wrong.key", "0123456789abcdef\n");
    testing::internal::CaptureStderr();
    {
        BrlapiBraille braille(log, {.host = server.Host(), .auth = dir / "wrong.key"});
        for (int i = 0; i < 5; ++i) {
            braille.Write("text " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(braille.Written(), 0u);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("braille display"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// A server that takes the connection and never answers holds only the worker: the texts
// are handed over and the display is let go at the end all the same.
TEST(BrlapiBrailleAlone, AHungServerHoldsNothingUp) {
    const std::string host = BrlttyServer::FreeHost();
    const std::string path = BrlttyServer::SocketPath(host).string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
    ASSERT_EQ(::listen(listener, 8), 0);
    EventLog log;
    {
        BrlapiBraille braille(log, {.host = host});
        for (int i = 0; i < 200; ++i)
            braille.Write("text " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(braille.Written(), 0u);
    }                  // returns although the worker still waits for the server's answer
    ::close(listener); // which now ends the worker's wait
    ::unlink(path.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
