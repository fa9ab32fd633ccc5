#pragma once
// The program on the fake platform over a real folder: real files, encoder, threads and
// tools, started as a user starts it, converting at 256 kbit/s.
#include "AppState.h"
#include "TForm1.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"
#include <cstdint>
#include <string>

namespace bench {

struct FakeProgram {
    explicit FakeProgram(const std::string& dir) : s(fp.Get()), form(s) {
        fp.fs.WorkDir = dir;
        fp.fs.MountTable = {{dir, platform::DriveType::Fixed}};
        std::string error;
        form.Show(error);
        form.FormCreate();
        form.Dispatch({platform::EventType::Activate});
        form.Dispatch({platform::EventType::Paint});
        s.BitrateIndex = 4; // 256 kbit/s
    }
    // The cursor on the entry `name`, the list read again first.
    void Select(const std::string& name) {
        form.Dispatch({platform::EventType::Paint});
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            if (s.FileList[size_t(i)].Name == name) s.ListTop = 0, s.ListRow = i;
    }
    void Key(uint16_t key, uint8_t modifiers = 0) {
        form.Dispatch({platform::EventType::KeyDown, key, modifiers});
    }
    platform::fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

} // namespace bench
