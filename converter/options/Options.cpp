#include "Options.h"
#include "AppState.h"
#include "encoder/LameKSM.h"
#include "settings/Settings.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Texts.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace halvicor {

using namespace platform;

namespace {

constexpr int32_t kFirstLine = 1, kLastLine = 10;
constexpr int kTitleHeight = 128, kRowHeight = 28, kLabelX = 80;
constexpr int32_t kLastBitrate = 5, kLastMaxBitrate = 3, kMaxBitrateBase = 6;

struct Line {
    int y;
    const char* english;
    const char* polish;
    int valueX;
};

const Line kLines[kLastLine] = {
    {120, "MP3 BitRate ", "MP3 Bit Rate ", 450},
    {150, "MP3 Max BitRate ", "MP3 Max BitRate ", 450},
    {180, "EnableVBR ", "Włącz VBR ", 450},
    {210, "Copyright ", "Prawa autorskie ", 450},
    {240, "Original ", "Oryginalny ", 450},
    {270, "CRC ", "CRC ", 450},
    {320, "Voice files ", "Głos plików ", 400},
    {350, "Voice directories ", "Głos katalogów ", 400},
    {380, "Voice options ", "Głos opcje ", 400},
    {420, "Language version ", "Wersja językowa ", 400},
};

bool Known(int32_t language) {
    return language == 0 || language == 1;
}

const char* Pick(int32_t language, const char* english, const char* polish) {
    return language == 0 ? english : polish;
}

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
    return s.BitrateTable[size_t(MaxBitrateSlot(s) + kMaxBitrateBase)];
}

// The encoder's switches; without an encoder (start-up stopped early) its initial ones.
const TLameKSM& Encoder(const AppState& s) {
    static const TLameKSM initial;
    return s.Mp3Encoder ? *s.Mp3Encoder : initial;
}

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
    if (!s.Mp3Encoder) return;
    TLameKSM& e = *s.Mp3Encoder;
    const LameBool v = on ? LameTrue : LameFalse;
    switch (item) {
    case 3:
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
    return item == 7 ? s.FilesVoiceName : item == 8 ? s.DirsVoiceName : s.OptionsVoiceName;
}

// One step down or up, stopping at the limits; wide, so that no stored value overflows.
int32_t Step(int32_t value, int direction, int64_t highest) {
    const int64_t v = int64_t(value) + direction;
    if (direction < 0) return int32_t(std::max<int64_t>(v, 0));
    return int32_t(std::min<int64_t>(v, highest));
}

// The voice a line starts at in `language`: the settings' own for English, else the first
// installed voice that speaks the language; -1 when none does.
int32_t LanguageDefault(AppState& s, int32_t language, int32_t item) {
    const auto line = VoiceLine(item - 7);
    if (language == 0) return DefaultVoiceIndex(s, line);
    const std::string code = LanguageCode(language);
    const auto voices = s.Sys.speech.GetVoices();
    for (size_t i = 0; i < voices.size() && !code.empty(); ++i) {
        const std::string& l = voices[i].language;
        if (l == code || l.rfind(code + "-", 0) == 0) return int32_t(i);
    }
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
    std::string text =
        Bilingual(s, "Voices moved to English: ", "Głosy przeniesione na język polski: ");
    for (size_t i = 0; i < moved.size(); ++i) {
        if (i > 0) text += ", ";
        text += moved[i] == 7   ? Bilingual(s, "files", "pliki")
                : moved[i] == 8 ? Bilingual(s, "directories", "katalogi")
                                : Bilingual(s, "options", "opcje");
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
        s.UiLanguage = Step(s.UiLanguage, direction, 1);
        moved = FollowLanguage(s, before, s.UiLanguage);
        break;
    }
    }
    return moved;
}

// Every voice as now set, so that the screen shows the names of the voices selected.
void RefreshVoiceNames(AppState& s) {
    s.FilesVoiceName = SelectVoice(s, LowByte(s.FilesVoiceIndex));
    s.DirsVoiceName = SelectVoice(s, LowByte(s.DirsVoiceIndex));
    s.OptionsVoiceName = SelectVoice(s, LowByte(s.OptionsVoiceIndex));
}

std::string ValueText(const AppState& s, int32_t language, int32_t item) {
    switch (item) {
    case 1:
        return "-    " + std::to_string(Bitrate(s));
    case 2:
        return "-    " + std::to_string(MaxBitrate(s));
    case 3:
    case 4:
    case 5:
    case 6:
        return std::string("-    ") +
               (SwitchOn(s, item) ? Pick(language, "TRUE", "TAK") : Pick(language, "FALSE", "NIE"));
    case 7:
    case 8:
    case 9:
        return " - " + VoiceName(s, item);
    default:
        return Pick(language, " - English", " - Polski");
    }
}

std::string BottomLabel(int32_t language, int32_t item) {
    if (language == 0 && item == 1) return "MP3 BitRate";
    if (language == 0 && item == 8) return "Voice Directories ";
    const Line& l = kLines[item - 1];
    return Pick(language, l.english, l.polish);
}

void Move(AppState& s, int direction, int effect) {
    s.OptionsItem = std::clamp(s.OptionsItem + direction, kFirstLine, kLastLine);
    PlayEffect(s, effect);
    ShowOptions(s, s.OptionsItem);
    SpeakOption(s, s.UiLanguage, s.OptionsItem);
}

