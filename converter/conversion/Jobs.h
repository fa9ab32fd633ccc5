// One file's conversion as Shift makes it, cut into steps that need none of the program's
// state, so that other threads may run them: what goes wrong is kept as it happened and
// put in words on the main thread, in the user's language.
#pragma once
#include "SampleFormat.h"
#include "State.h"
#include "platform/Process.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TLameKSM;

namespace halvicor {
struct AppState;

// The settings' part of the encoder's set-up: the bit rates chosen on the options screen.
struct EncoderChoice {
    uint32_t bitrate = 128;
    uint32_t maxBitrate = 320;
};
EncoderChoice EncoderChoiceOf(const AppState& s);
// The encoder as Shift sets it up for a file of `channels` channels at `rate`: its four
// switches forced, the bit rates chosen, the file's mode and rate.
void SetUpEncoder(TLameKSM& enc, const EncoderChoice& choice, uint16_t channels, uint32_t rate);

// How the encoding of one WAV file ended.
struct WavOutcome {
    enum Kind {
        Converted,
        Missing, // no such file
        Refused, // nothing the encoder takes: layout.reason says why
        TooLong, // 8-bit samples that would not fit a WAV file once widened
        Changed, // the file changed while it was read; the old MP3 stays
        Failed,  // error holds what was thrown
        Stopped, // given up between two chunks; the old MP3 stays
    } kind = Failed;
    WavLayout layout;
    std::exception_ptr error;
};
// Encodes the WAV file `source` into `target` (Mp3TargetName) with an encoder of its own,
// set up from `base` (settings copied) as Shift sets up the program's. `stop` is asked
// after every chunk: true gives the file up, its target left as it was.
WavOutcome EncodeWavFile(const TLameKSM& base, const EncoderChoice& choice,
                         const std::string& source, const std::string& target,
                         const std::function<bool()>& stop);
// Why a file of that outcome was not converted, as Shift says it after "This WAV file
// cannot be converted." or "Conversion failed.".
std::string WavOutcomeReason(const AppState& s, const WavOutcome& outcome);

// The WAV beside an MP3 file: the path without its last four characters, and ".wav".
std::string WavTargetName(const std::string& mp3Path);

// The decoding's two files in a private folder, and the tool's arguments over them.
std::string ScratchMp3(const std::string& folder);
std::string ScratchWav(const std::string& folder);
std::vector<std::string> DecodeToolArgs(const std::string& folder);
// Makes `folder` a new private folder (see DecodeFolder) unless it is one already.
void MakePrivateFolder(PrivateFolder& folder);
// The tool's input: `source` copied into the folder, its output's old file gone. Throws.
void PrepareDecode(const std::string& source, const std::string& folder);
// The tool's output checked and copied into `target`'s place, and both files of the folder
// removed. Throws DecodedWavError for an output that is not a whole WAV file, else what
// the copy throws.
void FinishDecode(const std::string& folder, const std::string& target);
void RemoveScratch(const std::string& folder);

struct DecodedWavError : std::exception {
    enum Kind { NotWav, NoSound, CutShort } kind;
    explicit DecodedWavError(Kind k) : kind(k) {}
    const char* what() const noexcept override { return "decoded WAV file refused"; }
};
// What the single decoding says for it (after "Conversion failed. ").
std::string DecodedWavReason(const AppState& s, DecodedWavError::Kind kind);
// What a decoding says for a tool that could not start (the start's errno).
std::string ToolStartReason(const AppState& s, int error);
// What a decoding says for a tool that has ended (Poll's status; how long its output has
// stood still is the caller's): empty for an exit status of 0.
std::string ToolEndReason(const AppState& s, const platform::ProcessStatus& status);

} // namespace halvicor
