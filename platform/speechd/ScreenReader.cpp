/*
 * Finds out in the background whether the Orca screen reader is running for this user. A detached
 * thread asks the session bus whether Orca's name has an owner, and searches the process list when
 * the bus gives no yes for whatever reason. It leaves the answer in a state shared with the probe,
 * where Found waits for it a limited time. BusLink must be used in order: connect, authenticate,
 * say hello, then ask.
 */
#include "ScreenReader.h"
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// One budget for the whole talk with the bus, from connecting to the last reply, not for each
// step.
constexpr std::chrono::milliseconds BusTimeout{500};
// No reply of the bus's to these two questions comes near this.
constexpr size_t LongestMessage = 64 * 1024;

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Just enough of the D-Bus wire protocol to ask the bus two questions, every wait bounded
// (the library waits without end on a bus that takes the connection and never answers).
class BusLink {
  public:
    // Each failure leaves fd_ at -1, which Open reports. A size other than 0 means that a usable
    // address was found.
    BusLink(const std::string& address, Clock::time_point deadline) : deadline_(deadline) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        socklen_t size = 0;
        // "unix:path=/run/user/1000/bus" or "unix:abstract=/tmp/dbus-X,guid=..."; the first
        // such of a list of addresses.
        std::istringstream list(address);
        for (std::string entry; std::getline(list, entry, ';');) {
            if (entry.rfind("unix:", 0) != 0) continue;
            std::istringstream keys(entry.substr(5));
            for (std::string pair; std::getline(keys, pair, ',');) {
                const bool path = pair.rfind("path=", 0) == 0;
                const bool abstract = pair.rfind("abstract=", 0) == 0;
                if (!path && !abstract) continue;
                const std::string name = Unescaped(pair.substr(pair.find('=') + 1));
                // The spare byte holds the zero after a path or the one before an abstract name. A
                // name that does not fit is passed over.
                if (name.size() + 1 >= sizeof where.sun_path) continue;
                // An abstract name starts after a zero byte and is not ended by one, so the kernel
                // knows its end only from the size. The path /run/user/1000/bus has 18 bytes,
                // which with the 2 of the family field makes a size of 20.
                std::memcpy(where.sun_path + (abstract ? 1 : 0), name.data(), name.size());
                size =
                    socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
            }
            if (size) break;
        }
        if (!size) return;
        // Non-blocking, so that the waiting happens in Wait, where the deadline holds.
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return;
        if (connect(fd_, reinterpret_cast<sockaddr*>(&where), size) != 0 &&
            !((errno == EINPROGRESS || errno == EAGAIN) && Wait(POLLOUT))) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~BusLink() {
        if (fd_ >= 0) close(fd_);
    }
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The credentials the kernel passes, as every client of the bus authenticates.
    bool Authenticate() {
        // The user id is sent as the hex codes of its decimal digits: 1000 becomes 31303030.
        std::string hex;
        for (char c : std::to_string(getuid())) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[(c >> 4) & 0xf];
            hex += digits[c & 0xf];
        }
        // The protocol wants a zero byte ahead of everything else. It is built as a counted
        // string, since a plain literal would end at it.
        if (!Send(std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n")) return false;
        std::string line;
        // Read byte by byte so that nothing after the line is swallowed. The length limit stops a
        // peer that never ends its line.
        while (line.find("\r\n") == std::string::npos) {
            char c;
            if (!Read(&c, 1) || line.size() > 512) return false;
            line += c;
        }
        // BEGIN gets no answer; from here on both sides speak in binary messages.
        return line.rfind("OK ", 0) == 0 && Send("BEGIN\r\n");
    }

    // Calls a method of the bus itself with one string argument (or none); the reply's
    // body, empty when it is an error or does not come.
    std::optional<std::string> Call(const char* member, const char* argument) {
        // Counts from 1: zero is not a valid serial, and ReplySerial uses it for "none".
        const uint32_t serial = ++serial_;
        std::string fields;
        auto field = [&](uint8_t code, char type, const std::string& value) {
            // Each field starts at a multiple of 8. Padding by the length of this string alone
            // works because the fields begin at byte 16 of the message.
            Pad(fields, 8);
            fields += char(code);
            fields += '\1';
            fields += type;
            fields += '\0';
            // A signature has a one-byte length and no alignment; the other types have a four-byte
            // length at a multiple of 4. Neither length counts the closing zero.
            if (type == 'g') {
                fields += char(value.size());
            } else {
                Pad(fields, 4);
                U32(fields, uint32_t(value.size()));
            }
            fields += value;
            fields += '\0';
        };
        // The codes are the protocol's: 1 object path, 2 interface, 3 member, 6 destination, and 8
        // below for the body's signature, which is sent only when there is a body.
        field(1, 'o', "/org/freedesktop/DBus");
        field(2, 's', "org.freedesktop.DBus");
        field(3, 's', member);
        field(6, 's', "org.freedesktop.DBus");
        std::string body;
        if (argument) {
            field(8, 'g', "s");
            U32(body, uint32_t(std::strlen(argument)));
            body += argument;
            body += '\0';
        }
        // Little-endian, a method call, no flags, protocol version 1.
        std::string message = {'l', 1, 0, 1};
        U32(message, uint32_t(body.size()));
        U32(message, serial);
        // The length leaves out the padding before the body, so it must be taken before Pad runs.
        U32(message, uint32_t(fields.size()));
        message += fields;
        Pad(message, 8);
        message += body;
        if (!Send(message)) return std::nullopt;
        // Signals may come first (the name the bus gave us).
        for (;;) {
            std::string head(16, '\0');
            // The first 16 bytes have a fixed layout and tell how much follows. A big-endian
            // message is refused, as the numbers are read as little-endian only.
            if (!Read(head.data(), head.size()) || head[0] != 'l') return std::nullopt;
            const uint32_t bodyLength = Le32(head, 4), fieldsLength = Le32(head, 12);
            const size_t fieldsEnd = 16 + size_t(fieldsLength);
            // The body starts at the next multiple of 8: 61 bytes of fields end at 77, the body
            // begins at 80, and with 4 bytes of body the total is 84. The total is checked before
            // memory is taken for it.
            const size_t total = ((fieldsEnd + 7) & ~size_t(7)) + bodyLength;
            if (total > LongestMessage) return std::nullopt;
            std::string rest(total - 16, '\0');
            if (!Read(rest.data(), rest.size())) return std::nullopt;
            const std::string whole = head + rest;
            const uint8_t type = uint8_t(whole[1]);
            // Type 2 is a return and 3 an error. Anything else, or a reply to another serial, is
            // read to its end and skipped, until the deadline stops the loop.
            if ((type == 2 || type == 3) && ReplySerial(whole, fieldsEnd) == serial) {
                if (type == 3) return std::nullopt;
                return whole.substr(total - bodyLength);
            }
        }
    }

    bool Open() const { return fd_ >= 0; }

  private:
    static std::string Unescaped(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            // Turns /tmp/a%20b into "/tmp/a b". A percent sign with fewer than two characters
            // after it is kept as it stands.
            if (s[i] == '%' && i + 2 < s.size()) {
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }
    // Counts from the start of the string, so that start must itself be aligned in the message.
    static void Pad(std::string& s, size_t to) {
        while (s.size() % to)
            s += '\0';
    }
    static void U32(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xff);
    }
    static uint32_t Le32(const std::string& s, size_t at) {
        // A read past the end gives 0, so a damaged length cannot lead outside the message.
        if (at + 4 > s.size()) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint8_t(s[at + size_t(i)]);
        return v;
    }
    // The REPLY_SERIAL header field, 0 when the message has none.
    static uint32_t ReplySerial(const std::string& m, size_t end) {
        size_t at = 16;
        while (at < end) {
            // Positions count from the start of the whole message, as the protocol's alignment
            // does.
            at = (at + 7) & ~size_t(7);
            if (at + 4 > end) break;
            const uint8_t code = uint8_t(m[at]);
            const size_t signatureLength = uint8_t(m[at + 1]);
            if (signatureLength != 1 || at + 4 > end) return 0;
            const char type = m[at + 2];
            // Past the code, the signature's length, its one letter and its zero.
            at += 4;
            if (type == 'u') {
                at = (at + 3) & ~size_t(3);
                if (code == 5) return Le32(m, at);
                at += 4;
            } else if (type == 's' || type == 'o') {
                at = (at + 3) & ~size_t(3);
                // Four bytes of length, the text and its closing zero.
                at += 4 + size_t(Le32(m, at)) + 1;
            } else if (type == 'g') {
                if (at >= end) return 0;
                at += 1 + size_t(uint8_t(m[at])) + 1;
            } else {
                // The size of a value of another type is not known here, so the fields behind it
                // cannot be reached.
                return 0;
            }
        }
        return 0;
    }
    bool Wait(short events) {
        for (;;) {
            // Rounded up, so that 0.3 ms left still polls for 1 ms instead of counting as expired.
            // Worked out again after an interrupted poll, which therefore does not extend the
            // wait.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, events, 0};
            const int n = poll(&p, 1, int(left.count()));
            // A hang-up or an error counts as ready too; the send or recv that follows then
            // reports it.
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
    }
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a bus that has closed the connection would raise
            // SIGPIPE and could end the program. A partial send goes on from where it stopped.
            const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (!(n < 0 && errno == EAGAIN && Wait(POLLOUT))) return false;
        }
        return true;
    }
    bool Read(char* into, size_t size) {
        size_t done = 0;
        while (done < size) {
            // Waits before each recv, so the deadline holds even against a peer that keeps sending
            // a few bytes at a time.
            if (!Wait(POLLIN)) return false;
            const ssize_t n = recv(fd_, into + done, size - done, 0);
            if (n > 0)
                done += size_t(n);
            else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
                return false;
        }
        return true;
    }

