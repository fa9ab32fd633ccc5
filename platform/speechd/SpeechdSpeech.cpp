#include "SpeechdSpeech.h"
#include "platform/text/Utf8.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libspeechd.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

const char* const SpeechdSpeech::LostNotice =
    "The system speech service is gone; the built-in voice speaks now.";
const char* const SpeechdSpeech::LostNoticePolish =
    "Systemowa usługa mowy przestała działać; mówi teraz wbudowany głos.";

namespace {

// Notifications remembered, enough for the few utterances cut off in a row.
constexpr size_t FinishedKept = 64;
// How long a stop waits for the text that follows it before it goes to the service alone.
constexpr std::chrono::milliseconds StopGrace{20};

// libspeechd's callbacks carry no pointer of ours, only the client id the service gave
// the connection: this table leads from it back to its owner.
struct Owners {
    std::mutex lock;
    std::vector<std::pair<size_t, SpeechdSpeech*>> table;
};

Owners& TheOwners() {
    static Owners owners;
    return owners;
}

void OnNotification(size_t messageId, size_t clientId, SPDNotificationType type) {
    Owners& owners = TheOwners();
    std::lock_guard lock(owners.lock);
    for (auto& [id, owner] : owners.table)
        if (id == clientId) owner->Notify(messageId, int(type));
}

void AddOwner(size_t clientId, SpeechdSpeech* owner) {
    Owners& owners = TheOwners();
    std::lock_guard lock(owners.lock);
    owners.table.emplace_back(clientId, owner);
}

void RemoveOwner(size_t clientId, SpeechdSpeech* owner) {
    Owners& owners = TheOwners();
    std::lock_guard lock(owners.lock);
    std::erase_if(owners.table,
                  [&](const auto& e) { return e.first == clientId && e.second == owner; });
}

// Takes a message libspeechd allocated.
std::string Taken(char* message, const char* otherwise) {
    std::string text = message ? message : otherwise;
    std::free(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A text as the service takes it after SPEAK: valid UTF-8 (it refuses anything else, and
// then every text after it), lines ended by CR LF, a dot that begins a line doubled, and a
// line with a lone dot at the end.
std::string Message(const std::string& raw) {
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

// How long the voice list may take at start; a service that is slower is taken as lost.
constexpr int ListTimeoutMs = 20000;
// How long a service may take to answer one exchange before it is taken as frozen.
constexpr int AnswerTimeoutMs = 3000;
constexpr std::chrono::milliseconds HangLimit{4000};
constexpr std::chrono::milliseconds WatchEvery{250};

int ConnectTo(const SPDConnectionAddress& address) {
    if (address.method == SPD_METHOD_UNIX_SOCKET) {
        if (!address.unix_socket_name) return -1;
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        if (std::strlen(address.unix_socket_name) >= sizeof where.sun_path) return -1;
        std::strcpy(where.sun_path, address.unix_socket_name);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0)
            return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.inet_socket_port);
    const char* host = address.inet_socket_host ? address.inet_socket_host : "127.0.0.1";
    if (getaddrinfo(host, port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

enum class Listed { Ok, Refused, Failed };

// The service's voice list, asked for on a connection of its own. libspeechd reads a long
// list (espeak-ng gives some 13000 voices) in time that grows with its square: seconds,
// and minutes under a memory checker. Lines are "249-NAME<TAB>LANGUAGE<TAB>VARIANT", the
// last "249 OK VOICE LIST SENT"; a module that cannot list its voices gets an error reply.
// `socket` (when given) shows the connection while it is open, so that it can be ended
// from another thread; `stop` (when given) set before it is shown ends the listing.
Listed ListVoices(const SPDConnectionAddress& address,
                  std::vector<SpeechdSpeech::ServiceVoice>& voices, int timeoutMs,
                  std::atomic<int>* socket = nullptr, const std::atomic<bool>* stop = nullptr) {
    const int fd = ConnectTo(address);
    if (fd < 0) return Listed::Failed;
    if (socket) *socket = fd;
    if (stop && *stop) {
        if (socket) *socket = -1;
        close(fd);
        return Listed::Failed;
    }
    const char ask[] = "LIST SYNTHESIS_VOICES\r\n";
    Listed result = send(fd, ask, sizeof ask - 1, MSG_NOSIGNAL) == ssize_t(sizeof ask - 1)
                        ? Listed::Ok
                        : Listed::Failed;
    std::string buffer, line;
    bool done = false;
    while (result == Listed::Ok && !done) {
        pollfd p{fd, POLLIN, 0};
        char chunk[65536];
        ssize_t n = 0;
        if (poll(&p, 1, timeoutMs) <= 0 || (n = recv(fd, chunk, sizeof chunk, 0)) <= 0) {
            result = Listed::Failed;
            break;
        }
        buffer.append(chunk, size_t(n));
        size_t start = 0;
        for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
            line.assign(buffer, start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() < 4 || line.compare(0, 3, "249") != 0) {
                result = Listed::Refused;
                break;
            }
            if (line[3] == ' ') {
                done = true;
                break;
            }
            const size_t tab = line.find('\t', 4);
            const std::string name = line.substr(4, tab - 4);
            std::string language;
            if (tab != std::string::npos) {
                const size_t next = line.find('\t', tab + 1);
                language = line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1);
            }
            if (!name.empty()) voices.push_back({name, language});
        }
        buffer.erase(0, start);
    }
    const char quit[] = "QUIT\r\n";
    (void)send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
    if (socket) *socket = -1;
    close(fd);
    return result;
}

enum class Probe { Absent, Silent, Answers };

// Whether a service listens at the address and answers there in time: libspeechd's own
// connection would wait for ever on one that accepts and never answers.
Probe ProbeService(const SPDConnectionAddress& address) {
    const int fd = ConnectTo(address);
    if (fd < 0) return Probe::Absent;
    const char quit[] = "QUIT\r\n"; // "231 HAPPY HACKING"
    Probe result = Probe::Silent;
    if (send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL) == ssize_t(sizeof quit - 1)) {
        pollfd p{fd, POLLIN, 0};
        char reply[64];
        if (poll(&p, 1, AnswerTimeoutMs) > 0 && recv(fd, reply, sizeof reply, 0) > 0)
            result = Probe::Answers;
    }
    close(fd);
    return result;
}

std::string Normalized(std::string language) {
    for (char& c : language) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == '_') c = '-';
    }
    return language;
}

// 0: the user's very language ("en-us" for "en-US"), 1: the same language elsewhere
// ("en-gb"), 2: another language.
int Distance(const std::string& voice, const std::string& user) {
    if (user.empty()) return 2;
    const std::string v = Normalized(voice);
    if (v == user) return 0;
    return v.substr(0, v.find('-')) == user.substr(0, user.find('-')) ? 1 : 2;
}

} // namespace

std::vector<VoiceInfo> SpeechdSpeech::OrderVoices(const std::vector<ServiceVoice>& listed,
                                                  const std::string& userLanguage,
                                                  const std::string& module) {
    std::vector<VoiceInfo> voices;
    voices.push_back({"", module.empty() ? "Default voice" : "Default voice (" + module + ")"});
    const std::string user = Normalized(userLanguage);
    std::vector<std::pair<int, const ServiceVoice*>> order;
    order.reserve(listed.size());
    for (const auto& v : listed)
        order.emplace_back(Distance(v.language, user), &v);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < order.size() && voices.size() < MaxVoices; ++i)
        voices.push_back({order[i].second->name, order[i].second->name});
    return voices;
}

