/*
 * Simulates sound, input and time on one virtual clock. Nothing runs in the background: speech,
 * player and effects store the start and end time of what they play, and whether it still sounds
 * is worked out by comparing the clock with that end, which a stop moves forward. Waiting for a
 * window event drives the clock from alarm to alarm, so that timed events arrive at their own
 * time. Folder reads and deletions reach the real disk unless the test overrides them.
 */
#include "FakePlatform.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/sdl/SdlCanvas.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace platform::fake {

// Clock

void FakeClock::Advance(uint64_t ms) {
    const uint64_t until = now_ + ms;
    // An alarm set by another alarm runs in this same loop if it is due by then. From 1000,
    // Advance(50) with alarms at 1020 and 1040 runs them at those times and ends at 1050.
    while (RunNextAlarm(until)) {
    }
    now_ = until;
}

uint64_t FakeClock::At(uint64_t atMs, std::function<void()> alarm) {
    if (atMs <= now_) {
        alarm();
        return 0;
    }
    // The growing id in the key makes alarms of the same time run in the order they were set. Ids
    // start at 1, which leaves 0 to mean that the alarm ran at once.
    alarms_.emplace(std::make_pair(atMs, ++lastAlarm_), std::move(alarm));
    return lastAlarm_;
}

void FakeClock::Cancel(uint64_t id) {
    if (id == 0) return;
    for (auto it = alarms_.begin(); it != alarms_.end(); ++it)
        if (it->first.second == id) {
            alarms_.erase(it);
            return;
        }
}

bool FakeClock::RunNextAlarm(uint64_t untilMs) {
    if (alarms_.empty() || alarms_.begin()->first.first > untilMs) return false;
    const auto first = alarms_.begin();
    now_ = std::max(now_, first->first.first);
    // Out of the table before it runs: it may set or cancel alarms.
    const std::function<void()> alarm = std::move(first->second);
    alarms_.erase(first);
    alarm();
    return true;
}

std::vector<VoiceInfo> StandardVoices() {
    return {{"en-gb", "English (Great Britain)", "en-gb"},
            {"en-us", "English (America)", "en-us"},
            {"en+f3", "English female", "en-gb"},
            {"pl", "Polish", "pl"},
            {"pl+f3", "Polish female", "pl"}};
}

// Speech

FakeSpeech::FakeSpeech(FakeClock& clock) : Voices(StandardVoices()), clock_(clock) {}

// Looks only at the last utterance, since Speak stops the one before. The time may lie ahead: ten
// letters said at 1000 end at 1600, and a Pause at 1200 ends them at 1203. A Pause at 1598 would
// take effect at 1601, so that utterance ends by itself and is not marked as cut.
void FakeSpeech::Stop(uint64_t at) {
    if (heard_.empty()) return;
    Utterance& u = heard_.back();
    if (at < u.endMs) {
        u.endMs = at;
        u.cutOff = true;
    }
}

void FakeSpeech::Speak(int voiceIndex, const std::string& text) {
    uint64_t now = clock_.NowMs();
    // Comes before the check for voices, so the old text is cut off even when nothing new can be
    // said.
    Stop(now);
    if (Voices.empty()) return;
    // As the real back ends: an index past the end is the last voice, one below 0 the first.
    const int voice = std::clamp(voiceIndex, 0, int(Voices.size()) - 1);
    heard_.push_back({voice, text, now, now + MsPerChar * text.size(), false, {}, Language.code});
}

void FakeSpeech::SpeakCharacter(int voiceIndex, const std::string& character,
                                const std::string& said) {
    // Without voices Speak records nothing; the comparison keeps the character off an older
    // utterance.
    const size_t before = heard_.size();
    Speak(voiceIndex, said);
    if (heard_.size() > before) heard_.back().character = character;
}

void FakeSpeech::Pause() {
    ++PauseCalls;
    Stop(clock_.NowMs() + PauseLagMs);
}

bool FakeSpeech::IsSpeaking() {
    return Current() != nullptr;
}

