#include "EspeakSpeech.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <espeak-ng/espeak_ng.h>
#include <iterator>

namespace platform {

namespace {

// Short synthesis buffers, so that the first chunk of an utterance is handed over early.
constexpr int BufferMs = 10;
// The queue holds this much speech; the worker waits for the mix beyond it.
constexpr int QueueSeconds = 4;
// The resampler takes engine samples in chunks of at least this many.
constexpr size_t FeedChunk = 2048;
// Resampled frames are fetched through a buffer of this many.
constexpr size_t FetchChunk = 1024;
// Speak waits this long at most for the first samples of its text.
constexpr auto StartWait = std::chrono::milliseconds(50);
// Silence after an utterance, a block at a time, until the resampler has let out all of
// its samples; never more than the cap (far beyond what its filter holds back).
constexpr int16_t TailBlock[256] = {};
constexpr uint64_t MaxTailSamples = 8192;

// libespeak-ng keeps its state in globals: one engine per process, set up on first use,
// its calls serialised by `lock`. Never torn down (the library is not made to restart).
struct Engine {
    bool ok = false;
    std::string problem; // why there is no speech
    int rate = 22050;
    std::vector<VoiceInfo> voices;
    std::mutex lock;
    std::string loadedVoice; // guarded by lock
};

bool HasLanguage(const espeak_VOICE& v, const char* language) {
    // A list of (priority byte, zero-terminated name), ended by an empty name.
    for (const char* p = v.languages; p && p[0] != 0; p += std::strlen(p + 1) + 2) {
        if (std::strcmp(p + 1, language) == 0) return true;
    }
    return false;
}

// The language a voice speaks first, from the same list.
std::string FirstLanguage(const espeak_VOICE& v) {
    return v.languages && v.languages[0] != 0 ? std::string(v.languages + 1) : std::string();
}

std::string Readable(const char* name) {
    std::string s = name ? name : "";
    std::replace(s.begin(), s.end(), '_', ' ');
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The variant that makes a voice female: "f3" when the data has it, else any female one.
std::string FemaleVariant() {
    espeak_VOICE filter{};
    filter.languages = "variant";
    std::string any;
    for (const espeak_VOICE** v = espeak_ListVoices(&filter); v && *v; ++v) {
        const char* id = (*v)->identifier;
        if (!id || std::strncmp(id, "!v/", 3) != 0) continue;
        if (std::strcmp(id + 3, "f3") == 0) return "f3";
        if (any.empty() && (*v)->gender == 2) any = id + 3;
    }
    return any;
}

void BuildVoiceList(Engine& e) {
    const std::string female = FemaleVariant(); // before the next list overwrites this one
    struct Lead {
        const char* language;
        std::string id, name;
    };
    Lead british{"en-gb", {}, {}}, american{"en-us", {}, {}}, polish{"pl", {}, {}};
    std::vector<VoiceInfo> rest;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        if (!(*v)->identifier) continue;
        bool lead = false;
        for (Lead* l : {&british, &american, &polish}) {
            if (l->id.empty() && HasLanguage(**v, l->language)) {
                l->id = (*v)->identifier;
                l->name = Readable((*v)->name);
                lead = true;
                break;
            }
        }
        if (!lead) rest.push_back({(*v)->identifier, Readable((*v)->name), FirstLanguage(**v)});
    }
    auto add = [&](const Lead& l, const char* femaleName) {
        if (l.id.empty()) return;
        if (!femaleName)
            e.voices.push_back({l.id, l.name, l.language});
        else if (!female.empty())
            e.voices.push_back({l.id + "+" + female, femaleName, l.language});
    };
    add(british, nullptr);
    add(american, nullptr);
    add(british, "English female");
    add(polish, nullptr);
    add(polish, "Polish female");
    e.voices.insert(e.voices.end(), rest.begin(), rest.end());
}

Engine* StartEngine() {
    auto* e = new Engine;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, BufferMs, nullptr);
    if (status != ENS_OK) {
        char message[256] = "";
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        e->problem = std::string("No speech: espeak-ng could not start (") + message +
                     "); is espeak-ng-data installed?";
        std::fprintf(stderr, "halvicor: %s\n", e->problem.c_str());
        espeak_ng_ClearErrorContext(&context);
        return e;
    }
    e->rate = espeak_ng_GetSampleRate();
    BuildVoiceList(*e);
    if (e->voices.empty()) {
        e->problem = "No speech: espeak-ng has no voices.";
        std::fprintf(stderr, "halvicor: %s\n", e->problem.c_str());
        return e;
    }
    e->ok = e->rate > 0;
    if (!e->ok) e->problem = "No speech: espeak-ng gives no sample rate.";
    // Load the first voice now, so that the first utterance does not wait for its data.
    if (espeak_SetVoiceByName(e->voices[0].id.c_str()) == EE_OK) e->loadedVoice = e->voices[0].id;
    return e;
}

Engine& TheEngine() {
    static Engine* engine = StartEngine();
    return *engine;
}

// The instance whose utterance this thread is synthesising (the callback runs on it).
thread_local EspeakSpeech* t_active = nullptr;

} // namespace

