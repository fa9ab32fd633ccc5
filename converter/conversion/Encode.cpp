#include "AppState.h"
#include "Conversion.h"
#include "Jobs.h"
#include "SampleFormat.h"
#include "WavFileSource.h"
#include "WavReader.h"
#include "encoder/LameKSM.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/MessagePump.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>

namespace halvicor {

namespace {

// Back to the list with keys working: no encoding runs any more and no "finish" follows.
void EndFailedEncoding(AppState& s, const std::string& error) {
    s.EncodeProgress = 100;
    s.Timer2.Enabled = false;
    ShowMessage(s, error);
    RedrawMode(s);
}

std::string Refusal(const AppState& s, const std::string& reason) {
    // TRANSLATORS: {0} says why, in a sentence of its own.
    return Tr(s, "This WAV file cannot be converted. {0}", reason);
}

// Why an encoding failed, as the user hears it: what failed and the system's reason.
std::string EncodeErrorWhy(const AppState& s, const std::exception& e) {
    std::string why;
    if (const auto* lame = dynamic_cast<const ELameError*>(&e)) {
        const std::string code = std::to_string(lame->Code);
        switch (lame->Step) {
        case ELameError::Write:
            // TRANSLATORS: {0} is the system's reason, a sentence ("The drive is full.").
            why = lame->SystemError ? Tr(s, "The MP3 file could not be written. {0}",
                                         SystemReason(s, lame->SystemError))
                                    : Tr(s, "The MP3 file could not be written.");
            break;
        case ELameError::Read:
            why = Tr(s, "The WAV file could not be read.");
            break;
        case ELameError::Start:
            // TRANSLATORS: {0} is the encoder library's error number.
            why = Tr(s, "The encoder could not start (error {0}).", code);
            break;
        case ELameError::Busy:
            why = Tr(s, "The encoder is busy.");
            break;
        default:
            // TRANSLATORS: {0} is the encoder library's error number.
            why = Tr(s, "The encoder failed (error {0}).", code);
        }
    } else if (dynamic_cast<const std::system_error*>(&e)) {
        // The encoder's own file errors are its own: this one came from the WAV file.
        // TRANSLATORS: {0} is the system's reason, a sentence.
        why = Tr(s, "The WAV file could not be read. {0}", ErrorText(s, e));
    } else {
        why = ErrorText(s, e);
    }
    return why;
}

std::string EncodeErrorText(const AppState& s, const std::exception& e) {
    // TRANSLATORS: said and shown in a box; {0} says why, in sentences of their own.
    return Tr(s, "Conversion failed. {0}", EncodeErrorWhy(s, e));
}

// An encoding given up between two chunks.
struct Stop {};

std::string RefusalReason(const AppState& s, const WavLayout& w) {
    const WavHeaderInfo& h = w.header;
    const std::string bits = std::to_string(8 * w.header.Fmt.Container());
    switch (w.reason) {
    case WavLayout::NotWav:
        return Tr(s, "It is not a WAV file.");
    case WavLayout::Damaged:
        return Tr(s, "Its header is damaged.");
    case WavLayout::TooManyChannels:
        // TRANSLATORS: {0} is the file's number of channels, always more than 2.
        return TrN(s, "It has {0} channel; up to 2 can be converted.",
                   "It has {0} channels; up to 2 can be converted.", h.Fmt.nChannels,
                   h.Fmt.nChannels);
    case WavLayout::Compressed: {
        std::string name = CompressionName(h.Format);
        // TRANSLATORS: a WAV file's compression that has no name; {0} is its number.
        if (name.empty()) name = Tr(s, "format {0}", h.Format);
        // TRANSLATORS: {0} names the compression ("ADPCM", or "format 85").
        return Tr(s, "It is compressed ({0}).", name);
    }
    case WavLayout::FloatDepth:
        // TRANSLATORS: {0} is the number of bits of a sample: "It has 64-bit ...".
        return Tr(s, "It has {0}-bit floating-point samples; only 32-bit ones can be converted.",
                  bits);
    case WavLayout::IntegerDepth:
        // TRANSLATORS: {0} is the number of bits of a sample: "It has 48-bit ...".
        return Tr(s, "It has {0}-bit samples; up to 32 bits can be converted.", bits);
    case WavLayout::NoSound:
        return Tr(s, "It holds no sound.");
    }
    return "";
}

// The format in front of the encoder's input: PCM of the file's channels, rate and the
// bits its samples have once they are 16-bit.
WaveFormat EncoderFormat(const WaveFormat& wav) {
    WaveFormat f;
    f.wFormatTag = 1;
    f.nChannels = wav.nChannels;
    f.nSamplesPerSec = wav.nSamplesPerSec;
    f.wBitsPerSample = wav.wBitsPerSample;
    f.nBlockAlign = static_cast<uint16_t>(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

} // namespace

EncoderChoice EncoderChoiceOf(const AppState& s) {
    // A hand-edited settings file may hold any number; the table is read within its range.
    return {s.BitrateTable[size_t(std::clamp(s.BitrateIndex, 0, 5))],
            s.BitrateTable[size_t(std::clamp(s.MaxBitrateIndex, 0, 3)) + 6]};
}

void SetUpEncoder(TLameKSM& enc, const EncoderChoice& choice, uint16_t channels, uint32_t rate) {
    enc.SetEnableVBR(LameFalse);
    enc.Copyright = LameFalse;
    enc.Original = LameFalse;
    enc.CRC = LameTrue;
    if (channels == 1) enc.Mode = MONO;
    if (channels == 2) enc.Mode = STEREO;
    enc.SampleRate = rate;
    enc.Bitrate = choice.bitrate;
    enc.MaxBitrate = choice.maxBitrate;
}

WavOutcome EncodeWavFile(const TLameKSM& base, const EncoderChoice& choice,
                         const std::string& source, const std::string& target,
                         const std::function<bool()>& stop) {
    WavOutcome out;
    try {
        const std::optional<files::File> file = OpenIfThere(source);
        if (!file) {
            out.kind = WavOutcome::Missing;
            return out;
        }
        const files::Marks marks = file->MarksNow();
        out.layout = InspectWav(*file);
        if (out.layout.kind == WavLayout::Refused) {
            out.kind = WavOutcome::Refused;
            return out;
        }
        WavFileSource input(*file, out.layout.header, marks);
        if (input.Kind() == SampleKind::Unsigned8 && 2 * input.Samples() > UINT32_MAX) {
            out.kind = WavOutcome::TooLong;
            return out;
        }
        TLameKSM enc;
        enc.Assign(base);
        SetUpEncoder(enc, choice, out.layout.header.Fmt.nChannels,
                     out.layout.header.Fmt.nSamplesPerSec);
        enc.ProcessMessages = [&stop] {
            if (stop && stop()) throw Stop{};
        };
        uint16_t progress = 0;
        try {
            enc.EncodeFile(target, input, progress);
        } catch (const Stop&) {
            out.kind = WavOutcome::Stopped;
            return out;
        } catch (...) {
            if (!input.Changed()) throw;
            out.kind = WavOutcome::Changed;
            return out;
        }
        out.kind = WavOutcome::Converted;
    } catch (...) {
        out.kind = WavOutcome::Failed;
        out.error = std::current_exception();
    }
    return out;
}

std::string WavOutcomeReason(const AppState& s, const WavOutcome& outcome) {
    switch (outcome.kind) {
    case WavOutcome::Converted:
    case WavOutcome::Stopped:
        return "";
    case WavOutcome::Missing:
        return Tr(s, "The file does not exist...");
    case WavOutcome::Refused:
        return RefusalReason(s, outcome.layout);
    case WavOutcome::TooLong:
        return Tr(s, "The file is too long to be converted to 16-bit samples");
    case WavOutcome::Changed:
        return Tr(s, "It changed while it was read.");
    case WavOutcome::Failed:
        break;
    }
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const std::exception& e) {
        return EncodeErrorWhy(s, e);
    } catch (...) {
    }
    return Tr(s, "The encoder failed (error {0}).", "0");
}

std::string Mp3TargetName(const std::string& wavPath) {
    std::string base = wavPath.size() >= 4 ? wavPath.substr(0, wavPath.size() - 4) : "";
    size_t slash = base.find_last_of('/');
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < base.size(); ++i)
        if (base[i] >= 'a' && base[i] <= 'z') base[i] = static_cast<char>(base[i] - 'a' + 'A');
    return base + ".mp3";
}

void BuildEncoderInput(AppState& s) {
    if (!s.EncoderInput) s.EncoderInput = std::make_unique<MemoryStream>();
    if (!s.PcmStream) s.PcmStream = std::make_unique<MemoryStream>();
    s.Convert.EncoderWaveFormat = EncoderFormat(s.WavFormat);
    const auto header = WavImageHeader(s.Convert.EncoderWaveFormat, s.Convert.DataSize);

    // The samples are held once: they move from PcmStream behind the header (where the
    // loader left room for it, nothing is allocated again).
    std::vector<uint8_t>& d = s.EncoderInput->Data;
    d.clear();
    d.swap(s.PcmStream->Data);
    s.PcmStream->Clear();
    d.resize(std::min<size_t>(d.size(), s.Convert.DataSize));
    d.resize(s.Convert.DataSize); // missing samples are silence
    d.insert(d.begin(), header.begin(), header.end());
    s.EncoderInput->Position = d.size();
}

void ConvertWav(AppState& s, const std::string& dir, const FileEntry& entry) {
    s.Convert.Source = dir + entry.RawName;

    // One open file from the first look at its header to the last sample: what is encoded
    // is what was judged.
    const std::optional<files::File> file = OpenIfThere(s.Convert.Source);
    if (!file) {
        LoadWavFile(s, s.Convert.Source); // says so
        return;
    }
    const files::Marks marks = file->MarksNow();
    // Settings stay untouched for a file that cannot be converted.
    const WavLayout layout = InspectWav(*file);
    if (layout.kind == WavLayout::Refused) {
        ShowMessage(s, Refusal(s, RefusalReason(s, layout)));
        return;
    }
    // The samples come from the file while the encoder asks for them, a block at a time;
    // its marks from before its header was read tell a change at any time after.
    WavFileSource input(*file, layout.header, marks);
    SetWavState(s, layout.header);
    // The samples are taken by the width they have in the file.
    s.WavFormat.wBitsPerSample = static_cast<uint16_t>(8 * layout.header.Fmt.Container());

    TLameKSM& enc = *s.Mp3Encoder;
    // Widened or reduced to 16 bits, as the source hands them on.
    SetSixteenBitState(s, input.Kind(), input.Samples());
    SetUpEncoder(enc, EncoderChoiceOf(s), s.WavFormat.nChannels, s.WavFormat.nSamplesPerSec);
    s.Convert.TimerTicks = 0;
    s.Convert.EncoderWaveFormat = EncoderFormat(s.WavFormat);
    s.Timer2.Enabled = true;
    const std::string source = s.Convert.Source;
    s.Convert.Source = Mp3TargetName(source);
    s.Sys.log.Write("convert", source, s.Convert.Source);
    // Said at once: the first percentage comes only on the eleventh tick.
    // TRANSLATORS: said when a conversion starts, and every 20 s while MP3 is decoded.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "converting"));

    enc.ProcessMessages = [&s] { ProcessMessages(s); };
    try {
        enc.EncodeFile(s.Convert.Source, input, s.EncodeProgress);
    } catch (const std::exception& e) {
        enc.ProcessMessages = nullptr;
        // A file changed under the encoder: what was encoded of it is not kept.
        EndFailedEncoding(s, input.Changed() ? Refusal(s, Tr(s, "It changed while it was read."))
                                             : EncodeErrorText(s, e));
        return;
    }
    enc.ProcessMessages = nullptr;
    s.Sys.log.Write("converted", s.Convert.Source);
}

void Timer2Timer(AppState& s) {
    if (s.EncodeProgress >= 100) {
        s.Timer2.Enabled = false;
        // TRANSLATORS: said when a conversion has ended well.
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "finish"));
        // A key in the last second may have opened another screen: it stays, on the
        // entry it was opened on.
        FolderChanged(s);
        return;
    }
    if (s.EncodeProgress > 0) {
        if (++s.Convert.TimerTicks > 10) {
            s.Convert.TimerTicks = 0;
            // TRANSLATORS: said every 11 s while WAV is encoded; {0} is the percentage done.
            SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "converting {0}%", s.EncodeProgress));
        }
        ShowProgress(s, static_cast<uint8_t>(s.EncodeProgress));
    }
}

} // namespace halvicor
