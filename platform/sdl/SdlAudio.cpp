/*
 * Opens and closes the mixer device and passes each mixed buffer on to one optional source. Open()
 * and Close() do nothing when the device is already in that state. PostMix() runs on the audio
 * thread and shares sourceMutex_ with SetPostMixSource(), so a source must not call
 * SetPostMixSource() from MixInto().
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdio>

namespace platform {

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
    // No format changes allowed: SDL converts for the hardware, the mix stays S16 stereo.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) != 0) {
        std::fprintf(stderr, "halvicor: no audio device (%s); running without sound\n",
                     Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    rate_ = rate;
    open_ = true;
    // Hooked in last, because the audio thread may call PostMix at once and reads rate_ there.
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    return true;
}

void SdlAudio::Close() {
    if (!open_) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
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
    // A stereo frame is two 16-bit samples, four bytes: 1024 bytes are passed on as 256 frames.
    if (audio->source_)
        audio->source_->MixInto(reinterpret_cast<int16_t*>(stream), bytes / 4, audio->rate_);
}

} // namespace platform
