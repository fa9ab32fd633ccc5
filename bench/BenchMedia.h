#pragma once
// Shared by the information and tag benchmarks: a large MP3 file made from lame's frames,
// a speech back end that notes when it is first asked to speak, and the program on fakes.
#include "AppState.h"
#include "Statistics.h"
#include "TForm1.h"
#include "ToneWav.h"
#include "platform/fake/FakePlatform.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Makes `size` bytes of MP3 audio at `path`: lame's first (Info) frame, then its audio
// frames over and over. False when the lame tool is missing.
inline bool MakeLargeMp3(const fs::path& dir, const std::string& path, size_t size) {
    const std::string wav = (dir / "tone.wav").string(), seed = (dir / "seed.mp3").string();
    WriteToneWav(wav, 44100 * 2, [](uint32_t i) { return int16_t(8000 * std::sin(i * 0.0627)); });
    if (std::system(("lame --silent -b 128 '" + wav + "' '" + seed + "'").c_str()) != 0)
        return false;
    std::ifstream in(seed, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    const size_t first = 144 * 128000 / 44100; // the Info frame, unpadded
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), std::streamsize(first));
    size_t written = first;
    while (written < size) {
        size_t n = std::min(b.size() - first, size - written);
        out.write(b.data() + first, std::streamsize(n));
        written += n;
    }
    return true;
}

// The fake speech, noting the real time of the first text after Arm.
class TimedSpeech : public platform::ISpeech {
  public:
    explicit TimedSpeech(platform::fake::FakeSpeech& inner) : inner_(inner) {}
    std::vector<platform::VoiceInfo> GetVoices() override { return inner_.GetVoices(); }
    void Speak(int voiceIndex, const std::string& text) override {
        if (armed_) {
            First = Clock::now();
            armed_ = false;
        }
        inner_.Speak(voiceIndex, text);
    }
    void Pause() override { inner_.Pause(); }
    bool IsSpeaking() override { return inner_.IsSpeaking(); }
    std::string WhyNoVoices() override { return inner_.WhyNoVoices(); }
    void Release() override { inner_.Release(); }
    void Arm() { armed_ = true; }
    Clock::time_point First;

  private:
    platform::fake::FakeSpeech& inner_;
    bool armed_ = false;
};

// The program started on the fakes (with the timed speech) in `dir`, a 1920 x 1080 window.
struct Program {
    explicit Program(const fs::path& dir, const fs::path& dataDir)
        : speech(fp.speech), platform{fp.window, fp.audio,      speech,    fp.fs,     fp.registry,
                                      fp.clock,  fp.messageBox, fp.log,    fp.player, fp.effects,
                                      fp.opener, fp.launcher,   fp.braille},
          s(platform), form(s) {
        fp.fs.WorkDir = dir.string();
        fp.fs.MountTable = {{dir.string(), platform::DriveType::Fixed}};
        for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
            if (fs::exists(dataDir / name)) fs::copy_file(dataDir / name, dir / name);
        std::string error;
        form.Show(error);
        form.FormCreate();
        form.Dispatch({platform::EventType::Activate});
        form.Dispatch({platform::EventType::Paint});
    }
    void Key(uint16_t key) {
        fp.clock.Advance(100000); // the fake voice has finished
        form.Dispatch({platform::EventType::KeyDown, key, 0});
    }
    // Puts the cursor on `name`.
    bool Select(const std::string& name) {
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            if (s.FileList[size_t(i)].Name == name) {
                s.ListTop = 0;
                s.ListRow = i;
                return true;
            }
        return false;
    }
    platform::fake::FakePlatform fp;
    TimedSpeech speech;
    platform::Platform platform;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

} // namespace bench
