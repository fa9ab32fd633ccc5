/*
 * Runs the SDL_mixer device that the program's sound goes through and closes it during silence.
 * Open starts the audio subsystem and the device; Rest, called repeatedly, closes the device once
 * nothing has sounded for restAfterMs_, and Resume opens it again. The subsystem stays up through
 * a rest, until Close. deviceMutex_ guards opening and closing, while sourceMutex_ guards the
 * source that the audio thread calls; where both are needed, deviceMutex_ is taken first.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
// While something sounds the loop looks again this often, to see when it has ended.
constexpr int kWatchMs = 1000;
} // namespace

SdlAudio::~SdlAudio() {
    Close();
}

bool SdlAudio::Open() {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "halvicor: no audio device (%s); running without sound\n",
                     SDL_GetError());
        return false;
    }
    std::lock_guard lock(deviceMutex_);
    if (!OpenDevice()) {
        std::fprintf(stderr, "halvicor: no audio device (%s); running without sound\n",
                     Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    open_ = true;
    awake_ = true;
    lastSoundMs_ = SDL_GetTicks64();
    return true;
}

bool SdlAudio::OpenDevice() {
    // No format changes allowed: SDL converts for the hardware, the mix stays S16 stereo.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) != 0) return false;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // Stored before the callback is set, since PostMix reads it on the audio thread without
    // deviceMutex_.
    rate_ = rate;
    // Channel 0, the effects', is never picked for "any free channel".
    Mix_ReserveChannels(1);
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    return true;
}

void SdlAudio::CloseDevice() {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
}

void SdlAudio::Close() {
    if (!open_) return;
    {
        std::lock_guard lock(deviceMutex_);
        // A resting device is already closed, so only the subsystem is left to quit.
        if (awake_) CloseDevice();
        awake_ = false;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

void SdlAudio::SetPostMixSource(IMixSource* source) {
    std::lock_guard lock(sourceMutex_);
    source_ = source;
}

void SdlAudio::PostMix(void* self, uint8_t* stream, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    std::lock_guard lock(audio->sourceMutex_);
    // A stereo frame of 16-bit samples is 4 bytes: 1024 bytes are 256 frames.
    if (audio->source_)
        audio->source_->MixInto(reinterpret_cast<int16_t*>(stream), bytes / 4, audio->rate_);
}

void SdlAudio::Resume() {
    std::lock_guard lock(deviceMutex_);
    if (!open_) return;
    // Restarted even when awake, so that Rest does not close the device just before the new sound
    // begins.
    lastSoundMs_ = SDL_GetTicks64();
    if (awake_) return;
    awake_ = OpenDevice();
    if (awake_) {
        reopenFailed_ = false;
    } else if (!reopenFailed_) {
        reopenFailed_ = true;
        std::fprintf(stderr, "halvicor: the audio device cannot be opened again (%s)\n",
                     Mix_GetError());
    }
}

bool SdlAudio::Awake() {
    std::lock_guard lock(deviceMutex_);
    return awake_;
}

// Rest calls this holding deviceMutex_, so a sound's Sounding must not call Awake or Resume: they
// would lock it again.
bool SdlAudio::SoundingNow() {
    {
        std::lock_guard lock(sourceMutex_);
        if (source_ && source_->Sounding()) return true;
    }
    return std::any_of(sounds_.begin(), sounds_.end(),
                       [](IDeviceSound* s) { return s->Sounding(); });
}

int SdlAudio::Rest() {
    std::lock_guard lock(deviceMutex_);
    if (!awake_) return -1;
    const uint64_t now = SDL_GetTicks64();
    if (SoundingNow()) {
        lastSoundMs_ = now;
        return kWatchMs;
    }
    const uint64_t restAt = lastSoundMs_ + uint64_t(restAfterMs_);
    // With a 2000 ms limit and the last sound at 5000, a call at 5300 returns 1000 (1700 capped),
    // one at 6300 returns 700, and one at 7000 closes the device.
    if (now < restAt) return int(std::min<uint64_t>(restAt - now, kWatchMs));
    for (IDeviceSound* s : sounds_)
        s->BeforeRest();
    CloseDevice();
    awake_ = false;
    return -1;
}

void SdlAudio::Attach(IDeviceSound* sound) {
    sounds_.push_back(sound);
}

void SdlAudio::Detach(IDeviceSound* sound) {
    sounds_.erase(std::remove(sounds_.begin(), sounds_.end(), sound), sounds_.end());
}

} // namespace platform
