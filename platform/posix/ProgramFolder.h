#pragma once
// The folder of the running program's file, from the kernel's link to it; empty when the
// system cannot tell. Header-only, so that the catalogues' lookups, which depend on no
// back end, share it with the file system's.
#include <string>
#include <unistd.h>

namespace platform::posix {

// A file replaced since the start keeps its old name with " (deleted)" after it, which
// goes with the last part.
inline std::string ProgramFolder() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const size_t slash = buf.rfind('/');
    if (buf.empty() || buf[0] != '/' || slash == std::string::npos) return {};
    return slash == 0 ? "/" : buf.substr(0, slash);
}

} // namespace platform::posix
