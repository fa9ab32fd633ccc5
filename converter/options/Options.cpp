#include "Options.h"
#include "AppState.h"
#include "encoder/LameKSM.h"
#include "settings/Settings.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvicor {

using namespace platform;

namespace {

constexpr int32_t kFirstLine = 1, kLastLine = 10;
// Kept as users know it: the screen's pixel positions and heights.
constexpr int kTitleHeight = 128, kRowHeight = 28, kLabelX = 80;
// Both rates come from one table: slots 0 to 5 are the bit rates, and the maximum rates follow at
// positions 6 to 9. The table therefore needs at least ten entries.
constexpr int32_t kLastBitrate = 5, kLastMaxBitrate = 3, kMaxBitrateBase = 6;

// A line: where it is drawn, its label, where its value starts (at least), and the bottom
// line's text where that is not the label.
struct Line {
    int y;
    MarkedText label;
    int valueX;
    std::optional<MarkedText> bottom = std::nullopt;
};

// Kept as users know it: the labels' words and blanks, their rows, and the bottom line's
// "MP3 BitRate" without its blank and "Voice Directories " with its capital.
const Line kLines[kLastLine] = {
    {120,
     // TRANSLATORS: the options screen's (F5) labels, drawn 28 pixels high with the value
     // after them, and shown on the bottom line ("options bottom line" where English
     // writes it otherwise there).
     N_("MP3 BitRate "), 450, NC_("options bottom line", "MP3 BitRate")},
    {150, N_("MP3 Max BitRate "), 450},
    {180, N_("EnableVBR "), 450},
    {210, N_("Copyright "), 450},
    {240, N_("Original "), 450},
    {270, N_("CRC "), 450},
    {320, N_("Voice files "), 400},
    {350, N_("Voice directories "), 400, NC_("options bottom line", "Voice Directories ")},
    {380, N_("Voice options "), 400},
    {420, N_("Language version "), 400},
};

// TRANSLATORS: the options screen's title, 128 pixels high.
constexpr MarkedText kTitle = N_("Options:");
// Where the title was placed by hand; any other language has it centred where the English
// one is.
constexpr int kEnglishTitleX = 300;
constexpr HandPlacedX kTitleX[] = {{"en", kEnglishTitleX}, {"pl", 350}};

// A hand-edited file may hold any number; the table is only read within its range.
int32_t BitrateSlot(const AppState& s) {
    return std::clamp(s.BitrateIndex, 0, kLastBitrate);
}
int32_t MaxBitrateSlot(const AppState& s) {
    return std::clamp(s.MaxBitrateIndex, 0, kLastMaxBitrate);
}
int Bitrate(const AppState& s) {
    return s.BitrateTable[size_t(BitrateSlot(s))];
}
int MaxBitrate(const AppState& s) {
    // Slot 2, for example, reads table entry 8.
    return s.BitrateTable[size_t(MaxBitrateSlot(s) + kMaxBitrateBase)];
}

// The encoder's switches; without an encoder (start-up stopped early) its initial ones.
const TLameKSM& Encoder(const AppState& s) {
    // One shared, constant set of defaults that is only read; SetSwitch does not write to it.
    static const TLameKSM initial;
    return s.Mp3Encoder ? *s.Mp3Encoder : initial;
}

// Meant for items 3 to 6; the default branch answers for CRC, item 6.
bool SwitchOn(const AppState& s, int32_t item) {
    const TLameKSM& e = Encoder(s);
    switch (item) {
    case 3:
        return e.EnableVBR() != 0;
    case 4:
        return e.Copyright != 0;
    case 5:
        return e.Original != 0;
    default:
        return e.CRC != 0;
    }
}

void SetSwitch(AppState& s, int32_t item, bool on) {
    // Without an encoder a change is dropped, and SwitchOn goes on reporting the initial values.
    if (!s.Mp3Encoder) return;
    TLameKSM& e = *s.Mp3Encoder;
    const LameBool v = on ? LameTrue : LameFalse;
    switch (item) {
    case 3:
        // VBR goes through a setter while the other three are plain fields, so it must not be
        // turned into a direct assignment.
        e.SetEnableVBR(v); // the VBR header follows
        break;
    case 4:
        e.Copyright = v;
        break;
    case 5:
        e.Original = v;
        break;
    default:
        e.CRC = v;
    }
}

int32_t& VoiceIndex(AppState& s, int32_t item) {
    return item == 7 ? s.FilesVoiceIndex : item == 8 ? s.DirsVoiceIndex : s.OptionsVoiceIndex;
}
const std::string& VoiceName(const AppState& s, int32_t item) {
    return item == 7   ? s.Options.FilesVoiceName
           : item == 8 ? s.Options.DirsVoiceName
                       : s.Options.OptionsVoiceName;
}

// One step down or up, stopping at the limits; wide, so that no stored value overflows.
int32_t Step(int32_t value, int direction, int64_t highest) {
    const int64_t v = int64_t(value) + direction;
    // Each direction checks only its own limit: stepping down from 0 stays at 0, and stepping up
    // from the highest stays there. A value beyond the opposite limit is not pulled back, which is
    // why the bit rates are clamped to a slot before they get here.
    if (direction < 0) return int32_t(std::max<int64_t>(v, 0));
    return int32_t(std::min<int64_t>(v, highest));
}

// Whether a voice of `voiceCode` ("pt-br") speaks the language `code` ("pt").
bool Speaks(const std::string& voiceCode, const std::string& code) {
    return !code.empty() && (voiceCode == code || voiceCode.rfind(code + "-", 0) == 0);
}

// The voice a line starts at in `language`: its default voice where that speaks the
// language (English: the settings' own), else the first installed voice that does; -1
// when none does.
int32_t LanguageDefault(AppState& s, int32_t language, int32_t item) {
    const std::string code = LanguageCode(language);
    const auto voices = s.Sys.speech.GetVoices();
    const int32_t own = DefaultVoiceIndex(s, VoiceLine(item - 7));
    if (own >= 0 && own < int32_t(voices.size()) && Speaks(voices[size_t(own)].language, code))
        return own;
    for (size_t i = 0; i < voices.size(); ++i)
        if (Speaks(voices[i].language, code)) return int32_t(i);
    return -1;
}

// With voices of one language each (the built-in voice), a voice line still at the old
// language's start moves to the new language's; a line the user chose stays. Gives the
// lines moved.
std::vector<int32_t> FollowLanguage(AppState& s, int32_t before, int32_t after) {
    std::vector<int32_t> moved;
    if (before == after || s.Sys.speech.FirstVoiceIsTheUsers()) return moved;
    for (int32_t item = 7; item <= 9; ++item) {
        int32_t& v = VoiceIndex(s, item);
        const int32_t from = LanguageDefault(s, before, item), to = LanguageDefault(s, after, item);
        if (v != from || to < 0 || to == v) continue;
        v = to;
        moved.push_back(item);
    }
    return moved;
}

// "Voices moved to Polish: files, options." in the new language.
std::string MovedNotice(const AppState& s, const std::vector<int32_t>& moved) {
    // TRANSLATORS: said and shown when F5's language line has moved voice lines to the
    // first voice of the language just chosen; the language named is this catalogue's own.
    std::string text = TrC(s, "voices moved to this language", "Voices moved to English: ");
    for (size_t i = 0; i < moved.size(); ++i) {
        if (i > 0) text += ", ";
        // TRANSLATORS: the voice lines of F5 that moved, listed after "Voices moved to ...".
        text += moved[i] == 7   ? TrC(s, "voice line", "files")
                : moved[i] == 8 ? TrC(s, "voice line", "directories")
                                : TrC(s, "voice line", "options");
    }
    return text + ".";
}

std::vector<int32_t> Change(AppState& s, int32_t item, int direction) {
    std::vector<int32_t> moved;
    switch (item) {
    case 1:
        s.BitrateIndex = Step(BitrateSlot(s), direction, kLastBitrate);
        break;
    case 2:
        s.MaxBitrateIndex = Step(MaxBitrateSlot(s), direction, kLastMaxBitrate);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        SetSwitch(s, item, direction > 0);
        break;
    case 7:
    case 8:
    case 9: {
        int32_t& v = VoiceIndex(s, item);
        v = Step(v, direction, s.LastVoiceIndex);
        break;
    }
    case 10: {
        const int32_t before = s.UiLanguage;
        s.UiLanguage = Step(s.UiLanguage, direction, int64_t(i18n::Languages().size()) - 1);
        moved = FollowLanguage(s, before, s.UiLanguage);
        break;
    }
    }
    return moved;
}

// Every voice as now set, so that the screen shows the names of the voices selected.
void RefreshVoiceNames(AppState& s) {
    s.Options.FilesVoiceName = SelectVoice(s, LowByte(s.FilesVoiceIndex));
    s.Options.DirsVoiceName = SelectVoice(s, LowByte(s.DirsVoiceIndex));
    s.Options.OptionsVoiceName = SelectVoice(s, LowByte(s.OptionsVoiceIndex));
}

std::string ValueText(const AppState& s, int32_t item) {
    switch (item) {
    case 1:
        return "-    " + std::to_string(Bitrate(s));
    case 2:
        return "-    " + std::to_string(MaxBitrate(s));
    case 3:
    case 4:
    case 5:
    case 6:
        // TRANSLATORS: a switch's value on the options screen, drawn 28 pixels high.
        return "-    " + (SwitchOn(s, item) ? TrC(s, "switch", "TRUE") : TrC(s, "switch", "FALSE"));
    case 7:
    case 8:
    case 9:
        return " - " + VoiceName(s, item);
    default: {
        // Each language by its own name.
        const i18n::Language* language = UiLanguageOf(s);
        return language ? " - " + std::string(language->name) : "";
    }
    }
}

std::string BottomLabel(const AppState& s, int32_t item) {
    const Line& l = kLines[item - 1];
    return Tr(s, l.bottom ? *l.bottom : l.label);
}

// The title's x: by hand, else centred on the English title's centre and kept in the
// picture with its shadow to its left.
int OptionsTitleX(const AppState& s, ICanvas& list, const std::string& title) {
    return TitleX(UiLanguageOf(s)->code, kTitleX, kEnglishTitleX,
                  list.TextWidth(kTitleHeight, kTitle.english), list.TextWidth(kTitleHeight, title),
                  5, list.Width());
}

// Where each line's value starts: where its group of lines (those of one valueX) has it,
// or after the group's widest label.
std::array<int, kLastLine> ValueXs(const AppState& s, ICanvas& list) {
    std::array<int, kLastLine> x;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = kLines[i].valueX;
    for (size_t i = 0; i < x.size(); ++i) {
        const int end = kLabelX + list.TextWidth(kRowHeight, Tr(s, kLines[i].label));
        for (size_t j = 0; j < x.size(); ++j)
            if (kLines[j].valueX == kLines[i].valueX) x[j] = std::max(x[j], end);
    }
    return x;
}

void Move(AppState& s, int direction, int effect) {
    s.Options.Item = std::clamp(s.Options.Item + direction, kFirstLine, kLastLine);
    PlayEffect(s, effect);
    ShowOptions(s, s.Options.Item);
    SpeakOption(s, s.Options.Item);
}

void Adjust(AppState& s, int direction, int effect) {
    PlayEffect(s, effect);
    const std::vector<int32_t> moved = Change(s, s.Options.Item, direction);
    RefreshVoiceNames(s);
    // After the change, so that a new language is heard and seen at once.
    if (moved.empty()) {
        SpeakOption(s, s.Options.Item);
        ShowOptions(s, s.Options.Item);
        return;
    }
    // Voices that followed the language are said and shown, until the next key.
    const std::string notice = MovedNotice(s, moved);
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "Language version ") + notice);
    ShowOptions(s, s.Options.Item);
    // Until the next key, which works as ever: walking the languages is not held up by a
    // notice at every step.
    ShowScreenNotice(s, notice);
}

