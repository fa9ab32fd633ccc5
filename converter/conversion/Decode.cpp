#include "AppState.h"
#include "Conversion.h"
#include "browser/Listing.h"
#include "formats/FileAccess.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Texts.h"
#include "shell/Voice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace halvicor {

namespace {

// The tool's process while a decoding runs; 0 when none does.
pid_t toolPid = 0;

std::string TempMp3(AppState& s) {
    return DecodeFolder(s) + "/TMP.MP3";
}
std::string TempWav(AppState& s) {
    return DecodeFolder(s) + "/TMP.WAV";
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw std::runtime_error(what + " \"" + path + "\": " + std::strerror(err));
}

int64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Starts lame with an argument vector, never through a shell; its output and errors go
// nowhere, so nothing reaches the user's terminal.
pid_t StartTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err == ENOENT) throw std::runtime_error("The lame tool was not found.");
    if (err != 0) throw std::runtime_error(std::string("lame: ") + std::strerror(err));
    return pid;
}

// Every failure of a decoding ends it the same way: said, and back to the list.
void DecodeFailed(AppState& s, const std::string& reason) {
    s.Timer1.Enabled = false;
    ShowMessage(s, Bilingual(s, "Conversion failed. ", "Konwersja nie powiodła się. ") + reason);
    ReturnToBrowse(s);
}

} // namespace

const std::string& DecodeFolder(AppState& s) {
    PrivateFolder& folder = s.DecodeFolder;
    if (folder.path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvicor-XXXXXX";
        if (!::mkdtemp(pattern.data())) Fail("Cannot create folder", pattern, errno);
        folder.path = pattern; // mkdtemp makes it 0700
    }
    return folder.path;
}

void CopyFileBlocks(const std::string& source, const std::string& target) {
    files::File in = files::File::OpenRead(source);
    // A derived name: a link there gives way; what it leads to is never written.
    files::Replacement out(target, files::FinalLink::Replace);
    out.AppendToEnd(in, 0);
    out.Commit();
}

void ConvertMp3(AppState& s) {
    const FileEntry& entry = CurrentEntry(s);
    s.ConvertSource = s.CurrentDir + entry.RawName;
    SpeakText(s, LowByte(s.OptionsVoiceIndex),
              "converting " + s.CurrentDir + entry.Name + " to wav");
    s.ScreenMode = ModeBusy;
    s.TimerTicks = 0;
    // Sizes no file has: the first look at the output compares with nothing.
    s.DecodeSizeBefore = s.DecodeSizeNow = -1;
    s.DecodeTarget = s.ConvertSource.substr(0, s.ConvertSource.size() - 4) + ".wav";
    s.Sys.log.Write("convert", s.ConvertSource, s.DecodeTarget);
    try {
        const std::string mp3 = TempMp3(s), wav = TempWav(s);
        ::unlink(mp3.c_str());
        CopyFileBlocks(s.ConvertSource, mp3);
        s.DecodeParams = "--decode " + mp3 + " " + wav;
        ::unlink(wav.c_str());
        toolPid = StartTool({"lame", "--decode", mp3, wav});
    } catch (const std::exception& e) {
        DecodeFailed(s, e.what());
        return;
    }
    s.Timer1.Enabled = true;
}

bool DecodeFinished(AppState& s) {
    s.DecodeSizeNow = SizeOf(TempWav(s));
    if (toolPid == 0) throw std::runtime_error("lame is not running.");
    int status = 0;
    pid_t r = ::waitpid(toolPid, &status, WNOHANG);
    if (r == 0) {
        // Still at work, however long its output has not grown.
        s.DecodeSizeBefore = s.DecodeSizeNow;
        return false;
    }
    toolPid = 0;
    if (r < 0) throw std::runtime_error(std::string("lame: ") + std::strerror(errno));
    if (WIFSIGNALED(status))
        throw std::runtime_error("lame was stopped by signal " + std::to_string(WTERMSIG(status)) +
                                 ".");
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error("lame ended with error " + std::to_string(WEXITSTATUS(status)) +
                                 ".");
    if (s.DecodeSizeNow <= 0) throw std::runtime_error("lame wrote no WAV file.");
    s.DecodeSizeBefore = s.DecodeSizeNow;
    return true;
}

void Timer1Timer(AppState& s) {
    bool finished = false;
    try {
        finished = DecodeFinished(s);
        if (finished) {
            s.Timer1.Enabled = false;
            CopyFileBlocks(TempWav(s), s.DecodeTarget);
        }
    } catch (const std::exception& e) {
        DecodeFailed(s, e.what());
        return;
    }
    if (finished) {
        s.Sys.log.Write("converted", s.DecodeTarget);
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Bilingual(s, "finish", "koniec"));
        s.ScreenMode = ModeBrowse;
        ClearScreen(s, ClearKind::Black);
        ReadDirectory(s, s.CurrentDir);
        DrawFileList(s);
        ShowScreen(s);
        return;
    }
    if (++s.TimerTicks > 20) {
        s.TimerTicks = 0;
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Bilingual(s, "converting", "konwertuje"));
    }
    ShowProgress(s, static_cast<uint8_t>(s.TimerTicks * 5));
}

void ConvertEntry(AppState& s) {
    const FileEntry& entry = CurrentEntry(s);
    if (IsWavFile(entry))
        ConvertWav(s);
    else if (IsMp3File(entry))
        ConvertMp3(s);
}

} // namespace halvicor
