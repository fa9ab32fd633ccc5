/*
 * Carries commands and replies over a non-blocking socket. Command and Message write their bytes
 * and then wait in Await, which has Read fetch one chunk at a time and TakeLines cut it into lines
 * and gather those into blocks. A 7xx block goes straight to onNotice, any other queues in
 * replies_, so a notice is delivered inside whichever call happens to read it. Replies are matched
 * to commands by order alone: take one command's reply before sending the next. Nothing here
 * locks, so a Link is for one thread at a time.
 */
#include "SsipLink.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform::ssip {

namespace {

// Rounds up: with 0.3 ms left it gives 1, where 0 would make WaitFor spin until the deadline. A
// passed deadline gives 0. Waits over a minute are cut to 60000, and WaitFor polls again.
int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::clamp<long long>(left.count(), 0, 60000));
}

// Waits until `fd` is ready for `events`, the deadline passes or `stopFd` is readable.
Status WaitFor(int fd, short events, int stopFd, Clock::time_point deadline, bool wait = true) {
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = poll(p, stopFd >= 0 ? 2 : 1, wait ? MsUntil(deadline) : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Status::Closed;
        // Tested before `fd`, so a stop wins even while the service keeps sending.
        if (stopFd >= 0 && (p[1].revents & POLLIN)) return Status::Stopped;
        // An error or hang-up sets revents too: Ok means only that the next call on `fd` need not
        // wait, and that call finds out which it was.
        if (p[0].revents) return Status::Ok;
        if (!wait || Clock::now() >= deadline) return Status::TimedOut;
    }
}

// A socket of its own, not blocking, that the program's children do not inherit.
int Connect(int family, const sockaddr* where, socklen_t size, int stopFd,
            Clock::time_point deadline, Status& status) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        status = Status::Closed;
        return -1;
    }
    if (connect(fd, where, size) == 0) {
        status = Status::Ok;
        return fd;
    }
    // A full backlog (a service that stopped taking connections) makes the connection
    // wait: it is given until the deadline.
    if (errno == EINPROGRESS || errno == EAGAIN) {
        status = WaitFor(fd, POLLOUT, stopFd, deadline);
        int error = 0;
        socklen_t length = sizeof error;
        if (status == Status::Ok && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return fd;
        // The wait ended well but the connection did not, and Ok must not go out together with -1.
        if (status == Status::Ok) status = Status::Closed;
    } else {
        status = Status::Closed;
    }
    close(fd);
    return -1;
}

} // namespace

std::string Address::Readable() const {
    if (!socketPath.empty()) return "unix_socket:" + socketPath;
    return "inet_socket:" + host + ":" + std::to_string(port);
}

Status Link::Open(const Address& address, int stopFd, Clock::time_point deadline) {
    Close();
    stopFd_ = stopFd;
    Status status = Status::Closed;
    if (!address.socketPath.empty()) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // One byte stays free for the closing zero, which `where{}` has already set. A path that
        // does not fit is refused, since a cut one would name another socket.
        if (address.socketPath.size() >= sizeof where.sun_path) return Status::Closed;
        address.socketPath.copy(where.sun_path, sizeof where.sun_path - 1);
        fd_ = Connect(AF_UNIX, reinterpret_cast<const sockaddr*>(&where), sizeof where, stopFd,
                      deadline, status);
        return status;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    const std::string host = address.host.empty() ? "127.0.0.1" : address.host;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return Status::Closed;
    // A name can have several addresses: they are tried in turn under the one deadline until one
    // connects. A stop ends the search, and otherwise the last failure is what the caller gets.
    for (addrinfo* a = found; a && fd_ < 0 && status != Status::Stopped; a = a->ai_next)
        fd_ = Connect(a->ai_family, a->ai_addr, a->ai_addrlen, stopFd, deadline, status);
    freeaddrinfo(found);
    return fd_ >= 0 ? Status::Ok : status;
}

// The buffers go with the socket, or half a line or an old reply would be taken for the next
// connection's first answer. stopFd_ and onNotice stay.
void Link::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    in_.clear();
    partial_ = {};
    partialBytes_ = 0;
    replies_.clear();
}