// Esc always saves. The browser comes back even when the file cannot be written, so that
// the screen matches the keys; the error is then shown and said.
void Leave(AppState& s) {
    // Set before saving, so that the mode has already changed if the save throws.
    s.ScreenMode = ModeBrowse;
    // What the screen showed is what is kept.
    s.BitrateIndex = BitrateSlot(s);
    // A stored maximum index of 12, for example, is shown as slot 3 and saved as 3.
    s.MaxBitrateIndex = MaxBitrateSlot(s);
    // Holds the error until the browser is back on screen; thrown straight away, it would skip
    // ReturnToBrowse.
    std::exception_ptr failed;
    try {
        SaveSettings(s, SettingsPath(s));
    } catch (...) {
        failed = std::current_exception();
    }
    ReturnToBrowse(s);
    // Nothing may follow that has to run after a failed save as well.
    if (failed) std::rethrow_exception(failed);
}

bool Active(const AppState& s) {
    return s.ScreenMode == ModeOptions;
}

// The current line's label and value as the screen shows them ("MP3 BitRate - 128").
std::string Shown(const AppState& s) {
    const int32_t item = std::clamp(s.Options.Item, kFirstLine, kLastLine);
    if (!UiLanguageOf(s)) return "";
    return JoinShown(Tr(s, kLines[item - 1].label), ValueText(s, item));
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) {
        ShowOptions(s, s.Options.Item);
        SpeakOption(s, s.Options.Item);
    }
    if (key == vk::Up) Move(s, -1, 4);
    if (key == vk::Down) Move(s, +1, 5);
    if (key == vk::Left) Adjust(s, -1, 2);
    if (key == vk::Right) Adjust(s, +1, 3);
    if (key == vk::Esc) Leave(s);
}

} // namespace

