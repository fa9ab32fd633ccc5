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

class BrlapiBrailleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        ASSERT_TRUE(server.Start(display)) << server.Log();
    }

    std::unique_ptr<BrlapiBraille> Open() {
        return std::make_unique<BrlapiBraille>(log, BrailleServer{server.Host(), server.KeyFile()});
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
        {"up", "up"}, // nothing of the longer text before is left
        {"WYJŚCIE Z PROGRAMU? nie", "WYJŚCIE Z PROGRAMU? nie"},
        {"two\tlines\nhere", "two lines here"}, // control characters as blanks
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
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
}

TEST_F(BrlapiBrailleTest, ATextLongerThanTheDisplayPansOnItsKeys) {
    auto braille = Open();
    const std::string first = "Track 07 - Moonlight Sonata, first move"; // 39 characters
    const std::string text = first + "ment, Adagio sostenuto.mp3";       // 65 characters
    braille->Write(text);
    ASSERT_TRUE(display.WaitFor(text.substr(0, 40))) << display.Showing();
    display.Send("FWinRt");
    EXPECT_EQ(display.WaitFor(text.substr(40)).value_or(display.Showing()), text.substr(40));
    display.Send("FWinRt"); // at the end: stays; the next key shows the first part again
    display.Send("FWinLt");
    EXPECT_EQ(display.WaitFor(text.substr(0, 40)).value_or(display.Showing()), text.substr(0, 40));
    EXPECT_FALSE(braille->TakeEvent()) << "panning is the display's own business";
    EXPECT_EQ(braille->Written(), 1u);
    EXPECT_EQ(LogLines(logPath, "braille").size(), 1u);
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

// Without any server: nothing is shown, logged or printed, however many texts come.
TEST(BrlapiBrailleAlone, NoServerDoesNothingAndSaysNothing) {
    TempDir dir;
    const std::string logPath = dir / "events.log";
    EventLog log(logPath);
    testing::internal::CaptureStderr();
    {
        BrlapiBraille braille(log, {BrlttyServer::FreeHost(), ""});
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
        BrlapiBraille braille(log, {server.Host(), dir / "wrong.key"});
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
        BrlapiBraille braille(log, {host, ""});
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
