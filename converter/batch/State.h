// The folder conversion's own state, held in AppState (s.Batch).
#pragma once
#include "PrivateTool.h"
#include "Workers.h"
#include "platform/Process.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvicor {

// One file of the folder, as the question counted it.
struct BatchFile {
    enum Step { Waiting, Working, Done };
    std::string name;   // as the list shows it
    std::string raw;    // its name's bytes
    std::string source; // the raw path
    std::string target;
    Step step = Waiting;
    int decodeStep = 0; // MP3 to WAV: where its decoding stands
    bool converted = false;
    std::string reason; // why it could not be, in the user's language
};

// A decoding under way: the lame tool in a private folder of its own.
struct DecodeSlot {
    explicit DecodeSlot(platform::IProcessLauncher& launcher) : tool(launcher) {}
    static constexpr size_t kFree = SIZE_MAX;
    size_t file = kFree;
    PrivateFolder folder;
    ToolProcess tool; // after folder: it ends before its folder goes
    int64_t sizeBefore = -1;
    uint64_t grewAtMs = 0;
};

struct BatchState {
    enum Phases { Idle, Asking, Running, AskingStop };
    Phases Phase = Idle;
    bool ToMp3 = true;   // WAV to MP3, else MP3 to WAV
    bool Choice = false; // yes, on either question
    std::string Dir;
    std::vector<BatchFile> Files;
    size_t Next = 0;     // the first file not yet started
    size_t Finished = 0; // converted or not
    size_t Converted = 0;
    size_t AtOnce = 1;  // files under way at most
    size_t Working = 0; // files under way
    bool Stopping = false;
    uint64_t SaidAtMs = 0; // when "converting K of N" was said last
    std::vector<std::unique_ptr<DecodeSlot>> Slots;
    std::unique_ptr<WorkerPool> Pool; // last: its jobs end before the slots' folders go
};

} // namespace halvicor
