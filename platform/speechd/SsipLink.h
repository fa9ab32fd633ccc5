#pragma once
// One connection to the speech service, spoken in its own protocol (SSIP): a command line
// out, its reply in, the service's notifications (an utterance began, ended, was cut off)
// passed on as they come between the replies. Every wait has a deadline and ends early
// when the owner's stop descriptor becomes readable; a reply line is read up to a bound,
// so that no service can make the program wait or grow without end.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::ssip {

using Clock = std::chrono::steady_clock;

// Where the service listens: a local socket, or a host and port.
struct Address {
    std::string socketPath; // set for a local socket
    std::string host;
    int port = 0;
    std::string Readable() const;
};

// How an exchange ended.
enum class Status {
    Ok,
    Closed,   // the service closed the connection, or none could be made
    TimedOut, // no (complete) answer before the deadline
    Broken,   // the answer is no SSIP: a line past the bound, or no reply code
    Stopped,  // the owner asked all waits to end
};

struct Reply {
    int code = 0;                   // of the last line: 2xx done, 4xx and 5xx refused
    std::vector<std::string> lines; // each line's text after "NNN-" or "NNN "
    bool Done() const { return code >= 200 && code < 300; }
};

// A notification: 701 begin, 702 end, 703 cancel (and the others of SSIP's 7xx).
struct Notice {
    int code = 0;
    size_t messageId = 0;
};

class Link {
  public:
    // The longest line read; a longer one makes the connection broken.
    static constexpr size_t LongestLine = 64 * 1024;
    // The most lines and bytes of one reply (espeak-ng lists some 13000 voices in 400 KB).
    static constexpr size_t MostLines = 1 << 17;
    static constexpr size_t LongestReply = 16 << 20;
    // Replies come one for each command: more waiting means a service that babbles.
    static constexpr size_t MostWaiting = 64;

    Link() = default;
    ~Link() { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // `stopFd` (may be -1): a descriptor that, once readable, ends every wait.
    Status Open(const Address& address, int stopFd, Clock::time_point deadline);
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

    // Sends `line` (without its CR LF) and reads its reply.
    Status Command(const std::string& line, Reply& reply, Clock::time_point deadline);
    // Sends what follows SPEAK once the service is receiving: the message, its lines
    // ended by CR LF, and the lone dot; reads the reply.
    Status Message(const std::string& body, Reply& reply, Clock::time_point deadline);
    // Reads what has come in without waiting; Closed once the service has gone.
    Status Poll();

    // Called with each notification, from whichever of the calls above reads it.
    std::function<void(const Notice&)> onNotice;

  private:
    Status Send(const std::string& bytes, Clock::time_point deadline);
    Status Await(Reply& reply, Clock::time_point deadline);
    // Reads once (waiting until the deadline when `wait`), then splits off whole lines.
    Status Read(bool wait, Clock::time_point deadline);
    Status TakeLines();

    int fd_ = -1;
    int stopFd_ = -1;
    std::string in_;            // read and not yet split
    Reply partial_;             // the block being read
    size_t partialBytes_ = 0;   // its lines' bytes
    std::deque<Reply> replies_; // whole replies not yet taken
};

} // namespace platform::ssip
