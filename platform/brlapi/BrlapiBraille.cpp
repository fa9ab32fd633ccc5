#include "platform/brlapi/BrlapiBraille.h"

#include "platform/Keys.h"
#include "platform/text/Utf8.h"

#include <brlapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Keys waiting beyond this many are dropped: nobody is taking them.
constexpr size_t kMaxKeys = 64;
// How long the end waits for the worker before leaving it behind (stuck in a server).
constexpr auto kStopWait = std::chrono::milliseconds(500);
// The worker's niceness, above the program's own.
constexpr int kNice = 10;
// How long a text waits before the worker wakes for it, so that the speech engine starting
// on the same text has the processor first (its first samples take a few tenths of a ms).
constexpr long kSpeechFirstNs = 400'000;

// The keys the server hands to us; every other key stays the server's own.
constexpr brlapi_keyCode_t kCommands[] = {
    BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNUP,     BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNDN,
    BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE,    BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_BACK,
    BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_GUI_BACK, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
    BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT,
};
// The display's enter and escape: the server's pass-key commands, which BrlAPI reports as
// key symbols.
constexpr brlapi_keyCode_t kSymbols[] = {
    BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_LINEFEED,
    BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_ESCAPE,
};

bool IsCommand(brlapi_keyCode_t code, brlapi_keyCode_t command) {
    return (code & BRLAPI_KEY_TYPE_MASK) == BRLAPI_KEY_TYPE_CMD &&
           (code & BRLAPI_KEY_CODE_MASK) == command;
}

// Control characters would show as nonsense cells, and a bad sequence would make the
// server refuse the whole write.
std::string ForDisplay(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8::NextCodePoint(text, pos);
        if (c < 0x20 || c == 0x7F) c = U' ';
        utf8::AppendUtf8(out, c);
    }
    return out;
}

// A server error arriving on its own: the call that meets it fails and the connection is
// dropped, which is all we need. (BrlAPI's own handler would end the program.)
void BRLAPI_STDCALL IgnoreException(brlapi_handle_t*, int, brlapi_packetType_t, const void*,
                                    size_t) {}

// Errors that only say no server is there: the usual case, not worth a word.
bool NoServer(const brlapi_error_t& e) {
    if (e.brlerrno == BRLAPI_ERROR_CONNREFUSED || e.brlerrno == BRLAPI_ERROR_GAIERR) return true;
    return e.brlerrno == BRLAPI_ERROR_LIBCERR &&
           (e.libcerrno == ENOENT || e.libcerrno == ECONNREFUSED || e.libcerrno == ENOTDIR);
}

} // namespace

std::optional<Event> MapBrlapiKey(uint64_t code) {
    Event e;
    e.type = EventType::KeyDown;
    const brlapi_keyCode_t type = code & BRLAPI_KEY_TYPE_MASK;
    const brlapi_keyCode_t body = code & BRLAPI_KEY_CODE_MASK;
    if (type == BRLAPI_KEY_TYPE_CMD) {
        if ((body & BRLAPI_KEY_CMD_BLK_MASK) == BRLAPI_KEY_CMD_ROUTE)
            e.key = vk::Enter;
        else if (body == BRLAPI_KEY_CMD_LNUP)
            e.key = vk::Up;
        else if (body == BRLAPI_KEY_CMD_LNDN)
            e.key = vk::Down;
        else if (body == BRLAPI_KEY_CMD_BACK || body == BRLAPI_KEY_CMD_GUI_BACK)
            e.key = vk::Esc;
    } else if (type == BRLAPI_KEY_TYPE_SYM) {
        if (body == BRLAPI_KEY_SYM_LINEFEED)
            e.key = vk::Enter;
        else if (body == BRLAPI_KEY_SYM_ESCAPE)
            e.key = vk::Esc;
    }
    if (e.key == 0) return std::nullopt;
    if (code & BRLAPI_KEY_FLG_SHIFT) e.modifiers |= ModShift;
    if (code & BRLAPI_KEY_FLG_CONTROL) e.modifiers |= ModCtrl;
    if (code & BRLAPI_KEY_FLG_META) e.modifiers |= ModAlt;
    return e;
}

// What the caller's thread and the worker share. The worker holds it too, so that a worker
// left stuck in a hung server at the end touches nothing that is gone.
struct BrlapiBraille::State {
    State(EventLog& l, BrailleServer s) : log(&l), server(std::move(s)) {}
    ~State() {
        for (int fd : {wakePipe[0], wakePipe[1], textTimer})
            if (fd >= 0) ::close(fd);
    }

    // Texts and keys.
    std::mutex m;
    std::condition_variable finishedCv;
    bool quit = false;
    bool finished = false;
    std::optional<std::string> text; // the latest text not yet shown
    std::deque<Event> keys;
    int socket = -1; // the connection's socket, for waking a worker stuck on it at the end

    // What reaches outside the worker: the event log and the window's wake.
    std::mutex outM;
    EventLog* log; // null once the owner is gone
    std::function<void()> wake;

