#include "Help.h"
#include "AppState.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace halvicor {

using namespace platform;

const char* const kLameWebPage = "https://lame.sourceforge.io/";

namespace {

constexpr int32_t kFirstLine = 1, kLastLine = 12, kLameLine = 11, kMakerLine = 12;
constexpr int kTextHeight = 32, kPictureX = 300, kPictureY = 50, kEnterPauseMs = 200;
constexpr size_t kTextCount = 15; // lines 1 to 10 draw one text, 11 two, 12 three

// One line of the menu: the texts it draws, the bottom line's text, what it says, and
// what it says on the way down where that differs. {0} in a text is the maker's address.
struct Line {
    std::vector<MarkedText> drawn;
    MarkedText bottom;
    MarkedText said;
    std::optional<MarkedText> saidDown = std::nullopt;
};

// Kept as users know it: the menu's English words as it has always drawn and said them,
// "plaing", "delte", the capitals and the blanks at the ends included (the catalogues key on
// them); a translation may put them right in its own language.
const Line kLines[kLastLine] = {
    // TRANSLATORS: a line of the help menu (F1), drawn 32 pixels high over a picture; a
    // line must fit beside the others of its row, which the tests check.
    {{N_("Move - arrow, enter")},
     // TRANSLATORS: the help line's text on the bottom line, drawn as large as fits.
     NC_("help bottom line", "Move, Enter"),
     // TRANSLATORS: the help line as said.
     N_("Move - arrow up, down, enter change directory")},
    {{N_("Play, Stop plaing Enter")},
     NC_("help bottom line", "Play, Stop plaing Enter"),
     N_("Play, Stop plaing Enter, position arrow left, right")},
    {{N_("F1 - Help Menu")}, NC_("help bottom line", "F1 - Help Menu"), N_("F1 Help Menu  ")},
    {{N_("F2 - Change Drive")},
     NC_("help bottom line", "F2 - Change Drive"),
     N_("F2 change drive "),
     // TRANSLATORS: the line as said when Down reaches it; Polish begins it in lower case.
     NC_("help line said walking down", "F2 change drive ")},
    {{N_("F3 - File Info")}, NC_("help bottom line", "F3 - File Info"), N_("F3 File info")},
    {{N_("F4 - MP3 Tag Editor")},
     NC_("help bottom line", "F4 - MP3 Tag Editor"),
     N_("F4 MP3 Tag editor")},
    {{N_("F5 - MP3 options")}, NC_("help bottom line", "F5 - MP3 options"), N_("F5 MP3 options")},
    {{N_("F8 - Delete file")}, NC_("help bottom line", "F8 - Delete file"), N_("F8 delte file")},
    {{N_("CTRL - Repeat speaking ")},
     NC_("help bottom line", "CTRL - Repeat speaking "),
     N_("Control repeat speaking")},
    {{N_("SHIFT - Convert ")}, NC_("help bottom line", "SHIFT - CONVERT "), N_("shift convert")},
    {{N_("Using Lame mp3 coding engine"), N_("Press enter to visit Lame site")},
     NC_("help bottom line", "Using Lame coding engine"),
     N_("Using Lame mp3 coding engine - press enter to visit Lame site."),
     NC_("help line said walking down",
         "Using Lame mp3 coding engine - press enter to visit Lame site.")},
    {{N_("Halvicor v2.0 Free"), N_("(C) Tovimark. All rights reserved."),
      // TRANSLATORS: {0} is the maker's web address, www.tovimark.pl.
      N_("Press enter to visit {0}")},
     NC_("help bottom line", "Halvicor"),
     // TRANSLATORS: {0} is the maker's web address read aloud ("w w w dot tovimark dot p l").
     N_("Halvicor version 2.0 free, copyright Tovimark, all rights reserved, press enter to "
        "visit {0}.")},
};

struct Place {
    int x, y;
};

// The menus placed by hand: every text's place, line by line, and the lines drawn again
// in black, one pixel left and up.
struct HandLayout {
    std::string_view code;
    std::array<Place, kTextCount> places;
    std::array<bool, kLastLine> blackCopies;
};

// Kept as users know it: the English and Polish menus stand where they always stood, pixel
// for pixel, uneven as they are.
const HandLayout kHandLayouts[] = {
    {"en",
     {{{100, 40},
       {350, 50},
       {20, 100},
       {250, 90},
       {550, 110},
       {80, 150},
       {550, 150},
       {600, 180},
       {20, 200},
       {550, 220},
       {20, 250},
       {20, 280},
       {270, 360},
       {265, 390},
       {200, 420}}},
     {false, false, false, false, false, false, false, false, false, false, false, true}},
    {"pl",
     {{{100, 40},
       {400, 50},
       {20, 100},
       {250, 90},
       {550, 110},
       {60, 150},
       {590, 150},
       {590, 180},
       {20, 200},
       {560, 220},
       {20, 290},
       {20, 320},
       {300, 350},
       {220, 380},
       {180, 410}}},
     {false, false, false, false, false, false, false, false, false, false, true, true}},
};

// Any other language lays its texts out in rows, from their widths: a row's first text
// at the left margin, its last ending at the right margin, the others evenly between.
struct Row {
    int y;
    std::vector<size_t> texts; // by their number in kTextCount's order
};
const Row kRows[] = {{40, {0, 1}}, {95, {2, 3, 4}}, {150, {5, 6}}, {200, {7, 9}}, {245, {8}},
                     {290, {10}},  {322, {11}},     {360, {12}},   {390, {13}},   {420, {14}}};
constexpr int kMargin = 20;

// The texts of every line in order, filled in.
std::vector<std::string> DrawnTexts(const AppState& s) {
    std::vector<std::string> texts;
    for (const Line& line : kLines)
        for (const MarkedText& t : line.drawn)
            texts.push_back(Tr(s, t, s.Help.MakerWebAddress));
    return texts;
}

// Where each text goes in the user's language, and which lines have black copies.
HandLayout LayoutFor(AppState& s, const std::vector<std::string>& texts) {
    const std::string_view code = UiLanguageOf(s)->code;
    for (const HandLayout& l : kHandLayouts)
        if (l.code == code) return l;
    HandLayout computed = kHandLayouts[0];
    platform::ICanvas& c = *s.ListBitmap;
    for (const Row& row : kRows) {
        int total = 0;
        for (size_t t : row.texts)
            total += c.TextWidth(kTextHeight, texts[t]);
        const int gaps = int(row.texts.size()) - 1;
        const int gap = gaps > 0 ? std::max(0, (c.Width() - 2 * kMargin - total) / gaps) : 0;
        int x = kMargin;
        for (size_t t : row.texts) {
            computed.places[t] = {x, row.y};
            x += c.TextWidth(kTextHeight, texts[t]) + gap;
        }
    }
    return computed;
}

// What line `item` says; `down` is the form heard while the list is walked downwards.
std::string Speech(const AppState& s, int32_t item, bool down) {
    if (item < kFirstLine || item > kLastLine) return "";
    const Line& line = kLines[item - 1];
    const MarkedText& said = down && line.saidDown ? *line.saidDown : line.said;
    // TRANSLATORS: the dot of a web address, read aloud.
    return Tr(s, said, SpokenAddress(s.Help.MakerWebAddress, TrC(s, "web address", "dot")));
}

void Say(AppState& s, int32_t item, bool down) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Speech(s, item, down));
}