SpeechdSpeech::SpeechdSpeech(ISpeech& fallback, EventLog& log) : fallback_(fallback), log_(log) {
    worker_ = std::thread([this] { Run(); });
    watchdog_ = std::thread([this] { Watch(); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ready_; });
}

SpeechdSpeech::~SpeechdSpeech() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        // A service that stopped answering holds the worker in a call: ending the socket
        // under it ends the call, so that the program can close.
        if (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
            const int fd = socket_.load();
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
        }
    }
    if (worker_.joinable()) worker_.join();
    listerStop_ = true;
    if (const int fd = listerSocket_.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
    if (lister_.joinable()) lister_.join();
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    Close();
}

bool SpeechdSpeech::Open() {
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    if (!address) {
        problem_ = Taken(error, "it has no address");
        return false;
    }
    error = nullptr;
    // The user's own service is started on demand, as its other clients do; one that
    // SPEECHD_ADDRESS names belongs to whoever named it (the service would refuse to
    // start there anyway).
    const char* named = std::getenv("SPEECHD_ADDRESS");
    const int autospawn = named && *named ? 0 : 1;
    // Asked first on a socket of our own: the library's failure reports leak, and it waits
    // for ever on a service that takes the connection and never answers.
    const Probe probe = ProbeService(*address);
    if (probe != Probe::Answers && (probe == Probe::Silent || !autospawn)) {
        problem_ = probe == Probe::Silent ? "it takes the connection but does not answer"
                                          : std::string("nothing answers at ") + named;
        SPDConnectionAddress__free(address);
        return false;
    }
    SPDConnection* c =
        spd_open2("halvicor2", "main", nullptr, SPD_MODE_THREADED, address, autospawn, &error);
    SPDConnectionAddress__free(address);
    if (!c) {
        problem_ = Taken(error, "it does not answer");
        return false;
    }
    std::free(error);
    c->callback_begin = c->callback_end = c->callback_cancel = &OnNotification;
    const int clientId = spd_get_client_id(c);
    if (clientId < 0) {
        spd_close(c);
        problem_ = "it gives no client id";
        return false;
    }
    AddOwner(size_t(clientId), this);
    connection_ = c;
    socket_ = c->socket;
    clientId_ = clientId;
    currentVoice_.clear();
    lastSaid_ = 0;
    // Plain text: a name with "<" or "&" is read as it is. Rate, pitch and volume stay the
    // user's own.
    // The "text" priority: a new text cuts off the one before it, only the latest is said.
    if (spd_set_data_mode(c, SPD_DATA_TEXT) != 0 ||
        spd_execute_command(c, "SET SELF PRIORITY TEXT") != 0 ||
        spd_set_notification_on(c, SPD_BEGIN) != 0 || spd_set_notification_on(c, SPD_END) != 0 ||
        spd_set_notification_on(c, SPD_CANCEL) != 0) {
        Close();
        problem_ = "it refuses the connection's settings";
        return false;
    }
    // The user's own voice, to come back to after a voice of the list: setting the voice
    // type the service gave the connection clears the synthesis voice.
    char* reply = nullptr;
    defaultVoiceType_ = "MALE1";
    if (spd_execute_command_with_reply(c, "GET VOICE_TYPE", &reply) == 0 && reply &&
        std::strncmp(reply, "251-", 4) == 0) {
        const std::string type(reply + 4, std::strcspn(reply + 4, "\r\n"));
        if (!type.empty()) defaultVoiceType_ = type;
    }
    std::free(reply);
    userLanguage_ = Taken(spd_get_language(c), "");
    module_ = Taken(spd_get_output_module(c), "");
    return true;
}

