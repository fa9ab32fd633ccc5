#pragma once
#include "platform/Player.h"
#include "platform/sdl/SdlAudio.h"

#include <cstdint>
#include <string>

struct _Mix_Music;
struct Mix_Chunk;

namespace platform {

// The player over SDL_mixer music on the program's one device (speech is mixed in after
// it). While the device rests the music is let go, and made again from the same file when
// it plays on. Main thread only.
class SdlPlayer : public IPlayer, public IDeviceSound {
  public:
    explicit SdlPlayer(SdlAudio& audio) : audio_(audio) { audio_.Attach(this); }
    ~SdlPlayer() override;
    SdlPlayer(const SdlPlayer&) = delete;
    SdlPlayer& operator=(const SdlPlayer&) = delete;

    std::string FileName() const override { return fileName_; }
    void SetFileName(const std::string& path) override { fileName_ = path; }
    void Open(int fd) override;
    void Play() override;
    void Close() override;
    bool IsOpen() const override { return music_ != nullptr || kept_ >= 0; }
    int32_t Position() override;
    int32_t Length() override;
    void SetPosition(int32_t ms) override;
    int32_t Error() const override { return error_; }

    bool Sounding() override;
    void BeforeRest() override;

    struct ExactSeek;

  private:
    void CheckOpen();
    // Makes the music over the file on `fd`, which it takes; false with the mixer's reason.
    bool Load(int fd);
    bool Reload();

    SdlAudio& audio_;
    std::string fileName_;
    _Mix_Music* music_ = nullptr;
    ExactSeek* wav_ = nullptr; // the file under a WAV file's music, owned by the music
    int kept_ = -1;            // the open file, kept to make the music again after a rest
    int type_ = 0;             // the decoder its name chose at Open (a Mix_MusicType)
    int32_t length_ = 0;
    int32_t stopAt_ = 0;   // the position while not playing
    bool started_ = false; // Play was called since the last Open or seek
    int32_t playFrom_ = 0; // where the last Play started, and when
    uint64_t playStartMs_ = 0;
    int32_t error_ = 0;
};

// Short sounds on one reserved SDL_mixer channel.
class SdlEffectChannel : public IEffectChannel, public IDeviceSound {
  public:
    explicit SdlEffectChannel(SdlAudio& audio) : audio_(audio) { audio_.Attach(this); }
    ~SdlEffectChannel() override;
    SdlEffectChannel(const SdlEffectChannel&) = delete;
    SdlEffectChannel& operator=(const SdlEffectChannel&) = delete;

    static constexpr int kChannel = 0;
    void Play(const uint8_t* wav, size_t size, bool wait) override;

    bool Sounding() override;
    void BeforeRest() override { Release(); }

  private:
    void Release();
    SdlAudio& audio_;
    Mix_Chunk* chunk_ = nullptr;
};

} // namespace platform
