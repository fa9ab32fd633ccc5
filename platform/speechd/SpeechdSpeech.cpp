#include "SpeechdSpeech.h"
#include "platform/text/Utf8.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libspeechd.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

using Clock = ssip::Clock;
using ssip::Status;

// Notifications remembered, enough for the few utterances cut off in a row.
constexpr size_t NoticesKept = 64;
// Begins remembered for the begin bound.
constexpr size_t BeginsKept = 16;
// How long the voice list may take when it is read again after a reconnect, beside the
// texts: a service that has just started may take its time over it.
constexpr std::chrono::seconds RelistWithin{20};
// While the fallback speaks, how often the worker looks whether it has finished.
constexpr std::chrono::milliseconds QuietEvery{50};

std::string Normalized(std::string language) {
    for (char& c : language) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == '_') c = '-';
    }
    return language;
}

std::string BaseOf(const std::string& language) {
    const std::string n = Normalized(language);
    return n.substr(0, n.find('-'));
}

// 0: the user's very language ("en-us" for "en-US"), 1: the same language elsewhere
// ("en-gb"), 2: another language.
int Distance(const std::string& voice, const std::string& user) {
    if (user.empty()) return 2;
    const std::string v = Normalized(voice);
    if (v == user) return 0;
    return BaseOf(v) == BaseOf(user) ? 1 : 2;
}

// A text as the service takes it after SPEAK: valid UTF-8 (it refuses anything else, and
// then every text after it), lines ended by CR LF, a dot that begins a line doubled, and a
// line with a lone dot at the end.
std::string MessageBody(const std::string& raw) {
    const std::string text = utf8::ToValidUtf8(raw);
    std::string out;
    out.reserve(text.size() + 8);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    out += "\r\n.\r\n";
    return out;
}