void SpeechdSpeech::Close() {
    if (!connection_) return;
    socket_ = -1;
    spd_close(connection_);
    RemoveOwner(size_t(clientId_), this);
    connection_ = nullptr;
    clientId_ = -1;
}

bool SpeechdSpeech::LoadVoices(const std::string& language, const std::string& module) {
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    std::free(error);
    std::vector<ServiceVoice> listed;
    // A module that cannot list its voices still speaks with its default.
    const bool read = address && ListVoices(*address, listed, ListTimeoutMs, &listerSocket_,
                                            &listerStop_) != Listed::Failed;
    if (address) SPDConnectionAddress__free(address);
    if (!read) return false;
    auto voices = OrderVoices(listed, language, module);
    std::lock_guard lock(mutex_);
    voices_ = std::move(voices);
    return true;
}

bool SpeechdSpeech::ReadVoices() {
    if (LoadVoices(userLanguage_, module_)) return true;
    problem_ = "it does not give its voice list";
    return false;
}

void SpeechdSpeech::RefreshVoices() {
    // Read beside the worker: a service that has just started may take seconds over its
    // list, and the texts must not wait for it. One reading at a time; a list that does
    // not come keeps the old one.
    if (listing_) return;
    if (lister_.joinable()) lister_.join();
    listing_ = true;
    lister_ = std::thread([this, language = userLanguage_, module = module_] {
        LoadVoices(language, module);
        listing_ = false;
    });
}

