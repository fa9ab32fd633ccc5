#include "playback/Playback.h"
#include "AppState.h"
#include "conversion/SampleFormat.h"
#include "formats/FileAccess.h"
#include "formats/ID3v2Header.h"
#include "formats/MPEGaudio.h"
#include "formats/WavHeader.h"
#include "platform/text/Utf8.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include "shell/Tr.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace halvicor {

namespace {

using platform::PlayerError;

constexpr int kMostChannels = 8; // the mixer's own limit

bool IsRiffWave(const files::File& file) {
    uint8_t head[12];
    return file.ReadUpTo(0, head, sizeof head) == sizeof head &&
           std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Why the player cannot play this WAV file, in the user's language; empty when it can. What
// the mixer takes: integer PCM of 8, 16, 24 or 32 bits, float of 32 or 64, A-law, µ-law, at
// most eight channels; a file without channels it must never be given (it divides by their
// number), nor one without a rate.
std::string WavProblem(const AppState& s, const files::File& file) {
    const files::ReadAt read = [&file](uint64_t offset, uint8_t* dst, size_t n) {
        return file.ReadUpTo(offset, dst, n);
    };
    const std::string damaged = Tr(s, "Its header is damaged.");
    WavHeaderInfo info;
    if (!ReadWavChunks(read, file.Size(), info))
        return IsRiffWave(file) ? damaged : Tr(s, "It is not a WAV file.");
    const WaveFormat& f = info.Fmt;
    if (f.nChannels == 0 || f.nSamplesPerSec == 0) return damaged;
    const uint16_t b = f.wBitsPerSample;
    switch (info.Format) {
    case 1:
        if (b == 0) return damaged;
        if (b != 8 && b != 16 && b != 24 && b != 32)
            // TRANSLATORS: {0} is the number of bits of a sample: "It has 12-bit ...".
            return Tr(s, "It has {0}-bit samples, which the player does not play.", b);
        break;
    case 3:
        if (b == 0) return damaged;
        if (b != 32 && b != 64)
            // TRANSLATORS: {0} is the number of bits of a sample: "It has 16-bit ...".
            return Tr(s, "It has {0}-bit floating-point samples, which the player does not play.",
                      b);
        break;
    case 6: // A-law
    case 7: // µ-law
        break;
    default: {
        std::string name = CompressionName(info.Format);
        if (name.empty()) name = Tr(s, "format {0}", info.Format);
        // TRANSLATORS: {0} names the compression ("ADPCM", or "format 85").
        return Tr(s, "It is compressed ({0}), which the player does not play.", name);
    }
    }
    // TRANSLATORS: {0} is the file's number of channels, always more than 8.
    if (f.nChannels > kMostChannels)
        return TrN(s, "It has {0} channel; up to 8 can be played.",
                   "It has {0} channels; up to 8 can be played.", f.nChannels, f.nChannels);
    return "";
}

// True when MPEG audio follows the tag, found as the information screen finds it.
bool HoldsMpegAudio(const files::File& file) {
    id3v2::TagHeader header;
    const int64_t tag =
        id3v2::ReadTagHeader(file, header) && header.IsId3() ? id3v2::TagTotalSize(header) : 0;
    TMPEGaudio mpeg;
    mpeg.ScanFile(
        [&file](uint64_t offset, uint8_t* dst, size_t n) { return file.ReadUpTo(offset, dst, n); },
        int64_t(file.Size()), tag);
    return mpeg.FirstFrame.Found;
}

// Why the player refused a file, in the user's language: never the decoder's own text,
// which goes to the error output.
std::string PlayerProblem(AppState& s, const files::File& file, bool wav, const PlayerError& e) {
    std::fprintf(stderr, "halvicor2: cannot play %s: %s\n", file.Path().c_str(), e.what());
    if (!s.Sys.audio.IsOpen()) return Tr(s, "There is no sound device.");
    if (!wav && !HoldsMpegAudio(file)) return Tr(s, "It is damaged: no MP3 sound was found in it.");
    return Tr(s, "The player cannot read it.");
}

// The player's operations, each with its line in the event log.

// Opens the player's file: a regular file only, opened without blocking (a pipe or a
// device named *.wav would hold the program for good), and a WAV file only when its header
// can be played. Empty when it is open, else why not; as the player's own Open, a failure
// closes the file before it first.
std::string Open(AppState& s, bool wav, const std::string& spokenPath) {
    auto& player = s.Sys.player;
    std::string why;
    try {
        const files::File file = files::File::OpenRead(player.FileName());
        if (wav) why = WavProblem(s, file);
        const int fd = why.empty() ? ::fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0) : -1;
        if (why.empty() && fd < 0) why = SystemReason(s, errno);
        if (why.empty()) {
            try {
                player.Open(fd);
                s.Sys.log.Write("open", spokenPath);
                return "";
            } catch (const PlayerError& e) {
                why = PlayerProblem(s, file, wav, e);
            }
        }
    } catch (const std::system_error& e) {
        // The toolkit refuses anything but a regular file.
        why = SystemReason(s, e.code().value());
    }
    player.Close();
    return why;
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
    if (s.Playback.Playing && player.FileName() == path) {
        Close(s);
        s.Playback.Playing = false;
        return;
    }
    player.SetFileName(path);
    // A file that cannot be played is said, with why; what was playing has stopped.
    const std::string why = Open(s, wav, spoken);
    if (!why.empty()) {
        // TRANSLATORS: said and shown in a box; {0} says why, in a sentence of its own.
        ShowMessage(s, Tr(s, "This file cannot be played. {0}", why));
        return;
    }
    if (player.Error() == 0) {
        Play(s);
        s.Playback.Playing = true;
    }
}

// After a failed open nothing is open while Playing may still hold: the moves then do
// nothing.
void SeekBack(AppState& s) {
    auto& player = s.Sys.player;
    if (player.FileName().empty() || !s.Playback.Playing || !player.IsOpen()) return;
    const int32_t step = player.Length() / 10;
    if (player.Position() < step)
        Seek(s, 0);
    else
        Seek(s, player.Position() - step);
    Play(s);
}

void SeekForward(AppState& s) {
    auto& player = s.Sys.player;
    if (player.FileName().empty() || !s.Playback.Playing || !player.IsOpen()) return;
    const int32_t length = player.Length();
    const int32_t at = player.Position();
    if (at >= length) return; // standing at the end
    // The target may lie past the end; the player is told it unchanged.
    const int64_t target = int64_t(at) + length / 10;
    Seek(s, int32_t(std::min<int64_t>(target, INT32_MAX)));
    Play(s);
}

void StopPlayback(AppState& s) {
    if (!s.Playback.Playing) return;
    Close(s);
    s.Playback.Playing = false;
}

} // namespace halvicor