void Walk(AppState& s, int direction) {
    s.Help.Item = std::clamp(s.Help.Item + direction, kFirstLine, kLastLine);
    Say(s, s.Help.Item, direction > 0);
    ShowHelp(s, s.Help.Item);
}

bool Active(const AppState& s) {
    return s.ScreenMode == ModeHelp;
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) {
        SpeakHelpItem(s, s.Help.Item);
        ShowHelp(s, s.Help.Item);
    }
    if (key == vk::Enter) {
        if (s.Help.Item == kLameLine) s.Sys.opener.Open(kLameWebPage);
        if (s.Help.Item == kMakerLine) s.Sys.opener.Open(WebPage(s.Help.MakerWebAddress));
        s.Sys.clock.SleepMs(kEnterPauseMs);
    }
    // In a language past the list the menu has no lines to walk.
    if (key == vk::Up && UiLanguageOf(s)) Walk(s, -1);
    if (key == vk::Down && UiLanguageOf(s)) Walk(s, +1);
    if (key == vk::Esc) ReturnToBrowse(s);
}

// A repaint redraws the menu at its line without speaking.
void Redraw(AppState& s) {
    ShowHelp(s, s.Help.Item);
}

// The current line of the menu, all its texts, as the screen shows them.
std::string Shown(const AppState& s) {
    if (!UiLanguageOf(s)) return "";
    std::string shown;
    for (const MarkedText& t : kLines[std::clamp(s.Help.Item, kFirstLine, kLastLine) - 1].drawn)
        shown = JoinShown(shown, Tr(s, t, s.Help.MakerWebAddress));
    return shown;
}

} // namespace

