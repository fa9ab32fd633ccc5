#include "Settings.h"
#include "AppState.h"
#include "encoder/LameKSM.h"
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace halvicor {

namespace {

const char* const kProgramKey = "\\Software\\Tovimark\\HalviApp";

std::string ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return "";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int32_t IntegerLine(std::istream& in) {
    std::string text = ReadLine(in);
    int32_t v = 0;
    if (!ParseInteger(text, v))
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return v;
}

LameBool SwitchLine(std::istream& in) {
    std::string text = ReadLine(in);
    return (text == "TRUE" || text == "true") ? LameTrue : LameFalse;
}

const char* SwitchText(LameBool b) {
    return b != 0 ? "TRUE" : "FALSE";
}

} // namespace

bool ParseInteger(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return false;
    value = int32_t(v);
    return true;
}

std::string SettingsPath(AppState& s) {
    std::string dir = s.Sys.fs.WorkingDirectory();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "config.ini";
}

bool LoadSettings(AppState& s, const std::string& fileName) {
    if (!s.Sys.fs.FileExists(fileName)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    s.BitrateIndex = IntegerLine(in);
    s.MaxBitrateIndex = IntegerLine(in);
    // The switches live on the encoder; without it (start-up stopped) they are read and dropped.
    LameBool vbr = SwitchLine(in), copyright = SwitchLine(in), original = SwitchLine(in),
             crc = SwitchLine(in);
    if (s.Mp3Encoder) {
        s.Mp3Encoder->SetEnableVBR(vbr);
        s.Mp3Encoder->Copyright = copyright;
        s.Mp3Encoder->Original = original;
        s.Mp3Encoder->CRC = crc;
    }
    s.FilesVoiceIndex = IntegerLine(in);
    s.DirsVoiceIndex = IntegerLine(in);
    s.OptionsVoiceIndex = IntegerLine(in);
    s.UiLanguage = IntegerLine(in);
    return true;
}

void ApplyDefaultSettings(AppState& s) {
    s.BitrateIndex = 4;
    s.MaxBitrateIndex = 2;
    s.FilesVoiceIndex = 0;
    s.DirsVoiceIndex = 0;
    s.OptionsVoiceIndex = 2;
    s.UiLanguage = 0;
}

void SaveSettings(AppState& s, const std::string& fileName) {
    std::string text;
    auto line = [&text](const std::string& l) { text += l + "\r\n"; };
    TLameKSM defaults;
    const TLameKSM& enc = s.Mp3Encoder ? *s.Mp3Encoder : defaults;
    line(std::to_string(s.BitrateIndex));
    line(std::to_string(s.MaxBitrateIndex));
    line(SwitchText(enc.EnableVBR()));
    line(SwitchText(enc.Copyright));
    line(SwitchText(enc.Original));
    line(SwitchText(enc.CRC));
    line(std::to_string(s.FilesVoiceIndex));
    line(std::to_string(s.DirsVoiceIndex));
    line(std::to_string(s.OptionsVoiceIndex));
    line(std::to_string(s.UiLanguage));
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("Cannot write file \"" + fileName + "\"");
}

void RecordProgramInfo(AppState& s) {
    auto& reg = s.Sys.registry;
    if (!reg.WriteString(kProgramKey, "Version", "2.0"))
        throw std::runtime_error("Failed to set data for 'Version'");
    if (!reg.WriteString(kProgramKey, "Path", s.Sys.fs.WorkingDirectory()))
        throw std::runtime_error("Failed to set data for 'Path'");
}

} // namespace halvicor
