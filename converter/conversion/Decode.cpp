#include "AppState.h"
#include "Conversion.h"
#include "Jobs.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include "shell/Tr.h"
#include "shell/Voice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace halvicor {

namespace {

// A tool whose output has not grown for this long has hung.
constexpr uint64_t kToolSilenceMs = 60000;

// The private folders are "halvicor-decode-<pid>-XXXXXX" (mkdtemp's six characters) in
// the temporary folder, each with this lock file, held by its run.
const char kFolderPrefix[] = "halvicor-decode-";
const char kLockName[] = "lock";

std::string TempParent() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string TempMp3(AppState& s) {
    return ScratchMp3(DecodeFolder(s));
}
std::string TempWav(AppState& s) {
    return ScratchWav(DecodeFolder(s));
}

// A reason for the user, already in the interface language.
[[noreturn]] void Fail(const std::string& reason) {
    throw std::runtime_error(reason);
}

int64_t SizeOf(const std::string& path) {
    const std::optional<uint64_t> size = files::SizeOf(path);
    return size ? int64_t(*size) : -1;
}

// The pid in a private folder's name; 0 for any other name.
pid_t PidInFolderName(const std::string& name) {
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (name.compare(0, prefix, kFolderPrefix) != 0) return 0;
    size_t i = prefix;
    long long pid = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 1000000000; ++i)
        pid = pid * 10 + (name[i] - '0');
    if (i == prefix || name[prefix] == '0' || i + 7 != name.size() || name[i] != '-') return 0;
    for (++i; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return 0;
    }
    return static_cast<pid_t>(pid);
}

bool ProcessExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes everything but folders from the open folder dirFd; links are removed, never
// followed.
void RemoveEntries(int dirFd) {
    const int listFd = ::dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names)
        ::unlinkat(dirFd, name.c_str(), 0);
}

// Removes the private folder `name` in parentFd when it is ours (a folder, not a link,
// owned by us) and left by a run that has ended: its pid is gone and its lock is free.
void RemoveIfStale(int parentFd, const std::string& name) {
    const pid_t pid = PidInFolderName(name);
    if (pid <= 0 || pid == ::getpid() || ProcessExists(pid)) return;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    const int dirFd =
        ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return;
    struct stat opened {};
    bool ours = ::fstat(dirFd, &opened) == 0 && opened.st_dev == st.st_dev &&
                opened.st_ino == st.st_ino && opened.st_uid == ::geteuid();
    // No lock file at all: the run ended between making the folder and its lock.
    const int lockFd = ::openat(dirFd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lockFd >= 0)
        ours = ours && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    else
        ours = ours && errno == ENOENT;
    if (ours) {
        RemoveEntries(dirFd);
        ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    }
    if (lockFd >= 0) ::close(lockFd);
    ::close(dirFd);
}

// Starts the tool: an argument vector that no shell reads; its output and errors go
// nowhere, so nothing reaches the user's terminal.
platform::ProcessId StartTool(AppState& s, const std::vector<std::string>& args) {
    const platform::ProcessStart started = s.Decode.Tool.Launcher.Start(args);
    if (started.error != 0) Fail(ToolStartReason(s, started.error));
    return started.id;
}

// Ends the tool and what it started, without ever hanging the program.
void EndTool(ToolProcess& tool) {
    if (tool.Id == 0) return;
    tool.Launcher.End(tool.Id);
    tool.Id = 0;
}

// The tool's two files go as soon as a decoding ends: they can be as large as the sound.
void RemoveTemporaries(AppState& s) {
    if (s.Decode.Folder.path.empty()) return;
    RemoveScratch(s.Decode.Folder.path);
}

// CopyFileBlocks for the tool's input in our private folder: not flushed, since nobody
// wants it back after a crash, and waiting for the disk only delays the tool.
void CopyToScratch(const std::string& source, const std::string& target) {
    files::File in = files::File::OpenRead(source);
    files::Replacement out(target, {.finalLink = files::FinalLink::Replace, .flush = false});
    out.AppendToEnd(in, 0);
    out.Commit();
}

// The tool's output before it takes the place of the user's file: a WAV file with its
// format and its sound, all of it there. A tool cut off by a full disk ends well with half
// a file whose header still counts the whole.
void CheckDecodedWav(const std::string& path) {
    files::File wav = files::File::OpenRead(path);
    const uint64_t size = wav.Size();
    WavHeaderInfo info;
    const WavByteReader read = [&wav](uint64_t at, uint8_t* dst, size_t n) {
        return wav.ReadUpTo(at, dst, n);
    };
    if (!ParseWavHeader(read, size, info) || !info.HasData)
        throw DecodedWavError(DecodedWavError::NotWav);
    if (info.DeclaredDataSize == 0) throw DecodedWavError(DecodedWavError::NoSound);
    if (info.DataOffset + info.DeclaredDataSize > size || uint64_t{info.RiffSize} + 8 > size)
        throw DecodedWavError(DecodedWavError::CutShort);
}

