#include "Messages.h"
#include "AppState.h"
#include "BrailleChannel.h"
#include "Screen.h"
#include "Texts.h"
#include "Voice.h"
#include "platform/text/Utf8.h"
#include <new>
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

} // namespace

std::string ErrorText(const AppState& s, const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return Bilingual(s, "Not enough memory.", "Za mało pamięci.");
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