// The command that says a typed character: the space bar as the key it is, any other
// character as itself; empty for one SSIP cannot carry (a control character).
std::string CharacterCommand(const std::string& character) {
    if (character == " ") return "KEY space";
    const std::string valid = utf8::ToValidUtf8(character);
    if (valid.empty() || utf8::CodePointCount(valid) != 1 ||
        std::any_of(valid.begin(), valid.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return {};
    return "CHAR " + valid;
}

// Takes a message libspeechd allocated.
std::string Taken(char* message, const char* otherwise) {
    std::string text = message ? message : otherwise;
    std::free(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string UserName() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    char buffer[1024];
    passwd entry{}, *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "unknown";
}

// A client name carries no blank, colon or line end.
std::string NamePart(std::string part) {
    for (char& c : part)
        if (c == ' ' || c == ':' || c == '\r' || c == '\n' || c == '\t') c = '_';
    return part;
}

const char* Said(Status status) {
    switch (status) {
    case Status::TimedOut:
        return "it takes the connection but does not answer";
    case Status::Broken:
        return "it answers with lines that are not its protocol's, or longer than 64 KiB";
    case Status::Closed:
        return "it closes the connection";
    case Status::Stopped:
        return "the program was asked to end while it waited";
    default:
        return "it does not answer";
    }
}

void Signal(int fd) {
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Drain(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// Waits on the connection (when open), the wake and the stop descriptors until one is
// ready or `timeoutMs` (-1: no end) passes. Returns the poll entries' events.
struct Ready {
    bool link = false, wake = false, stop = false;
};
Ready WaitOn(int linkFd, int wakeFd, int stopFd, int timeoutMs) {
    pollfd p[3] = {{stopFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {linkFd, POLLIN, 0}};
    const nfds_t count = linkFd >= 0 ? 3 : (wakeFd >= 0 ? 2 : 1);
    while (poll(p, count, timeoutMs) < 0 && errno == EINTR) {
    }
    return {count == 3 && p[2].revents != 0, count >= 2 && (p[1].revents & POLLIN) != 0,
            (p[0].revents & POLLIN) != 0};
}

// While a start is under way, SIGTERM and SIGINT also end it at once: the handler the
// program has for them (the window's, which ends the program once it runs) is called as
// well. Without a handler of the program's the signal ends the program itself.
std::atomic<int> startStopFd{-1};
struct sigaction previousTerm {
}, previousInt{};

void EndDuringStart(int sig, siginfo_t* info, void* context) {
    if (const int fd = startStopFd.load(); fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
    const struct sigaction& before = sig == SIGTERM ? previousTerm : previousInt;
    if (before.sa_flags & SA_SIGINFO)
        before.sa_sigaction(sig, info, context);
    else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
        before.sa_handler(sig);
}

// Puts EndDuringStart before the program's own handlers while it lives.
class StartSignals {
  public:
    explicit StartSignals(int stopFd) {
        int expected = -1;
        if (!startStopFd.compare_exchange_strong(expected, stopFd)) return; // another start
        for (auto [sig, before] :
             {std::pair{SIGTERM, &previousTerm}, std::pair{SIGINT, &previousInt}}) {
            struct sigaction now {};
            if (sigaction(sig, nullptr, &now) != 0) continue;
            const bool handled = (now.sa_flags & SA_SIGINFO)
                                     ? now.sa_sigaction != nullptr
                                     : now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
            if (!handled) continue;
            *before = now;
            struct sigaction ours = now;
            ours.sa_sigaction = &EndDuringStart;
            ours.sa_flags = (now.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
            if (sigaction(sig, &ours, nullptr) == 0) installed_.push_back(sig);
        }
        owner_ = true;
    }
    ~StartSignals() {
        for (int sig : installed_)
            sigaction(sig, sig == SIGTERM ? &previousTerm : &previousInt, nullptr);
        if (owner_) startStopFd = -1;
    }
    StartSignals(const StartSignals&) = delete;
    StartSignals& operator=(const StartSignals&) = delete;

  private:
    std::vector<int> installed_;
    bool owner_ = false;
};

int MsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return int(std::clamp<long long>(left.count(), 0, 60000));
}

} // namespace

std::vector<VoiceInfo> SpeechdSpeech::OrderVoices(const std::vector<ServiceVoice>& listed,
                                                  const std::string& userLanguage,
                                                  const std::string& module) {
    std::vector<VoiceInfo> voices;
    voices.push_back({"", module.empty() ? "Default voice" : "Default voice (" + module + ")",
                      Normalized(userLanguage)});
    const std::string user = Normalized(userLanguage);
    std::vector<std::pair<int, const ServiceVoice*>> order;
    order.reserve(listed.size());
    for (const auto& v : listed)
        order.emplace_back(Distance(v.language, user), &v);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < order.size() && voices.size() < MaxVoices; ++i) {
        const ServiceVoice& v = *order[i].second;
        voices.push_back({v.name, v.name, Normalized(v.language)});
    }
    return voices;
}

SpeechdSpeech::SpeechdSpeech(ISpeech& fallback, EventLog& log, Timing timing)
    : fallback_(fallback), log_(log), timing_(timing) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    link_.onNotice = [this](const ssip::Notice& n) { OnNotice(n); };
    if (wakeFd_ < 0 || stopFd_ < 0) {
        problem_ = "no event descriptor for its connection";
        lost_ = true;
        return;
    }
    // The program may be asked to end while the service keeps us waiting.
    StartSignals signals(stopFd_);
    worker_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ready_; });
}

SpeechdSpeech::~SpeechdSpeech() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Every wait of the worker and the lister polls this: they end at once, even inside
    // an exchange with a service that stopped answering.
    if (stopFd_ >= 0) Signal(stopFd_);
    if (worker_.joinable()) worker_.join();
    if (lister_.joinable()) lister_.join();
    link_.Close();
    if (wakeFd_ >= 0) close(wakeFd_);
    if (stopFd_ >= 0) close(stopFd_);
}

void SpeechdSpeech::Wake() {
    Signal(wakeFd_);
}

// Start

bool SpeechdSpeech::Start(Clock::time_point deadline, bool list, std::string& why) {
    char* error = nullptr;
    SPDConnectionAddress* found = spd_get_default_address(&error);
    if (!found) {
        why = Taken(error, "it has no address");
        return false;
    }
    std::free(error);
    ssip::Address address;
    if (found->method == SPD_METHOD_UNIX_SOCKET) {
        address.socketPath = found->unix_socket_name ? found->unix_socket_name : "";
    } else {
        address.host = found->inet_socket_host ? found->inet_socket_host : "";
        address.port = found->inet_socket_port;
    }
    SPDConnectionAddress__free(found);
    address_ = address;

    // The user's own service is started on demand, as its other clients do; one that
    // SPEECHD_ADDRESS names belongs to whoever named it (the service would refuse to
    // start there anyway).
    const char* named = std::getenv("SPEECHD_ADDRESS");
    Status opened = link_.Open(address, stopFd_, deadline);
    if (opened == Status::Closed && !(named && *named) && Spawn(address, deadline))
        opened = link_.Open(address, stopFd_, deadline);
    if (opened != Status::Ok) {
        why = opened == Status::Closed ? "nothing answers at " + address.Readable() : Said(opened);
        link_.Close();
        return false;
    }
    ssip::Reply reply;
    auto ask = [&](const std::string& command, ssip::Reply* into = nullptr) {
        const Status status = link_.Command(command, into ? *into : reply, deadline);
        if (status != Status::Ok) {
            why = Said(status);
            return false;
        }
        if (!(into ? *into : reply).Done()) {
            why = "it refuses the connection's settings";
            return false;
        }
        return true;
    };
    // Plain text: a name with "<" or "&" is read as it is. Rate, pitch, volume and voice
    // stay the user's own. Our texts cut off each other and nobody else's holds them back.
    const std::string client = "SET SELF CLIENT_NAME " + NamePart(UserName()) + ":halvicor2:main";
    ssip::Reply type, language, module;
    const bool ok = ask(client) && ask("SET SELF NOTIFICATION BEGIN ON") &&
                    ask("SET SELF NOTIFICATION END ON") && ask("SET SELF NOTIFICATION CANCEL ON") &&
                    ask("SET SELF PRIORITY IMPORTANT") && ask("GET VOICE_TYPE", &type) &&
                    ask("GET LANGUAGE", &language) && ask("GET OUTPUT_MODULE", &module);
    if (!ok) {
        link_.Close();
        return false;
    }
    // "251-VALUE", "251 OK GET RETURNED"
    auto value = [](const ssip::Reply& r) { return r.lines.size() > 1 ? r.lines[0] : ""; };
    voiceType_ = value(type).empty() ? "MALE1" : value(type);
    serviceLanguage_ = value(language);
    module_ = value(module);
    toldLanguage_ = serviceLanguage_;
    toldVoice_ = "";
    lastSaid_ = 0;
    if (list) {
        std::vector<VoiceInfo> voices;
        if (!ListVoices(link_, deadline, voices)) {
            why = "it does not give its voice list";
            link_.Close();
            return false;
        }
        std::lock_guard lock(mutex_);
        voices_ = std::move(voices);
    }
    return true;
}

// As the service's own clients start it: "--spawn" starts it only where the user allows
// it, and returns once it takes connections. Bounded like the rest of the start.
bool SpeechdSpeech::Spawn(const ssip::Address& address, Clock::time_point deadline) {
    if (address.socketPath.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string path = address.socketPath;
    char* argv[] = {const_cast<char*>("speech-dispatcher"),
                    const_cast<char*>("--spawn"),
                    const_cast<char*>("--communication-method"),
                    const_cast<char*>("unix_socket"),
                    const_cast<char*>("--socket-path"),
                    path.data(),
                    nullptr};
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "speech-dispatcher", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline || WaitOn(-1, -1, stopFd_, 10).stop) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lines "249-NAME<TAB>LANGUAGE<TAB>VARIANT", the last "249 OK VOICE LIST SENT"; a module
// that cannot list its voices gets an error reply, and speaks with its default alone.
bool SpeechdSpeech::ListVoices(ssip::Link& link, Clock::time_point deadline,
                               std::vector<VoiceInfo>& out) {
    ssip::Reply reply;
    if (link.Command("LIST SYNTHESIS_VOICES", reply, deadline) != Status::Ok) return false;
    std::vector<ServiceVoice> listed;
    if (reply.Done() && !reply.lines.empty()) {
        listed.reserve(reply.lines.size() - 1);
        for (size_t i = 0; i + 1 < reply.lines.size(); ++i) {
            const std::string& line = reply.lines[i];
            const size_t tab = line.find('\t');
            std::string name = line.substr(0, tab), language;
            if (tab != std::string::npos) {
                const size_t next = line.find('\t', tab + 1);
                language = line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1);
            }
            if (!name.empty()) listed.push_back({std::move(name), std::move(language)});
        }
    }
    out = OrderVoices(listed, serviceLanguage_, module_);
    return true;
}

void SpeechdSpeech::RefreshVoices() {
    // Read beside the worker, on a connection of its own: the texts must not wait for it.
    // One reading at a time; a list that does not come keeps the old one.
    if (listing_) return;
    if (lister_.joinable()) lister_.join();
    listing_ = true;
    lister_ =
        std::thread([this, address = address_, language = serviceLanguage_, module = module_] {
            ssip::Link link;
            const auto deadline = Clock::now() + RelistWithin;
            ssip::Reply reply;
            std::vector<VoiceInfo> voices;
            if (link.Open(address, stopFd_, deadline) == Status::Ok &&
                link.Command("SET SELF CLIENT_NAME " + NamePart(UserName()) + ":halvicor2:list",
                             reply, deadline) == Status::Ok) {
                ssip::Reply list;
                if (link.Command("LIST SYNTHESIS_VOICES", list, deadline) == Status::Ok) {
                    std::vector<ServiceVoice> listed;
                    for (size_t i = 0; list.Done() && i + 1 < list.lines.size(); ++i) {
                        const std::string& line = list.lines[i];
                        const size_t tab = line.find('\t');
                        const size_t next =
                            tab == std::string::npos ? tab : line.find('\t', tab + 1);
                        listed.push_back(
                            {line.substr(0, tab),
                             tab == std::string::npos
                                 ? std::string()
                                 : line.substr(tab + 1,
                                               next == std::string::npos ? next : next - tab - 1)});
                    }
                    voices = OrderVoices(listed, language, module);
                }
                (void)link.Command("QUIT", reply, Clock::now() + std::chrono::milliseconds(200));
            }
            if (!voices.empty()) {
                std::lock_guard lock(mutex_);
                voices_ = std::move(voices);
            }
            listing_ = false;
        });
}

// The worker

void SpeechdSpeech::Run() {
    // A write to a service that has just died must not end the program: the call fails.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::string why;
    const bool ok = Start(Clock::now() + timing_.start, true, why);
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
        if (!ok) {
            problem_ = why;
            lost_ = true;
        }
    }
    wake_.notify_all();
    if (!ok) return;
    while (Serve() && Recover()) {
    }
}

