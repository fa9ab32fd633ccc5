#pragma once
#include "Lame_dll.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    void Assign(const TLameKSM& other);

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
    std::string DefaultExt = ".mp3";
    std::string Mp3FileName;

    LameBool EnableVBR() const { return enableVBR_; }
    // Turns the VBR header on and off with VBR itself.
    void SetEnableVBR(LameBool value) {
        enableVBR_ = value;
        WriteVBRHeader = value;
    }

    const TLameVersion& LameVersion() const { return version_; }

    const std::vector<std::string>& InputFiles() const { return inputFiles_; }
    // Also names the outputs: each input with its extension changed to DefaultExt.
    void SetInputFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& OutputFiles() const { return outputFiles_; }
    void SetOutputFiles(const std::vector<std::string>& files) { outputFiles_ = files; }

    NotifyEvent OnEndProcess;
    ProgressEvent OnProgress;
    NotifyEvent OnBeginProcess;
    ProcessFileEvent OnBeginFile;
    ProcessFileEvent OnEndFile;

  private:
    LameBool enableVBR_ = LameFalse;
    TLameVersion version_;
    std::vector<std::string> inputFiles_, outputFiles_;
};
