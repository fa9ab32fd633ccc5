#include "Settings.h"
#include "AppState.h"
#include "encoder/LameKSM.h"
#include "formats/FileAccess.h"
#include "shell/Messages.h"
#include "shell/Tr.h"
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace halvicor {

namespace {

const char* const kProgramKey = "\\Software\\Tovimark\\HalviApp";

// A line longer than this is no setting; only its beginning is kept (and shown).
constexpr size_t kLongestLine = 4096;

// The lines of the settings file, read in pieces from where the last one ended.
class LineReader {
  public:
    // Only a reference is kept, so the file must outlive the reader.
    explicit LineReader(const files::File& file) : file_(file) {}

    // Each call reads afresh from offset_ and moves it just past the newline. With "4\r\n2\r\n"
    // the newline is at index 2, so offset_ becomes 3 and "4" is returned; the next call starts at
    // the 2. At the end of the file the result is empty, just like a blank line.
    std::string Next() {
        std::string line;
        char buffer[512];
        for (;;) {
            size_t got = file_.ReadUpTo(offset_, buffer, sizeof buffer);
            if (got == 0) break;
            const char* end = static_cast<const char*>(std::memchr(buffer, '\n', got));
            size_t take = end ? size_t(end - buffer) : got;
            offset_ += take + (end ? 1 : 0);
            // One character more than the limit is kept, so that IntegerLine can tell an overlong
            // line from one of exactly 4096. After that room is 0, but offset_ still moves on to
            // the end of the line.
            size_t room = line.size() <= kLongestLine ? kLongestLine + 1 - line.size() : 0;
            line.append(buffer, std::min(take, room));
            if (end) break;
        }
        // SaveSettings ends lines with "\r\n"; a leftover '\r' would make numbers invalid and turn
        // "TRUE" into false.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

  private:
    const files::File& file_;
    uint64_t offset_ = 0;
};

// The settings file's own name, as the user knows it.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Line `number` of the file `name`, an integer; else the error says which line holds what,
// and how to get a good file again.
int32_t IntegerLine(const AppState& s, LineReader& in, const std::string& name, int number) {
    std::string text = in.Next();
    int32_t v = 0;
    if (text.size() > kLongestLine || !ParseInteger(text, v)) {
        if (text.size() > 64) text = text.substr(0, 64) + "...";
        throw std::runtime_error(
            // TRANSLATORS: {0} is the settings file's name (config.ini), {1} the line's
            // number, {2} what the line holds; F5 and Esc are the keys that write a new file.
            Tr(s, "{0}, line {1}: \"{2}\" is not a number. F5 then Esc writes a new one.", name,
               number, text));
    }
    return v;
}

// Never fails: "True", "1" or a missing line all count as false.
LameBool SwitchLine(LineReader& in) {
    std::string text = in.Next();
    return (text == "TRUE" || text == "true") ? LameTrue : LameFalse;
}

std::string CannotRead(const AppState& s, const std::string& name, const std::system_error& e) {
    // TRANSLATORS: {0} is the settings file's name (config.ini), {1} the system's reason.
    return Tr(s, "{0} cannot be read. {1}", name, ErrorText(s, e));
}

const char* SwitchText(LameBool b) {
    return b != 0 ? "TRUE" : "FALSE";
}

} // namespace

// On false, value is left as it was. Blanks may stand only before the sign, so "- 5" and "5 " are
// refused.
bool ParseInteger(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text, blanks alone or a sign without digits.
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Allows 2147483648 for now, since "-2147483648" is valid; the same digits without a minus
        // are refused after the loop. Stopping here also keeps v far from the 64-bit limit,
        // however many digits follow.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return false;
    value = int32_t(v);
    return true;
}

std::string SettingsPath(AppState& s) {
    std::string dir = s.Sys.fs.WorkingDirectory();
    // A folder deleted or unmounted under the program has no path: "/" is not its place.
    if (dir.empty()) return {};
    // The root folder already ends in a slash.
    if (dir.back() != '/') dir += '/';
    return dir + "config.ini";
}

bool LoadSettings(AppState& s, const std::string& fileName) {
    if (fileName.empty() || !s.Sys.fs.FileExists(fileName)) return false;
    const std::string name = FileNameOf(fileName);
    files::File file;
    try {
        // Never blocks on a pipe or device; anything but a regular file counts as missing.
        file = files::File::OpenRead(fileName);
    } catch (const std::system_error& e) {
        if (e.code().value() == EINVAL) return false;
        throw std::runtime_error(CannotRead(s, name, e));
    }
    try {
        LineReader in(file);
        int line = 0;
        s.BitrateIndex = IntegerLine(s, in, name, ++line);
        s.MaxBitrateIndex = IntegerLine(s, in, name, ++line);
        // The switches live on the encoder; without it (start-up stopped) they are read and
        // dropped.
        LameBool vbr = SwitchLine(in), copyright = SwitchLine(in), original = SwitchLine(in),
                 crc = SwitchLine(in);
        line += 4;
        if (s.Mp3Encoder) {
            s.Mp3Encoder->SetEnableVBR(vbr);
            s.Mp3Encoder->Copyright = copyright;
            s.Mp3Encoder->Original = original;
            s.Mp3Encoder->CRC = crc;
        }
        s.FilesVoiceIndex = IntegerLine(s, in, name, ++line);
        s.DirsVoiceIndex = IntegerLine(s, in, name, ++line);
        s.OptionsVoiceIndex = IntegerLine(s, in, name, ++line);
        s.UiLanguage = IntegerLine(s, in, name, ++line);
    } catch (const std::system_error& e) {
        throw std::runtime_error(CannotRead(s, name, e));
    }
    return true;
}

int32_t DefaultVoiceIndex(AppState& s, VoiceLine line) {
    // The user's own voice of the system's speech service speaks every text.
    if (s.Sys.speech.FirstVoiceIsTheUsers()) return 0;
    return line == VoiceLine::Options ? 2 : 0;
}

void ApplyDefaultSettings(AppState& s) {
    s.BitrateIndex = 4;
    s.MaxBitrateIndex = 2;
    s.FilesVoiceIndex = DefaultVoiceIndex(s, VoiceLine::Files);
    s.DirsVoiceIndex = DefaultVoiceIndex(s, VoiceLine::Directories);
    s.OptionsVoiceIndex = DefaultVoiceIndex(s, VoiceLine::Options);
    s.UiLanguage = 0;
}

void SaveSettings(AppState& s, const std::string& fileName) {
    if (fileName.empty())
        throw std::runtime_error(
            Tr(s, "The program's folder is gone: the settings were not saved."));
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
    // A complete new file takes the old one's place, or nothing changes: a full disk or a
    // crash never leaves half a settings file.
    try {
        files::Replacement out(fileName, files::FinalLink::Follow);
        out.Append(text.data(), text.size());
        out.Commit();
    } catch (const std::system_error& e) {
        // Written through a link only where the system's rule for shared folders lets us,
        // and only over the file found at the start.
        if (e.code() == files::FileError::ForeignLink)
            throw std::runtime_error(
                Tr(s, "config.ini here is another user's link: the settings were not saved."));
        if (e.code() == files::FileError::Replaced)
            throw std::runtime_error(
                Tr(s, "config.ini was replaced while it was saved: the settings were not saved."));
        // TRANSLATORS: {0} is the system's reason, a sentence.
        throw std::runtime_error(Tr(s, "The settings were not saved. {0}", ErrorText(s, e)));
    }
}

// Stops at the first failure, so the version may be recorded without the path.
void RecordProgramInfo(AppState& s) {
    auto& reg = s.Sys.registry;
    if (!reg.WriteString(kProgramKey, "Version", "2.0"))
        throw std::runtime_error("Failed to set data for 'Version'");
    if (!reg.WriteString(kProgramKey, "Path", s.Sys.fs.WorkingDirectory()))
        throw std::runtime_error("Failed to set data for 'Path'");
}

} // namespace halvicor