Clock::time_point SpeechdSpeech::StallDeadlineLocked() {
    return waitingSince_.value_or(Clock::now()) + BeginBoundLocked();
}

std::chrono::milliseconds SpeechdSpeech::BeginBound() {
    std::lock_guard lock(mutex_);
    return BeginBoundLocked();
}

std::chrono::milliseconds SpeechdSpeech::BeginBoundLocked() const {
    Clock::duration slowest{0};
    for (const auto& d : beginTimes_)
        slowest = std::max(slowest, d);
    const auto bound =
        std::chrono::duration_cast<std::chrono::milliseconds>(slowest) * timing_.beginFactor;
    return std::clamp(bound, timing_.beginFloor, timing_.beginCeiling);
}

bool SpeechdSpeech::Serve() {
    for (;;) {
        std::unique_lock lock(mutex_);
        if (stopping_) return false;
        if (!pending_ && !cancelWanted_) {
            // Nothing to send: the notifications are read, and a text handed over and not
            // begun in time finds the service stalled.
            if (waitingSince_ && Clock::now() >= StallDeadlineLocked()) {
                lock.unlock();
                GoLost(std::nullopt, "stalled");
                return true;
            }
            const int timeout = waitingSince_ ? MsUntil(StallDeadlineLocked()) : -1;
            lock.unlock();
            const Ready ready = WaitOn(link_.Fd(), wakeFd_, stopFd_, timeout);
            if (ready.stop) return false;
            if (ready.wake) Drain(wakeFd_);
            // A service that went away is found at the next text, which connects again.
            if (ready.link && link_.Poll() != Status::Ok) link_.Close();
            continue;
        }
        // Nothing to cut off when the last utterance has ended.
        const bool cancel = cancelWanted_ && lastSaid_ != 0 && !FinishedLocked(lastSaid_);
        cancelWanted_ = false;
        std::optional<Request> request = std::move(pending_);
        pending_.reset();
        const uint64_t generation = generation_;
        sending_ = request.has_value();
        sendingGeneration_ = generation;
        const Clock::time_point deadline = StallDeadlineLocked();
        lock.unlock();

        size_t id = 0;
        Sent sent = link_.IsOpen() ? Send(cancel, request, id, deadline) : Sent::Failed;
        bool reopened = false;
        // A service that restarted answers on a new connection, where the text is sent
        // once more. A text refused there too is skipped; its connection is made anew, as
        // the service refuses every text after one it refused.
        for (int attempt = 0; (sent == Sent::Failed || sent == Sent::Refused) && attempt < 2;
             ++attempt) {
            link_.Close();
            std::string why;
            if (!Start(deadline, false, why)) {
                if (Clock::now() >= deadline) {
                    GoLost(request, "stalled");
                } else {
                    std::fprintf(stderr, "halvicor: the system speech service is gone (%s)\n",
                                 why.c_str());
                    GoLost(request, "gone");
                }
                return true;
            }
            reopened = true;
            if (attempt == 0) {
                sent = Send(false, request, id, deadline);
            } else if (request) {
                std::fprintf(stderr, "halvicor: the system speech service refused a text: %s\n",
                             request->text.c_str());
                sent = Sent::Ok;
                id = 0;
            }
        }
        if (sent == Sent::Stopped) return false;
        if (sent == Sent::TimedOut) {
            GoLost(request, "stalled");
            return true;
        }
        // A service that started again may have other voices.
        if (reopened) RefreshVoices();
        lock.lock();
        sending_ = false;
        if (request) {
            lastSaid_ = id;
            unbegun_ = request;
            unbegunGeneration_ = generation;
            if (id != 0 && generation == generation_ && !FinishedLocked(id)) current_ = id;
            // Nothing to say (a text the service finds empty), or said already.
            if (id == 0 || FinishedLocked(id) || BegunLocked(id))
                HeardFromLocked(id, BegunLocked(id));
        } else if (!pending_) {
            // A stop the service has carried out: nothing is awaited.
            waitingSince_.reset();
        }
    }
}

