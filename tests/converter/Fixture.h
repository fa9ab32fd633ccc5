#pragma once
// A converter started on the fake platform, and temporary folders for its listings.
#include "AppState.h"
#include "TForm1.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"
#include "support/Program.h"
#include "support/TempDir.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace halvicor::test {

namespace fs = std::filesystem;

using test_support::TempDir;

// The program as it stands after start-up, on the fake platform, in a temporary working
// directory that is also the one mounted drive and the program's folder, which finds the
// build's catalogues as an installed program does.
class Converter : public ::testing::Test {
  protected:
    Converter() : s(fp.Get()), form(s) {
        fp.fs.WorkDir = work.Path().string();
        fp.fs.ProgramDir = work.Path().string();
        fp.fs.MountTable = {{work.Path().string(), platform::DriveType::Fixed}};
        // The data files the build made lie beside the program.
        for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
            fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name, work.Path() / name);
    }

    void Start() { test_support::StartForm(form); }

    void Key(uint16_t key, uint8_t modifiers = 0) { test_support::PressKey(form, key, modifiers); }

    // Lets the fake speech run on so that the next text does not find it speaking.
    void Silence() { fp.clock.Advance(100000); }

    // The last text heard, with its voice.
    std::pair<int, std::string> Last() const {
        const auto& h = fp.speech.Heard();
        if (h.empty()) return {-1, ""};
        return {h.back().voice, h.back().text};
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            names.push_back(s.FileList[size_t(i)].Name);
        return names;
    }

    void Config(const std::string& text) { work.Write("config.ini", text); }

    TempDir work{"halvicor", test_support::BesideCatalogues{HALVICOR_TEST_LOCALE_DIR}};
    platform::fake::FakePlatform fp;
    AppState s;
    TForm1 form;
};

} // namespace halvicor::test
