#pragma once
// A speech-dispatcher daemon of the test's own: its configuration folder, a private socket,
// the espeak-ng module with its sound sent to libao's null driver (no sound device needed),
// a protocol log from which the test reads what the daemon was asked to do, and the
// module's debug log, which shows the voice each message was synthesized with. It runs in
// its own process group, so that stopping it stops its module too; nothing outlives it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

class SpeechDaemon {
  public:
    // What the protocol log shows, in order.
    struct Event {
        enum Kind { Say, Voice, Cancel, Begin, End, Canceled, Char, Language } kind;
        // Say: the text; Voice: the voice's name, "" for the default; Char: what CHAR or
        // KEY named ("A", "space"); Language: the code
        std::string text;
        size_t id = 0;    // Say, Begin, End, Canceled: the message id
        double when = 0;  // seconds since the epoch, as the daemon's clock read it
        std::string type; // Voice: the voice type the default was set back to
    };

    // `settings`: more lines of the daemon's configuration, as a user's would set it up.
    explicit SpeechDaemon(const std::filesystem::path& dir, const std::string& settings = "")
        : dir_(dir) {
        namespace fs = std::filesystem;
        for (const char* sub : {"conf/modules", "log", "home", "run", "xdg"})
            fs::create_directories(dir_ / sub);
        {
            // The module as installed, its debug log on.
            std::ifstream module("/etc/speech-dispatcher/modules/espeak-ng.conf");
            std::ofstream conf(dir_ / "conf/modules/espeak-ng.conf");
            for (std::string line; std::getline(module, line);)
                conf << (line.rfind("Debug ", 0) == 0 ? "Debug 1" : line) << "\n";
        }
        std::ofstream(dir_ / "home/.libao") << "default_driver=null\nquiet\n";
        Configure(settings);
        Start();
    }
    ~SpeechDaemon() { Stop(); }
    SpeechDaemon(const SpeechDaemon&) = delete;
    SpeechDaemon& operator=(const SpeechDaemon&) = delete;

    // Writes the configuration the next Start reads.
    void Configure(const std::string& settings) {
        std::ofstream(dir_ / "conf/speechd.conf")
            << "CommunicationMethod \"unix_socket\"\n"
            << "SocketPath \"" << Socket() << "\"\n"
            << "Timeout 0\nLogLevel 3\n"
            << "LogDir \"" << (dir_ / "log").string() << "\"\n"
            << "CustomLogFile \"protocol\" \"" << ProtocolLog() << "\"\n"
            << "AudioOutputMethod \"libao\"\n"
            << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
            << "DefaultModule espeak-ng\n"
            << settings;
    }

    std::string Socket() const { return (dir_ / "sock").string(); }
    std::string Address() const { return "unix_socket:" + Socket(); }
    std::string ProtocolLog() const { return (dir_ / "log/protocol.log").string(); }
    std::string ModuleLog() const { return (dir_ / "log/espeak-ng.log").string(); }

