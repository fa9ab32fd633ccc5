#include "playback/Playback.h"
#include "AppState.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"
#include "platform/text/Utf8.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <system_error>

namespace halvicor {

namespace {

using platform::PlayerError;

// A header the reader does not take (a longer "fmt ", a chunk before it): the channel
// count of its first "fmt " chunk; nothing when there is none.
std::optional<uint16_t> ChannelsFromChunks(const files::ReadAt& read, uint64_t size) {
    uint8_t head[12];
    if (read(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<uint16_t> channels;
    ForEachChunk(read, size, 12, [&](const uint8_t* id, uint64_t body, uint32_t& n) {
        if (std::memcmp(id, "fmt ", 4) != 0) return true;
        uint8_t f[4];
        if (n >= 16 && read(body, f, sizeof f) == sizeof f)
            channels = static_cast<uint16_t>(f[2] | f[3] << 8);
        return false;
    });
    return channels;
}

// What the mixer must not be given: a file that is no WAV file, or one without channels
// (the mixer divides by their number).
void CheckWavHeader(const files::File& file) {
    const files::ReadAt read = [&file](uint64_t offset, uint8_t* dst, size_t n) {
        return file.ReadUpTo(offset, dst, n);
    };
    const uint64_t size = file.Size();
    WavHeaderInfo info;
    std::optional<uint16_t> channels;
    if (ParseWavHeader(read, size, info))
        channels = info.Fmt.nChannels;
    else
        channels = ChannelsFromChunks(read, size);
    if (!channels) throw PlayerError("Not a WAV file");
    if (*channels == 0) throw PlayerError("The WAV file has no channels");
}

// The file for the player: a regular file only, opened without blocking (a pipe or a
// device named *.wav would hold the program for good), and a WAV file only when its
// header can be played. Raises PlayerError with the reason.
int OpenPlayable(const std::string& path, bool wav) {
    try {
        const files::File file = files::File::OpenRead(path);
        if (wav) CheckWavHeader(file);
        const int fd = ::fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw PlayerError(std::strerror(errno));
        return fd;
    } catch (const std::system_error& e) {
        // The toolkit refuses anything but a regular file with EINVAL.
        throw PlayerError(e.code().value() == EINVAL ? "Not a regular file" : e.code().message());
    }
}

// The player's operations, each with its line in the event log.

// As the player's own Open, a failure closes the file before it first.
void Open(AppState& s, bool wav, const std::string& spokenPath) {
    auto& player = s.Sys.player;
    int fd = -1;
    try {
        fd = OpenPlayable(player.FileName(), wav);
    } catch (const PlayerError&) {
        player.Close();
        throw;
    }
    player.Open(fd);
    s.Sys.log.Write("open", spokenPath);
}

void Play(AppState& s) {
    auto& player = s.Sys.player;
    int32_t from = player.Position();
    if (from >= player.Length()) from = 0; // the player rewinds at the end
    s.Sys.log.Write("play", std::to_string(from));
    player.Play();
}

void Seek(AppState& s, int32_t ms) {
    s.Sys.log.Write("seek", std::to_string(ms));
    s.Sys.player.SetPosition(ms);
}

void Close(AppState& s) {
    auto& player = s.Sys.player;
    const bool open = player.IsOpen();
    player.Close();
    if (open) s.Sys.log.Write("close", utf8::ToValidUtf8(player.FileName()));
}

} // namespace

void TogglePlayback(AppState& s) {
    const FileEntry& e = CurrentEntry(s);
    const bool wav = IsWavFile(e), mp3 = IsMp3File(e);
    if (e.IsDir() || (!wav && !mp3)) return;
    auto& player = s.Sys.player;
    const std::string path = s.CurrentDir + e.RawName;
    const std::string spoken = utf8::ToValidUtf8(s.CurrentDir) + e.Name;
    if (mp3 && !s.Sys.fs.FileExists(path)) return;
    if (s.Playing && player.FileName() == path) {
        Close(s);
        s.Playing = false;
        return;
    }
    player.SetFileName(path);
    if (wav) {
        // A WAV file that cannot be played ends the key event with the player's reason.
        Open(s, true, spoken);
        Play(s);
        s.Playing = true;
        return;
    }
    bool opened = false;
    try {
        Open(s, false, spoken);
        opened = true;
    } catch (const std::exception& ex) {
        ShowMessage(s, std::string("Can not be opened, ") + ex.what());
    }
    if (opened && player.Error() == 0) {
        Play(s);
        s.Playing = true;
    }
}

void SeekBack(AppState& s) {
    auto& player = s.Sys.player;
    if (player.FileName().empty() || !s.Playing) return;
    const int32_t step = player.Length() / 10;
    if (player.Position() < step)
        Seek(s, 0);
    else
        Seek(s, player.Position() - step);
    Play(s);
}

void SeekForward(AppState& s) {
    auto& player = s.Sys.player;
    if (player.FileName().empty() || !s.Playing) return;
    const int32_t length = player.Length();
    const int32_t at = player.Position();
    if (at >= length) return; // standing at the end
    // The target may lie past the end; the player is told it unchanged.
    const int64_t target = int64_t(at) + length / 10;
    Seek(s, int32_t(std::min<int64_t>(target, INT32_MAX)));
    Play(s);
}

void StopPlayback(AppState& s) {
    if (!s.Playing) return;
    Close(s);
    s.Playing = false;
}

} // namespace halvicor
