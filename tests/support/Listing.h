#pragma once
// The converter's file list as a test steers it.
#include "AppState.h"

#include <gtest/gtest.h>

#include <string>

namespace test_support {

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