    const BrailleServer server;
    int wakePipe[2] = {-1, -1}; // wakes the worker for the end
    int textTimer = -1;         // fires a moment after a text comes
    std::atomic<bool> timerSet{false};
    std::atomic<uint64_t> written{0};
    std::atomic<bool> connected{false};
};

namespace {

using State = BrlapiBraille::State;

// The worker's side: one connection at a time, on this thread only.
class Worker {
  public:
    explicit Worker(std::shared_ptr<State> state) : s_(std::move(state)) {}
    ~Worker() { Drop(); }

    void Run() {
        // A write to a server that has gone raises SIGPIPE on this thread; blocked here it
        // only makes the write fail.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // The display comes second to the voice: on a busy machine this thread gives way.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);

        for (;;) {
            pollfd fds[3] = {
                {s_->wakePipe[0], POLLIN, 0}, {s_->textTimer, POLLIN, 0}, {fd_, POLLIN, 0}};
            if (::poll(fds, fd_ >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            char sink[64];
            while (::read(s_->wakePipe[0], sink, sizeof sink) > 0) {
            }
            uint64_t expiries = 0;
            if (::read(s_->textTimer, &expiries, sizeof expiries) > 0) s_->timerSet = false;
            std::optional<std::string> text;
            {
                std::lock_guard<std::mutex> lock(s_->m);
                if (s_->quit) break;
                text.swap(s_->text);
            }
            if (fd_ >= 0 && fds[2].revents) ReadKeys(); // a server gone is noticed here
            if (text) Show(*text);
            ClearPipeSignal(pipeSignal);
        }
        Drop();
        std::lock_guard<std::mutex> lock(s_->m);
        s_->finished = true;
        s_->finishedCv.notify_all();
    }

  private:
    brlapi_handle_t* Handle() { return reinterpret_cast<brlapi_handle_t*>(handle_.data()); }

    static void ClearPipeSignal(const sigset_t& set) {
        timespec none{0, 0};
        while (sigtimedwait(&set, nullptr, &none) > 0) {
        }
    }

    bool Quitting() {
        std::lock_guard<std::mutex> lock(s_->m);
        return s_->quit;
    }

    bool Connect() {
        handle_.assign(brlapi_getHandleSize(), 0);
        brlapi_connectionSettings_t wanted{
            s_->server.auth.empty() ? nullptr : s_->server.auth.c_str(),
            s_->server.host.empty() ? nullptr : s_->server.host.c_str()};
        const int fd = brlapi__openConnection(Handle(), &wanted, nullptr);
        if (fd < 0) {
            Complain("cannot connect");
            handle_.clear();
            return false;
        }
        brlapi__setExceptionHandler(Handle(), &IgnoreException);
        fd_ = fd;
        unsigned x = 0, y = 0;
        if (brlapi__getDisplaySize(Handle(), &x, &y) < 0 ||
            brlapi__enterTtyModeWithPath(Handle(), nullptr, 0, nullptr) < 0 ||
            brlapi__ignoreAllKeys(Handle()) < 0 ||
            brlapi__acceptKeys(Handle(), brlapi_rangeType_command, kCommands,
                               sizeof kCommands / sizeof kCommands[0]) < 0 ||
            brlapi__acceptKeys(Handle(), brlapi_rangeType_key, kSymbols,
                               sizeof kSymbols / sizeof kSymbols[0]) < 0) {
            Complain("refused");
            Drop();
            return false;
        }
        cells_ = static_cast<size_t>(x) * y;
        {
            std::lock_guard<std::mutex> lock(s_->m);
            s_->socket = fd;
        }
        s_->connected = true;
        return true;
    }

    void Drop() {
        if (fd_ < 0) return;
        {
            std::lock_guard<std::mutex> lock(s_->m);
            s_->socket = -1;
        }
        s_->connected = false;
        brlapi__closeConnection(Handle());
        handle_.clear();
        fd_ = -1;
    }

    // Says once why a server that is there will not have us; no server at all says nothing.
    void Complain(const char* what) {
        const brlapi_error_t e = brlapi_error;
        if (told_ || NoServer(e) || Quitting()) return; // the end cuts connections short
        told_ = true;
        std::fprintf(stderr, "halvicor2: braille display: %s: %s\n", what, brlapi_strerror(&e));
    }

    void Show(const std::string& text) {
        if (fd_ < 0 && !Connect()) return; // no display: the text is not kept
        shown_ = ForDisplay(text);
        length_ = utf8::CodePointCount(shown_);
        offset_ = 0;
        if (!Put() && !Reconnect()) return;
        {
            std::lock_guard<std::mutex> lock(s_->outM);
            if (s_->log) s_->log->Write("braille", text);
        }
        s_->written++;
    }

    // Writes the stretch of the shown text that begins at offset_, blanks after it.
    bool Put() {
        if (cells_ == 0) return true; // a server without a display now: nothing to fill
        const size_t from = utf8::CodePointPrefix(shown_, offset_);
        const std::string_view rest = std::string_view(shown_).substr(from);
        const size_t bytes = utf8::CodePointPrefix(rest, cells_);
        const size_t count = utf8::CodePointCount(rest.substr(0, bytes));
        brlapi_writeArguments_t w{};
        w.displayNumber = BRLAPI_DISPLAY_DEFAULT;
        w.regionBegin = 1;
        w.regionSize = -static_cast<int>(count);
        w.text = rest.data();
        w.textSize = static_cast<int>(bytes);
        w.cursor = BRLAPI_CURSOR_OFF;
        w.charset = "UTF-8";
        return count == 0 || brlapi__write(Handle(), &w) == 0;
    }

    void ReadKeys() {
        for (;;) {
            brlapi_keyCode_t code = 0;
            const int got = brlapi__readKey(Handle(), 0, &code);
            if (got < 0) {
                Reconnect();
                return;
            }
            if (got == 0) return;
            if (IsCommand(code, BRLAPI_KEY_CMD_FWINRT)) {
                Pan(true);
            } else if (IsCommand(code, BRLAPI_KEY_CMD_FWINLT)) {
                Pan(false);
            } else if (auto key = MapBrlapiKey(code)) {
                {
                    std::lock_guard<std::mutex> lock(s_->m);
                    if (s_->keys.size() < kMaxKeys) s_->keys.push_back(*key);
                }
                std::lock_guard<std::mutex> lock(s_->outM);
                if (s_->wake) s_->wake();
            }
        }
    }

    // The next or previous display-full of a text longer than the display.
    void Pan(bool forward) {
        if (cells_ == 0 || shown_.empty()) return;
        size_t next = offset_;
        if (forward && offset_ + cells_ < length_) next = offset_ + cells_;
        if (!forward) next = offset_ >= cells_ ? offset_ - cells_ : 0;
        if (next == offset_) return;
        offset_ = next;
        if (!Put()) Reconnect();
    }

    // The connection failed under us (the server restarted or ended): once more on a new
    // one, showing what was shown, unless it was the end that cut it. When that fails too,
    // the program is told, once, and the next text looks for a server again.
    bool Reconnect() {
        Drop();
        if (!Quitting() && Connect() && Put()) return true;
        Drop();
        if (Quitting()) return false;
        {
            std::lock_guard<std::mutex> lock(s_->m);
            if (s_->keys.size() >= kMaxKeys) s_->keys.pop_front();
            s_->keys.push_back(Event{EventType::BrailleLost, 0, 0});
        }
        std::lock_guard<std::mutex> lock(s_->outM);
        if (s_->wake) s_->wake();
        return false;
    }

    std::shared_ptr<State> s_;
    std::vector<unsigned char> handle_;
    int fd_ = -1;
    size_t cells_ = 0;
    std::string shown_; // what the display holds, cleaned
    size_t length_ = 0; // its characters
    size_t offset_ = 0; // the first one shown
    bool told_ = false;
};

} // namespace

BrlapiBraille::BrlapiBraille(EventLog& log, BrailleServer server)
    : state_(std::make_shared<State>(log, std::move(server))) {
    state_->textTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (state_->textTimer < 0 || ::pipe2(state_->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return; // no display then
    worker_ = std::thread([s = state_] { Worker(s).Run(); });
}

BrlapiBraille::~BrlapiBraille() {
    {
        std::lock_guard<std::mutex> lock(state_->outM);
        state_->log = nullptr;
        state_->wake = nullptr;
    }
    if (!worker_.joinable()) return;
    std::unique_lock<std::mutex> lock(state_->m);
    state_->quit = true;
    if (state_->socket >= 0) ::shutdown(state_->socket, SHUT_RDWR);
    const char one = 1;
    [[maybe_unused]] ssize_t n = ::write(state_->wakePipe[1], &one, 1);
    if (state_->finishedCv.wait_for(lock, kStopWait, [this] { return state_->finished; })) {
        lock.unlock();
        worker_.join();
    } else {
        worker_.detach(); // stuck connecting to a hung server; it holds its own state
    }
}

void BrlapiBraille::Write(const std::string& text) {
    if (text.empty() || !worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->text = text;
    }
    // The voice has just been started with the same text: the worker is not woken now, where
    // it would compete with the engine's first samples, but by the timer a moment later. A
    // timer already set takes this text too (the worker clears the flag before it looks).
    if (!state_->timerSet.exchange(true)) {
        itimerspec soon{};
        soon.it_value.tv_nsec = kSpeechFirstNs;
        ::timerfd_settime(state_->textTimer, 0, &soon, nullptr);
    }
}

std::optional<Event> BrlapiBraille::TakeEvent() {
    std::lock_guard<std::mutex> lock(state_->m);
    if (state_->keys.empty()) return std::nullopt;
    Event e = state_->keys.front();
    state_->keys.pop_front();
    return e;
}

void BrlapiBraille::SetKeyWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(state_->outM);
    state_->wake = std::move(wake);
}

uint64_t BrlapiBraille::Written() const {
    return state_->written;
}

bool BrlapiBraille::Connected() const {
    return state_->connected;
}

} // namespace platform
