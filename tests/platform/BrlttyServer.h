#pragma once
// A BRLTTY braille server of the test's own, with BRLTTY's virtual display driver, and the
// virtual display itself: the test reads what the display shows and presses its keys.
// Everything lives in a private folder (the key file, the display's socket); the server's
// BrlAPI socket has a number nobody else uses. The server dies with the test process.
#include "../support/TempDir.h"

#include "../support/EndChild.h"
#include <brlapi.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

inline bool HaveBrltty() {
    return std::system("command -v brltty >/dev/null 2>&1") == 0;
}

// The virtual display: a socket client of the server's "vr" driver, 40 cells on one row.
class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { Close(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    static constexpr int Cells = 40;

    // Connects to the driver's socket (made by the server as it starts) and gives the size.
    bool Connect(const std::string& path, int waitMs = 10000) {
        Close();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            path.copy(a.sun_path, sizeof a.sun_path - 1);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                return Send("cells " + std::to_string(Cells));
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        buffer_.clear();
    }

    // A command of the driver's protocol: a key ("LnDn", "Route 3", "KEY_ENTER"). The
    // driver takes one command per read, so each gets a moment of its own.
    bool Send(const std::string& line) {
        const std::string out = line + "\n";
        const bool sent = fd_ >= 0 && ::write(fd_, out.data(), out.size()) == ssize_t(out.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sent;
    }

    // What the display shows, trailing blanks cut, once it has shown `want` (nullopt when it
    // does not within the time). An empty `want` takes the next text shown.
    std::optional<std::string> WaitFor(const std::string& want, int waitMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            auto line = NextLine(end);
            if (!line) break;
            if (line->rfind("Visual ", 0) != 0) continue;
            std::string text = Unquote(line->substr(7));
            text.erase(text.find_last_not_of(' ') + 1);
            showing_ = text;
            if (want.empty() || text == want) return text;
        }
        return std::nullopt;
    }
    // The last text seen.
    const std::string& Showing() const { return showing_; }

  private:
    std::optional<std::string> NextLine(std::chrono::steady_clock::time_point end) {
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, size_t(n));
        }
    }

    // A quoted string of the protocol: \\, \" and \Xhh escapes.
    static std::string Unquote(const std::string& s) {
        std::string out;
        size_t i = s.find('"');
        if (i == std::string::npos) return out;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] != '\\' || i + 1 >= s.size()) {
                out += s[i];
                continue;
            }
            ++i;
            if ((s[i] == 'X' || s[i] == 'x') && i + 2 < s.size()) {
                out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    int fd_ = -1;
    std::string buffer_;
    std::string showing_;
};

// brltty in the foreground: the virtual driver as a socket server in the private folder, no
// screen, no speech, no configuration files, its BrlAPI on a local socket of its own number
// with a key file of its own.
class BrlttyServer {
  public:
    BrlttyServer() : host_(FreeHost()) {
        std::random_device random;
        std::string key;
        for (int i = 0; i < 32; ++i)
            key += "0123456789abcdef"[random() % 16];
        dir_.Write("key", key + "\n");
    }
    ~BrlttyServer() { Stop(); }
    BrlttyServer(const BrlttyServer&) = delete;
    BrlttyServer& operator=(const BrlttyServer&) = delete;

    const std::string& Host() const { return host_; }
    std::string KeyFile() const { return dir_ / "key"; }
    std::string Log() const { return ReadAll(dir_ / "brltty.log"); }

    // Starts the server and connects the display; true once the server shows its own
    // screen on it, so that clients can be served. `options` go on brltty's command line
    // ("-c", "louis:en-us-g2.ctb").
    bool Start(VirtualDisplay& display, const std::vector<std::string>& options = {}) {
        Stop();
        std::filesystem::remove(dir_ / "vr.sock");
        const std::string device = "server:" + (dir_ / "vr.sock");
        const std::string api = "host=" + host_ + ",auth=keyfile:" + KeyFile();
        const std::string log = dir_ / "brltty.log";
        const std::string work = dir_.Path().string();
        std::vector<std::string> args = {"brltty", "-n",        "-e", "-q",   "-f", "/dev/null",
                                         "-F",     "/dev/null", "-W", work,   "-U", work,
                                         "-b",     "vr",        "-d", device, "-x", "no",
                                         "-s",     "no",        "-A", api,    "-L", log};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {                        // only async-signal-safe calls from here on
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
            if (::getppid() != parent) ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp("brltty", argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) return false;
        return display.Connect(dir_ / "vr.sock") && display.WaitFor("").has_value() && WaitForApi();
    }

    // Ends the server and waits for it.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        const bool ended = test_support::EndChild(pid_, std::chrono::seconds(2));
        pid_ = -1;
        if (ended) return;
        // Killed, it leaves its socket and lock behind, which would stop the next start.
        const auto socket = SocketPath(host_);
        std::error_code ec;
        std::filesystem::remove(socket, ec);
        std::filesystem::remove(LockPath(host_), ec);
    }