    Clock::time_point deadline_;
    int fd_ = -1;
    uint32_t serial_ = 0;
};

} // namespace

// Owned jointly by the probe and its thread, so it lives until the later of the two lets go. The
// lock guards both finished and found.
struct ScreenReaderProbe::Shared {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::string found;
};

ScreenReaderProbe::ScreenReaderProbe() : shared_(std::make_shared<Shared>()) {
    // Detached, holding its own share: a bus that never answers keeps only this thread.
    std::thread([shared = shared_] {
        std::string found;
        const std::string bus = SessionBusAddress();
        // The process list is searched when there is no bus address, when the bus fails and also
        // when it says no.
        if ((!bus.empty() && OnBus(bus, OrcaBusName, BusTimeout)) ||
            AmongProcesses("/proc", getuid()))
            found = "Orca";
        // Taken only after the slow work. Both fields change under it, so Found cannot see a
        // finished search without its result.
        std::lock_guard lock(shared->lock);
        shared->found = found;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
}

ScreenReaderProbe::~ScreenReaderProbe() = default;

std::string ScreenReaderProbe::Found(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->lock);
    // The condition covers a search that ended before this call, and wakes without a cause. After
    // a timeout the result is empty, just as when nothing was found; a later call can still get
    // the name.
    shared_->done.wait_for(lock, wait, [&] { return shared_->finished; });
    return shared_->found;
}

std::string ScreenReaderProbe::SessionBusAddress() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    // Only an existing socket counts, so a leftover plain file or a missing one gives an empty
    // address.
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return "unix:path=" + path;
}

