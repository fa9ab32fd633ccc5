#include "platform/sdl/SdlPlayer.h"
#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {
int32_t ToMs(double seconds) {
    if (!(seconds > 0)) return 0;
    double ms = std::floor(seconds * 1000.0);
    return ms >= 2147483647.0 ? INT32_MAX : int32_t(ms);
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An SDL stream over the descriptor the player was given, buffered as a file opened by
// name would be (the decoders read a few bytes at a time); closing it closes the file.
// nullptr, and the file closed, when it cannot be made.
SDL_RWops* TakeDescriptor(int fd) {
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        SDL_SetError("%s", std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);
    if (!rw) std::fclose(file);
    return rw;
}

// The decoder is chosen by the name's extension first, as for a file opened by name.
Mix_MusicType TypeByName(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (SDL_strcasecmp(ext.c_str(), "wav") == 0) return MUS_WAV;
    if (SDL_strcasecmp(ext.c_str(), "mp3") == 0) return MUS_MP3;
    return MUS_NONE;
}

} // namespace

// SDL_mixer's WAV music seeks to whole seconds only. The file under it moves the one seek
// that a Mix_SetMusicPosition makes on to the exact frame.
struct SdlPlayer::ExactSeek {
    SDL_RWops* file = nullptr;
    int64_t dataStart = 0;
    int64_t byteRate = 0;
    int64_t blockAlign = 1;
    int64_t target = -1; // where the next seek shall land, while armed

    static ExactSeek* Self(SDL_RWops* rw) {
        return static_cast<ExactSeek*>(rw->hidden.unknown.data1);
    }
    static Sint64 Size(SDL_RWops* rw) { return SDL_RWsize(Self(rw)->file); }
    static Sint64 Seek(SDL_RWops* rw, Sint64 offset, int whence) {
        ExactSeek* self = Self(rw);
        // Only a seek that falls short of the target by less than a second is moved.
        if (whence == RW_SEEK_SET && self->target >= 0 && offset <= self->target &&
            offset > self->target - self->byteRate)
            offset = self->target;
        self->target = -1;
        return SDL_RWseek(self->file, offset, whence);
    }
    static size_t Read(SDL_RWops* rw, void* dst, size_t size, size_t n) {
        return SDL_RWread(Self(rw)->file, dst, size, n);
    }
    static size_t Write(SDL_RWops*, const void*, size_t, size_t) { return 0; }
    static int Close(SDL_RWops* rw) {
        ExactSeek* self = Self(rw);
        int rc = SDL_RWclose(self->file);
        delete self;
        SDL_FreeRW(rw);
        return rc;
    }

    // Over a PCM WAV file, read from its chunks: the wrapper, which owns `file`. For any
    // other file nullptr, and `file` is left to the caller, at its start.
    static SDL_RWops* Wrap(SDL_RWops* file, ExactSeek*& out) {
        auto self = std::make_unique<ExactSeek>();
        self->file = file;
        uint8_t head[12];
        bool ok = SDL_RWread(file, head, 1, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
                  std::memcmp(head + 8, "WAVE", 4) == 0;
        while (ok) {
            uint8_t chunk[24];
            if (SDL_RWread(file, chunk, 1, 8) != 8) {
                ok = false;
                break;
            }
            const uint32_t n = Le32(chunk + 4);
            const Sint64 body = SDL_RWtell(file);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && n >= 16 &&
                SDL_RWread(file, chunk + 8, 1, 16) == 16) {
                self->byteRate = Le32(chunk + 16);
                self->blockAlign = std::max(1, int(chunk[20] | chunk[21] << 8));
            }
            if (std::memcmp(chunk, "data", 4) == 0) {
                self->dataStart = body;
                break;
            }
            if (SDL_RWseek(file, body + n + (n & 1), RW_SEEK_SET) < 0) ok = false;
        }
        ok = ok && self->byteRate > 0;
        SDL_RWseek(file, 0, RW_SEEK_SET);
        SDL_RWops* rw = ok ? SDL_AllocRW() : nullptr;
        if (!rw) return nullptr;
        rw->type = SDL_RWOPS_UNKNOWN;
        rw->size = &ExactSeek::Size;
        rw->seek = &ExactSeek::Seek;
        rw->read = &ExactSeek::Read;
        rw->write = &ExactSeek::Write;
        rw->close = &ExactSeek::Close;
        out = self.get();
        rw->hidden.unknown.data1 = self.release();
        return rw;
    }
};

SdlPlayer::~SdlPlayer() {
    Close();
    audio_.Detach(this);
}

void SdlPlayer::CheckOpen() {
    if (IsOpen()) return;
    error_ = player_codes::NotOpen;
    throw PlayerError("No MCI device open");
}

bool SdlPlayer::Load(int fd) {
    SDL_RWops* file = TakeDescriptor(fd);
    if (!file) return false;
    ExactSeek* wav = nullptr;
    SDL_RWops* rw = ExactSeek::Wrap(file, wav);
    // The mixer closes the stream, the file with it, whether it takes it or not.
    music_ = Mix_LoadMUSType_RW(rw ? rw : file, Mix_MusicType(type_), 1);
    wav_ = music_ ? wav : nullptr;
    return music_ != nullptr;
}

bool SdlPlayer::Reload() {
    // Let go while the device rested: made again from the start of the same file.
    const int fd = audio_.Awake() ? ::fcntl(kept_, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) return false;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return false;
    }
    return Load(fd);
}