    // Starts the daemon (again) and waits until it takes connections.
    void Start() {
        std::filesystem::remove(ProtocolLog());
        std::filesystem::remove(ModuleLog());
        std::filesystem::remove(Socket());
        const std::string conf = (dir_ / "conf").string(), sock = Socket(),
                          pidFile = (dir_ / "run/pid").string(),
                          out = (dir_ / "log/daemon.out").string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL); // a test that dies takes its daemon along
            setenv("HOME", (dir_ / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
            if (FILE* f = std::freopen(out.c_str(), "a", stdout)) (void)f;
            dup2(STDOUT_FILENO, STDERR_FILENO);
            execlp("speech-dispatcher", "speech-dispatcher", "-s", "-C", conf.c_str(), "-S",
                   sock.c_str(), "-t", "0", "-P", pidFile.c_str(), nullptr);
            _exit(127);
        }
        setpgid(pid_, pid_);
        for (int i = 0; i < 1000; ++i) {
            if (Answers()) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("speech-dispatcher did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
        throw std::runtime_error("speech-dispatcher does not answer");
    }

    // Stops the daemon and its module where they are (it then answers nothing), and lets
    // them go on.
    void Freeze() { kill(-pid_, SIGSTOP); }
    void Thaw() { kill(-pid_, SIGCONT); }

    // Kills the daemon and its module at once, as a crash would.
    void Stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    struct Entry {
        bool data;
        std::string text;
        double when;
        int client = -1; // the daemon's number for the connection
    };

    // The protocol log's entries: what the clients sent and what the daemon replied.
    std::vector<Entry> Entries() const {
        std::ifstream in(ProtocolLog(), std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        // Each entry: "[Mon Dec 21 05:22:39 2026 : 982605] speechd:     18:DATA:|...\n| (28)"
        std::vector<Entry> entries;
        const std::string mark = "] speechd:";
        size_t at = log.find(mark);
        while (at != std::string::npos) {
            const size_t open = log.rfind('[', at);
            const size_t kind = log.find(':', at + mark.size());
            const size_t bar = log.find(":|", at);
            const size_t next = log.find(mark, at + mark.size());
            if (open == std::string::npos || kind == std::string::npos || bar == std::string::npos)
                break;
            // The next entry begins at its "[" on a line of its own.
            const size_t end = next == std::string::npos ? log.size() : log.rfind("\n[", next);
            std::string text = bar + 2 <= end ? log.substr(bar + 2, end - bar - 2) : "";
            const size_t close = text.rfind("\n|");
            if (close != std::string::npos) text.erase(close);
            // SSIP lines end in CR LF.
            std::erase(text, '\r');
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            const std::string stamp = log.substr(open + 1, at - open - 1); // "date : micros"
            const size_t colon = stamp.rfind(" : ");
            entries.push_back({log.compare(kind + 1, 4, "DATA") == 0, text,
                               colon == std::string::npos
                                   ? 0
                                   : Seconds(stamp.substr(0, colon), stamp.substr(colon + 3)),
                               std::atoi(log.c_str() + at + mark.size())});
            at = next;
        }
        return entries;
    }

    // Every reply of the daemon, in order.
    std::vector<std::string> Replies() const {
        std::vector<std::string> replies;
        for (auto& e : Entries())
            if (!e.data) replies.push_back(e.text);
        return replies;
    }

    std::vector<Event> Events() const {
        const std::vector<Entry> entries = Entries();
        std::vector<Event> events;
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // Commands are short; the voice list is a long reply.
            const std::string upper = e.data ? Upper(e.text.substr(0, 64)) : std::string();
            if (e.data && upper == "SPEAK") {
                // The text comes in data lines up to the lone dot; the reply gives its id.
                std::string text;
                double when = 0;
                // Other connections' lines and notifications may come in between.
                const auto ours = [&](size_t k) { return entries[k].client == e.client; };
                size_t j = i + 1;
                for (;
                     j < entries.size() && !(ours(j) && entries[j].data && entries[j].text == ".");
                     ++j)
                    if (ours(j) && entries[j].data) {
                        text += (text.empty() ? "" : "\n") + entries[j].text;
                        when = entries[j].when;
                    }
                // On the wire a dot that begins a line is doubled.
                for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
                    if (text.compare(at, 2, "..") == 0) text.erase(at, 1);
                    if (text.find('\n', at) == std::string::npos) break;
                }
                const size_t id = QueuedId(entries, j + 1, e.client);
                events.push_back({Event::Say, text, id, when, {}});
                i = j; // the reply and what came with it are looked at in turn
            } else if (upper.rfind("SET SELF SYNTHESIS_VOICE ", 0) == 0) {
                events.push_back({Event::Voice, e.text.substr(25), 0, e.when, {}});
            } else if (upper.rfind("SET SELF VOICE_TYPE ", 0) == 0) {
                // Back to the service's own voice, of that type: "" and the type.
                events.push_back({Event::Voice, "", 0, e.when, e.text.substr(20)});
            } else if (upper.rfind("CHAR ", 0) == 0 || upper.rfind("KEY ", 0) == 0) {
                const size_t id = QueuedId(entries, i + 1, e.client);
                events.push_back(
                    {Event::Char, e.text.substr(e.text.find(' ') + 1), id, e.when, {}});
            } else if (upper.rfind("SET SELF LANGUAGE ", 0) == 0) {
                events.push_back({Event::Language, e.text.substr(18), 0, e.when, {}});
            } else if (upper.rfind("CANCEL", 0) == 0) {
                events.push_back({Event::Cancel, "", 0, e.when, {}});
            } else if (!e.data) {
                // "701-ID\n701-CLIENT\n701 BEGIN"
                const int code = std::atoi(e.text.c_str());
                const size_t id = e.text.size() > 4 ? size_t(std::atol(e.text.c_str() + 4)) : 0;
                if (code == 701) events.push_back({Event::Begin, "", id, e.when, {}});
                if (code == 702) events.push_back({Event::End, "", id, e.when, {}});
                if (code == 703) events.push_back({Event::Canceled, "", id, e.when, {}});
            }
        }
        return events;
    }

    // The texts the daemon was asked to say, in order.
    std::vector<std::string> Said() const {
        std::vector<std::string> texts;
        for (const auto& e : Events())
            if (e.kind == Event::Say) texts.push_back(e.text);
        return texts;
    }

    // A message as the module synthesized it, with the voice it had set for it: the last
    // `set_language_and_voice LANGUAGE TYPE` (TYPE -1: none, 1 MALE1 ... 5 FEMALE2 ...) or
    // synthesis voice by the end of the message's synthesis. Only messages it has finished.
    struct Synthesis {
        std::string text; // as the module got it, without its <speak> element
        std::string language;
        int voiceType = -2;         // -2: never set
        std::string synthesisVoice; // "" when the language and type chose the voice
    };
    std::vector<Synthesis> Synthesized() const {
        std::ifstream in(ModuleLog(), std::ios::binary);
        std::vector<Synthesis> said;
        Synthesis state;
        bool open = false;
        for (std::string line; std::getline(in, line);) {
            const size_t data = line.find("Requested data: |");
            const size_t set = line.find("set_language_and_voice ");
            const size_t named = line.find("Successfully set synthesis voice to ");
            if (data != std::string::npos) {
                std::string text = line.substr(data + 17);
                text.erase(std::min(text.size(), text.rfind("| ")));
                for (const char* tag : {"<speak>", "</speak>"})
                    if (const size_t at = text.find(tag); at != std::string::npos)
                        text.erase(at, std::strlen(tag));
                state.text = text;
                open = true;
            } else if (set != std::string::npos) {
                std::istringstream fields(line.substr(set + 23));
                fields >> state.language >> state.voiceType;
                state.synthesisVoice.clear();
            } else if (named != std::string::npos) {
                state.synthesisVoice = line.substr(named + 36);
                if (!state.synthesisVoice.empty() && state.synthesisVoice.back() == '.')
                    state.synthesisVoice.pop_back();
            } else if (open && line.find("Leaving module_speak()") != std::string::npos) {
                said.push_back(state);
                open = false;
            }
        }
        return said;
    }

  private:
    // The id of the message the connection's next reply from `from` on queued
    // ("225-ID"); 0 when another reply comes first.
    static size_t QueuedId(const std::vector<Entry>& entries, size_t from, int client) {
        for (size_t k = from; k < entries.size(); ++k) {
            const Entry& r = entries[k];
            if (r.data || r.client != client || (r.text.size() > 2 && r.text[0] == '7')) continue;
            return r.text.rfind("225-", 0) == 0 ? size_t(std::atol(r.text.c_str() + 4)) : 0;
        }
        return 0;
    }

    bool Answers() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = Socket();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    static std::string Upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    }

