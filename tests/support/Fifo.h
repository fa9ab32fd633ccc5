#pragma once
// A named pipe that nobody writes to. Opening it for reading the usual way waits for a
// writer for good; so that such a test fails instead of hanging, a guard comes as the writer
// once the pipe has been held open for a while, and remembers that it had to.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace test_support {

class Fifo {
  public:
    explicit Fifo(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(2))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
        guard_ = std::thread([this, patience] { Guard(patience); });
    }
    ~Fifo() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        guard_.join();
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    const std::string& Path() const { return path_; }
    // Whether a reader sat waiting on the pipe until the guard let it go.
    bool ReaderWasHeld() const { return held_; }

  private:
    void Guard(std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return stop_; })) return;
        while (!stop_) {
            // Without a reader this fails at once (ENXIO); with one, the reader sees the end.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                held_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> held_{false};
    std::thread guard_;
};

} // namespace test_support