// Every failure of a decoding ends it the same way: the tool and its files gone, said,
// and back to the list.
void DecodeFailed(AppState& s, const std::string& reason) {
    s.Timer1.Enabled = false;
    EndTool(s.Decode.Tool);
    RemoveTemporaries(s);
    ShowMessage(s, Tr(s, "Conversion failed. {0}", reason));
    ReturnToBrowse(s);
}

} // namespace

std::string DecodedWavReason(const AppState& s, DecodedWavError::Kind kind) {
    switch (kind) {
    case DecodedWavError::NotWav:
        // TRANSLATORS: this and the texts of the tool that begin in lower case follow
        // "Conversion failed. ".
        return Tr(s, "the decoder wrote no valid WAV file.");
    case DecodedWavError::NoSound:
        return Tr(s, "the decoded WAV file holds no sound.");
    case DecodedWavError::CutShort:
        break;
    }
    return Tr(s, "the decoded WAV file is cut short.");
}

std::string ToolStartReason(const AppState& s, int error) {
    if (error == ENOENT) return Tr(s, "The lame tool was not found.");
    // TRANSLATORS: "lame" is the decoding tool's name; {0} is the system's reason.
    return Tr(s, "lame cannot be started. {0}", SystemReason(s, error));
}

std::string ToolEndReason(const AppState& s, const platform::ProcessStatus& status) {
    if (status.kind == platform::ProcessStatus::Lost)
        return Tr(s, "lame could not be watched. {0}", SystemReason(s, status.value));
    if (status.kind == platform::ProcessStatus::Signalled)
        // TRANSLATORS: {0} is the number of the signal that stopped the tool.
        return Tr(s, "lame was stopped by signal {0}.", status.value);
    if (status.value != 0)
        // TRANSLATORS: {0} is the tool's exit status.
        return Tr(s, "lame ended with error {0}.", status.value);
    return "";
}

std::string WavTargetName(const std::string& mp3Path) {
    return mp3Path.substr(0, mp3Path.size() >= 4 ? mp3Path.size() - 4 : 0) + ".wav";
}

std::string ScratchMp3(const std::string& folder) {
    return folder + "/TMP.MP3";
}
std::string ScratchWav(const std::string& folder) {
    return folder + "/TMP.WAV";
}
std::vector<std::string> DecodeToolArgs(const std::string& folder) {
    return {"lame", "--decode", ScratchMp3(folder), ScratchWav(folder)}; // not a user text
}

void RemoveScratch(const std::string& folder) {
    files::RemoveFile(ScratchMp3(folder));
    files::RemoveFile(ScratchWav(folder));
}

void PrepareDecode(const std::string& source, const std::string& folder) {
    const std::string mp3 = ScratchMp3(folder);
    files::RemoveFile(mp3);
    CopyToScratch(source, mp3);
    files::RemoveFile(ScratchWav(folder));
}

void FinishDecode(const std::string& folder, const std::string& target) {
    CheckDecodedWav(ScratchWav(folder));
    CopyFileBlocks(ScratchWav(folder), target);
    RemoveScratch(folder);
}

PrivateFolder::~PrivateFolder() {
    if (path.empty()) return;
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd >= 0) {
        RemoveEntries(dirFd);
        ::close(dirFd);
    }
    ::rmdir(path.c_str());
    if (lockFd >= 0) ::close(lockFd);
}

ToolProcess::~ToolProcess() {
    EndTool(*this);
}

const std::string& DecodeFolder(AppState& s) {
    MakePrivateFolder(s.Decode.Folder);
    return s.Decode.Folder.path;
}

void MakePrivateFolder(PrivateFolder& folder) {
    if (folder.path.empty()) {
        std::string path =
            TempParent() + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(path.data())) files::ThrowError(errno, "Cannot create folder", path); // 0700
        const std::string lock = path + "/" + kLockName;
        const int fd =
            ::open(lock.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            files::RemoveFile(lock);
            ::rmdir(path.c_str());
            files::ThrowError(err, "Cannot lock", lock);
        }
        folder.path = path;
        folder.lockFd = fd;
    }
}

void RemoveStaleDecodeFolders() {
    const std::string parent = TempParent();
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    std::vector<std::string> candidates;
    const int listFd = ::dup(parentFd);
    if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const dirent* e = ::readdir(dir))
            if (PidInFolderName(e->d_name) > 0) candidates.emplace_back(e->d_name);
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    for (const auto& name : candidates)
        RemoveIfStale(parentFd, name);
    ::close(parentFd);
}