SpeechdSpeech::Sent SpeechdSpeech::Exchange(const std::string& command, Clock::time_point deadline,
                                            ssip::Reply* into) {
    ssip::Reply reply;
    const Status status = link_.Command(command, into ? *into : reply, deadline);
    if (status == Status::TimedOut) return Sent::TimedOut;
    if (status == Status::Stopped) return Sent::Stopped;
    if (status != Status::Ok) return Sent::Failed;
    return (into ? *into : reply).Done() ? Sent::Ok : Sent::Refused;
}

SpeechdSpeech::Sent SpeechdSpeech::Send(bool cancel, const std::optional<Request>& request,
                                        size_t& messageId, Clock::time_point deadline) {
    if (!link_.IsOpen()) return Sent::Failed;
    Sent sent = Sent::Ok;
    auto step = [&](const std::string& command, ssip::Reply* reply = nullptr) {
        if (sent == Sent::Ok) sent = Exchange(command, deadline, reply);
        return sent == Sent::Ok;
    };
    // Our texts do not cut each other off by themselves at this priority.
    if (cancel && !step("CANCEL SELF")) return sent;
    if (!request) return Sent::Ok;
    std::string voice;
    {
        std::lock_guard lock(mutex_); // a new list may be coming in
        const int last = int(voices_.size()) - 1;
        voice = voices_[size_t(std::clamp(request->voiceIndex, 0, last))].id;
    }
    // The text's own language, where it is not the service's: the user's voice then
    // speaks it in that language. A language told may change the voice: it is told first.
    const std::string& code = request->language.code;
    const std::string language =
        code.empty() || BaseOf(code) == BaseOf(serviceLanguage_) ? serviceLanguage_ : code;
    if (language != toldLanguage_ && !language.empty()) {
        if (!step("SET SELF LANGUAGE " + language)) return sent;
        toldLanguage_ = language;
        toldVoice_.reset();
    }
    if (!voice.empty()) {
        if (toldVoice_ != voice && !step("SET SELF SYNTHESIS_VOICE " + voice)) return sent;
        toldVoice_ = voice;
    } else {
        // Back to the user's own voice: setting the voice type the service gave the
        // connection clears the synthesis voice. The synthesizer then applies the type only
        // from the message after the first (espeak-ng's module gives that first one voice
        // type -1, its default male voice, after any message in a named voice, ours or
        // another client's): a blank message, which says nothing, takes that first place.
        if (toldVoice_ != "" && !step("SET SELF VOICE_TYPE " + voiceType_)) return sent;
        toldVoice_ = "";
        ssip::Reply queued;
        if (!step("SPEAK") || (sent = [&] {
                                  const Status s = link_.Message(" \r\n.\r\n", queued, deadline);
                                  return s == Status::Ok         ? Sent::Ok
                                         : s == Status::TimedOut ? Sent::TimedOut
                                         : s == Status::Stopped  ? Sent::Stopped
                                                                 : Sent::Failed;
                              }()) != Sent::Ok)
            return sent;
    }
    ssip::Reply reply;
    const std::string character =
        request->character.empty() ? std::string() : CharacterCommand(request->character);
    if (!character.empty()) {
        sent = Exchange(character, deadline, &reply);
    } else {
        if (!step("SPEAK")) return sent;
        const Status s = link_.Message(MessageBody(request->text), reply, deadline);
        sent = s == Status::Ok         ? Sent::Ok
               : s == Status::TimedOut ? Sent::TimedOut
               : s == Status::Stopped  ? Sent::Stopped
                                       : Sent::Failed;
        // "227 OK MESSAGE CANCELED": nothing in it to say.
        if (sent == Sent::Ok && reply.code == 227) {
            messageId = 0;
            return Sent::Ok;
        }
        if (sent == Sent::Ok && !reply.Done()) sent = Sent::Refused;
    }
    if (sent != Sent::Ok) return sent;
    // "225-ID", "225 OK MESSAGE QUEUED"
    const long id =
        reply.code == 225 && reply.lines.size() > 1 ? std::atol(reply.lines[0].c_str()) : 0;
    if (id <= 0) return Sent::Failed;
    messageId = size_t(id);
    return Sent::Ok;
}