EspeakSpeech::EspeakSpeech(IAudio& audio) : audio_(audio) {
    Engine& e = TheEngine();
    if (!e.ok) return;
    ring_.resize(size_t(e.rate) * QueueSeconds);
    resampled_.resize(FetchChunk);
    if (audio_.IsOpen()) UseRateLocked(audio_.SampleRate()); // no other thread yet
    worker_ = std::thread([this] { Run(); });
    if (audio_.IsOpen()) RegisterWithAudio();
}

EspeakSpeech::~EspeakSpeech() {
    // First out of the mix, so that the audio thread no longer calls in.
    if (registered_) audio_.SetPostMixSource(nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        StopLocked();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (stream_) SDL_FreeAudioStream(stream_);
}

void EspeakSpeech::RegisterWithAudio() {
    audio_.SetPostMixSource(this);
    registered_ = true;
}

std::string EspeakSpeech::WhyNoVoices() {
    return TheEngine().problem;
}

std::vector<VoiceInfo> EspeakSpeech::GetVoices() {
    Engine& e = TheEngine();
    return e.ok ? e.voices : std::vector<VoiceInfo>{};
}

void EspeakSpeech::StopLocked() {
    ++generation_;
    pending_.reset();
    readPos_ = 0;
    ringCount_ = 0;
    ClearResamplerLocked();
    queued_ = 0;
}

void EspeakSpeech::Speak(int voiceIndex, const std::string& text) {
    Engine& e = TheEngine();
    // Asked outside our lock: the audio back end may take its own lock, which it also
    // holds while it calls MixInto.
    const bool open = e.ok && audio_.IsOpen();
    if (open && !registered_) RegisterWithAudio();
    std::unique_lock lock(mutex_);
    StopLocked();
    wake_.notify_all();
    if (!open || text.empty()) return;
    const int last = int(e.voices.size()) - 1;
    const int index = std::clamp(voiceIndex, 0, last);
    pending_ = Request{e.voices[size_t(index)].id, text};
    const uint64_t utterance = generation_;
    // A device at rest opens while the worker makes the first samples. Asked outside our
    // lock, as above; the request is in place first, so that the device, seeing it, does
    // not go to rest again.
    lock.unlock();
    audio_.Resume();
    lock.lock();
    // The caller goes on to draw, often on the processor the worker was just woken on, and
    // would keep it waiting there: so the first samples are made first.
    started_.wait_for(lock, StartWait, [&] {
        return generation_ != utterance || !RunningLocked() || ringCount_ > 0 || fed_ > 0;
    });
}

void EspeakSpeech::Pause() {
    {
        std::lock_guard lock(mutex_);
        StopLocked();
    }
    wake_.notify_all();
}

void EspeakSpeech::Release() {
    Pause();
}

bool EspeakSpeech::IsSpeaking() {
    std::lock_guard lock(mutex_);
    return RunningLocked() || queued_ > 0;
}

bool EspeakSpeech::Sounding() {
    return IsSpeaking();
}

bool EspeakSpeech::SynthesisRunning() {
    std::lock_guard lock(mutex_);
    return RunningLocked();
}

int EspeakSpeech::EngineRate() {
    return TheEngine().rate;
}

int EspeakSpeech::QueuedSamples() {
    return int(queued_.load());
}

void EspeakSpeech::Run() {
    Engine& e = TheEngine();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
        if (stopping_) return;
        Request request = std::move(*pending_);
        pending_.reset();
        synthGeneration_ = generation_;
        synthesizing_ = true;
        leading_ = true;
        lock.unlock();
        {
            std::lock_guard engineLock(e.lock);
            t_active = this;
            espeak_SetSynthCallback(&EspeakSpeech::SynthCallback);
            if (e.loadedVoice != request.voiceId) {
                const bool loaded = espeak_SetVoiceByName(request.voiceId.c_str()) == EE_OK;
                e.loadedVoice = loaded ? request.voiceId : std::string();
            }
            // Plain UTF-8: no SSML or phoneme markup, so names with "<" or "[[" are read.
            espeak_Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0,
                         espeakCHARS_UTF8, nullptr, nullptr);
            t_active = nullptr;
        }
        lock.lock();
        synthesizing_ = false;
        started_.notify_all(); // a text that gave no samples at all
    }
}

int EspeakSpeech::SynthCallback(short* wav, int count, espeak_EVENT*) {
    EspeakSpeech* self = t_active;
    if (!self) return 1;
    if (!wav) return 0; // end of the utterance
    return self->Deliver(wav, count) ? 0 : 1;
}