    pid_t Pid() const { return pid_; }

    // A local BrlAPI socket path for a host number.
    static std::filesystem::path SocketPath(const std::string& host) {
        return std::filesystem::path("/var/lib/BrlAPI") / host.substr(1);
    }

    // The lock file beside it, which tells a second server that the number is taken.
    static std::filesystem::path LockPath(const std::string& host) {
        std::string name = ".";
        name.append(host, 1, std::string::npos);
        return std::filesystem::path("/var/lib/BrlAPI") / name;
    }

    // A local host (":N") that no server uses now.
    static std::string FreeHost() {
        std::random_device random;
        for (;;) {
            std::string host = ":";
            host += std::to_string(20000 + int(random() % 40000));
            std::error_code ec;
            if (!std::filesystem::exists(SocketPath(host), ec) &&
                !std::filesystem::exists(LockPath(host), ec))
                return host;
        }
    }

  private:
    // The server takes clients a while after its socket appears: until one is let in.
    bool WaitForApi() {
        std::vector<unsigned char> handle(brlapi_getHandleSize());
        auto* h = reinterpret_cast<brlapi_handle_t*>(handle.data());
        const std::string key = KeyFile();
        const brlapi_connectionSettings_t settings{key.c_str(), host_.c_str()};
        for (int i = 0; i < 250; ++i) {
            if (brlapi__openConnection(h, &settings, nullptr) >= 0) {
                brlapi__closeConnection(h);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempDir dir_{"halvicor-brltty"};
    std::string host_;
    pid_t pid_ = -1;
};

// A BrlAPI client of the test's own beside the program's, as a screen reader (Orca) or a
// focus teller (xbrlapi) would be one. Its path is BrlAPI's: WINDOWPATH or XDG_VTNR in
// front of the ttys given.
class BrlapiClient {
  public:
    BrlapiClient() : handle_(brlapi_getHandleSize()) {}
    ~BrlapiClient() {
        if (fd_ >= 0) brlapi__closeConnection(Handle());
    }
    BrlapiClient(const BrlapiClient&) = delete;
    BrlapiClient& operator=(const BrlapiClient&) = delete;

    // Connects and takes the tty at `path`, every key accepted.
    bool Open(const BrlttyServer& server, const std::vector<int>& path = {}) {
        const std::string key = server.KeyFile();
        const brlapi_connectionSettings_t settings{key.c_str(), server.Host().c_str()};
        fd_ = brlapi__openConnection(Handle(), &settings, nullptr);
        return fd_ >= 0 &&
               brlapi__enterTtyModeWithPath(Handle(), path.empty() ? nullptr : path.data(),
                                            int(path.size()), nullptr) >= 0 &&
               brlapi__acceptAllKeys(Handle()) >= 0;
    }
    bool Write(const std::string& text) {
        return brlapi__writeText(Handle(), BRLAPI_CURSOR_OFF, text.c_str()) >= 0;
    }
    // Tells the server which window of this client's tty has the focus.
    bool SetFocus(int tty) { return brlapi__setFocus(Handle(), tty) >= 0; }
    // The next key that reached this client, within `waitMs`.
    std::optional<brlapi_keyCode_t> ReadKey(int waitMs) {
        brlapi_keyCode_t code = 0;
        if (brlapi__readKeyWithTimeout(Handle(), waitMs, &code) <= 0) return std::nullopt;
        return code;
    }

  private:
    brlapi_handle_t* Handle() { return reinterpret_cast<brlapi_handle_t*>(handle_.data()); }
    std::vector<unsigned char> handle_;
    int fd_ = -1;
};

} // namespace test_support
