/*
 * Chooses the text for the braille display and writes it when it changes. ShowBrailleMessage only
 * stores its text; the next ShowBraille fetches it through BrailleText and writes it. Until the
 * message is cleared, it hides the active row's text.
 */
#include "BrailleChannel.h"
#include "AppState.h"
#include "Voice.h"

namespace halvicor {

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::optional<std::string> BrailleText(const AppState& s) {
    if (!s.ScreenMessage.empty()) return s.ScreenMessage;
    if (!s.Braille.Message.empty()) return s.Braille.Message;
    for (const ModeBlock& row : s.Modes) {
        if (!row.active(s)) continue;
        if (row.shown) return row.shown(s);
        break;
    }
    return std::nullopt;
}

void ShowBraille(AppState& s) {
    std::optional<std::string> text;
    try {
        text = BrailleText(s);
    } catch (const std::exception&) {
        return; // the screen is in the middle of a change: shown with the next event
    }
    // No text leaves Given untouched, but an empty string is a text: it is written once if Given
    // holds something else.
    if (!text || *text == s.Braille.Given) return;
    s.Braille.Given = *text;
    s.Sys.braille.Write(*text);
}

void ShowBrailleMessage(AppState& s, const std::string& text) {
    s.Braille.Message = text;
}

void SpeakMessage(AppState& s, uint8_t voiceIndex, const std::string& text) {
    SpeakText(s, voiceIndex, text);
    ShowBrailleMessage(s, text);
}

std::string JoinShown(std::string_view label, std::string_view value) {
    std::string out(Trimmed(label));
    // Runs of blanks inside a value are layout too ("-    128").
    bool blank = false;
    std::string joined;
    // Label "Rate: " with value "-    128" gives "Rate: - 128"; blank runs inside the label stay,
    // and an empty side adds no blank.
    for (char c : Trimmed(value)) {
        if (c == ' ' && blank) continue;
        blank = c == ' ';
        joined += c;
    }
    if (!out.empty() && !joined.empty()) out += ' ';
    return out + joined;
}

} // namespace halvicor
