#include "InfoScreens.h"
#include "AppState.h"
#include "conversion/WavReader.h"
#include "formats/MPEGaudio.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Screen.h"
#include "shell/Texts.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"

namespace halvicor {

using namespace platform;

namespace {

constexpr uint16_t kMp3Lines = 6, kWavLines = 4;
constexpr int kTitleHeight = 63, kLineTextHeight = 20;

struct Label {
    const char *drawnEn, *drawnPl, *spokenEn, *spokenPl;
};

const Label kMp3Labels[kMp3Lines] = {
    {"MP3 Bit Rate - ", "MP3 Bit Rate - ", "MP3 Bit Rate ", "MP3 Bit Rata "},
    {"MP3 Channels - ", "MP3 kanały - ", "MP3 Channels ", "MP3 kanały "},
    {"MP3 Sample Rate - ", "MP3 Sample Raty - ", "MP3 Sample Rate ", "MP3 Sample Rata "},
    {"MP3 version - ", "MP3 wersja - ", "MP3 version ", "MP3 wersja "},
    {"MP3 File Length - ", "MP3 wielkość pliku - ", "MP3 File Length ", "MP3 wielkość pliku "},
    {"MP3 Layer - ", "MP3 warstwa - ", "MP3 Layer ", "MP3 warstwa "},
};

const Label kWavLabels[kWavLines] = {
    {"Bits Per Sample - ", "Bity na Sampel - ", "", ""},
    {"MP3 Channels - ", "MP3 kanały - ", "", ""},
    {"Samples Per Sec - ", "Sample na Sekunde - ", "", ""},
    {"File size - ", "Rozmiar pliku - ", "File size ", "Rozmiar pliku "},
};

// A value as drawn and as spoken.
struct ValueText {
    std::string drawn, spoken;
};

// Title, then each line's label and value; the current line white with its label
// repeated on the bottom line, the others gray.
void DrawLines(AppState& s, const char* title, const Label* labels, const ValueText* values,
               uint16_t count, uint16_t item) {
    auto& list = *s.ListBitmap;
    list.TextOut(300, 20, kTitleHeight, colors::White, std::nullopt, title);
    for (uint16_t line = 1; line <= count; ++line) {
        const Label& l = labels[line - 1];
        const std::string drawn = Bilingual(s, l.drawnEn, l.drawnPl);
        const Color c = line == item ? colors::White : colors::Gray;
        const int y = 100 + 50 * line;
        list.TextOut(100, y, kLineTextHeight, c, std::nullopt, drawn);
        list.TextOut(300, y, kLineTextHeight, c, std::nullopt, values[line - 1].drawn);
        if (line != item) continue;
        DrawBottomLine(s, drawn);
        s.InfoLineShown = JoinShown(drawn, values[line - 1].drawn);
    }
}

// Any depth the header gives: "8 bits" drawn, "8 bits per sample" said; float samples
// say so after the number ("32 bits float").
ValueText BitsText(const AppState& s, uint16_t format, uint16_t bits) {
    if (bits == 0) return {" ", " "};
    const std::string n = std::to_string(bits);
    std::string drawn = Bilingual(s, n + (bits == 1 ? " bit" : " bits"),
                                  n + " " + PolishPlural(bits, "bit", "bity", "bitów"));
    if (format == 3) drawn += " float";
    return {drawn, drawn + Bilingual(s, " per sample", " na sampel")};
}

ValueText ChannelsText(const AppState& s, uint16_t channels) {
    std::string t = " ";
    if (channels == 1) t = Bilingual(s, "1 channel ", "1 kanał ");
    if (channels == 2) t = Bilingual(s, "2 channels", "2 kanały");
    if (channels > 2) {
        const std::string n = std::to_string(channels);
        t = Bilingual(s, n + " channels",
                      n + " " + PolishPlural(channels, "", "kanały", "kanałów"));
    }
    return {t, t};
}

ValueText RateText(const AppState& s, uint32_t rate) {
    if (rate == 0) return {" ", " "};
    const std::string n = std::to_string(rate);
    const std::string t = Bilingual(s, n + " samples per second", n + " sampli na sekunde");
    return {t, t};
}

// Round(n / unit) with halves to even, in whole numbers.
uint64_t RoundHalfEven(uint64_t n, uint64_t unit) {
    uint64_t q = n / unit, r = n % unit;
    if (2 * r > unit || (2 * r == unit && q % 2 == 1)) ++q;
    return q;
}

} // namespace

std::string SpokenFileSize(const AppState& s, uint64_t size) {
    if (size < 1000) return std::to_string(size);
    if (size < 1000000)
        return std::to_string(RoundHalfEven(size, 1000)) +
               Bilingual(s, "kilo bytes", "kilo bajtów");
    return std::to_string(RoundHalfEven(size, 1000000)) + Bilingual(s, "Mega bytes", "Mega bajtów");
}

void ShowMp3Info(AppState& s, uint16_t item) {
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    // The reader lives only while the screen is drawn.
    struct Reader {
        AppState& s;
        explicit Reader(AppState& st) : s(st) { s.Mp3Header = std::make_unique<TMPEGaudio>(); }
        ~Reader() { s.Mp3Header.reset(); }
    } reader(s);
    TMPEGaudio& h = *s.Mp3Header;
    h.Load(s.InfoPath);

    const std::string layer = h.LayerText();
    const ValueText values[kMp3Lines] = {
        {std::to_string(h.BitRateKbps()), ""},
        {h.ChannelModeText(), ""},
        {std::to_string(h.SampleRateHz()), ""},
        {h.VersionText(), ""},
        {std::to_string(h.FileSizeBytes), ""},
        {layer, layer == "Layer III" ? Bilingual(s, "LAYER 3", "warstwa 3") : layer},
    };
    DrawLines(s, "MP3 INFO:", kMp3Labels, values, kMp3Lines, item);

    if (item >= 1 && item <= kMp3Lines) {
        const Label& l = kMp3Labels[item - 1];
        const ValueText& v = values[item - 1];
        const std::string& said = item == kMp3Lines ? v.spoken : v.drawn;
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Bilingual(s, l.spokenEn, l.spokenPl) + said);
    }
    ShowListPicture(s);
}

