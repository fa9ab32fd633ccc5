#include "Messages.h"
#include "AppState.h"
#include "BrailleChannel.h"
#include "Screen.h"
#include "Texts.h"
#include "Voice.h"
#include "platform/text/Utf8.h"
#include <cerrno>
#include <new>
#include <system_error>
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
        if (!line.empty() &&
            utf8::CodePointCount(line) + 1 + utf8::CodePointCount(word) > kMessageChars) {
            lines.push_back(line);
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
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
    const char *english, *polish;
};

// The reasons a user meets; any other is said by its number.
const Reason kReasons[] = {
    {ENOENT, "There is no such file or folder.", "Nie ma takiego pliku ani katalogu."},
    {ENOTDIR, "There is no such folder.", "Nie ma takiego katalogu."},
    {EACCES, "Permission denied.", "Brak uprawnień."},
    {EPERM, "The operation is not permitted.", "Ta operacja jest niedozwolona."},
    {ENOSPC, "There is no space left on the drive.", "Na dysku nie ma już miejsca."},
    {EDQUOT, "The disk quota is used up.", "Przydział miejsca na dysku został wyczerpany."},
    {EROFS, "The drive is read-only.", "Dysk jest tylko do odczytu."},
    // The file toolkit refuses anything but a regular file (a pipe, a device) with EINVAL.
    {EINVAL, "It is not a regular file.", "To nie jest zwykły plik."},
    {EISDIR, "It is a folder.", "To jest katalog."},
    {ENAMETOOLONG, "The name is too long.", "Nazwa jest za długa."},
    {EFBIG, "The file is too large.", "Plik jest za duży."},
    {EIO, "The drive could not be read or written.", "Błąd odczytu lub zapisu dysku."},
    {EWOULDBLOCK, "Another program is using the file.", "Plik jest używany przez inny program."},
    {EBUSY, "Another program is using the file.", "Plik jest używany przez inny program."},
    {ELOOP, "Too many links lead to it.", "Prowadzi do niego zbyt wiele dowiązań."},
    {EMFILE, "Too many files are open.", "Otwartych jest zbyt wiele plików."},
    {ENFILE, "Too many files are open.", "Otwartych jest zbyt wiele plików."},
    {ENOMEM, "Not enough memory.", "Za mało pamięci."},
};

} // namespace

std::string SystemReason(const AppState& s, int error) {
    for (const Reason& r : kReasons)
        if (r.error == error) return Bilingual(s, r.english, r.polish);
    const std::string n = std::to_string(error);
    return Bilingual(s, "The system reported error " + n + ".", "System zgłosił błąd " + n + ".");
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
    DrawScreenMessage(s);
}

bool DrawScreenMessage(AppState& s) {
    if (s.ScreenMessage.empty()) return false;
    if (!s.ListBitmap || !s.LineBitmap) return true; // nothing to draw with yet
    ClearScreen(s, ClearKind::Black);
    auto lines = Wrap(s.ScreenMessage);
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
    return true;
}

} // namespace halvicor