void SdlPlayer::Open(int fd) {
    Close();
    audio_.Resume();
    if (!audio_.Awake()) {
        ::close(fd);
        error_ = player_codes::CannotOpen;
        throw PlayerError("there is no audio device");
    }
    // A second descriptor of the same file stays with the player: the music is made again
    // from it after the device has rested.
    kept_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept_ < 0) {
        const int error = errno;
        ::close(fd);
        error_ = player_codes::CannotOpen;
        throw PlayerError(std::strerror(error));
    }
    type_ = TypeByName(fileName_);
    if (!Load(fd)) {
        ::close(kept_);
        kept_ = -1;
        error_ = player_codes::CannotOpen;
        throw PlayerError(Mix_GetError());
    }
    // The length comes from the headers (or the file size); nothing is scanned.
    length_ = ToMs(Mix_MusicDuration(music_));
    stopAt_ = 0;
    started_ = false;
    error_ = player_codes::Ok;
}

void SdlPlayer::Close() {
    if (!IsOpen()) return;
    if (music_) {
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
    }
    music_ = nullptr;
    wav_ = nullptr;
    if (kept_ >= 0) ::close(kept_);
    kept_ = -1;
    started_ = false;
    error_ = player_codes::Ok;
}

bool SdlPlayer::Sounding() {
    return music_ && started_ && Mix_PlayingMusic();
}

void SdlPlayer::BeforeRest() {
    if (!music_) return;
    // Not playing, or the device would not rest: it stands where it was stopped, or at the
    // end when it played to it.
    if (started_) stopAt_ = length_;
    started_ = false;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    wav_ = nullptr;
}

int32_t SdlPlayer::Length() {
    CheckOpen();
    error_ = player_codes::Ok;
    return length_;
}

int32_t SdlPlayer::Position() {
    CheckOpen();
    error_ = player_codes::Ok;
    if (!started_) return stopAt_;
    // Played to its end: the player stands at the end.
    if (!Mix_PlayingMusic()) return length_;
    // The decoders' own positions run ahead by what they have buffered; the clock does not.
    const uint64_t at = uint64_t(playFrom_) + (SDL_GetTicks64() - playStartMs_);
    return at >= uint64_t(length_) ? length_ : int32_t(at);
}

void SdlPlayer::SetPosition(int32_t ms) {
    CheckOpen();
    if (ms < 0 || ms > length_) {
        error_ = player_codes::OutOfRange;
        return;
    }
    if (started_) Mix_HaltMusic();
    started_ = false;
    stopAt_ = ms;
    error_ = player_codes::Ok;
}

void SdlPlayer::Play() {
    int32_t from = Position();
    if (from >= length_) from = 0;
    audio_.Resume();
    if (!music_ && !Reload()) {
        error_ = player_codes::CannotOpen;
        return;
    }
    Mix_HaltMusic();
    if (Mix_PlayMusic(music_, 0) != 0) {
        error_ = player_codes::CannotOpen;
        return;
    }
    if (from > 0) {
        if (wav_) {
            int64_t bytes = int64_t(from) * wav_->byteRate / 1000;
            wav_->target = wav_->dataStart + bytes - bytes % wav_->blockAlign;
        }
        // A refused position plays from the start rather than not at all.
        if (Mix_SetMusicPosition(from / 1000.0) != 0) from = 0;
        if (wav_) wav_->target = -1;
    }
    started_ = true;
    playFrom_ = from;
    playStartMs_ = SDL_GetTicks64();
    error_ = player_codes::Ok;
}

SdlEffectChannel::~SdlEffectChannel() {
    Release();
    audio_.Detach(this);
}

void SdlEffectChannel::Release() {
    if (!chunk_) return;
    // A chunk is only made while the device is awake, and let go before it rests.
    Mix_HaltChannel(kChannel);
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
}

bool SdlEffectChannel::Sounding() {
    return chunk_ && Mix_Playing(kChannel);
}

void SdlEffectChannel::Play(const uint8_t* wav, size_t size, bool wait) {
    if (!audio_.IsOpen()) return;
    Release();
    if (!wav || size == 0) return;
    audio_.Resume();
    if (!audio_.Awake()) return;
    SDL_RWops* rw = SDL_RWFromConstMem(wav, int(size));
    if (!rw) return;
    // The image is converted to the device's format once, here.
    chunk_ = Mix_LoadWAV_RW(rw, 1);
    if (!chunk_) return;
    if (Mix_PlayChannel(kChannel, chunk_, 0) < 0) return;
    if (!wait) return;
    while (Mix_Playing(kChannel))
        SDL_Delay(1);
}

} // namespace platform

// SDL_mixer's MP3 music decodes with libmpg123 and leaves its handles talkative: a damaged
// file floods stderr with a line for every bad frame and every resync, from the audio
// thread, for as long as it plays. The mixer gives no access to the handle, so the two
// calls it makes are taken over here (the program's definitions come before the
// library's): every handle is made quiet, and a decoding that fails says so in one line.
extern "C" {

mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using New = mpg123_handle* (*)(const char*, int*);
    const auto real = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (!real) {
        if (error) *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = real(decoder, error);
    if (handle) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}

int mpg123_read(mpg123_handle* handle, void* out, size_t size, size_t* done) {
    using Read = int (*)(mpg123_handle*, void*, size_t, size_t*);
    const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "mpg123_read"));
    if (!real) return MPG123_ERR;
    const int result = real(handle, out, size, done);
    // The mixer stops the music at an error, so this is the file's only line.
    if (result == MPG123_ERR)
        std::fprintf(stderr, "halvicor: the MP3 decoder gave up: %s\n", mpg123_strerror(handle));
    return result;
}

} // extern "C"
