#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// Raised by the player; the message is the device's own reason.
class PlayerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Result codes left in IPlayer::Error (0 for success).
namespace player_codes {
constexpr int32_t Ok = 0;
constexpr int32_t CannotOpen = 266;
constexpr int32_t OutOfRange = 282;
constexpr int32_t NotOpen = 289;
} // namespace player_codes

// One file played in the background. Positions and lengths are in milliseconds.
class IPlayer {
  public:
    virtual ~IPlayer() = default;

    // The file's path as raw bytes: it names the file Open plays (its extension tells the
    // decoder). Kept when the player closes.
    virtual std::string FileName() const = 0;
    virtual void SetFileName(const std::string& path) = 0;
    // Plays the file open for reading on `fd`, a regular file: the caller opens it (so that
    // nothing here can block on a pipe or device) and the player takes it over, closing it
    // with the device or at once when it fails. Closes a device still open first; raises
    // PlayerError when the file cannot be played.
    virtual void Open(int fd) = 0;
    // Plays from the current position and returns at once; at the end it starts again
    // from the beginning.
    virtual void Play() = 0;
    // Stops and releases the device; nothing when none is open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Raise PlayerError "No MCI device open" when no device is open.
    virtual int32_t Position() = 0;
    virtual int32_t Length() = 0;
    // Stops playing until the next Play. A target the device refuses leaves a code in
    // Error and raises nothing.
    virtual void SetPosition(int32_t ms) = 0;
    // The result of the last operation.
    virtual int32_t Error() const = 0;
};

// The one channel of short sounds: each start cuts off the sound before.
class IEffectChannel {
  public:
    virtual ~IEffectChannel() = default;
    // Plays a complete WAV image from memory; with `wait`, returns when it has ended. A
    // sound that cannot be played is silent. Without an audio device it returns at once.
    // The image must stay alive while it plays.
    virtual void Play(const uint8_t* wav, size_t size, bool wait) = 0;
};

} // namespace platform