bool EspeakSpeech::Deliver(const int16_t* samples, int count) {
    std::unique_lock lock(mutex_);
    size_t left = count > 0 ? size_t(count) : 0;
    // The voice's silence before the first sound of an utterance (the closure of a first
    // "t" or "k" is tens of milliseconds of zeros) is not played: the word starts at once.
    if (leading_) {
        const int16_t* sound =
            std::find_if(samples, samples + left, [](int16_t v) { return v != 0; });
        left -= size_t(sound - samples);
        samples = sound;
        leading_ = left == 0;
    }
    while (left > 0 && Current()) {
        const size_t room = ring_.size() - ringCount_;
        if (room == 0) {
            waitingForRoom_ = true;
            wake_.wait(lock);
            waitingForRoom_ = false;
            continue;
        }
        const size_t n = std::min(room, left);
        const size_t start = (readPos_ + ringCount_) % ring_.size();
        const size_t first = std::min(n, ring_.size() - start);
        std::copy_n(samples, first, ring_.begin() + std::ptrdiff_t(start));
        std::copy_n(samples + first, n - first, ring_.begin());
        ringCount_ += n;
        UpdateQueuedLocked();
        samples += n;
        left -= n;
        started_.notify_all();
    }
    return Current();
}

void EspeakSpeech::MixInto(int16_t* out, int frames, int sampleRate) {
    if (!out || frames <= 0 || sampleRate <= 0) return;
    std::lock_guard lock(mutex_);
    if (ring_.empty() || !UseRateLocked(sampleRate)) return;
    const size_t ringBefore = ringCount_;
    int done = 0;
    for (;;) {
        if (UtteranceHeardLocked()) {
            ClearResamplerLocked();
            break;
        }
        if (done == frames) break;
        if (const int ready = ReadyFramesLocked(); ready > 0) {
            const int added = TakeFramesLocked(out + 2 * done, std::min(ready, frames - done));
            if (added == 0) break;
            done += added;
        } else if (ringCount_ > 0) {
            // The engine samples the missing frames stand for, and one for the last one's end.
            const uint64_t rest = uint64_t(frames - done) * uint64_t(TheEngine().rate);
            FeedFromRingLocked(size_t((rest + uint64_t(sampleRate) - 1) / uint64_t(sampleRate)) +
                               1);
        } else if (RunningLocked() || fed_ == 0) {
            break; // more to come later, or nothing at all
        } else {
            FeedTailLocked(); // until the utterance is heard, checked above
        }
    }
    UpdateQueuedLocked();
    if (ringCount_ != ringBefore && waitingForRoom_) wake_.notify_all();
}

bool EspeakSpeech::UseRateLocked(int rate) {
    if (stream_ && streamRate_ == rate) return true;
    // A new device rate: what the old resampler held is dropped with it.
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, TheEngine().rate, AUDIO_S16SYS, 1, rate);
    streamRate_ = stream_ ? rate : 0;
    fed_ = tailFed_ = taken_ = 0;
    return stream_ != nullptr;
}

uint64_t EspeakSpeech::UtteranceFramesLocked() const {
    return fed_ * uint64_t(streamRate_) / uint64_t(TheEngine().rate);
}

int EspeakSpeech::ReadyFramesLocked() {
    const int available = std::max(0, SDL_AudioStreamAvailable(stream_)) / int(sizeof(int16_t));
    const uint64_t owed = UtteranceFramesLocked() - std::min(taken_, UtteranceFramesLocked());
    return int(std::min<uint64_t>(uint64_t(available), owed));
}

int EspeakSpeech::TakeFramesLocked(int16_t* out, int frames) {
    int added = 0;
    while (added < frames) {
        const int want = std::min(frames - added, int(resampled_.size()));
        const int got = std::max(0, SDL_AudioStreamGet(stream_, resampled_.data(), want * 2)) / 2;
        if (got == 0) break;
        for (int i = 0; i < got; ++i)
            for (int c = 0; c < 2; ++c) {
                int16_t& s = out[2 * (added + i) + c];
                s = int16_t(std::clamp(int(s) + int(resampled_[size_t(i)]), -32768, 32767));
            }
        added += got;
        taken_ += uint64_t(got);
    }
    return added;
}

void EspeakSpeech::FeedFromRingLocked(size_t wanted) {
    const size_t n = std::min({ringCount_, ring_.size() - readPos_, std::max(wanted, FeedChunk)});
    // A chunk the resampler refuses is dropped all the same, so that the mix goes on.
    SDL_AudioStreamPut(stream_, ring_.data() + readPos_, int(n * sizeof(int16_t)));
    readPos_ = (readPos_ + n) % ring_.size();
    ringCount_ -= n;
    fed_ += n;
}

void EspeakSpeech::FeedTailLocked() {
    SDL_AudioStreamPut(stream_, TailBlock, int(sizeof TailBlock));
    tailFed_ += std::size(TailBlock);
}

bool EspeakSpeech::UtteranceHeardLocked() const {
    return fed_ > 0 && ringCount_ == 0 && !RunningLocked() &&
           (taken_ >= UtteranceFramesLocked() || tailFed_ >= MaxTailSamples);
}

void EspeakSpeech::ClearResamplerLocked() {
    if (stream_) SDL_AudioStreamClear(stream_);
    fed_ = tailFed_ = taken_ = 0;
}

void EspeakSpeech::UpdateQueuedLocked() {
    // The frames given out stand for this many engine samples.
    const uint64_t heard =
        streamRate_ > 0 ? taken_ * uint64_t(TheEngine().rate) / uint64_t(streamRate_) : 0;
    queued_.store(ringCount_ + size_t(fed_ > heard ? fed_ - heard : 0));
}

} // namespace platform