bool SpeechdSpeech::FinishedLocked(size_t messageId) const {
    return std::find(finished_.begin(), finished_.end(), messageId) != finished_.end();
}

bool SpeechdSpeech::BegunLocked(size_t messageId) const {
    return std::find(begun_.begin(), begun_.end(), messageId) != begun_.end();
}

void SpeechdSpeech::HeardFromLocked(size_t messageId, bool began) {
    if (messageId != lastSaid_) return;
    unbegun_.reset();
    if (began && waitingSince_) {
        beginTimes_.push_back(Clock::now() - handedAt_);
        if (beginTimes_.size() > BeginsKept) beginTimes_.pop_front();
    }
    // A newer text handed over since is awaited from its own hand-over.
    if (pending_ || sending_)
        waitingSince_ = handedAt_;
    else
        waitingSince_.reset();
}

void SpeechdSpeech::OnNotice(const ssip::Notice& notice) {
    constexpr int Begin = 701, End = 702, Cancel = 703;
    if (notice.code != Begin && notice.code != End && notice.code != Cancel) return;
    std::lock_guard lock(mutex_);
    auto& kept = notice.code == Begin ? begun_ : finished_;
    kept.push_back(notice.messageId);
    if (kept.size() > NoticesKept) kept.pop_front();
    if (notice.code != Begin && notice.messageId == current_) current_ = 0;
    HeardFromLocked(notice.messageId, notice.code == Begin);
}

