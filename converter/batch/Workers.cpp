/*
 * Runs jobs on a fixed set of threads: Submit queues a job, an idle thread in Work runs it
 * unlocked, and Take collects the results. One mutex guards both queues and closing_; cancelled_
 * is atomic because running jobs read it without the lock. Results queue up as jobs finish, not
 * necessarily as submitted.
 */
#include "Workers.h"

#include <algorithm>
#include <unistd.h>

namespace halvicor {

WorkerPool::WorkerPool(unsigned threads, std::function<void()> wake) : wake_(std::move(wake)) {
    threads = std::max(threads, 1u);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    cancelled_ = true;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker about to sleep cannot miss the notify; jobs not yet
        // started are dropped without a result.
        closing_ = true;
        jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerPool::Submit(size_t file, Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(file, std::move(job));
    }
    ready_.notify_one();
}

std::vector<JobResult> WorkerPool::Take() {
    std::lock_guard lock(mutex_);
    std::vector<JobResult> taken;
    taken.swap(results_);
    return taken;
}

bool WorkerPool::HasResults() const {
    std::lock_guard lock(mutex_);
    return !results_.empty();
}

void WorkerPool::Work() {
    for (;;) {
        std::pair<size_t, Job> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            if (closing_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        JobResult result;
        try {
            result = job.second(cancelled_);
        } catch (...) {
            result.error = std::current_exception();
        }
        // Set after the call, which overwrites the whole result.
        result.file = job.first;
        {
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(result));
        }
        // Called with the mutex released, so wake_ may itself use HasResults or Take.
        if (wake_) wake_();
    }
}

unsigned WorkerCount(size_t files) {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        cores = online > 0 ? unsigned(online) : 1;
    }
    // With 8 cores, 3 files give 3 and 20 give 8; 0 files give 1.
    return unsigned(std::max<size_t>(1, std::min<size_t>(cores, files)));
}

} // namespace halvicor
