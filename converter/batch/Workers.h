// Worker threads for the folder's conversion. They never touch the program's state: a job
// gets what it needs by value, and what it finds goes into a queue that the main loop
// drains, woken by `wake`.
#pragma once
#include <any>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace halvicor {

// What a job found: what it returned, or what it threw.
struct JobResult {
    size_t file = 0;
    std::any value;
    std::exception_ptr error;
};

class WorkerPool {
  public:
    using Job = std::function<JobResult(const std::atomic<bool>& cancelled)>;
    // `threads` threads (at least one); `wake` is called from them after each result.
    WorkerPool(unsigned threads, std::function<void()> wake);
    // Cancels, and waits for the jobs under way (they see `cancelled` between chunks).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A job for the file numbered `file`; its result carries that number, and what it
    // throws becomes the result's error.
    void Submit(size_t file, Job job);
    // The results so far, oldest first, taken out of the queue.
    std::vector<JobResult> Take();
    bool HasResults() const;

  private:
    void Work();

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<size_t, Job>> jobs_;
    std::vector<JobResult> results_;
    std::atomic<bool> cancelled_{false};
    bool closing_ = false;
    std::vector<std::thread> threads_; // last: they start once the rest is there
};

// The number of encoders at once: one per core, never more than `files` (at least one).
unsigned WorkerCount(size_t files);

} // namespace halvicor
