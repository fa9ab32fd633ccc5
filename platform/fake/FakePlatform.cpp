#include "FakePlatform.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/sdl/SdlCanvas.h"
#include <stdexcept>

namespace platform::fake {

std::vector<VoiceInfo> StandardVoices() {
    return {{"en-gb", "English (Great Britain)"},
            {"en-us", "English (America)"},
            {"en+f3", "English female"},
            {"pl", "Polish"},
            {"pl+f3", "Polish female"}};
}

// Speech

FakeSpeech::FakeSpeech(FakeClock& clock) : Voices(StandardVoices()), clock_(clock) {}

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
    Stop(now);
    if (Voices.empty()) return;
    // The caller keeps the index within the list; a fault there must show in the tests.
    if (voiceIndex < 0 || voiceIndex >= int(Voices.size()))
        throw std::out_of_range("no voice " + std::to_string(voiceIndex));
    heard_.push_back({voiceIndex, text, now, now + MsPerChar * text.size(), false});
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

// Window

FakeWindow::FakeWindow(int w, int h) : w_(w), h_(h), frame_(std::make_unique<SdlCanvas>(w, h)) {}
FakeWindow::~FakeWindow() = default;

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

std::optional<Event> FakeWindow::WaitEvent(int) {
    return PollEvent();
}

std::optional<Event> FakeWindow::PollEvent() {
    if (queue_.empty()) return std::nullopt;
    Event e = queue_.front();
    queue_.pop_front();
    return e;
}

void FakeWindow::FillBlack() {
    frame_->Fill(colors::Black);
}

void FakeWindow::Stretch(const ICanvas& picture, Rect target) {
    ++Stretches;
    frame_->StretchFrom(dynamic_cast<const SdlCanvas&>(picture), target);
}

std::unique_ptr<ICanvas> FakeWindow::CreateCanvas(int w, int h) {
    return std::make_unique<SdlCanvas>(w, h);
}

void FakeWindow::SetSize(int w, int h) {
    w_ = w;
    h_ = h;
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

std::optional<std::vector<DirEntry>> FakeFileSystem::ReadDir(const std::string& dir) {
    ++ReadDirCalls;
    if (auto it = Listings.find(dir); it != Listings.end()) return it->second;
    return real_->ReadDir(dir);
}

bool FakeFileSystem::FileExists(const std::string& path) {
    return real_->FileExists(path);
}

// Registry

bool FakeRegistry::WriteString(const std::string& key, const std::string& value,
                               const std::string& data) {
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
    : speech(clock),
      log(eventLogPath), platform_{window, audio, speech, fs, registry, clock, messageBox, log} {}

} // namespace platform::fake