Status Link::Send(const std::string& bytes, Clock::time_point deadline) {
    if (fd_ < 0) return Status::Closed;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished service
        // into an error here instead of a SIGPIPE that ends the program.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Status waited = WaitFor(fd_, POLLOUT, stopFd_, deadline);
            if (waited != Status::Ok) return waited;
            continue;
        }
        return Status::Closed;
    }
    return Status::Ok;
}

Status Link::Read(bool wait, Clock::time_point deadline) {
    const Status ready = WaitFor(fd_, POLLIN, stopFd_, deadline, wait);
    if (ready != Status::Ok) return ready;
    char chunk[16384];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return Status::Closed;
    // Readiness can prove empty; that counts as Ok with nothing read, and the callers' loops come
    // round again.
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Status::Ok : Status::Closed;
    in_.append(chunk, size_t(n));
    return TakeLines();
}

// "250-a", "250 OK" becomes one reply with code 250 and lines "a" and "OK". An unfinished line
// stays in in_ and an unfinished block in partial_ until the next read. A Broken from inside the
// loop leaves in_ uncut, lines already handled included, so the link must be closed before further
// use.
Status Link::TakeLines() {
    size_t start = 0;
    for (size_t end; (end = in_.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end - start > LongestLine) return Status::Broken;
        std::string_view line(in_.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "NNN-text" goes on, "NNN text" ends the block.
        if (line.size() < 4 ||
            !std::all_of(line.begin(), line.begin() + 3,
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            (line[3] != '-' && line[3] != ' '))
            return Status::Broken;
        partialBytes_ += line.size();
        if (partial_.lines.size() >= MostLines || partialBytes_ > LongestReply)
            return Status::Broken;
        partial_.lines.emplace_back(line.substr(4));
        if (line[3] == '-') continue;
        partial_.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        // Empties partial_ for the next block before anything is passed on.
        Reply block = std::exchange(partial_, Reply{});
        partialBytes_ = 0;
        if (block.code >= 700 && block.code < 800) {
            // "7NN-message id", "7NN-client id", "7NN NAME"
            Notice notice{block.code, 0};
            // "701-21", "701-3", "701 BEGIN" gives code 701 and message 21; text that is no number
            // gives 0.
            if (!block.lines.empty()) notice.messageId = size_t(std::atoll(block.lines[0].c_str()));
            // in_ is not cut yet, so the callback must not read from, send on or close this link.
            if (onNotice) onNotice(notice);
        } else {
            if (replies_.size() >= MostWaiting) return Status::Broken;
            replies_.push_back(std::move(block));
        }
    }
    in_.erase(0, start);
    // What is left has no line end yet; the bound keeps an endless line from filling memory.
    return in_.size() > LongestLine ? Status::Broken : Status::Ok;
}

Status Link::Await(Reply& reply, Clock::time_point deadline) {
    // A reply already queued, by Poll for instance, is returned even when the deadline has passed.
    while (replies_.empty()) {
        // A service that keeps sending notifications and never the reply still ends it.
        if (Clock::now() >= deadline) return Status::TimedOut;
        const Status status = Read(true, deadline);
        if (status != Status::Ok) return status;
    }
    reply = std::move(replies_.front());
    replies_.pop_front();
    return Status::Ok;
}

// `line` must hold no line break: it would reach the service as two commands, and the second reply
// would be taken for the next command's.
Status Link::Command(const std::string& line, Reply& reply, Clock::time_point deadline) {
    const Status sent = Send(line + "\r\n", deadline);
    return sent == Status::Ok ? Await(reply, deadline) : sent;
}

Status Link::Message(const std::string& body, Reply& reply, Clock::time_point deadline) {
    const Status sent = Send(body, deadline);
    return sent == Status::Ok ? Await(reply, deadline) : sent;
}

Status Link::Poll() {
    if (fd_ < 0) return Status::Closed;
    // A few reads at a time: a service that never stops sending holds no one up.
    for (int reads = 0; reads < 16; ++reads) {
        // Without waiting, TimedOut means an empty socket. Anything left after the last round
        // stays there for the next call.
        const Status status = Read(false, Clock::now());
        if (status == Status::TimedOut) return Status::Ok; // nothing more for now
        if (status != Status::Ok) return status;
    }
    return Status::Ok;
}

} // namespace platform::ssip
