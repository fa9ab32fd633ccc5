#pragma once
// Fake back ends for the tests. They behave like the real ones (time passes, speech is cut
// off, voices are listed) and record what a user would hear and see.
#include "platform/Platform.h"
#include "platform/fake/FakeBraille.h"
#include "platform/fake/FakeProcess.h"
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SdlCanvas;
}

namespace platform::fake {

// Virtual time: it moves only when someone sleeps or a test advances it. Alarms stand for
// what happens meanwhile (a program that ends, a key typed later): each runs when time
// reaches it, at its own time, in time order.
class FakeClock : public IClock {
  public:
    uint64_t NowMs() override { return now_; }
    void SleepMs(int ms) override { Advance(ms > 0 ? uint64_t(ms) : 0); }
    void Advance(uint64_t ms);
    // Runs `alarm` at `atMs`, at once when that has come; returns its id (0 when it ran).
    uint64_t At(uint64_t atMs, std::function<void()> alarm);
    void Cancel(uint64_t id); // 0, or an alarm that has run: nothing
    // Moves time on to the first alarm due by `untilMs` and runs it; false when none is.
    bool RunNextAlarm(uint64_t untilMs);

  private:
    uint64_t now_ = 1000;
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> alarms_; // by (time, id)
    uint64_t lastAlarm_ = 0;
};

struct Utterance {
    int voice = 0; // the voice heard: the last for an index past the end
    std::string text;
    uint64_t startMs = 0;
    uint64_t endMs = 0;    // when it ends (or ended) on the fake clock
    bool cutOff = false;   // stopped before its end
    std::string character; // a typed character given as such (" " for space), else empty
    std::string language;  // the code of the language it was said in
};

// Speech that takes time: an utterance lasts MsPerChar per character, a Pause takes effect
// after PauseLagMs, and a new text cuts the old one off.
class FakeSpeech : public ISpeech {
  public:
    explicit FakeSpeech(FakeClock& clock);
    std::vector<VoiceInfo> GetVoices() override { return Voices; }
    void Speak(int voiceIndex, const std::string& text) override;
    void SpeakCharacter(int voiceIndex, const std::string& character,
                        const std::string& said) override;
    void Pause() override;
    bool IsSpeaking() override;
    void Release() override;
    std::string WhyNoVoices() override { return Voices.empty() ? "No speech: no voices." : ""; }
    void SetLanguage(const TextLanguage& language) override { Language = language; }
    bool FirstVoiceIsTheUsers() override { return UsersVoiceFirst; }

    // What was heard, in order.
    const std::vector<Utterance>& Heard() const { return heard_; }
    std::vector<std::string> Texts() const;
    // The utterance still going, or nullptr.
    const Utterance* Current();
    void ClearHeard() { heard_.clear(); }

    std::vector<VoiceInfo> Voices;
    uint64_t MsPerChar = 60;
    uint64_t PauseLagMs = 3;
    int PauseCalls = 0;
    TextLanguage Language;        // as the program last set it
    bool UsersVoiceFirst = false; // as the system's speech service

  private:
    void Stop(uint64_t at);
    FakeClock& clock_;
    std::vector<Utterance> heard_;
};

// The device's rest is the test's: Rest answers RestWaitMs (negative: at rest).
class FakeAudio : public IAudio {
  public:
    bool IsOpen() const override { return Open; }
    int SampleRate() const override { return 44100; }
    void SetPostMixSource(IMixSource* s) override { Source = s; }
    void Resume() override { ++Resumes; }
    int Rest() override {
        ++Rests;
        return RestWaitMs;
    }
    bool Open = true;
    IMixSource* Source = nullptr;
    int RestWaitMs = -1;
    int Rests = 0, Resumes = 0;
};

// The length in ms of a WAV image (its data chunk over its byte rate); nullopt when it is
// not one.
std::optional<int64_t> WavLengthMs(const uint8_t* data, size_t size);

// One stretch of a file heard: from position FromMs, between StartMs and EndMs on the fake
// clock (EndMs is where it ends, or ended when cut).
struct PlayedSpan {
    std::string path;
    int32_t fromMs = 0;
    uint64_t startMs = 0;
    uint64_t endMs = 0;
};

// A player in virtual time: a file plays while the fake clock runs. WAV files are measured
// from their headers; other files open only when the test gives their length. It reads the
// file from the descriptor it is given, and closes it.
class FakePlayer : public IPlayer {
  public:
    FakePlayer(FakeClock& clock, FakeAudio& audio) : clock_(clock), audio_(audio) {}
    std::string FileName() const override { return fileName_; }
    void SetFileName(const std::string& path) override { fileName_ = path; }
    void Open(int fd) override;
    void Play() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    int32_t Position() override;
    int32_t Length() override;
    void SetPosition(int32_t ms) override;
    int32_t Error() const override { return error_; }

    // Whether a file is heard now, and from which position.
    bool Sounding() const;
    int32_t SoundingAt() const;
    const std::vector<PlayedSpan>& Heard() const { return heard_; }

    std::map<std::string, int32_t> Lengths; // by path: files that open, with their length
    int Opens = 0;
    std::vector<int32_t> Seeks; // every target sent

  private:
    void CheckOpen();
    void Cut();
    FakeClock& clock_;
    FakeAudio& audio_;
    std::string fileName_;
    bool open_ = false, started_ = false;
    int32_t length_ = 0, stopAt_ = 0, playFrom_ = 0;
    uint64_t playStart_ = 0;
    int32_t error_ = 0;
    std::vector<PlayedSpan> heard_;
};

struct EffectSound {
    std::vector<uint8_t> wav;
    bool wait = false;
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    bool cutOff = false;
};

// The effect channel in virtual time: a waiting play advances the clock by the sound's
// length; the next sound cuts the last one off.
class FakeEffectChannel : public IEffectChannel {
  public:
    FakeEffectChannel(FakeClock& clock, FakeAudio& audio) : clock_(clock), audio_(audio) {}
    void Play(const uint8_t* wav, size_t size, bool wait) override;
    const std::vector<EffectSound>& Heard() const { return heard_; }
    void ClearHeard() { heard_.clear(); }

