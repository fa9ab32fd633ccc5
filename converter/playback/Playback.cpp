#include "playback/Playback.h"
#include "AppState.h"
#include "platform/text/Utf8.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include <algorithm>
#include <exception>

namespace halvicor {

namespace {

// The player's operations, each with its line in the event log.

void Open(AppState& s, const std::string& spokenPath) {
    s.Sys.player.Open();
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
        Open(s, spoken);
        Play(s);
        s.Playing = true;
        return;
    }
    try {
        Open(s, spoken);
    } catch (const std::exception& ex) {
        ShowMessage(s, std::string("Can not be opened, ") + ex.what());
    }
    if (player.Error() == 0) {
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
