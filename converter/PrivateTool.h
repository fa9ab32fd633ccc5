// A tool of ours and the private folder it works in, each ended or removed with its
// owner; the conversions own them (defined with the decoding, conversion/Decode.cpp).
#pragma once
#include "platform/Process.h"
#include <string>

namespace halvicor {

// A private folder made on first use, removed with what it holds when the state goes.
// Its lock file stays locked meanwhile, so that a later run can tell it is in use.
struct PrivateFolder {
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    std::string path;
    int lockFd = -1;
};

// A program started through the launcher; ended with the state.
struct ToolProcess {
    explicit ToolProcess(platform::IProcessLauncher& launcher) : Launcher(launcher) {}
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();
    platform::IProcessLauncher& Launcher;
    platform::ProcessId Id = 0; // 0 when none runs
};

} // namespace halvicor
