#pragma once
#include "platform/EventLog.h"
#include "platform/Speech.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <libspeechd.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Speech through the system's speech service (speech-dispatcher, over libspeechd), with
// the user's own synthesizer, rate, pitch and volume: only the voice is ever set. A worker
// thread of its own does all the talking to the service, so Speak returns at once however
// busy the service is; "is speaking" follows the service's end and cancel notifications.
//
// The service is the one SPEECHD_ADDRESS names, else the user's own (started on demand,
// as the service's other clients do). When it goes away, the connection is made again
// once; when that fails, `fallback` speaks from then on, and the change is said with it.
class SpeechdSpeech : public ISpeech {
  public:
    // Connects and reads the voice list before it returns; see Connected.
    SpeechdSpeech(ISpeech& fallback, EventLog& log);
    ~SpeechdSpeech() override;
    SpeechdSpeech(const SpeechdSpeech&) = delete;
    SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

    // False when the service could not be reached at start, or gave no voice list; Problem
    // then says why, and every call goes to the fallback.
    bool Connected() const { return !lost_; }
    const std::string& Problem() const { return problem_; }
    // True once the fallback speaks instead of the service.
    bool Lost() const { return lost_; }

    std::vector<VoiceInfo> GetVoices() override;
    void Speak(int voiceIndex, const std::string& text) override;
    void Pause() override;
    bool IsSpeaking() override;
    std::string WhyNoVoices() override;
    void Release() override;
    void SetNoticeLanguage(int language) override { noticeLanguage_ = language; }

    // The most voices offered: a voice index is one byte.
    static constexpr size_t MaxVoices = 256;

    // A voice as the service lists it.
    struct ServiceVoice {
        std::string name, language;
    };
    // The voices offered: first the service's own default, the voice the user chose in its
    // configuration (its id is empty: no voice of ours is set); then the service's voices
    // of the user's language, of that language elsewhere, and the rest, each in the
    // service's order. A long list (espeak-ng's 13000) would otherwise never reach the
    // user's language within the first MaxVoices.
    static std::vector<VoiceInfo> OrderVoices(const std::vector<ServiceVoice>& listed,
                                              const std::string& userLanguage,
                                              const std::string& module);
    // Said with the fallback when the service is lost, before the text that found it gone:
    // in English, and in Polish for notice language 1.
    static const char* const LostNotice;
    static const char* const LostNoticePolish;

    // Called on libspeechd's own thread with each notification of this connection.
    void Notify(size_t messageId, int type);

  private:
    struct Request {
        int voiceIndex = 0;
        std::string text;
    };
    enum class Sent { Ok, Failed, ConnectionGone };

    void Run();
    void Serve();
    bool Open();
    // Lists the service's voices into voices_, ordered for `language`; false when no list
    // comes. The worker does it at start, a thread of its own after a reconnect.
    bool LoadVoices(const std::string& language, const std::string& module);
    bool ReadVoices();
    void RefreshVoices();
    void Close();
    Sent Send(bool cancel, const std::optional<Request>& request, size_t& messageId);
    Sent Watched(bool cancel, const std::optional<Request>& request, size_t& messageId);
    void Watch();
    bool FinishedLocked(size_t messageId) const;
    void GoLostLocked(std::optional<Request> request);
    bool Forwarding();

    ISpeech& fallback_;
    EventLog& log_;
    std::string problem_;
    std::atomic<bool> lost_ = false;
    std::atomic<int> noticeLanguage_ = 0;

    // Worker thread only (and the constructor, before it starts waiting).
    SPDConnection* connection_ = nullptr;
    int clientId_ = -1;
    std::string currentVoice_;                             // empty: the service's default
    std::string defaultVoiceType_, userLanguage_, module_; // as the service set them up
    size_t lastSaid_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false; // the first connection was tried
    bool stopping_ = false;
    bool done_ = false;            // the worker has finished
    std::atomic<int> socket_ = -1; // the connection's socket, for the destructor
    std::optional<Request> pending_;
    bool cancelWanted_ = false;
    uint64_t generation_ = 0; // bumped by every Speak and stop
    bool sending_ = false;    // the worker is handing over the request of sendingGeneration_
    uint64_t sendingGeneration_ = 0;
    size_t current_ = 0;          // the service's id of the utterance wanted now, 0: none
    std::deque<size_t> finished_; // ids whose end or cancel arrived, the latest few
    std::vector<VoiceInfo> voices_;

    // The listing's connection, to be ended from the destructor; the thread that reads the
    // list again after a reconnect.
    std::thread lister_;
    std::atomic<bool> listing_ = false;
    std::atomic<int> listerSocket_ = -1;
    std::atomic<bool> listerStop_ = false;

    // Since when the worker waits on the service (steady clock), 0: it does not.
    std::atomic<std::chrono::steady_clock::rep> callSince_ = 0;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;

    std::thread worker_;
    std::thread watchdog_;
};

} // namespace platform