bool SpeechdSpeech::FinishedLocked(size_t messageId) const {
    return std::find(finished_.begin(), finished_.end(), messageId) != finished_.end();
}

void SpeechdSpeech::Notify(size_t messageId, int type) {
    if (type != SPD_EVENT_END && type != SPD_EVENT_CANCEL) return;
    std::lock_guard lock(mutex_);
    finished_.push_back(messageId);
    if (finished_.size() > FinishedKept) finished_.pop_front();
    if (messageId == current_) current_ = 0;
}

SpeechdSpeech::Sent SpeechdSpeech::Send(bool cancel, const std::optional<Request>& request,
                                        size_t& messageId) {
    if (!connection_) return Sent::ConnectionGone;
    if (cancel && spd_cancel(connection_) != 0) return Sent::Failed;
    if (!request) return Sent::Ok;
    std::string voice;
    {
        std::lock_guard lock(mutex_); // a new list may be coming in
        const int last = int(voices_.size()) - 1;
        voice = voices_[size_t(std::clamp(request->voiceIndex, 0, last))].id;
    }
    if (voice != currentVoice_) {
        const int failed =
            voice.empty() ? spd_execute_command(
                                connection_, ("SET SELF VOICE_TYPE " + defaultVoiceType_).c_str())
                          : spd_set_synthesis_voice(connection_, voice.c_str());
        if (failed != 0) return Sent::Failed;
        currentVoice_ = voice;
    }
    // Told as spd_say would, less its priority command before every text (the priority is
    // set once per connection): one exchange fewer before the service has the text.
    if (spd_execute_command_wo_mutex(connection_, "SPEAK") != 0) return Sent::Failed;
    char* reply =
        spd_send_data_wo_mutex(connection_, Message(request->text).c_str(), SPD_WAIT_REPLY);
    // "225-ID\r\n225 OK MESSAGE QUEUED"
    const long id = reply && std::strncmp(reply, "225-", 4) == 0 ? std::atol(reply + 4) : 0;
    std::free(reply);
    if (id <= 0) return Sent::Failed;
    messageId = size_t(id);
    return Sent::Ok;
}

void SpeechdSpeech::Run() {
    // A write to a service that has just died must not end the program: the call fails.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Serve();
    std::lock_guard lock(mutex_);
    done_ = true;
    wake_.notify_all();
}

void SpeechdSpeech::Serve() {
    const bool ok = Open() && ReadVoices();
    if (!ok) Close();
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
        if (!ok) lost_ = true;
    }
    wake_.notify_all();
    if (!ok) return;

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_ || cancelWanted_; });
        // A stop is nearly always followed at once by the next text (the shell stops, then
        // speaks), and a text cuts off the one before by itself: the service's "text"
        // priority says only the latest. A cancel of its own would hold the text up until
        // the synthesizer has stopped (tens of milliseconds with espeak-ng).
        if (!pending_ && !stopping_)
            wake_.wait_for(lock, StopGrace, [this] { return stopping_ || pending_.has_value(); });
        if (stopping_) return;
        // Nothing to cut off when the last utterance has ended.
        const bool cancel =
            cancelWanted_ && !pending_ && lastSaid_ != 0 && !FinishedLocked(lastSaid_);
        cancelWanted_ = false;
        std::optional<Request> request = std::move(pending_);
        pending_.reset();
        const uint64_t generation = generation_;
        sending_ = request.has_value();
        sendingGeneration_ = generation;
        lock.unlock();

        size_t id = 0;
        Sent sent = Watched(cancel, request, id);
        bool reopened = false;
        // A service that restarted answers on a new connection, where the text is sent
        // once more. A text refused there too is skipped; its connection is made anew, as
        // the service refuses every text after one it refused.
        for (int attempt = 0; sent != Sent::Ok && attempt < 2; ++attempt) {
            Close();
            lock.lock();
            const bool stopping = stopping_; // the call was ended by the destructor
            lock.unlock();
            if (stopping) return;
            if (!Open()) {
                lock.lock();
                std::fprintf(stderr, "halvicor: the system speech service is gone (%s)\n",
                             problem_.c_str());
                GoLostLocked(generation == generation_ ? std::move(request) : std::nullopt);
                return;
            }
            reopened = true;
            if (attempt == 0) {
                sent = Watched(false, request, id);
            } else if (request) {
                std::fprintf(stderr, "halvicor: the system speech service refused a text: %s\n",
                             request->text.c_str());
            }
        }
        // A service that started again may have other voices.
        if (reopened) RefreshVoices();
        lock.lock();
        sending_ = false;
        if (sent == Sent::Ok && request) {
            lastSaid_ = id;
            if (generation == generation_ && !FinishedLocked(id)) current_ = id;
        }
    }
}

