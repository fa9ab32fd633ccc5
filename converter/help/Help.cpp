#include "Help.h"
#include "AppState.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Screen.h"
#include "shell/Texts.h"
#include "shell/Voice.h"
#include <algorithm>
#include <vector>

namespace halvicor {

using namespace platform;

const char* const kLameWebPage = "https://lame.sourceforge.io/";

namespace {

constexpr int32_t kFirstLine = 1, kLastLine = 12, kLameLine = 11, kMakerLine = 12;
constexpr int kTextHeight = 32, kPictureX = 300, kPictureY = 50, kEnterPauseMs = 200;

struct Text {
    int x, y;
    std::string text;
};

struct Line {
    std::vector<Text> drawn;
    bool blackCopies; // each text again in black, 1 pixel left and up
    std::string bottom;
};

std::vector<Line> EnglishLines(const AppState& s) {
    return {
        {{{100, 40, "Move - arrow, enter"}}, false, "Move, Enter"},
        {{{350, 50, "Play, Stop plaing Enter"}}, false, "Play, Stop plaing Enter"},
        {{{20, 100, "F1 - Help Menu"}}, false, "F1 - Help Menu"},
        {{{250, 90, "F2 - Change Drive"}}, false, "F2 - Change Drive"},
        {{{550, 110, "F3 - File Info"}}, false, "F3 - File Info"},
        {{{80, 150, "F4 - MP3 Tag Editor"}}, false, "F4 - MP3 Tag Editor"},
        {{{550, 150, "F5 - MP3 options"}}, false, "F5 - MP3 options"},
        {{{600, 180, "F8 - Delete file"}}, false, "F8 - Delete file"},
        {{{20, 200, "CTRL - Repeat speaking "}}, false, "CTRL - Repeat speaking "},
        {{{550, 220, "SHIFT - Convert "}}, false, "SHIFT - CONVERT "},
        {{{20, 250, "Using Lame mp3 coding engine"}, {20, 280, "Press enter to visit Lame site"}},
         false,
         "Using Lame coding engine"},
        {{{270, 360, "Halvicor v2.0 Free"},
          {265, 390, "(C) Tovimark. All rights reserved."},
          {200, 420, "Press enter to visit " + s.MakerWebAddress}},
         true,
         "Halvicor"},
    };
}

std::vector<Line> PolishLines(const AppState& s) {
    return {
        {{{100, 40, "Pozycja - strzałki, enter"}}, false, "Pozycja, Enter"},
        {{{400, 50, "Odtwórz, Stop Enter"}}, false, "Odtwórz, stop Enter"},
        {{{20, 100, "F1 - Pomoc"}}, false, "F1 - Pomoc"},
        {{{250, 90, "F2 - Zmień dysk"}}, false, "F2 - Zmień dysk"},
        {{{550, 110, "F3 - Informacje o pliku"}}, false, "F3 - Informacje o pliku"},
        {{{60, 150, "F4 - Edytor Tagów MP3"}}, false, "F4 - Eytor Tagów MP3"},
        {{{590, 150, "F5 - Opcje MP3"}}, false, "F5 - Opcje MP3"},
        {{{590, 180, "F8 - Usuń plik"}}, false, "F8 - Usuń plik"},
        {{{20, 200, "CTRL - Powtórz mówic"}}, false, "CTRL - Powtórz mówic "},
        {{{560, 220, "SHIFT - Konwetuj "}}, false, "SHIFT - Konwertuj "},
        {{{20, 290, "Korzysta z silnika kodujcego MP3 LAME"},
          {20, 320, "Enter odwiedź strone LAME"}},
         true,
         "Korzysta z silnika LAME "},
        {{{300, 350, "Halvicor dla niewidomych v2.0 free"},
          {220, 380, "(C) Tovimark. Wszelkie prawa zastrzeżone."},
          {180, 410, "Enter - odwiedź " + s.MakerWebAddress}},
         true,
         "Halvicor dla niewidomych"},
    };
}

// What each line says; `down` is the form heard while the list is walked downwards.
std::string Speech(const AppState& s, int32_t item, bool down) {
    static const char* const english[] = {
        "Move - arrow up, down, enter change directory",
        "Play, Stop plaing Enter, position arrow left, right",
        "F1 Help Menu  ",
        "F2 change drive ",
        "F3 File info",
        "F4 MP3 Tag editor",
        "F5 MP3 options",
        "F8 delte file",
        "Control repeat speaking",
        "shift convert",
        "Using Lame mp3 coding engine - press enter to visit Lame site.",
    };
    static const char* const polish[] = {
        "Pozycja - strzałki, enter zmień katalog",
        "Odtwórz, Stop Enter, pozycja strzałki lewo, prawo",
        "F1 Plik pomocy  ",
        "F2 Zmień dysk ",
        "F3 informacje o pliku",
        "F4 edytor tagów mp3",
        "F5 opcje mp3",
        "F8 usuń plik",
        "Kontrol powtórz mówić",
        "shift konwertuj",
        "Korzysta z silnika kodujcego mp3 Lame - enter odwiedź stronę Lame.",
    };
    if (item < kFirstLine || item > kLastLine) return "";
    if (item == kMakerLine)
        return Bilingual(s,
                         "Halvicor version 2.0 free, copyright Tovimark, all rights reserved, "
                         "press enter to visit " +
                             SpokenAddress(s.MakerWebAddress, "dot") + ".",
                         "Halvicor dla niewidomych wersja 2.0 free, prawa autorskie Tovimark, "
                         "wszelkie prawa zastrzeżone, enter odwiedź stronę " +
                             SpokenAddress(s.MakerWebAddress, "kropka") + ".");
    if (down && s.UiLanguage == 1 && item == 4) return "F2 zmień dysk ";
    if (down && s.UiLanguage == 1 && item == kLameLine)
        return "korzysta z silnika kodujcego mp3 Lame - enter odwiedź stronę Lame.";
    return Bilingual(s, english[item - 1], polish[item - 1]);
}

void Say(AppState& s, int32_t item, bool down) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Speech(s, item, down));
}