void OpenOptions(AppState& s) {
    s.ScreenMode = ModeOptions;
    s.Options.Item = 1;
    RefreshVoiceNames(s);
    ShowOptions(s, 1);
    // TRANSLATORS: said when the options screen (F5) opens.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, "Options"));
}

void ShowOptions(AppState& s, int32_t item) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Black);
    if (UiLanguageOf(s)) {
        ICanvas& list = *s.ListBitmap;
        const std::string title = Tr(s, kTitle);
        const int x = OptionsTitleX(s, list, title);
        list.TextOut(x, 0, kTitleHeight, colors::Gray, std::nullopt, title);
        list.TextOut(x - 5, 5, kTitleHeight, colors::White, std::nullopt, title);
        const std::array<int, kLastLine> valueX = ValueXs(s, list);
        for (int32_t n = kFirstLine; n <= kLastLine; ++n) {
            const Line& l = kLines[n - 1];
            Color colour = colors::Gray;
            if (n == item) {
                colour = colors::White;
                DrawBottomLine(s, BottomLabel(s, n));
            }
            list.TextOut(kLabelX, l.y, kRowHeight, colour, std::nullopt, Tr(s, l.label));
            list.TextOut(valueX[size_t(n - 1)], l.y, kRowHeight, colour, std::nullopt,
                         ValueText(s, n));
        }
    }
    ShowListPicture(s);
}

