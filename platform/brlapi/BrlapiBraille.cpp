#include "platform/brlapi/BrlapiBraille.h"

#include "platform/Keys.h"
#include "platform/brlapi/Contraction.h"
#include "platform/text/Utf8.h"

#include <brlapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
#include <utility>
#include <vector>

namespace platform {

namespace {

// Keys waiting beyond this many are dropped: nobody is taking them.
constexpr size_t kMaxKeys = 64;
// How long the end waits for the worker before leaving it behind (stuck in a server).
constexpr auto kStopWait = std::chrono::milliseconds(500);
// The worker's niceness, above the program's own.
constexpr int kNice = 10;
// How long a text waits before the worker wakes for it, so that the speech engine started by
// the same key has the processor first (its first samples take a few tenths of a ms).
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

// The text's characters. Control characters would show as nonsense cells, and a bad
// sequence would make the server refuse the whole write.
std::u32string ForDisplay(const std::string& text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8::NextCodePoint(text, pos);
        if (c < 0x20 || c == 0x7F) c = U' ';
        out += c;
    }
    return out;
}

std::string ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        utf8::AppendUtf8(out, c);
    return out;
}

// Whether the session names the virtual terminal it runs on, under which BrlAPI's focus
// tracking files the session's X windows (the library puts it in front of the path).
bool SessionHasTtyPath() {
    for (const char* name : {"WINDOWPATH", "XDG_VTNR"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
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
    State(EventLog& l, BrailleServer s)
        : log(&l), server(std::move(s)), sessionPath(SessionHasTtyPath()) {}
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
    // The window's focus as last told; the window is taken to have it until told otherwise
    // (without a window manager it may never be told).
    bool focused = true;
    uint64_t windowId = 0;
    bool focusChanged = false;
    std::deque<Event> keys;
    int socket = -1; // the connection's socket, for waking a worker stuck on it at the end

    // What reaches outside the worker: the event log and the window's wake.
    std::mutex outM;
    EventLog* log; // null once the owner is gone
    std::function<void()> wake;

    const BrailleServer server;
    const bool sessionPath;     // WINDOWPATH or XDG_VTNR tells the session's terminal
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
            bool focusChanged = false;
            {
                std::lock_guard<std::mutex> lock(s_->m);
                if (s_->quit) break;
                text.swap(s_->text);
                focusChanged = std::exchange(s_->focusChanged, false);
                focused_ = s_->focused;
                windowId_ = s_->windowId;
            }
            if (fd_ >= 0 && fds[2].revents) ReadKeys(); // a server gone is noticed here
            const bool regained = focusChanged && Refocus();
            if (text)
                Show(*text);
            else if (regained)
                ShowAgain();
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

    // A connection that holds the display (tty mode); only while the window has the focus.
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
        // A program started later must not hold the display for us after we let it go.
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        fd_ = fd;
        unsigned x = 0, y = 0;
        if (brlapi__getDisplaySize(Handle(), &x, &y) < 0 || !EnterTty()) {
            Complain("refused");
            Drop();
            return false;
        }
        ChooseTable();
        SetCells(static_cast<size_t>(x) * y);
        {
            std::lock_guard<std::mutex> lock(s_->m);
            s_->socket = fd;
        }
        s_->connected = true;
        return true;
    }

    // Takes the display where BrlAPI's focus tracking looks for an X client: the window
    // under the session's terminal (the library puts WINDOWPATH or XDG_VTNR in front), so
    // that a focus teller such as xbrlapi shows it only while it has the focus. Without a
    // terminal to put it under, or without a window, at the session's own place.
    bool EnterTty() {
        heldFor_ = windowId_;
        const int window = static_cast<int>(windowId_);
        const bool underWindow = s_->sessionPath && windowId_ != 0 && window > 0;
        return brlapi__enterTtyModeWithPath(Handle(), underWindow ? &window : nullptr,
                                            underWindow ? 1 : 0, nullptr) >= 0 &&
               brlapi__ignoreAllKeys(Handle()) >= 0 &&
               brlapi__acceptKeys(Handle(), brlapi_rangeType_command, kCommands,
                                  sizeof kCommands / sizeof kCommands[0]) >= 0 &&
               brlapi__acceptKeys(Handle(), brlapi_rangeType_key, kSymbols,
                                  sizeof kSymbols / sizeof kSymbols[0]) >= 0;
    }

    // The focus has changed. Lost, the connection goes, and with it the display and its
    // keys, to the client of the window that has the focus. (Leaving tty mode would keep the
    // connection, but BrlAPI keeps a little memory each time tty mode is entered again.)
    // Back, the display is taken again: true when the current text should be shown at once.
    bool Refocus() {
        if (!focused_) {
            resume_ = resume_ || fd_ >= 0;
            // Left first, which the server answers: the display is the other client's
            // before the program goes on (a closed socket is noticed only a moment later).
            if (fd_ >= 0) brlapi__leaveTtyMode(Handle());
            Drop();
            return false;
        }
        const bool resume = std::exchange(resume_, false);
        if (fd_ >= 0 && windowId_ != heldFor_) Drop(); // the display under the window's name
        if (fd_ >= 0 || !hasText_) return false;
        if (Connect()) return true;
        if (resume) TellLost(); // gone while another window had the focus
        return false;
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

    // Contracted braille with the table the user named, or the server's contraction table
    // when it is one of liblouis's; otherwise computer braille, which the server makes.
    void ChooseTable() {
        std::string table = LiblouisTableName(s_->server.table);
        if (table.empty()) {
            char name[256] = {};
            const ssize_t got =
                brlapi__getParameter(Handle(), BRLAPI_PARAM_LITERARY_BRAILLE_TABLE, 0,
                                     BRLAPI_PARAMF_GLOBAL, name, sizeof name - 1);
            const std::string server = got > 0 ? std::string(name, size_t(got)) : "";
            if (server.rfind("louis:", 0) == 0) table = LiblouisTableName(server);
        }
        if (table == table_) return;
        table_.clear();
        if (!table.empty() && !LiblouisTableUsable(table)) {
            if (!toldTable_)
                std::fprintf(stderr,
                             "halvicor2: braille table %s cannot be read; the display shows "
                             "computer braille\n",
                             table.c_str());
            toldTable_ = true;
        } else {
            table_ = table;
        }
        Translate();
    }

    // What the display shows of the text: its characters, or their contraction.
    void Translate() {
        cellText_ = printText_;
        if (!table_.empty())
            if (auto cells = LiblouisTranslate(table_, printText_)) cellText_ = std::move(*cells);
    }

    // The text's display-fulls on a display of `cells` cells.
    void SetCells(size_t cells) {
        const size_t begin = windows_.empty() ? 0 : windows_[window_].begin;
        cells_ = cells;
        windows_ = BrailleWindows(cellText_, cells_);
        // The same place of the text stays in view when the display's width changes.
        window_ = 0;
        while (window_ + 1 < windows_.size() && windows_[window_ + 1].begin <= begin)
            ++window_;
    }

    void Show(const std::string& text) {
        logged_ = text;
        hasText_ = true;
        printText_ = ForDisplay(text);
        Translate();
        windows_.clear();
        SetCells(cells_);
        ShowAgain();
    }

    // Puts the current text on the display when the display is ours.
    void ShowAgain() {
        if (!focused_) return;             // another window's: shown when the focus is back
        if (fd_ < 0 && !Connect()) return; // no display: shown when one is found
        if (!Put() && !Reconnect()) return;
        {
            std::lock_guard<std::mutex> lock(s_->outM);
            if (s_->log) s_->log->Write("braille", logged_);
        }
        s_->written++;
    }

    // Writes the current window of the text, blanks after it; an empty text blanks it all.
    bool Put() {
        if (cells_ == 0) return true; // a server without a display now: nothing to fill
        const BrailleWindow w = windows_.empty() ? BrailleWindow{} : windows_[window_];
        const std::u32string_view cells = std::u32string_view(cellText_).substr(w.begin, w.length);
        const std::string shown = ToUtf8(cells.empty() ? U" " : cells);
        brlapi_writeArguments_t a{};
        a.displayNumber = BRLAPI_DISPLAY_DEFAULT;
        a.regionBegin = 1;
        a.regionSize = -static_cast<int>(utf8::CodePointCount(shown));
        a.text = shown.data();
        a.textSize = static_cast<int>(shown.size());
        a.cursor = BRLAPI_CURSOR_OFF;
        a.charset = "UTF-8";
        return brlapi__write(Handle(), &a) == 0;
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
        if (windows_.size() < 2) return;
        if (forward ? window_ + 1 >= windows_.size() : window_ == 0) return;
        window_ = forward ? window_ + 1 : window_ - 1;
        if (!Put()) Reconnect();
    }

    // The connection failed under us (the server restarted or ended): once more on a new
    // one, showing what was shown, unless it was the end that cut it. When that fails too,
    // the program is told, once, and the next text looks for a server again.
    bool Reconnect() {
        Drop();
        if (!Quitting() && Connect() && Put()) return true;
        Drop();
        if (!Quitting()) TellLost();
        return false;
    }

    void TellLost() {
        {
            std::lock_guard<std::mutex> lock(s_->m);
            if (s_->keys.size() >= kMaxKeys) s_->keys.pop_front();
            s_->keys.push_back(Event{EventType::BrailleLost, 0, 0});
        }
        std::lock_guard<std::mutex> lock(s_->outM);
        if (s_->wake) s_->wake();
    }

    std::shared_ptr<State> s_;
    std::vector<unsigned char> handle_;
    int fd_ = -1;
    bool focused_ = true;
    bool resume_ = false;  // the focus went while a connection stood
    uint64_t heldFor_ = 0; // the window the display was taken for
    uint64_t windowId_ = 0;
    size_t cells_ = 0;
    std::string table_;                  // the liblouis table in use; empty: computer braille
    bool hasText_ = false;               // a text has come (an empty one blanks the display)
    std::string logged_;                 // the text as the program gave it
    std::u32string printText_;           // its characters, cleaned
    std::u32string cellText_;            // what the display shows of it
    std::vector<BrailleWindow> windows_; // its display-fulls
    size_t window_ = 0;                  // the one shown
    bool told_ = false;
    bool toldTable_ = false;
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
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->text = text;
    }
    // A text comes at the end of the key that has just started the voice: the worker is not
    // woken now, where it would compete with the engine's first samples, but by the timer a
    // moment later. A timer already set takes this text too (the worker clears the flag
    // before it looks).
    if (!state_->timerSet.exchange(true)) {
        itimerspec soon{};
        soon.it_value.tv_nsec = kSpeechFirstNs;
        ::timerfd_settime(state_->textTimer, 0, &soon, nullptr);
    }
}

void BrlapiBraille::SetFocus(bool focused, uint64_t windowId) {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(state_->m);
        if (state_->focused == focused && state_->windowId == windowId) return;
        state_->focused = focused;
        state_->windowId = windowId;
        state_->focusChanged = true;
    }
    // At once: the display changes hands, and no voice waits on it.
    const char one = 1;
    [[maybe_unused]] ssize_t n = ::write(state_->wakePipe[1], &one, 1);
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
