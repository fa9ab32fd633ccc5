#include "EspeakSpeech.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <espeak-ng/espeak_ng.h>

namespace platform {

namespace {

// Short synthesis buffers, so that the first chunk of an utterance is handed over early.
constexpr int BufferMs = 10;
// The queue holds this much speech; the worker waits for the mix beyond it.
constexpr int QueueSeconds = 4;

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
        if (!lead) rest.push_back({(*v)->identifier, Readable((*v)->name)});
    }
    auto add = [&](const Lead& l, const char* femaleName) {
        if (l.id.empty()) return;
        if (!femaleName)
            e.voices.push_back({l.id, l.name});
        else if (!female.empty())
            e.voices.push_back({l.id + "+" + female, femaleName});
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
    queued_ = 0;
    previous_ = 0;
    phase_ = 0;
}

void EspeakSpeech::Speak(int voiceIndex, const std::string& text) {
    Engine& e = TheEngine();
    // Asked outside our lock: the audio back end may take its own lock, which it also
    // holds while it calls MixInto.
    const bool open = e.ok && audio_.IsOpen();
    if (open && !registered_) RegisterWithAudio();
    {
        std::lock_guard lock(mutex_);
        StopLocked();
        if (open && !text.empty()) {
            const int last = int(e.voices.size()) - 1;
            const int index = std::clamp(voiceIndex, 0, last);
            pending_ = Request{e.voices[size_t(index)].id, text};
        }
    }
    wake_.notify_all();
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
    while (left > 0 && Current()) {
        const size_t queued = queued_.load(std::memory_order_relaxed);
        const size_t room = ring_.size() - queued;
        if (room == 0) {
            waitingForRoom_ = true;
            wake_.wait(lock);
            waitingForRoom_ = false;
            continue;
        }
        const size_t n = std::min(room, left);
        const size_t start = (readPos_ + queued) % ring_.size();
        const size_t first = std::min(n, ring_.size() - start);
        std::copy_n(samples, first, ring_.begin() + std::ptrdiff_t(start));
        std::copy_n(samples + first, n - first, ring_.begin());
        queued_.store(queued + n);
        samples += n;
        left -= n;
    }
    return Current();
}

void EspeakSpeech::MixInto(int16_t* out, int frames, int sampleRate) {
    if (!out || frames <= 0 || sampleRate <= 0) return;
    const uint32_t step =
        std::max<uint32_t>(1, uint32_t((uint64_t(TheEngine().rate) << 16) / uint64_t(sampleRate)));
    std::lock_guard lock(mutex_);
    size_t queued = queued_.load(std::memory_order_relaxed);
    const size_t before = queued;
    for (int i = 0; i < frames; ++i) {
        while (phase_ >= 0x10000 && queued > 0) {
            previous_ = ring_[readPos_];
            readPos_ = (readPos_ + 1) % ring_.size();
            --queued;
            phase_ -= 0x10000;
        }
        if (queued == 0) break;
        // Linear interpolation between the last sample taken and the next one.
        const int next = ring_[readPos_];
        const int value = previous_ + int((int64_t(next - previous_) * phase_) >> 16);
        for (int c = 0; c < 2; ++c) {
            int16_t& s = out[2 * i + c];
            s = int16_t(std::clamp(int(s) + value, -32768, 32767));
        }
        phase_ += step;
    }
    queued_.store(queued);
    const bool freed = queued != before;
    if (freed && waitingForRoom_) wake_.notify_all();
}

} // namespace platform