void FakeSpeech::Release() {
    Stop(clock_.NowMs());
}

// The pointer goes into heard_, so it must not be kept across a Speak or ClearHeard. At endMs
// itself the utterance is already over.
const Utterance* FakeSpeech::Current() {
    if (heard_.empty()) return nullptr;
    const Utterance& u = heard_.back();
    return clock_.NowMs() < u.endMs ? &u : nullptr;
}

std::vector<std::string> FakeSpeech::Texts() const {
    std::vector<std::string> out;
    for (const auto& u : heard_)
        out.push_back(u.text);
    return out;
}

// Player and effects

namespace {
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

// Walks the chunks in file order. The format chunk must come before the data chunk, or there is no
// byte rate to divide by and the result is nullopt.
std::optional<int64_t> WavLengthMs(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= size;) {
        uint32_t n = Le32(data + at + 4);
        if (std::memcmp(data + at, "fmt ", 4) == 0 && n >= 16 && at + 16 <= size)
            rate = Le32(data + at + 16);
        if (std::memcmp(data + at, "data", 4) == 0) {
            if (rate == 0) return std::nullopt;
            // A data size larger than what is there, as in a truncated file, counts only the bytes
            // present. 88200 bytes at 44100 bytes a second give 2000 ms.
            uint64_t bytes = std::min<uint64_t>(n, size - at - 8);
            return int64_t(bytes * 1000 / rate);
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size_t(n) + (n & 1);
    }
    return std::nullopt;
}

void FakePlayer::CheckOpen() {
    if (open_) return;
    error_ = player_codes::NotOpen;
    throw PlayerError("No MCI device open");
}

// Shortens the last span only if it is still going; one that has ended keeps its own end. The
// caller sets started_ afterwards, because this reads it.
void FakePlayer::Cut() {
    if (!started_ || heard_.empty()) return;
    uint64_t now = clock_.NowMs();
    if (now < heard_.back().endMs) heard_.back().endMs = now;
}

void FakePlayer::Open(int fd) {
    Close();
    // Set ahead of the work, so that each throw below leaves this code for Error(); only a
    // complete open replaces it with Ok.
    error_ = player_codes::CannotOpen;
    // The file is read from the descriptor it was given, and closed, as the real one does.
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    ssize_t n = 0;
    // A read interrupted by a signal is tried again. Another failure ends the loop as the end of
    // the file does, and the bytes read so far are used.
    while ((n = ::read(fd, block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.insert(bytes.end(), block, block + n);
    ::close(fd);
    if (!audio_.Open) throw PlayerError("there is no audio device");
    // A length given by the test wins over the header, even for a valid WAV file.
    if (auto it = Lengths.find(fileName_); it != Lengths.end()) {
        length_ = it->second;
    } else {
        auto ms = WavLengthMs(bytes.data(), bytes.size());
        if (!ms) throw PlayerError("Unrecognized audio format");
        length_ = int32_t(std::min<int64_t>(*ms, INT32_MAX));
    }
    ++Opens;
    open_ = true;
    started_ = false;
    stopAt_ = 0;
    error_ = player_codes::Ok;
}

void FakePlayer::Close() {
    if (!open_) return;
    Cut();
    open_ = started_ = false;
    error_ = player_codes::Ok;
}

int32_t FakePlayer::Length() {
    CheckOpen();
    error_ = player_codes::Ok;
    return length_;
}

int32_t FakePlayer::Position() {
    CheckOpen();
    error_ = player_codes::Ok;
    // While started, the position follows from the clock: played from 2000 at time 5000, it is
    // 2500 at time 5500. Past the end it stays at length_, with started_ still true.
    if (!started_) return stopAt_;
    uint64_t at = uint64_t(playFrom_) + (clock_.NowMs() - playStart_);
    return at >= uint64_t(length_) ? length_ : int32_t(at);
}

void FakePlayer::SetPosition(int32_t ms) {
    CheckOpen();
    // Recorded before the range check, so a refused target is listed too. A refusal leaves the
    // playback as it was; an accepted target stops it until the next Play.
    Seeks.push_back(ms);
    if (ms < 0 || ms > length_) {
        error_ = player_codes::OutOfRange;
        return;
    }
    Cut();
    started_ = false;
    stopAt_ = ms;
    error_ = player_codes::Ok;
}

void FakePlayer::Play() {
    // Read before playFrom_ and playStart_ change, and it throws when nothing is open. A Play
    // during playback therefore goes on from the same place in a new span, and one at the end
    // starts over from 0.
    int32_t from = Position();
    if (from >= length_) from = 0;
    Cut();
    uint64_t now = clock_.NowMs();
    heard_.push_back({fileName_, from, now, now + uint64_t(length_ - from)});
    started_ = true;
    playFrom_ = from;
    playStart_ = now;
    error_ = player_codes::Ok;
}

bool FakePlayer::Sounding() const {
    return open_ && started_ && !heard_.empty() && clock_.NowMs() < heard_.back().endMs;
}

int32_t FakePlayer::SoundingAt() const {
    if (!Sounding()) return -1;
    return playFrom_ + int32_t(clock_.NowMs() - playStart_);
}

void FakeEffectChannel::Play(const uint8_t* wav, size_t size, bool wait) {
    // Without a device a waiting play returns at once and no time passes.
    if (!audio_.Open) return;
    uint64_t now = clock_.NowMs();
    if (!heard_.empty() && now < heard_.back().endMs) {
        heard_.back().endMs = now;
        heard_.back().cutOff = true;
    }
    auto ms = WavLengthMs(wav, size);
    EffectSound e;
    e.wav.assign(wav, wav + size);
    e.wait = wait;
    e.startMs = now;
    e.endMs = now + uint64_t(ms ? *ms : 0); // not a WAV image: silent
    heard_.push_back(std::move(e));
    // The sound is recorded before time moves, so an alarm that runs during the wait already finds
    // it in heard_.
    if (wait && ms) clock_.Advance(uint64_t(*ms));
}

// Window

FakeWindow::FakeWindow(int w, int h) : w_(w), h_(h), frame_(std::make_unique<SdlCanvas>(w, h)) {}

FakeWindow::~FakeWindow() {
    // The alarms of PushAt hold a pointer to this window, so they must not outlive it. Ids that
    // have run, or are 0, are ignored by Cancel. The clock has to outlive the window.
    if (clock_)
        for (uint64_t id : alarms_)
            clock_->Cancel(id);
}

bool FakeWindow::Open(const std::string& caption, int minWidth, int minHeight, std::string& error) {
    if (FailOpen) {
        error = "no display";
        return false;
    }
    Opened = true;
    Caption = caption;
    MinWidth = minWidth;
    MinHeight = minHeight;
    return true;
}

std::optional<Event> FakeWindow::WaitEvent(int timeoutMs) {
    Waits.push_back(timeoutMs);
    // An event goes before a wake, which then stays pending and can end a later wait.
    if (auto e = PollEvent()) return e;
    if (TakeWake() || !clock_) return std::nullopt;
    const uint64_t until = timeoutMs < 0 ? UINT64_MAX : clock_->NowMs() + uint64_t(timeoutMs);
    // Checked after each alarm, so time stops where something came: a wait of 100 from 1000 with a
    // key due at 1040 returns at 1040. A negative time-out runs alarms until one brings something
    // or none is left.
    while (clock_->RunNextAlarm(until)) {
        if (auto e = PollEvent()) return e;
        if (TakeWake()) return std::nullopt;
    }
    if (timeoutMs >= 0) clock_->Advance(until - clock_->NowMs());
    return std::nullopt;
}

void FakeWindow::Wake() {
    ++Wakes;
    woken_ = true;
}

void FakeWindow::PushAt(uint64_t atMs, Event e) {
    if (!clock_) {
        Push(e);
        return;
    }
    alarms_.push_back(clock_->At(atMs, [this, e] { Push(e); }));
}

std::optional<Event> FakeWindow::PollEvent() {
    // Display keys join behind the events already queued.
    if (braille_)
        while (auto e = braille_->TakeEvent())
            queue_.push_back(*e);
    if (queue_.empty()) return std::nullopt;
    Event e = queue_.front();
    queue_.pop_front();
    // As the real window does, the display hears of the focus as the window takes it.
    if (braille_ && (e.type == EventType::Activate || e.type == EventType::Deactivate))
        braille_->SetFocus(e.type == EventType::Activate, 0);
    return e;
}

void FakeWindow::FillBlack() {
    frame_->Fill(colors::Black);
}

void FakeWindow::Stretch(const ICanvas& picture, Rect target) {
    ++Stretches;
    // The cast throws for a canvas of another kind; those from CreateCanvas fit.
    frame_->StretchFrom(dynamic_cast<const SdlCanvas&>(picture), target);
}

std::unique_ptr<ICanvas> FakeWindow::CreateCanvas(int w, int h) {
    return std::make_unique<SdlCanvas>(w, h);
}

void FakeWindow::SetSize(int w, int h) {
    w_ = w;
    h_ = h;
    // The old picture is dropped, and a reference from Framebuffer ends with it.
    frame_ = std::make_unique<SdlCanvas>(w, h);
}

Color FakeWindow::Pixel(int x, int y) const {
    return frame_->Pixel(x, y);
}
const ICanvas& FakeWindow::Framebuffer() const {
    return *frame_;
}

// File system

FakeFileSystem::FakeFileSystem() : real_(std::make_unique<PosixFileSystem>()) {}
FakeFileSystem::~FakeFileSystem() = default;

void FakeFileSystem::CountRead() {
    // Counted before the failure, so a read that runs out of memory counts too.
    ++ReadDirCalls;
    if (OutOfMemoryReads > 0) {
        --OutOfMemoryReads;
        throw std::bad_alloc();
    }
}

std::optional<std::vector<DirEntry>> FakeFileSystem::ReadDir(const std::string& dir) {
    CountRead();
    if (auto it = Listings.find(dir); it != Listings.end()) return it->second;
    return real_->ReadDir(dir);
}

bool FakeFileSystem::ReadDirInto(const std::string& dir, DirListing& out) {
    CountRead();
    if (auto it = Listings.find(dir); it != Listings.end()) {
        // The caller's listing may hold an earlier folder's entries.
        out.Clear();
        for (const DirEntry& e : it->second)
            out.Add(e.rawName, e.name, e.attributes);
        return true;
    }
    return real_->ReadDirInto(dir, out);
}

bool FakeFileSystem::FileExists(const std::string& path) {
    return real_->FileExists(path);
}

bool FakeFileSystem::DeleteFile(const std::string& path) {
    // RefuseDelete is tested first, so a refused file stays on the disk; Deleted lists only what
    // really went.
    if (RefuseDelete || !real_->DeleteFile(path)) return false;
    Deleted.push_back(path);
    return true;
}

// Registry

bool FakeRegistry::WriteString(const std::string& key, const std::string& value,
                               const std::string& data) {
    // Fail stops writes only; stored values can still be read.
    if (Fail) return false;
    Values[key + "|" + value] = data;
    return true;
}

std::optional<std::string> FakeRegistry::ReadString(const std::string& key,
                                                    const std::string& value) {
    auto it = Values.find(key + "|" + value);
    if (it == Values.end()) return std::nullopt;
    return it->second;
}

FakePlatform::FakePlatform(const std::string& eventLogPath)
    : speech(clock), player(clock, audio), effects(clock, audio), log(eventLogPath), opener(clock),
      launcher(clock),
      braille(log), platform_{window, audio,  speech,  fs,     registry, clock,  messageBox,
                              log,    player, effects, opener, launcher, braille} {
    // From here display keys arrive through the window's queue, and its waits run the shared
    // clock.
    window.SetBraille(&braille);
    window.UseClock(clock);
}

} // namespace platform::fake