std::string WebPage(const std::string& address) {
    if (address.find("://") != std::string::npos) return address;
    return "http://" + address;
}

// Cuts the address at its dots and joins the parts with the spoken word for a dot. With "dot",
// "abc.info" becomes "a b c dot info": the first part has three characters and is spelled, the
// second has four and is kept whole.
std::string SpokenAddress(const std::string& address, const std::string& dot) {
    std::string out;
    size_t from = 0;
    for (;;) {
        // After the last dot find returns npos, which min turns into the end of the address.
        const size_t end = std::min(address.find('.', from), address.size());
        const std::string part = address.substr(from, end - from);
        // Tests the output, not the position, so a dot at the very start is not spoken.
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
        // Here `end` is below the size, so `from` is at most the size, which substr still accepts;
        // a final dot yields one last empty part.
        from = end + 1;
    }
}

void OpenHelp(AppState& s) {
    s.Help.Item = 1;
    ShowHelp(s, 1);
    s.ScreenMode = ModeHelp;
    // Kept as users know it: "escape exit" without a comma.
    // TRANSLATORS: said when the help menu (F1) opens.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "help menu arrow up and down escape exit."));
}

void ShowHelp(AppState& s, int32_t item) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Black);
    ClearScreen(s, ClearKind::Window);
    ICanvas& list = *s.ListBitmap;
    if (s.PictureBitmap) list.Draw(*s.PictureBitmap, kPictureX, kPictureY);
    if (UiLanguageOf(s)) {
        const std::vector<std::string> texts = DrawnTexts(s);
        const HandLayout layout = LayoutFor(s, texts);
        size_t first = 0; // the line's first text
        for (int32_t n = kFirstLine; n <= kLastLine; ++n) {
            const Line& line = kLines[n - 1];
            Color colour = colors::Gray;
            if (n == item) {
                colour = colors::White;
                DrawBottomLine(s, Tr(s, line.bottom));
            }
            const size_t count = line.drawn.size();
            for (size_t t = first; t < first + count; ++t)
                list.TextOut(layout.places[t].x, layout.places[t].y, kTextHeight, colour,
                             std::nullopt, texts[t]);
            if (layout.blackCopies[size_t(n - 1)])
                for (size_t t = first; t < first + count; ++t)
                    list.TextOut(layout.places[t].x - 1, layout.places[t].y - 1, kTextHeight,
                                 colors::Black, std::nullopt, texts[t]);
            first += count;
        }
    }
    ShowListPicture(s);
}

void SpeakHelpItem(AppState& s, int32_t item) {
    // Passing false picks the table wording, even if the line was reached by walking down.
    Say(s, item, false);
}

constexpr KeyRun kKeys[] = {vk::Ctrl, vk::Enter, vk::Up, vk::Down, vk::Esc};

ModeBlock HelpBlock() {
    return {.name = "help",
            .active = &Active,
            .keys = &Keys,
            .takes = kKeys,
            .redraw = &Redraw,
            .openKey = vk::F1,
            .open = &OpenHelp,
            .shown = &Shown};
}

} // namespace halvicor