bool ScreenReaderProbe::OnBus(const std::string& address, const std::string& busName,
                              std::chrono::milliseconds timeout) {
    BusLink bus(address, Clock::now() + timeout);
    // The bus answers nothing before a connection has said hello.
    if (!bus.Open() || !bus.Authenticate() || !bus.Call("Hello", nullptr)) return false;
    const auto reply = bus.Call("NameHasOwner", busName.c_str());
    // A boolean: four bytes, 1 for true.
    return reply && reply->size() >= 4 && (*reply)[0] == 1;
}

bool ScreenReaderProbe::AmongProcesses(const std::string& procDir, uid_t uid) {
    DIR* dir = opendir(procDir.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // Only names made up of digits are processes. One may end while it is being looked at; its
        // files then read as empty and it does not match.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string base = procDir + "/" + name;
        // Real user id: the second line's first number of "Uid:".
        std::ifstream status(base + "/status");
        bool ours = false;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Uid:", 0) == 0) {
                std::istringstream ids(line.substr(4));
                long real = -1;
                ids >> real;
                ours = real == long(uid);
                break;
            }
        if (!ours) continue;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        // "orca" itself, or an interpreter running it ("python3 /usr/bin/orca").
        std::ifstream cmdline(base + "/cmdline", std::ios::binary);
        std::string first, second;
        // The arguments are separated by zero bytes. For "python3 /usr/bin/orca" the second is
        // /usr/bin/orca, whose base name matches.
        std::getline(cmdline, first, '\0');
        std::getline(cmdline, second, '\0');
        if (comm == "orca" || BaseName(first) == "orca" || BaseName(second) == "orca") {
            // Leaves the loop rather than the function, so that the directory is closed on this
            // way out too.
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace platform
