#pragma once
// The converter's form and file list as a test drives them.
#include "AppState.h"
#include "TForm1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace test_support {

// The form shown, created, activated and painted, as the program starts.
inline void StartForm(halvicor::TForm1& form) {
    std::string error;
    ASSERT_TRUE(form.Show(error)) << error;
    form.FormCreate();
    form.Dispatch({platform::EventType::Activate});
    form.Dispatch({platform::EventType::Paint});
}

inline void PressKey(halvicor::TForm1& form, uint16_t key, uint8_t modifiers = 0) {
    form.Dispatch({platform::EventType::KeyDown, key, modifiers});
}

// Puts the cursor on the listed entry of that name.
inline void Select(halvicor::AppState& s, const std::string& name) {
    for (int32_t i = 0; i <= s.LastIndex; ++i)
        if (s.FileList[size_t(i)].Name == name) {
            s.ListTop = 0;
            s.ListRow = i;
            return;
        }
    ADD_FAILURE() << name << " not listed";
}

} // namespace test_support
