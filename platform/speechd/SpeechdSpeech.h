#pragma once
#include "platform/EventLog.h"
#include "platform/Speech.h"
#include "platform/speechd/SsipLink.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Speech through the system's speech service (speech-dispatcher, spoken to in its own
// protocol), with the user's own synthesizer, voice, rate, pitch and volume: voice 0 sets
// nothing but the language of the text. A worker thread of its own does all the talking,
// so Speak returns at once however busy or stuck the service is; "is speaking" follows the
// service's begin, end and cancel notifications.
//
// Our texts go at the service's "important" priority, each cutting off our one before:
// another client's chatter (a screen reader's) never holds a key's text back.
//
// The service is the one SPEECHD_ADDRESS names, else the user's own (started on demand,
// as the service's other clients do). Its whole start is bounded (Timing::start). When it
// goes away, the connection is made again once; when that fails, or when it has not begun
// a text within the begin bound, `fallback` says that text at once and speaks from then
// on, the change said with it; the service is tried again in the background
// (Timing::retryEvery), and once it answers it speaks again, saying so.
class SpeechdSpeech : public ISpeech {
  public:
    struct Timing {
        std::chrono::milliseconds start{3000};
        std::chrono::milliseconds retryEvery{30000};
        // A text not begun within this many times the slowest recent begin, and never less
        // than the floor nor more than the ceiling, finds the service stalled.
        int beginFactor = 8;
        std::chrono::milliseconds beginFloor{1000};
        std::chrono::milliseconds beginCeiling{3000};
    };

    // Connects and reads the voice list before it returns (within Timing::start); see
    // Connected.
    SpeechdSpeech(ISpeech& fallback, EventLog& log) : SpeechdSpeech(fallback, log, Timing{}) {}
    SpeechdSpeech(ISpeech& fallback, EventLog& log, Timing timing);
    ~SpeechdSpeech() override;
    SpeechdSpeech(const SpeechdSpeech&) = delete;
    SpeechdSpeech& operator=(const SpeechdSpeech&) = delete;

    // False when the service could not be reached at start, or gave no voice list; Problem
    // then says why, and every call goes to the fallback. Later, false while the fallback
    // speaks instead of the service.
    bool Connected() const { return !lost_; }
    const std::string& Problem() const { return problem_; }
    bool Lost() const { return lost_; }
    // The begin bound now in force.
    std::chrono::milliseconds BeginBound();

    std::vector<VoiceInfo> GetVoices() override;
    void Speak(int voiceIndex, const std::string& text) override;
    void SpeakCharacter(int voiceIndex, const std::string& character,
                        const std::string& said) override;
    void Pause() override;
    bool IsSpeaking() override;
    std::string WhyNoVoices() override;
    void Release() override;
    void SetLanguage(const TextLanguage& language) override;
    bool FirstVoiceIsTheUsers() override { return !lost_; }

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

  private:
    using Clock = ssip::Clock;
    struct Request {
        int voiceIndex = 0;
        std::string text;      // for a character: the program's word for it
        std::string character; // set for a typed character
        TextLanguage language;
    };
    enum class Sent { Ok, Refused, Failed, TimedOut, Stopped };

    void Run();
    // Connects, sets the connection up and (when `list`) reads the voice list, all by the
    // deadline; false with `why` otherwise.
    bool Start(Clock::time_point deadline, bool list, std::string& why);
    bool Spawn(const ssip::Address& address, Clock::time_point deadline);
    bool ListVoices(ssip::Link& link, Clock::time_point deadline, std::vector<VoiceInfo>& out);
    void RefreshVoices();
    // Serves the requests until the service is lost (true) or the program ends (false).
    bool Serve();
    // Tries the service again now and then; true once it speaks again.
    bool Recover();
    Sent Send(bool cancel, const std::optional<Request>& request, size_t& messageId,
              Clock::time_point deadline);
    Sent Exchange(const std::string& command, Clock::time_point deadline,
                  ssip::Reply* reply = nullptr);
    void OnNotice(const ssip::Notice& notice);
    // Said with the fallback at once: the change, and the newest text not heard.
    void GoLost(const std::optional<Request>& inFlight, const std::string& why);
    Clock::time_point StallDeadlineLocked();
    std::chrono::milliseconds BeginBoundLocked() const;
    void Wake();
    bool FinishedLocked(size_t messageId) const;
    bool BegunLocked(size_t messageId) const;
    void HeardFromLocked(size_t messageId, bool began);

    ISpeech& fallback_;
    EventLog& log_;
    const Timing timing_;
    std::string problem_;
    std::atomic<bool> lost_ = false;
    int wakeFd_ = -1; // a request is waiting
    int stopFd_ = -1; // the program ends: every wait ends

    // Worker thread only: the connection and what it has been told.
    ssip::Link link_;
    ssip::Address address_;
    std::string voiceType_, serviceLanguage_, module_; // as the service set the user up
    std::string toldLanguage_;
    std::optional<std::string> toldVoice_; // "": the user's own; unset: not known
    size_t lastSaid_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool ready_ = false; // the start has ended
    bool stopping_ = false;
    std::optional<Request> pending_;
    bool cancelWanted_ = false;
    uint64_t generation_ = 0; // bumped by every Speak and stop
    bool sending_ = false;    // the worker is handing over the request of sendingGeneration_
    uint64_t sendingGeneration_ = 0;
    size_t current_ = 0;          // the service's id of the utterance wanted now, 0: none
    std::deque<size_t> finished_; // ids whose end or cancel arrived, the latest few
    std::deque<size_t> begun_;    // ids whose begin arrived, the latest few
    // Since when a text has been handed over that the service has not begun (or a stop it
    // has not carried out); the newest text's hand-over; how long the latest begins took.
    std::optional<Clock::time_point> waitingSince_;
    Clock::time_point handedAt_;
    std::deque<Clock::duration> beginTimes_;
    // The newest text handed over and not yet begun, of generation unbegunGeneration_.
    std::optional<Request> unbegun_;
    uint64_t unbegunGeneration_ = 0;
    std::vector<VoiceInfo> voices_;
    TextLanguage language_;

    // The thread that reads the list again after a reconnect.
    std::thread lister_;
    std::atomic<bool> listing_ = false;

    std::thread worker_;
};

} // namespace platform
