/*
 * Sets up the form on a fake platform over a temporary work folder and builds the WAV files it
 * converts. A test wraps samples from `Tone16` with `MakeWav`, writes them into `work`, calls
 * `Start` and then drives the form with `Key` and `Select`. Results come back three ways: lines of
 * the event log on disk, texts the fake speech received, and the names in the state's file list.
 */
#pragma once
// The program on the fake platform with its event log on, WAV files made to order, and the
// environment as a test sets it.
#include "AppState.h"
#include "TForm1.h"
#include "platform/fake/FakePlatform.h"
#include "support/Bytes.h"
#include "support/Program.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace conversion_test {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::Le;
using test_support::Output;
using test_support::ReadAll;
using test_support::TempDir;
using test_support::Text;

struct WavShape {
    uint16_t format = 1; // 1 PCM, 2 ADPCM, 3 float
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    bool extensible = false; // a 40-byte "fmt " naming the format in its sub-format
};

inline Bytes MakeWav(const WavShape& w, const Bytes& samples) {
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate is 176400.
    const auto align = static_cast<uint16_t>(w.channels * w.bits / 8);
    Bytes fmt;
    Le(fmt, w.extensible ? 0xFFFE : w.format, 2);
    Le(fmt, w.channels, 2);
    Le(fmt, w.rate, 4);
    Le(fmt, uint64_t(w.rate) * align, 4);
    Le(fmt, align, 2);
    Le(fmt, w.bits, 2);
    if (w.extensible) {
        // The extension's length without this field: 2 bytes of valid bits, 4 of channel mask and
        // 16 of sub-format. With the 16 bytes before it and this field, that makes the 40-byte
        // chunk. The format and the 14 fixed bytes below form the sub-format.
        Le(fmt, 22, 2);
        Le(fmt, w.bits, 2);
        Le(fmt, w.channels == 1 ? 4 : 3, 4);
        Le(fmt, w.format, 2);
        for (int b :
             {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            fmt.push_back(static_cast<uint8_t>(b));
    }
    Bytes b;
    Text(b, "RIFF");
    // The RIFF size leaves out its own 8-byte header. A 16-byte `fmt` and 4 bytes of samples give
    // 4 + 8 + 16 + 8 + 4 = 40 in a file of 48 bytes.
    Le(b, 4 + 8 + fmt.size() + 8 + samples.size(), 4);
    Text(b, "WAVEfmt ");
    Le(b, fmt.size(), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    Text(b, "data");
    Le(b, samples.size(), 4);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// A 440 Hz tone, 16-bit, every channel alike.
inline Bytes Tone16(uint16_t channels, uint32_t rate, double seconds) {
    Bytes b;
    const auto frames = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(10000 * std::sin(2 * 3.14159265 * 440 * double(i) / rate));
        for (uint16_t c = 0; c < channels; ++c)
            Le(b, static_cast<uint16_t>(v), 2);
    }
    return b;
}

// An environment variable as the test sets it, restored afterwards.
class ScopedEnv {
  public:
    // Keeps the pointer `name` without copying the text, so the name must outlive the object; a
    // string literal does. The old value is copied before `setenv`, which may invalidate what
    // `getenv` returned, and `had_` tells an unset variable from an empty one.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class Program : public ::testing::Test {
  protected:
    Program() : fp(logDir / "events.log"), s(fp.Get()), form(s) {
        fp.fs.WorkDir = work.Dir();
        fp.fs.MountTable = {{work.Dir(), platform::DriveType::Fixed}};
    }
    // Not part of the constructor, so a test can still write files or set variables before the
    // form starts.
    void Start() { test_support::StartForm(form); }
    void Key(uint16_t key, uint8_t modifiers = 0) { test_support::PressKey(form, key, modifiers); }
    // Moves the cursor onto the entry of that name.
    void Select(const std::string& name) { test_support::Select(s, name); }
    // Reads the file anew on each call; a log that does not exist yet gives no lines.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream f(logDir / "events.log");
        for (std::string line; std::getline(f, line);)
            lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> Heard() const { return fp.speech.Texts(); }
    bool Heard(const std::string& text) const {
        for (const auto& t : Heard())
            if (t == text) return true;
        return false;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // `LastIndex` is itself a valid index, hence `<=`; a negative one gives no names.
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            names.push_back(s.FileList[size_t(i)].Name);
        return names;
    }

    // Members are built in this order and destroyed in reverse: the log folder must exist before
    // `fp` gets its path, `fp` before the state, and the state before the form.
    TempDir work{"halvicor-conv", test_support::BesideCatalogues{HALVICOR_TEST_LOCALE_DIR}},
        logDir{"halvicor-conv"};
    platform::fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

} // namespace conversion_test