SpeechdSpeech::Sent SpeechdSpeech::Watched(bool cancel, const std::optional<Request>& request,
                                           size_t& messageId) {
    // Marked, not told: waking the watchdog for every text would cost the text its time.
    callSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    const Sent sent = Send(cancel, request, messageId);
    callSince_ = 0;
    return sent;
}

void SpeechdSpeech::Watch() {
    // A service that stops answering (stopped, swapped out, wedged) would hold the worker
    // in a call for ever, and the user in silence: after HangLimit its connection is ended
    // under the call, which then fails, and the worker reconnects or hands over to the
    // fallback as for a service that went away.
    std::unique_lock lock(watchMutex_);
    // Once lost, the worker never talks to the service again.
    while (!watchWake_.wait_for(lock, WatchEvery, [this] { return watchStop_ || lost_; })) {
        const auto since = callSince_.load();
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        if (since != 0 && std::chrono::steady_clock::duration(now - since) > HangLimit) {
            const int fd = socket_.load();
            if (fd < 0) continue;
            std::fprintf(stderr,
                         "halvicor: the system speech service has not answered for "
                         "%lld s; connecting again\n",
                         static_cast<long long>(HangLimit.count() / 1000));
            shutdown(fd, SHUT_RDWR);
            callSince_ = 0; // told once for this call
        }
    }
}

void SpeechdSpeech::GoLostLocked(std::optional<Request> request) {
    // A newer text waiting is the one the user wants to hear.
    if (pending_) request = std::move(pending_);
    pending_.reset();
    sending_ = false;
    current_ = 0;
    // Said here, under the lock, so that no later Speak can come before it; and before the
    // switch is seen, so that whoever sees it finds the notice under way.
    const auto voices = fallback_.GetVoices();
    if (!voices.empty()) {
        const int index = std::clamp(request ? request->voiceIndex : 0, 0, int(voices.size()) - 1);
        std::string utterance = noticeLanguage_ == 1 ? LostNoticePolish : LostNotice;
        if (request && !request->text.empty()) utterance += " " + request->text;
        fallback_.Speak(index, utterance);
        log_.Write("speak", std::to_string(index), utterance);
    }
    lost_ = true;
}

bool SpeechdSpeech::Forwarding() {
    return lost_;
}

std::vector<VoiceInfo> SpeechdSpeech::GetVoices() {
    if (Forwarding()) return fallback_.GetVoices();
    std::lock_guard lock(mutex_);
    return voices_;
}

std::string SpeechdSpeech::WhyNoVoices() {
    if (Forwarding()) return fallback_.WhyNoVoices();
    return std::string(); // the service's default voice is always there
}

void SpeechdSpeech::Speak(int voiceIndex, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        if (!lost_) {
            ++generation_;
            cancelWanted_ = true;
            current_ = 0;
            pending_.reset();
            if (!text.empty()) pending_ = Request{voiceIndex, text};
            wake_.notify_all();
            return;
        }
    }
    fallback_.Speak(voiceIndex, text);
}

void SpeechdSpeech::Pause() {
    {
        std::lock_guard lock(mutex_);
        if (!lost_) {
            ++generation_;
            cancelWanted_ = true;
            current_ = 0;
            pending_.reset();
            wake_.notify_all();
            return;
        }
    }
    fallback_.Pause();
}

void SpeechdSpeech::Release() {
    if (Forwarding())
        fallback_.Release();
    else
        Pause();
}

bool SpeechdSpeech::IsSpeaking() {
    {
        std::lock_guard lock(mutex_);
        if (!lost_)
            return pending_.has_value() || (sending_ && sendingGeneration_ == generation_) ||
                   current_ != 0;
    }
    return fallback_.IsSpeaking();
}

} // namespace platform