  private:
    FakeClock& clock_;
    FakeAudio& audio_;
    std::vector<EffectSound> heard_;
};

// A window of a fixed size whose content is a real picture (a framebuffer).
class FakeWindow : public IWindow {
  public:
    FakeWindow(int w = 1920, int h = 1080);
    ~FakeWindow() override;
    bool Open(const std::string& caption, int minWidth, int minHeight, std::string& error) override;
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    // With a clock, waiting lets virtual time run until an event comes, a wake, or the
    // time-out; a wait without a time-out and nothing to come returns nothing. Without a
    // clock it waits for nothing.
    std::optional<Event> WaitEvent(int timeoutMs) override;
    std::optional<Event> PollEvent() override;
    void Wake() override;
    void FillBlack() override;
    void Stretch(const ICanvas& picture, Rect target) override;
    void Flush() override { ++Flushes; }
    std::unique_ptr<ICanvas> CreateCanvas(int w, int h) override;

    void UseClock(FakeClock& clock) { clock_ = &clock; }
    void SetSize(int w, int h);
    // Display keys come in among the window's own events, as they do in the real one.
    void SetBraille(IBraille* braille) { braille_ = braille; }
    void Push(Event e) { queue_.push_back(e); }
    void PushKey(uint16_t key, uint8_t modifiers = 0) {
        Push({EventType::KeyDown, key, modifiers});
    }
    // An event that comes when the clock reaches atMs.
    void PushAt(uint64_t atMs, Event e);
    Color Pixel(int x, int y) const;
    const ICanvas& Framebuffer() const;

    bool Opened = false;
    bool FailOpen = false;
    std::string Caption;
    int MinWidth = 0, MinHeight = 0;
    int Flushes = 0;
    int Stretches = 0;
    std::atomic<int> Wakes{0};
    std::vector<int> Waits; // the time-out of every WaitEvent, in order

  private:
    bool TakeWake() { return woken_.exchange(false); }
    int w_, h_;
    std::unique_ptr<SdlCanvas> frame_;
    std::deque<Event> queue_;
    IBraille* braille_ = nullptr;
    FakeClock* clock_ = nullptr;
    std::vector<uint64_t> alarms_; // of PushAt
    std::atomic<bool> woken_{false};
};

// Directories are the real ones (through the POSIX back end); the mount table, the
// working directory and the program's folder are the test's.
class FakeFileSystem : public IFileSystem {
  public:
    FakeFileSystem();
    ~FakeFileSystem() override;
    std::optional<std::vector<DirEntry>> ReadDir(const std::string& dir) override;
    bool ReadDirInto(const std::string& dir, DirListing& out) override;
    std::vector<Mount> Mounts() override { return MountTable; }
    std::string WorkingDirectory() override { return WorkDir; }
    std::string ProgramDirectory() override { return ProgramDir; }
    bool FileExists(const std::string& path) override;
    // Deletes on disk unless the test makes the system refuse.
    bool DeleteFile(const std::string& path) override;

    std::vector<Mount> MountTable;
    std::string WorkDir = "/";
    std::string ProgramDir; // unknown, as without /proc
    // Listings given by the test instead of the disk, by folder path.
    std::map<std::string, std::vector<DirEntry>> Listings;
    int ReadDirCalls = 0;
    // The next so many listings run out of memory, as one of a huge folder can.
    int OutOfMemoryReads = 0;
    bool RefuseDelete = false;
    std::vector<std::string> Deleted;

  private:
    // Either listing counts as a read, and may run out of memory.
    void CountRead();
    std::unique_ptr<IFileSystem> real_;
};

class FakeRegistry : public IRegistry {
  public:
    bool WriteString(const std::string& key, const std::string& value,
                     const std::string& data) override;
    std::optional<std::string> ReadString(const std::string& key,
                                          const std::string& value) override;
    std::map<std::string, std::string> Values; // "key|value" -> data
    bool Fail = false;
};

// Records every address handed to the desktop, with the time it was.
class FakeOpener : public IOpener {
  public:
    explicit FakeOpener(FakeClock& clock) : clock_(clock) {}
    void Open(const std::string& address) override { Opened.push_back({address, clock_.NowMs()}); }
    struct Opening {
        std::string address;
        uint64_t atMs = 0;
    };
    std::vector<Opening> Opened;

  private:
    FakeClock& clock_;
};

class FakeMessageBox : public IMessageBox {
  public:
    bool Show(const std::string&, const std::string& text) override {
        Texts.push_back(text);
        return !Fail;
    }
    std::vector<std::string> Texts;
    bool Fail = false; // as a desktop without a message system
};

// All fakes wired together.
class FakePlatform {
  public:
    explicit FakePlatform(const std::string& eventLogPath = "");
    Platform& Get() { return platform_; }

    FakeClock clock;
    FakeSpeech speech;
    FakeAudio audio;
    FakePlayer player;
    FakeEffectChannel effects;
    FakeWindow window;
    FakeFileSystem fs;
    FakeRegistry registry;
    FakeMessageBox messageBox;
    EventLog log;
    FakeOpener opener;
    FakeProcessLauncher launcher;
    FakeBraille braille;

  private:
    Platform platform_;
};

// The voices the real speech back end lists first.
std::vector<VoiceInfo> StandardVoices();

} // namespace platform::fake