void ShowWavInfo(AppState& s, uint16_t item) {
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    const uint64_t size = FileSizeOf(s.InfoPath); // an error ends the event
    const ValueText values[kWavLines] = {
        BitsText(s, s.WavFormat.wFormatTag, s.WavFormat.wBitsPerSample),
        ChannelsText(s, s.WavFormat.nChannels),
        RateText(s, s.WavFormat.nSamplesPerSec),
        {std::to_string(size), ""},
    };
    DrawLines(s, "WAV INFO:", kWavLabels, values, kWavLines, item);
    ShowListPicture(s);

    std::string said = " ";
    if (item >= 1 && item <= 3) said += values[item - 1].spoken;
    if (item == 4) said += Bilingual(s, "File size ", "Rozmiar pliku ") + SpokenFileSize(s, size);
    SpeakText(s, LowByte(s.OptionsVoiceIndex), said);
}

void OpenFileInfo(AppState& s) {
    const FileEntry& e = CurrentEntry(s);
    if (e.IsDir()) {
        SpeakMessage(s, LowByte(s.OptionsVoiceIndex),
                     Bilingual(s, "File info. Select file.", "Informacje o pliku. Wybierz plik."));
        return;
    }
    s.InfoPath = s.CurrentDir + e.RawName;
    if (IsMp3File(e)) {
        s.ScreenMode = ModeMp3Info;
        s.Mp3InfoItem = 1;
        ShowMp3Info(s, 1);
    } else if (IsWavFile(e)) {
        s.ScreenMode = ModeWavInfo;
        s.WavInfoItem = 1;
        ReadWavHeader(s, s.InfoPath);
        ShowWavInfo(s, 1);
    }
}

namespace {

// The keys both screens share: Ctrl repeats, Up and Down move with their effect played
// to its end, Esc goes back to the browser.
void InfoKeys(AppState& s, uint16_t key, uint8_t modifiers, uint16_t& item, uint16_t last,
              int upEffect, int downEffect, void (*show)(AppState&, uint16_t)) {
    if (CtrlState(modifiers)) show(s, item);
    if (key == vk::Up) {
        item = item > 1 ? uint16_t(item - 1) : uint16_t(1);
        PlayEffect(s, upEffect);
        show(s, item);
    }
    if (key == vk::Down) {
        item = item < last ? uint16_t(item + 1) : last;
        PlayEffect(s, downEffect);
        show(s, item);
    }
    if (key == vk::Esc) ReturnToBrowse(s);
}

bool InMp3Info(const AppState& s) {
    return s.ScreenMode == ModeMp3Info;
}
bool InWavInfo(const AppState& s) {
    return s.ScreenMode == ModeWavInfo;
}

void Mp3Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    InfoKeys(s, key, modifiers, s.Mp3InfoItem, kMp3Lines, 4, 5, &ShowMp3Info);
}
void WavKeys(AppState& s, uint16_t& key, uint8_t modifiers) {
    InfoKeys(s, key, modifiers, s.WavInfoItem, kWavLines, 2, 3, &ShowWavInfo);
}

void RedrawMp3(AppState& s) {
    ShowMp3Info(s, s.Mp3InfoItem);
}

// The current line as it was drawn: its value comes from the file, read only for drawing.
std::string LineShown(const AppState& s) {
    return s.InfoLineShown;
}

// A file gone while its screen is open: each repaint would fail again (and the box that
// says so brings the next repaint), so the screen gives way to the list first.
void RedrawWav(AppState& s) {
    try {
        ShowWavInfo(s, s.WavInfoItem);
    } catch (...) {
        ReturnToBrowse(s);
        throw;
    }
}

} // namespace

// F3 opens whichever of the two screens fits the file, so the key sits on the first row.
ModeBlock Mp3InfoBlock() {
    return {.active = &InMp3Info,
            .keys = &Mp3Keys,
            .redraw = &RedrawMp3,
            .openKey = vk::F3,
            .stopsPlayback = true,
            .open = &OpenFileInfo,
            .shown = &LineShown};
}
ModeBlock WavInfoBlock() {
    return {.active = &InWavInfo, .keys = &WavKeys, .redraw = &RedrawWav, .shown = &LineShown};
}

} // namespace halvicor
