#pragma once
#include "EncoderSource.h"
#include "Lame_dll.h"
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvicor {
class MemoryStream;
}

// The encoder's error. Code is the library's result where one caused it, else 0; Step
// says what failed, and SystemError the errno of a file that could not be written.
class ELameError : public std::runtime_error {
  public:
    enum Steps { Other, Busy, Start, Read, Encode, Finish, Write };
    explicit ELameError(const std::string& message, int32_t code = 0)
        : std::runtime_error(message), Code(code) {}
    ELameError(Steps step, const std::string& message, int32_t code = 0, int systemError = 0)
        : std::runtime_error(message), Code(code), Step(step), SystemError(systemError) {}
    int32_t Code;
    Steps Step = Other;
    int SystemError = 0;
};

// Booleans of the component are 32 bits wide: true is all bits set.
using LameBool = int32_t;
constexpr LameBool LameTrue = -1;
constexpr LameBool LameFalse = 0;

enum TLameMode : int32_t { STEREO = 0, JSTEREO = 1, DUALCHANNEL = 2, MONO = 3 };

// Version of the encoder library.
class TLameVersion {
  public:
    TLameVersion();
    void Assign(const TLameVersion& other);
    uint8_t DLLMajorVersion = 0, DLLMinorVersion = 0, MajorVersion = 0, MinorVersion = 0;
};

class TLameKSM {
  public:
    using NotifyEvent = std::function<void(TLameKSM&)>;
    using ProgressEvent = std::function<void(TLameKSM&, uint16_t percentComplete)>;
    using ProcessFileEvent = std::function<void(TLameKSM&, uint16_t num, const std::string&)>;

    TLameKSM();
    ~TLameKSM();
    TLameKSM(const TLameKSM&) = delete;
    TLameKSM& operator=(const TLameKSM&) = delete;
    // Copies the encoder settings (not the file name or events).
    void Assign(const TLameKSM& other);

    // Encodes the samples of input into a new MP3 file at path, raising progress from 0 to
    // 100 over them. The MP3 takes the place of a file of that name only when it is
    // complete; on any error that file is left as it was. Raises ELameError ("Read Error"
    // when input has no samples or ends before its length, "Write Error" with the errno
    // when the file cannot be made or written); what input throws passes through.
    void EncodeFile(const std::string& path, IEncoderSource& input, uint16_t& progress);
    // The same over a RIFF/WAVE image in memory (the "data" chunk after its "fmt ", 16-bit).
    void EncodeFile(const std::string& path, halvicor::MemoryStream& input, uint16_t& progress);
    // Called after every chunk, so that pending events are let through.
    std::function<void()> ProcessMessages;

    uint32_t SampleRate = 44100;
    uint32_t Bitrate = 128;
    uint32_t MaxBitrate = 320;
    MPEG_QUALITY Quality = NORMAL_QUALITY;
    LameBool CRC = LameTrue;
    LameBool WriteVBRHeader = LameFalse;
    int32_t VBRQuality = 4;
    TLameMode Mode = STEREO;
    LameBool Copyright = LameFalse;
    LameBool Original = LameFalse;
    std::string Mp3FileName;

    LameBool EnableVBR() const { return enableVBR_; }
    // Turns the VBR header on and off with VBR itself.
    void SetEnableVBR(LameBool value) {
        enableVBR_ = value;
        WriteVBRHeader = value;
    }

    // Asks the library each time.
    TLameVersion LameVersion() const { return TLameVersion(); }

    NotifyEvent OnEndProcess;
    ProgressEvent OnProgress;
    NotifyEvent OnBeginProcess;
    ProcessFileEvent OnBeginFile;
    ProcessFileEvent OnEndFile;

  private:
    void InitStream();
    void FinishStream(uint8_t* output, uint32_t& produced);
    void CloseStream();

    LameBool private_ = LameFalse;
    LameBool enableVBR_ = LameFalse;
    uint32_t samplesPerChunk_ = 0, bufferSize_ = 0;
    HBE_STREAM stream_;
    bool streamOpen_ = false;
    bool encoding_ = false;
    std::vector<uint8_t> outputBuffer_;
    int32_t result_ = 0;
};