void SpeechdSpeech::GoLost(const std::optional<Request>& inFlight, const std::string& why) {
    link_.Close();
    std::lock_guard lock(mutex_);
    // A newer text waiting is the one the user wants to hear; the one being handed over
    // counts only while nothing came after it.
    std::optional<Request> request = std::move(pending_);
    if (!request && inFlight && sendingGeneration_ == generation_) request = inFlight;
    if (!request && unbegun_ && unbegunGeneration_ == generation_) request = unbegun_;
    pending_.reset();
    unbegun_.reset();
    cancelWanted_ = false;
    sending_ = false;
    current_ = 0;
    waitingSince_.reset();
    if (why == "stalled")
        std::fprintf(stderr,
                     "halvicor: the system speech service has not begun a text within %lld ms; "
                     "the built-in voice speaks\n",
                     static_cast<long long>(BeginBoundLocked().count()));
    // Said here, under the lock, so that no later Speak can come before it; and before the
    // switch is seen, so that whoever sees it finds the notice under way.
    const auto voices = fallback_.GetVoices();
    if (!voices.empty()) {
        const TextLanguage& language = request ? request->language : language_;
        const int index = std::clamp(request ? request->voiceIndex : 0, 0, int(voices.size()) - 1);
        std::string utterance = language.lostNotice;
        if (request && !request->text.empty())
            utterance += (utterance.empty() ? "" : " ") + request->text;
        if (!utterance.empty()) {
            fallback_.SetLanguage(language);
            fallback_.Speak(index, utterance);
            log_.Write("speak", std::to_string(index), utterance);
        }
    }
    lost_ = true;
}