void Adjust(AppState& s, int direction, int effect) {
    PlayEffect(s, effect);
    const std::vector<int32_t> moved = Change(s, s.OptionsItem, direction);
    RefreshVoiceNames(s);
    // After the change, so that a new language is heard and seen at once.
    if (moved.empty()) {
        SpeakOption(s, s.UiLanguage, s.OptionsItem);
        ShowOptions(s, s.OptionsItem);
        return;
    }
    // Voices that followed the language are said and shown, until the next key.
    const std::string notice = MovedNotice(s, moved);
    SpeakText(s, LowByte(s.OptionsVoiceIndex),
              Bilingual(s, "Language version ", "Wersja językowa ") + notice);
    ShowOptions(s, s.OptionsItem);
    ShowScreenMessage(s, notice);
}

// Esc always saves. The browser comes back even when the file cannot be written, so that
// the screen matches the keys; the error is then shown and said.
void Leave(AppState& s) {
    s.ScreenMode = ModeBrowse;
    // What the screen showed is what is kept.
    s.BitrateIndex = BitrateSlot(s);
    s.MaxBitrateIndex = MaxBitrateSlot(s);
    std::exception_ptr failed;
    try {
        SaveSettings(s, SettingsPath(s));
    } catch (...) {
        failed = std::current_exception();
    }
    ReturnToBrowse(s);
    if (failed) std::rethrow_exception(failed);
}

bool Active(const AppState& s) {
    return s.ScreenMode == ModeOptions;
}

// The current line's label and value as the screen shows them ("MP3 BitRate - 128").
std::string Shown(const AppState& s) {
    const int32_t item = std::clamp(s.OptionsItem, kFirstLine, kLastLine);
    if (!Known(s.UiLanguage)) return "";
    const Line& l = kLines[item - 1];
    return JoinShown(Pick(s.UiLanguage, l.english, l.polish), ValueText(s, s.UiLanguage, item));
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) {
        ShowOptions(s, s.OptionsItem);
        SpeakOption(s, s.UiLanguage, s.OptionsItem);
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
    s.OptionsItem = 1;
    RefreshVoiceNames(s);
    ShowOptions(s, 1);
    SpeakText(s, LowByte(s.OptionsVoiceIndex), Bilingual(s, "Options", "Opcje"));
}

void ShowOptions(AppState& s, int32_t item) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Black);
    const int32_t language = s.UiLanguage;
    if (Known(language)) {
        ICanvas& list = *s.ListBitmap;
        const char* title = Pick(language, "Options:", "Opcje:");
        const int x = language == 0 ? 300 : 350;
        list.TextOut(x, 0, kTitleHeight, colors::Gray, std::nullopt, title);
        list.TextOut(x - 5, 5, kTitleHeight, colors::White, std::nullopt, title);
        for (int32_t n = kFirstLine; n <= kLastLine; ++n) {
            const Line& l = kLines[n - 1];
            Color colour = colors::Gray;
            if (n == item) {
                colour = colors::White;
                DrawBottomLine(s, BottomLabel(language, n));
            }
            list.TextOut(kLabelX, l.y, kRowHeight, colour, std::nullopt,
                         Pick(language, l.english, l.polish));
            list.TextOut(l.valueX, l.y, kRowHeight, colour, std::nullopt,
                         ValueText(s, language, n));
        }
    }
    ShowListPicture(s);
}

void SpeakOption(AppState& s, int32_t language, int32_t item) {
    if (!Known(language)) return;
    const uint8_t options = LowByte(s.OptionsVoiceIndex);
    auto onOff = [&](const char* english, const char* polish) {
        const bool on = SwitchOn(s, item);
        if (language == 0) return std::string(english) + (on ? " True" : " False");
        return std::string(polish) + (on ? " tak" : " nie");
    };
    switch (item) {
    case 1:
        SpeakText(s, options, "MP3 BIT RATE " + std::to_string(Bitrate(s)));
        break;
    case 2:
        SpeakText(s, options, "MP3 MAX BIT RATE " + std::to_string(MaxBitrate(s)));
        break;
    case 3:
        SpeakText(s, options, onOff("Enable VBR", "VBR"));
        break;
    case 4:
        SpeakText(s, options, onOff("Copyright", "Prawa autorskie"));
        break;
    case 5:
        SpeakText(s, options, onOff("Original", "Oryginalny"));
        break;
    case 6:
        SpeakText(s, options, onOff("CRC", "CRC"));
        break;
    case 7:
    case 8:
    case 9: {
        // Heard in the voice itself, so that the user hears the voice being chosen.
        static const char* const english[] = {"voice files ", "voice directories ",
                                              "voice options "};
        static const char* const polish[] = {"Głos plików ", "Głos katalogów ", "Głos opcji "};
        const uint8_t voice = LowByte(VoiceIndex(s, item));
        const std::string description = SelectVoice(s, voice);
        SpeakText(s, voice, Pick(language, english[item - 7], polish[item - 7]) + description);
        break;
    }
    case 10:
        SpeakText(s, options, Pick(language, "Language version ", "Wersja językowa "));
        break;
    }
}

ModeBlock OptionsBlock() {
    return {
        .active = &Active, .keys = &Keys, .openKey = vk::F5, .open = &OpenOptions, .shown = &Shown};
}

} // namespace halvicor
