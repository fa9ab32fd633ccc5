#include "Messages.h"
#include "AppState.h"
#include "BrailleChannel.h"
#include "Screen.h"
#include "Tr.h"
#include "Voice.h"
#include "platform/text/Utf8.h"
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace halvicor {

namespace {

constexpr int kMessageHeight = 44;
constexpr size_t kMessageChars = 34; // a line of the 900-pixel picture at that height
constexpr int kMessageLines = 9;

// Words onto lines of at most kMessageChars characters; a longer word has a line of its own.
std::vector<std::string> Wrap(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of(" \n", i);
        if (j == std::string::npos) j = text.size();
        std::string word = text.substr(i, j - i);
        // Counts characters, not bytes, so Polish letters count once. After 30 characters a
        // three-letter word still fits (30 + 1 + 3 = 34); a four-letter one starts a new line.
        if (!line.empty() &&
            utf8::CodePointCount(line) + 1 + utf8::CodePointCount(word) > kMessageChars) {
            lines.push_back(line);
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
        // Pushed even when empty, which keeps blank lines.
        if (j < text.size() && text[j] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        i = j + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct Reason {
    int error;
    MarkedText text;
};

// The reasons a user meets; any other is said by its number.
const Reason kReasons[] = {
    // TRANSLATORS: the system's reasons, said after what failed ("The tag was not saved.").
    {ENOENT, N_("There is no such file or folder.")},
    {ENOTDIR, N_("There is no such folder.")},
    {EACCES, N_("Permission denied.")},
    {EPERM, N_("The operation is not permitted.")},
    {ENOSPC, N_("There is no space left on the drive.")},
    {EDQUOT, N_("The disk quota is used up.")},
    {EROFS, N_("The drive is read-only.")},
    // The file toolkit refuses anything but a regular file (a pipe, a device) with EINVAL.
    {EINVAL, N_("It is not a regular file.")},
    {EISDIR, N_("It is a folder.")},
    {ENAMETOOLONG, N_("The name is too long.")},
    {EFBIG, N_("The file is too large.")},
    {EIO, N_("The drive could not be read or written.")},
    {EWOULDBLOCK, N_("Another program is using the file.")},
    {EBUSY, N_("Another program is using the file.")},
    {ELOOP, N_("Too many links lead to it.")},
    {EMFILE, N_("Too many files are open.")},
    {ENFILE, N_("Too many files are open.")},
    {ENOMEM, N_("Not enough memory.")},
};

} // namespace

std::string SystemReason(const AppState& s, int error) {
    for (const Reason& r : kReasons)
        if (r.error == error) return Tr(s, r.text);
    // TRANSLATORS: {0} is the system's number for an error the program has no words for.
    return Tr(s, "The system reported error {0}.", error);
}

std::string ErrorText(const AppState& s, const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return SystemReason(s, ENOMEM);
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        if (system->code().category() == std::generic_category() ||
            system->code().category() == std::system_category())
            return SystemReason(s, system->code().value());
    return e.what();
}

void ShowMessageBox(AppState& s, const std::string& text) {
    // On the display first: the box may block until it is closed.
    ShowBrailleMessage(s, text);
    ShowBraille(s);
    if (s.Sys.log.Active())
        s.Sys.log.Write("box", text);
    else if (!s.Sys.messageBox.Show("halviapp", text))
        ShowScreenMessage(s, text);
}

void ShowMessage(AppState& s, const std::string& text) {
    // Speak first: the box may block until it is closed.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), text);
    ShowMessageBox(s, text);
}

void ShowScreenMessage(AppState& s, const std::string& text) {
    s.ScreenMessage = text;
    s.ScreenMessageIsNotice = false;
    DrawScreenMessage(s);
}

void ShowScreenNotice(AppState& s, const std::string& text) {
    ShowScreenMessage(s, text);
    s.ScreenMessageIsNotice = true;
    ShowBrailleMessage(s, text);
}

bool DrawScreenMessage(AppState& s) {
    if (s.ScreenMessage.empty()) return false;
    // Still true, because a message is waiting.
    if (!s.ListBitmap || !s.LineBitmap) return true; // nothing to draw with yet
    ClearScreen(s, ClearKind::Black);
    auto lines = Wrap(s.ScreenMessage);
    // Lines beyond the ninth are dropped; the ninth starts at y = 10 + 8 * 48 = 394.
    for (int i = 0; i < int(lines.size()) && i < kMessageLines; ++i)
        s.ListBitmap->TextOut(10, 10 + i * (kMessageHeight + 4), kMessageHeight,
                              platform::colors::White, std::nullopt, lines[size_t(i)]);
    s.Sys.window.FillBlack();
    ShowScreen(s);
    return true;
}

bool DismissScreenMessage(AppState& s) {
    if (s.ScreenMessage.empty()) return false;
    s.ScreenMessage.clear();
    RedrawMode(s);
    // A notice only informs: the key goes on to the screen.
    return !std::exchange(s.ScreenMessageIsNotice, false);
}

} // namespace halvicor
