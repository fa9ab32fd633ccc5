#pragma once
// mutagen (python3-mutagen) as the tag peer: writes frames (with a picture) and reads them.
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace test_support {

inline const std::string kPython = "/usr/bin/python3"; // Debian's, where python3-mutagen lives

inline const std::string& MutagenScript() {
    static const std::string path = [] {
        std::string here = __FILE__;
        return here.substr(0, here.rfind('/') + 1) + "../formats/id3v2_mutagen.py";
    }();
    return path;
}

// Runs the peer script with `args` (already quoted); its output, and whether it succeeded.
inline bool Mutagen(const std::string& args, std::string& output) {
    return RunCommand(kPython + " " + ShellQuote(MutagenScript()) + " " + args, output);
}

// A tag of `version` and text `encoding` holding the fields (a JSON object of frame IDs) and
// a picture of `pictureBytes`, written into `path`.
inline bool MutagenWrite(const std::string& path, int version, int encoding,
                         const std::string& fieldsJson, int pictureBytes, std::string& output) {
    return Mutagen("write " + ShellQuote(path) + " " + std::to_string(version) + " " +
                       std::to_string(encoding) + " " + ShellQuote(fieldsJson) + " " +
                       std::to_string(pictureBytes),
                   output);
}

// The bytes of the script's hex text (after the blank that separates it).
inline std::string FromHex(std::string hex) {
    if (!hex.empty() && hex[0] == ' ') hex.erase(0, 1);
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct PeerTag {
    int version = 0;
    std::multimap<std::string, std::string> frames; // ID -> UTF-8 text or picture bytes
};

inline PeerTag MutagenRead(const std::string& path) {
    std::string out;
    PeerTag tag;
    EXPECT_TRUE(Mutagen("read " + ShellQuote(path), out))
        << "mutagen could not read the tag: " << out;
    std::istringstream lines(out);
    std::string id, hex;
    while (lines >> id) {
        if (id == "version") {
            lines >> tag.version;
            continue;
        }
        std::getline(lines, hex);
        tag.frames.emplace(id, FromHex(hex));
    }
    return tag;
}

} // namespace test_support
