#include "platform/Keys.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<EventType> Drain(SdlWindow& w, int ms) {
    std::vector<EventType> types;
    const Uint64 end = SDL_GetTicks64() + ms;
    while (SDL_GetTicks64() < end)
        if (auto e = w.WaitEvent(static_cast<int>(end - SDL_GetTicks64())))
            types.push_back(e->type);
    return types;
}

// Activate and Deactivate take turns, starting from `active`. Other windows on a shared
// display may move the focus at any time, so tests check this rather than exact counts.
bool FocusAlternates(const std::vector<EventType>& types, bool active) {
    for (EventType t : types) {
        if (t == EventType::Activate && active) return false;
        if (t == EventType::Deactivate && !active) return false;
        if (t == EventType::Activate || t == EventType::Deactivate) active = !active;
    }
    return true;
}

// A window on the display, or a skipped test where there is none.
class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        if (!std::getenv("DISPLAY") || !window.Open("Halvicor test", 800, 600, error))
            GTEST_SKIP() << "no display: " << error;
    }
    SdlWindow window;
};

} // namespace

TEST(SdlWindowOpen, FailsWithSdlsReasonWhenThereIsNoDisplay) {
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ScopedEnv display("DISPLAY", ":59999");
    SdlWindow window;
    std::string error;
    EXPECT_FALSE(window.Open("Halvicor test", 800, 600, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(window.Width(), 0);
    EXPECT_FALSE(window.PollEvent());
}

TEST_F(SdlWindowTest, FirstShowActivatesThenPaints) {
    EXPECT_GE(window.Width(), 800);
    EXPECT_GE(window.Height(), 600);
    auto first = window.WaitEvent(1000);
    auto second = window.WaitEvent(1000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->type, EventType::Activate);
    EXPECT_EQ(second->type, EventType::Paint);
    // Focus arriving later does not activate twice.
    EXPECT_TRUE(FocusAlternates(Drain(window, 300), true));
}

TEST_F(SdlWindowTest, StretchedPicturesReachTheWindowSurface) {
    SdlCanvas list(900, 450);
    list.Fill(colors::Green);
    window.FillBlack();
    const int w = window.Width(), h = window.Height();
    window.Stretch(list, {0, 0, w, h - 200});
    window.Flush();
    SDL_Surface* s = SDL_GetWindowSurface(window.Handle());
    ASSERT_NE(s, nullptr);
    auto at = [&](int x, int y) {
        Uint32 v = 0;
        SDL_memcpy(&v, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
        Color c;
        SDL_GetRGB(v, s->format, &c.r, &c.g, &c.b);
        return c;
    };
    EXPECT_EQ(at(0, 0), colors::Green);
    EXPECT_EQ(at(w - 1, h - 201), colors::Green);
    EXPECT_EQ(at(w / 2, h - 100), colors::Black);
}

TEST_F(SdlWindowTest, ResizeIsFollowedByAPaint) {
    Drain(window, 200);
    SDL_SetWindowSize(window.Handle(), 1000, 700);
    auto types = Drain(window, 1000);
    auto resize = std::find(types.begin(), types.end(), EventType::Resize);
    ASSERT_NE(resize, types.end());
    EXPECT_NE(std::find(resize, types.end(), EventType::Paint), types.end());
    EXPECT_EQ(window.Width(), 1000);
    EXPECT_EQ(window.Height(), 700);
}

TEST_F(SdlWindowTest, KeysFocusAndQuitBecomePlatformEvents) {
    std::vector<EventType> types = Drain(window, 200); // from the first Activate on
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym = {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, 0};
    push(key);
    key.key.repeat = 1;
    key.key.keysym = {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LCTRL | KMOD_CAPS, 0};
    push(key);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(focus);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);

    std::vector<Event> keys;
    while (auto e = window.WaitEvent(200)) {
        types.push_back(e->type);
        if (e->type == EventType::KeyDown) keys.push_back(*e);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, vk::Ctrl);
    EXPECT_EQ(keys[0].modifiers, ModCtrl);
    EXPECT_EQ(keys[1].key, vk::Down);
    EXPECT_EQ(keys[1].modifiers, ModCtrl);
    EXPECT_TRUE(FocusAlternates(types, false));
    EXPECT_GE(std::count(types.begin(), types.end(), EventType::Activate), 2);
    EXPECT_NE(std::find(types.begin(), types.end(), EventType::Quit), types.end());
}

TEST_F(SdlWindowTest, WaitEventTimesOut) {
    Drain(window, 200);
    bool timedOut = false; // other windows on the display may still send the odd event
    for (int i = 0; i < 20 && !timedOut; ++i) {
        const Uint64 start = SDL_GetTicks64();
        if (!window.WaitEvent(50)) {
            timedOut = true;
            EXPECT_GE(SDL_GetTicks64() - start, 45u);
        }
    }
    EXPECT_TRUE(timedOut);
}

// The wake comes from another thread while the window waits without a time-out; a key
// pushed seconds later would end a wait that the wake did not.
TEST_F(SdlWindowTest, AWakeFromAnotherThreadEndsTheWaitAndALookPassesOverIt) {
    Drain(window, 200);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym = {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0};
    std::mutex mutex;
    std::condition_variable cv;
    bool ended = false;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window.Wake();
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return ended; })) SDL_PushEvent(&key);
    });
    bool keyFirst = false;
    while (auto e = window.WaitEvent(-1))
        if (e->type == EventType::KeyDown) {
            keyFirst = true;
            break;
        }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    cv.notify_all();
    other.join();
    EXPECT_FALSE(keyFirst) << "the wait ended with the key, not the wake";

    Drain(window, 200);
    // A look ends where SDL's current round of events ends; one left open by the waits
    // above would end it before the wake. Closed here, the next look starts a new round.
    while (window.PollEvent()) {
    }
    window.Wake();
    SDL_PushEvent(&key);
    std::optional<Event> e;
    while ((e = window.PollEvent()) && e->type != EventType::KeyDown) {
        // focus events of other windows on the display
    }
    ASSERT_TRUE(e) << "the look stopped at the wake";
    EXPECT_EQ(e->key, vk::Down);
}
