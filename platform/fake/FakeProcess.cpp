/*
 * Plays scripted programs against a fake clock and passes other names on to a real launcher,
 * giving both kinds ids from one counter. Start adds a record to Runs and a live child to
 * children_; CatchUp performs the writes that have come due, and Poll, End and Detach close the
 * child through Settle. Only listener_ is locked, because a real child's end may be reported from
 * another thread; children_, Runs and Programs have no lock, so calls that use them belong on one
 * thread.
 */
#include "FakeProcess.h"
#include "FakePlatform.h"
#include "platform/posix/PosixProcessLauncher.h"
#include <cerrno>
#include <fstream>

namespace platform::fake {

FakeProcessLauncher::FakeProcessLauncher(FakeClock& clock)
    : clock_(clock), real_(std::make_unique<PosixProcessLauncher>()) {
    real_->SetEndListener([this] { Ended(); });
}

FakeProcessLauncher::~FakeProcessLauncher() {
    // Unhooked first, because the callback holds this, and listenerMutex_ is destroyed before
    // real_.
    real_->SetEndListener(nullptr);
    for (const auto& child : children_)
        clock_.Cancel(child.second.alarm);
}

void FakeProcessLauncher::SetEndListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

void FakeProcessLauncher::Ended() {
    // The lock is held through the call, so once SetEndListener returns the old listener is no
    // longer running. A listener must therefore not call SetEndListener itself.
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_();
}

// The pointer goes into Runs, so a later start may leave it dangling when the vector grows.
const FakeRun* FakeProcessLauncher::Run(ProcessId id) const {
    for (const auto& run : Runs)
        if (run.id == id) return &run;
    return nullptr;
}

ProcessStart FakeProcessLauncher::Start(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return {0, EINVAL};
    Child child;
    const auto known = Programs.find(args[0]);
    if (known == Programs.end()) {
        const ProcessStart started = real_->Start(args);
        if (started.error != 0) return started;
        child.realId = started.id;
    } else {
        if (known->second.startError != 0) return {0, known->second.startError};
        child.program = known->second;
    }
    const ProcessId id = nextId_++;
    const uint64_t now = clock_.NowMs();
    // An index, since Runs may reallocate; removing records while a child is live would make it
    // name the wrong run.
    child.run = Runs.size();
    Runs.push_back({id, args, now, child.realId != 0, FakeRun::Running, now});
    Child& started = children_.emplace(id, std::move(child)).first->second;
    CatchUp(started);
    if (started.realId == 0 && started.program.endsAtMs)
        started.alarm = clock_.At(now + *started.program.endsAtMs, [this, id] {
            // at(id) throws for a missing child, so whoever erases one must cancel its alarm
            // first, as Settle does.
            children_.at(id).alarm = 0;
            Ended();
        });
    return {id, 0};
}

ProcessStart FakeProcessLauncher::StartDetached(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return {0, EINVAL};
    if (Programs.count(args[0]) != 0) {
        const ProcessStart started = Start(args);
        if (started.id == 0) return started;
        Runs.back().outlivesUs = true;
        Detach(started.id);
        return started;
    }
    const ProcessStart started = real_->StartDetached(args);
    if (started.error != 0) return started;
    const uint64_t now = clock_.NowMs();
    Runs.push_back({nextId_, args, now, true, FakeRun::Detached, now, true});
    return {nextId_++, 0};
}

void FakeProcessLauncher::CatchUp(Child& child) {
    if (child.realId != 0) return;
    const FakeProgram& p = child.program;
    const std::vector<std::string>& args = Runs[child.run].args;
    const uint64_t elapsed = clock_.NowMs() - Runs[child.run].startMs;
    // Stops at the first write not yet due, so writes must be listed by rising time. With endsAtMs
    // 100 and writes at 50, 100 and 150, a look at 200 makes the first two and never the third.
    for (; child.written < p.writes.size(); ++child.written) {
        const FakeProgram::Write& w = p.writes[child.written];
        if (w.atMs > elapsed || (p.endsAtMs && w.atMs > *p.endsAtMs)) break;
        if (p.outputArg == 0 || p.outputArg >= args.size()) continue;
        std::ofstream(args[p.outputArg], std::ios::binary | std::ios::app)
            .write(w.bytes.data(), std::streamsize(w.bytes.size()));
    }
}

// The end itself counts: with endsAtMs 100 the child is running at 99 and ended at 100.
bool FakeProcessLauncher::EndedByItself(const Child& child) const {
    const auto& ends = child.program.endsAtMs;
    return ends && clock_.NowMs() - Runs[child.run].startMs >= *ends;
}

// Erases the child, so iterators and references to it are dead afterwards; its record stays in
// Runs.
void FakeProcessLauncher::Settle(std::map<ProcessId, Child>::iterator it, FakeRun::State state) {
    clock_.Cancel(it->second.alarm);
    FakeRun& run = Runs[it->second.run];
    run.state = state;
    run.stateMs = clock_.NowMs();
    children_.erase(it);
}

ProcessStatus FakeProcessLauncher::Poll(ProcessId id) {
    const auto it = children_.find(id);
    if (it == children_.end()) return {ProcessStatus::Lost, ECHILD};
    Child& child = it->second;
    ProcessStatus status{ProcessStatus::Running, 0};
    if (child.realId != 0) {
        status = real_->Poll(child.realId);
    } else {
        CatchUp(child);
        if (EndedByItself(child))
            status = child.program.signal != 0
                         ? ProcessStatus{ProcessStatus::Signalled, child.program.signal}
                         : ProcessStatus{ProcessStatus::Exited, child.program.exitStatus};
    }
    // An end is reported once: the next Poll of this id finds no child and gives Lost.
    if (status.kind != ProcessStatus::Running) Settle(it, FakeRun::Collected);
    return status;
}

// Does not settle the child, so a later Poll can still collect its status.
bool FakeProcessLauncher::HasEnded(ProcessId id) {
    const auto it = children_.find(id);
    if (it == children_.end()) return true;
    if (it->second.realId != 0) return real_->HasEnded(it->second.realId);
    CatchUp(it->second);
    return EndedByItself(it->second);
}

void FakeProcessLauncher::End(ProcessId id) {
    const auto it = children_.find(id);
    if (it == children_.end()) return;
    if (it->second.realId != 0)
        real_->End(it->second.realId);
    else
        CatchUp(it->second);
    Settle(it, FakeRun::Ended);
}

void FakeProcessLauncher::Detach(ProcessId id) {
    const auto it = children_.find(id);
    if (it == children_.end()) return;
    if (it->second.realId != 0) real_->Detach(it->second.realId);
    Settle(it, FakeRun::Detached);
}

} // namespace platform::fake