    // "Mon Dec 21 05:22:39 2026" (local time) and microseconds.
    static double Seconds(const std::string& date, const std::string& micros) {
        std::tm tm{};
        if (!strptime(date.c_str(), "%a %b %d %H:%M:%S %Y", &tm)) return 0;
        tm.tm_isdst = -1;
        return double(std::mktime(&tm)) + std::atof(micros.c_str()) / 1e6;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// A speech service of the test's own, on a socket thread, that goes wrong in one way: it
// answers the first few commands as the real one would, then does what `Fault` says.
class FaultyService {
  public:
    enum class Fault {
        Silent,      // no answer at all
        Endless,     // bytes without end and without a line end
        GiantLine,   // one line of 1 MiB
        HalfAnswer,  // the beginning of a reply, then nothing
        EndlessList, // everything answered, then a voice list that never ends
        Unspoken,    // everything answered, texts taken, none ever begun
    };

    FaultyService(const std::filesystem::path& socket, Fault fault, int answered = 0)
        : path_(socket.string()), fault_(fault), answered_(answered) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0 || pipe(stop_) != 0)
            throw std::runtime_error("the faulty service cannot listen");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FaultyService() {
        if (write(stop_[1], "x", 1) != 1) std::abort();
        thread_.join();
        for (int fd : {listener_, stop_[0], stop_[1]})
            close(fd);
        std::filesystem::remove(path_);
    }
    FaultyService(const FaultyService&) = delete;
    FaultyService& operator=(const FaultyService&) = delete;

    std::string Address() const { return "unix_socket:" + path_; }
    // The bytes it has sent, and the commands it has read, on all connections.
    size_t Sent() const { return sent_; }
    int Commands() const { return commands_; }

  private:
    bool Stopped(int timeoutMs = 0) const {
        pollfd p{stop_[0], POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    // Writes all of `bytes` unless told to stop; false once the client has gone.
    bool Put(int fd, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (Stopped()) return false;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
            sent_ += size_t(n);
        }
        return true;
    }
    static std::string ReplyTo(const std::string& command) {
        if (command.rfind("SPEAK", 0) == 0) return "230 OK RECEIVING DATA\r\n";
        if (command.rfind("LIST SYNTHESIS_VOICES", 0) == 0) return "249 OK VOICE LIST SENT\r\n";
        if (command.rfind("GET VOICE_TYPE", 0) == 0) return "251-MALE1\r\n251 OK GET RETURNED\r\n";
        if (command.rfind("GET LANGUAGE", 0) == 0) return "251-en\r\n251 OK GET RETURNED\r\n";
        if (command.rfind("GET OUTPUT_MODULE", 0) == 0)
            return "251-espeak-ng\r\n251 OK GET RETURNED\r\n";
        return "200 OK\r\n";
    }
    void Talk(int fd) {
        std::string in;
        int commands = 0;
        bool data = false; // within a message after SPEAK
        long messages = 0;
        while (!Stopped()) {
            pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) continue;
            if (p[1].revents) return;
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            in.append(chunk, size_t(n));
            for (size_t end; (end = in.find('\n')) != std::string::npos;) {
                std::string command = in.substr(0, end);
                in.erase(0, end + 1);
                if (!command.empty() && command.back() == '\r') command.pop_back();
                if (data) {
                    if (command == "." && !Put(fd, "225-" + std::to_string(++messages) +
                                                       "\r\n225 OK MESSAGE QUEUED\r\n"))
                        return;
                    data = command != ".";
                    continue;
                }
                ++commands_;
                if (fault_ == Fault::Unspoken) {
                    data = command == "SPEAK";
                    const bool message =
                        command.rfind("CHAR ", 0) == 0 || command.rfind("KEY ", 0) == 0;
                    if (!Put(fd, message ? "225-" + std::to_string(++messages) +
                                               "\r\n225 OK MESSAGE QUEUED\r\n"
                                         : ReplyTo(command)))
                        return;
                    continue;
                }
                const bool list = command.rfind("LIST SYNTHESIS_VOICES", 0) == 0;
                if (commands++ < answered_ || (fault_ == Fault::EndlessList && !list)) {
                    if (!Put(fd, ReplyTo(command))) return;
                    continue;
                }
                switch (fault_) {
                case Fault::Silent:
                    break;
                case Fault::Endless:
                    while (Put(fd, std::string(65536, 'A'))) {
                    }
                    return;
                case Fault::GiantLine:
                    if (!Put(fd, std::string(1 << 20, 'A') + "\r\n")) return;
                    break;
                case Fault::HalfAnswer:
                    if (!Put(fd, "208 OK CLIENT NA")) return;
                    break;
                case Fault::Unspoken:
                    break;
                case Fault::EndlessList:
                    for (long i = 0; Put(fd, "249-voice" + std::to_string(i) + "\ten\tnone\r\n");
                         ++i) {
                    }
                    return;
                }
            }
        }
    }
    void Serve() {
        std::vector<std::thread> talks;
        while (!Stopped()) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(p, 2, 100) <= 0 || p[1].revents) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            talks.emplace_back([this, fd] {
                Talk(fd);
                close(fd);
            });
        }
        for (auto& t : talks)
            t.join();
    }

    std::string path_;
    Fault fault_;
    int answered_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<size_t> sent_ = 0;
    std::atomic<int> commands_ = 0;
    std::thread thread_;
};

} // namespace test_support