bool SpeechdSpeech::Recover() {
    for (;;) {
        if (WaitOn(-1, -1, stopFd_, int(timing_.retryEvery.count())).stop) return false;
        std::string why;
        if (!Start(Clock::now() + timing_.start, true, why)) continue;
        // Back once the built-in voice has finished what it says, never over it.
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return false;
                if (!fallback_.IsSpeaking()) {
                    ++generation_;
                    current_ = 0;
                    cancelWanted_ = false;
                    if (!language_.backNotice.empty()) {
                        pending_ = Request{0, language_.backNotice, {}, language_};
                        waitingSince_ = handedAt_ = Clock::now();
                        log_.Write("speak", "0", language_.backNotice);
                    }
                    lost_ = false;
                    Wake();
                    return true;
                }
            }
            const Ready ready = WaitOn(link_.Fd(), -1, stopFd_, int(QuietEvery.count()));
            if (ready.stop) return false;
            if (ready.link && link_.Poll() != Status::Ok) {
                link_.Close();
                break; // gone again: the next try comes in its time
            }
        }
    }
}

// What the program calls

void SpeechdSpeech::SetLanguage(const TextLanguage& language) {
    std::lock_guard lock(mutex_);
    language_ = language;
    if (lost_) fallback_.SetLanguage(language);
}

std::vector<VoiceInfo> SpeechdSpeech::GetVoices() {
    std::lock_guard lock(mutex_);
    if (lost_) return fallback_.GetVoices();
    return voices_;
}

std::string SpeechdSpeech::WhyNoVoices() {
    if (lost_) return fallback_.WhyNoVoices();
    return std::string(); // the service's default voice is always there
}

void SpeechdSpeech::Speak(int voiceIndex, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Forwarded under the lock: the switch back to the service sees it.
    if (lost_) return fallback_.Speak(voiceIndex, text);
    ++generation_;
    cancelWanted_ = true;
    current_ = 0;
    pending_.reset();
    if (!text.empty()) {
        pending_ = Request{voiceIndex, text, {}, language_};
        handedAt_ = Clock::now();
        if (!waitingSince_) waitingSince_ = handedAt_;
    }
    Wake();
}

void SpeechdSpeech::SpeakCharacter(int voiceIndex, const std::string& character,
                                   const std::string& said) {
    std::lock_guard lock(mutex_);
    if (lost_) return fallback_.SpeakCharacter(voiceIndex, character, said);
    ++generation_;
    cancelWanted_ = true;
    current_ = 0;
    pending_ = Request{voiceIndex, said, character, language_};
    handedAt_ = Clock::now();
    if (!waitingSince_) waitingSince_ = handedAt_;
    Wake();
}

void SpeechdSpeech::Pause() {
    std::lock_guard lock(mutex_);
    if (lost_) return fallback_.Pause();
    ++generation_;
    cancelWanted_ = true;
    current_ = 0;
    pending_.reset();
    Wake();
}

void SpeechdSpeech::Release() {
    if (lost_)
        fallback_.Release();
    else
        Pause();
}

bool SpeechdSpeech::IsSpeaking() {
    std::lock_guard lock(mutex_);
    if (lost_) return fallback_.IsSpeaking();
    return pending_.has_value() || (sending_ && sendingGeneration_ == generation_) || current_ != 0;
}

} // namespace platform