void CopyFileBlocks(const std::string& source, const std::string& target) {
    files::File in = files::File::OpenRead(source);
    // A derived name: a link there gives way; what it leads to is never written.
    files::Replacement out(target, files::FinalLink::Replace);
    out.AppendToEnd(in, 0);
    out.Commit();
}

void ConvertMp3(AppState& s, const std::string& dir, const FileEntry& entry) {
    s.Convert.Source = dir + entry.RawName;
    // Kept as users know it: in English whatever the language, with the whole path.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), "converting " + dir + entry.Name + " to wav");
    s.ScreenMode = ModeBusy;
    s.Convert.TimerTicks = 0;
    // Sizes no file has: the first look at the output compares with nothing.
    s.Decode.SizeBefore = s.Decode.SizeNow = -1;
    s.Decode.Target = WavTargetName(s.Convert.Source);
    s.Sys.log.Write("convert", s.Convert.Source, s.Decode.Target);
    try {
        const std::string mp3 = TempMp3(s), wav = TempWav(s);
        files::RemoveFile(mp3);
        CopyToScratch(s.Convert.Source, mp3);
        s.Decode.Params = "--decode " + mp3 + " " + wav;
        files::RemoveFile(wav);
        EndTool(s.Decode.Tool);
        s.Decode.Tool.Id = StartTool(s, DecodeToolArgs(DecodeFolder(s)));
        s.Decode.GrewAtMs = s.Sys.clock.NowMs();
    } catch (const std::exception& e) {
        DecodeFailed(s, ErrorText(s, e));
        return;
    }
    s.Timer1.Enabled = true;
}

bool DecodeFinished(AppState& s) {
    ToolProcess& tool = s.Decode.Tool;
    if (tool.Id == 0) Fail(Tr(s, "lame is not running."));
    const platform::ProcessStatus status = tool.Launcher.Poll(tool.Id);
    // Measured after the look at the tool: the output of a tool that has ended is whole.
    s.Decode.SizeNow = SizeOf(TempWav(s));
    if (status.kind == platform::ProcessStatus::Running) {
        // Still at work: waited for while its output grows, however slowly.
        const uint64_t now = s.Sys.clock.NowMs();
        if (s.Decode.SizeNow != s.Decode.SizeBefore) s.Decode.GrewAtMs = now;
        s.Decode.SizeBefore = s.Decode.SizeNow;
        if (now >= s.Decode.GrewAtMs && now - s.Decode.GrewAtMs >= kToolSilenceMs)
            Fail(Tr(s, "the decoder stopped answering."));
        return false;
    }
    tool.Id = 0;
    if (const std::string why = ToolEndReason(s, status); !why.empty()) Fail(why);
    if (s.Decode.SizeNow <= 0) Fail(Tr(s, "lame wrote no WAV file."));
    s.Decode.SizeBefore = s.Decode.SizeNow;
    return true;
}

bool DecodeToolEnded(const AppState& s) {
    const ToolProcess& tool = s.Decode.Tool;
    return tool.Id != 0 && tool.Launcher.HasEnded(tool.Id);
}

void Timer1Timer(AppState& s) {
    bool finished = false;
    try {
        finished = DecodeFinished(s);
        if (finished) {
            s.Timer1.Enabled = false;
            CheckDecodedWav(TempWav(s));
            CopyFileBlocks(TempWav(s), s.Decode.Target);
        }
    } catch (const DecodedWavError& e) {
        DecodeFailed(s, DecodedWavReason(s, e.kind));
        return;
    } catch (const std::exception& e) {
        DecodeFailed(s, ErrorText(s, e));
        return;
    }
    if (finished) {
        s.Sys.log.Write("converted", s.Decode.Target);
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "finish"));
        // Back to the list, which reads the folder again and shows the new file.
        s.ScreenMode = ModeBrowse;
        FolderChanged(s);
        // Only then: removing a file the size of the sound takes a few milliseconds.
        RemoveTemporaries(s);
        return;
    }
    if (++s.Convert.TimerTicks > 20) {
        s.Convert.TimerTicks = 0;
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "converting"));
    }
    ShowProgress(s, static_cast<uint8_t>(s.Convert.TimerTicks * 5));
}

void ConvertEntry(AppState& s, const std::string& dir, const FileEntry& entry) {
    if (IsWavFile(entry))
        ConvertWav(s, dir, entry);
    else if (IsMp3File(entry))
        ConvertMp3(s, dir, entry);
}

} // namespace halvicor