void SpeakOption(AppState& s, int32_t item) {
    if (!UiLanguageOf(s)) return;
    const uint8_t options = LowByte(s.OptionsVoiceIndex);
    const bool on = SwitchOn(s, item);
    switch (item) {
    case 1:
        // TRANSLATORS: the options screen's lines as said, each with its value: the bit
        // rates in kbit/s, a switch on or off, a voice line with the voice's description.
        SpeakText(s, options, Tr(s, "MP3 BIT RATE {0}", Bitrate(s)));
        break;
    case 2:
        SpeakText(s, options, Tr(s, "MP3 MAX BIT RATE {0}", MaxBitrate(s)));
        break;
    case 3:
        SpeakText(s, options, on ? Tr(s, "Enable VBR True") : Tr(s, "Enable VBR False"));
        break;
    case 4:
        SpeakText(s, options, on ? Tr(s, "Copyright True") : Tr(s, "Copyright False"));
        break;
    case 5:
        SpeakText(s, options, on ? Tr(s, "Original True") : Tr(s, "Original False"));
        break;
    case 6:
        SpeakText(s, options, on ? Tr(s, "CRC True") : Tr(s, "CRC False"));
        break;
    case 7:
    case 8:
    case 9: {
        // Heard in the voice itself, so that the user hears the voice being chosen.
        const uint8_t voice = LowByte(VoiceIndex(s, item));
        const std::string description = SelectVoice(s, voice);
        SpeakText(s, voice,
                  // TRANSLATORS: {0} is the voice's description, said by that voice.
                  item == 7   ? Tr(s, "voice files {0}", description)
                  : item == 8 ? Tr(s, "voice directories {0}", description)
                              : Tr(s, "voice options {0}", description));
        break;
    }
    case 10:
        SpeakText(s, options, Tr(s, kLines[item - 1].label));
        break;
    }
}

constexpr KeyRun kKeys[] = {vk::Ctrl, vk::Up, vk::Down, vk::Left, vk::Right, vk::Esc};

ModeBlock OptionsBlock() {
    return {.name = "options",
            .active = &Active,
            .keys = &Keys,
            .takes = kKeys,
            .openKey = vk::F5,
            .open = &OpenOptions,
            .shown = &Shown};
}

} // namespace halvicor