bool Known(int32_t language) {
    return language == 0 || language == 1;
}

void Walk(AppState& s, int direction) {
    s.HelpItem = std::clamp(s.HelpItem + direction, kFirstLine, kLastLine);
    Say(s, s.HelpItem, direction > 0);
    ShowHelp(s, s.HelpItem);
}

bool Active(const AppState& s) {
    return s.ScreenMode == ModeHelp;
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) {
        SpeakHelpItem(s, s.HelpItem);
        ShowHelp(s, s.HelpItem);
    }
    if (key == vk::Enter) {
        if (s.HelpItem == kLameLine) s.Sys.opener.Open(kLameWebPage);
        if (s.HelpItem == kMakerLine) s.Sys.opener.Open(WebPage(s.MakerWebAddress));
        s.Sys.clock.SleepMs(kEnterPauseMs);
    }
    if (key == vk::Up && Known(s.UiLanguage)) Walk(s, -1);
    if (key == vk::Down && Known(s.UiLanguage)) Walk(s, +1);
    if (key == vk::Esc) ReturnToBrowse(s);
}

// A repaint redraws the menu at its line without speaking.
void Redraw(AppState& s) {
    ShowHelp(s, s.HelpItem);
}

// The current line of the menu, all its texts, as the screen shows them.
std::string Shown(const AppState& s) {
    if (!Known(s.UiLanguage)) return "";
    const std::vector<Line> lines = s.UiLanguage == 0 ? EnglishLines(s) : PolishLines(s);
    std::string shown;
    for (const Text& t : lines[size_t(std::clamp(s.HelpItem, kFirstLine, kLastLine) - 1)].drawn)
        shown = JoinShown(shown, t.text);
    return shown;
}

} // namespace

std::string WebPage(const std::string& address) {
    if (address.find("://") != std::string::npos) return address;
    return "http://" + address;
}

std::string SpokenAddress(const std::string& address, const std::string& dot) {
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t end = std::min(address.find('.', from), address.size());
        const std::string part = address.substr(from, end - from);
        if (!out.empty()) out += " " + dot + " ";
        if (part.size() <= 3) {
            for (size_t i = 0; i < part.size(); ++i) {
                if (i > 0) out += ' ';
                out += part[i];
            }
        } else {
            out += part;
        }
        if (end == address.size()) return out;
        from = end + 1;
    }
}

void OpenHelp(AppState& s) {
    s.HelpItem = 1;
    ShowHelp(s, 1);
    s.ScreenMode = ModeHelp;
    SpeakText(s, LowByte(s.OptionsVoiceIndex),
              Bilingual(s, "help menu arrow up and down escape exit.",
                        "Pomoc strzałki góra i dół escajp wyjście."));
}

void ShowHelp(AppState& s, int32_t item) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Black);
    ClearScreen(s, ClearKind::Window);
    ICanvas& list = *s.ListBitmap;
    if (s.PictureBitmap) list.Draw(*s.PictureBitmap, kPictureX, kPictureY);
    if (Known(s.UiLanguage)) {
        const std::vector<Line> lines = s.UiLanguage == 0 ? EnglishLines(s) : PolishLines(s);
        for (int32_t n = kFirstLine; n <= kLastLine; ++n) {
            const Line& line = lines[size_t(n - 1)];
            Color colour = colors::Gray;
            if (n == item) {
                colour = colors::White;
                DrawBottomLine(s, line.bottom);
            }
            for (const Text& t : line.drawn)
                list.TextOut(t.x, t.y, kTextHeight, colour, std::nullopt, t.text);
            if (line.blackCopies)
                for (const Text& t : line.drawn)
                    list.TextOut(t.x - 1, t.y - 1, kTextHeight, colors::Black, std::nullopt,
                                 t.text);
        }
    }
    ShowListPicture(s);
}

void SpeakHelpItem(AppState& s, int32_t item) {
    Say(s, item, false);
}

ModeBlock HelpBlock() {
    return {.active = &Active,
            .keys = &Keys,
            .redraw = &Redraw,
            .openKey = vk::F1,
            .open = &OpenHelp,
            .shown = &Shown};
}

} // namespace halvicor
