#include "InfoScreens.h"
#include "AppState.h"
#include "conversion/WavReader.h"
#include "formats/MPEGaudio.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <vector>

namespace halvicor {

using namespace platform;

namespace {

constexpr uint16_t kMp3Lines = 6, kWavLines = 4;
// Kept as users know it: the screen's pixel positions and heights, the title at (300, 20).
constexpr int kTitleHeight = 63, kLineTextHeight = 20, kLabelX = 100, kValueX = 300;

// A line's label as drawn and as said (the WAV screen says only its values).
struct Label {
    MarkedText drawn, spoken;
};

// Kept as users know it: the labels' words and blanks, and "MP3 Channels" on the WAV screen.
const Label kMp3Labels[kMp3Lines] = {
    // TRANSLATORS: the labels of the file information screens (F3), drawn 20 pixels high
    // before the value, and said before it.
    {N_("MP3 Bit Rate - "), N_("MP3 Bit Rate ")},
    {N_("MP3 Channels - "), N_("MP3 Channels ")},
    {N_("MP3 Sample Rate - "), N_("MP3 Sample Rate ")},
    {N_("MP3 version - "), N_("MP3 version ")},
    {N_("MP3 File Length - "), N_("MP3 File Length ")},
    {N_("MP3 Layer - "), N_("MP3 Layer ")},
};

const Label kWavLabels[kWavLines] = {
    {N_("Bits Per Sample - "), {}},
    {N_("MP3 Channels - "), {}},
    {N_("Samples Per Sec - "), {}},
    {N_("File size - "), {}},
};

// The MPEG header reader's names of the channel modes and layers, as the screen shows them.
const MarkedText kModeNames[] = {
    // TRANSLATORS: an MP3 file's channel mode ("Unknown" when no frame was found), drawn 20
    // pixels high and said.
    N_("Stereo"), N_("Joint Stereo"), N_("Dual Channel"), N_("Mono"), N_("Unknown")};
const MarkedText kLayerNames[] = {
    // TRANSLATORS: an MP3 file's MPEG audio layer, drawn 20 pixels high.
    N_("Layer ?"), N_("Layer III"), N_("Layer II"), N_("Layer I")};

// `name` of one of `names` in the user's language; any other as it is.
template <size_t N>
std::string Named(const AppState& s, const MarkedText (&names)[N], const std::string& name) {
    for (const MarkedText& n : names)
        if (name == n.english) return Tr(s, n);
    return name;
}

// A value as drawn and as spoken.
struct ValueText {
    std::string drawn, spoken;
};

// Title, then each line's label and value; the current line white with its label
// repeated on the bottom line, the others gray. The values stand in a column after the
// widest label.
void DrawLines(AppState& s, const std::string& title, const Label* labels, const ValueText* values,
               uint16_t count, uint16_t item) {
    auto& list = *s.ListBitmap;
    list.TextOut(300, 20, kTitleHeight, colors::White, std::nullopt, title);
    std::vector<std::string> drawn;
    int valueX = kValueX;
    for (uint16_t line = 1; line <= count; ++line) {
        drawn.push_back(Tr(s, labels[line - 1].drawn));
        valueX = std::max(valueX, kLabelX + list.TextWidth(kLineTextHeight, drawn.back()));
    }
    for (uint16_t line = 1; line <= count; ++line) {
        const std::string& label = drawn[line - 1];
        const Color c = line == item ? colors::White : colors::Gray;
        const int y = 100 + 50 * line;
        list.TextOut(kLabelX, y, kLineTextHeight, c, std::nullopt, label);
        list.TextOut(valueX, y, kLineTextHeight, c, std::nullopt, values[line - 1].drawn);
        if (line != item) continue;
        DrawBottomLine(s, label);
        s.Info.LineShown = JoinShown(label, values[line - 1].drawn);
    }
}

// Any depth the header gives: "8 bits" drawn, "8 bits per sample" said; float samples
// say so after the number ("32 bits float").
ValueText BitsText(const AppState& s, uint16_t format, uint16_t bits) {
    if (bits == 0) return {" ", " "};
    // TRANSLATORS: a WAV file's bits per sample, drawn 20 pixels high.
    std::string drawn = TrN(s, "{0} bit", "{0} bits", bits, bits);
    // TRANSLATORS: {0} is "32 bits": the samples are floating-point numbers.
    if (format == 3) drawn = Tr(s, "{0} float", drawn);
    // TRANSLATORS: {0} is "16 bits", or "32 bits float".
    return {drawn, Tr(s, "{0} per sample", drawn)};
}

ValueText ChannelsText(const AppState& s, uint16_t channels) {
    if (channels == 0) return {" ", " "};
    // TRANSLATORS: a WAV file's channels, drawn 20 pixels high and said; English draws
    // "1 channel " with a blank after it.
    const std::string t = TrN(s, "{0} channel ", "{0} channels", channels, channels);
    return {t, t};
}

ValueText RateText(const AppState& s, uint32_t rate) {
    if (rate == 0) return {" ", " "};
    // TRANSLATORS: a WAV file's sample rate, drawn 20 pixels high and said.
    const std::string t = Tr(s, "{0} samples per second", rate);
    return {t, t};
}

// Round(n / unit) with halves to even, in whole numbers.
uint64_t RoundHalfEven(uint64_t n, uint64_t unit) {
    uint64_t q = n / unit, r = n % unit;
    // 2500 by 1000 leaves exactly half and the even 2 stays; 3500 leaves half on the odd 3 and
    // becomes 4; 2501 is over half and becomes 3.
    if (2 * r > unit || (2 * r == unit && q % 2 == 1)) ++q;
    return q;
}

} // namespace

std::string SpokenFileSize(const AppState& s, uint64_t size) {
    if (size < 1000) return std::to_string(size);
    // Kept as users know it: no blank after the number.
    // TRANSLATORS: a file's size, said; English has no blank after the number.
    // One form in English; the languages that decline the unit have theirs.
    if (size < 1000000) {
        const uint64_t k = RoundHalfEven(size, 1000);
        return TrN(s, "{0}kilo bytes", "{0}kilo bytes", k, k);
    }
    const uint64_t m = RoundHalfEven(size, 1000000);
    return TrN(s, "{0}Mega bytes", "{0}Mega bytes", m, m);
}

void ShowMp3Info(AppState& s, uint16_t item) {
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    // The reader lives only while the screen is drawn.
    struct Reader {
        AppState& s;
        explicit Reader(AppState& st) : s(st) { s.Info.Mp3Header = std::make_unique<TMPEGaudio>(); }
        ~Reader() { s.Info.Mp3Header.reset(); }
    } reader(s);
    TMPEGaudio& h = *s.Info.Mp3Header;
    h.Load(s.Info.Path);

    const std::string layer = Named(s, kLayerNames, h.LayerText());
    const ValueText values[kMp3Lines] = {
        {std::to_string(h.BitRateKbps()), ""},
        {Named(s, kModeNames, h.ChannelModeText()), ""},
        {std::to_string(h.SampleRateHz()), ""},
        {h.VersionText(), ""},
        {std::to_string(h.FileSizeBytes), ""},
        // TRANSLATORS: "Layer III" as said.
        {layer, h.LayerText() == "Layer III" ? Tr(s, "LAYER 3") : layer},
    };
    // TRANSLATORS: the title of an MP3 file's information screen, 63 pixels high.
    DrawLines(s, Tr(s, "MP3 INFO:"), kMp3Labels, values, kMp3Lines, item);

    if (item >= 1 && item <= kMp3Lines) {
        const Label& l = kMp3Labels[item - 1];
        const ValueText& v = values[item - 1];
        const std::string& said = item == kMp3Lines ? v.spoken : v.drawn;
        SpeakText(s, LowByte(s.OptionsVoiceIndex), Tr(s, l.spoken) + said);
    }
    ShowListPicture(s);
}

void ShowWavInfo(AppState& s, uint16_t item) {
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    const uint64_t size = FileSizeOf(s.Info.Path); // an error ends the event
    const ValueText values[kWavLines] = {
        BitsText(s, s.WavFormat.wFormatTag, s.WavFormat.wBitsPerSample),
        ChannelsText(s, s.WavFormat.nChannels),
        RateText(s, s.WavFormat.nSamplesPerSec),
        {std::to_string(size), ""},
    };
    // TRANSLATORS: the title of a WAV file's information screen, 63 pixels high.
    DrawLines(s, Tr(s, "WAV INFO:"), kWavLabels, values, kWavLines, item);
    ShowListPicture(s);

    // Kept as users know it: a blank before the value, and the label said for the size only.
    std::string said = " ";
    if (item >= 1 && item <= 3) said += values[item - 1].spoken;
    if (item == 4) said += Tr(s, "File size ") + SpokenFileSize(s, size);
    SpeakText(s, LowByte(s.OptionsVoiceIndex), said);
}

void OpenFileInfo(AppState& s) {
    const FileEntry& e = CurrentEntry(s);
    if (e.IsDir()) {
        SpeakMessage(s, LowByte(s.OptionsVoiceIndex), Tr(s, "File info. Select file."));
        return;
    }
    s.Info.Path = s.CurrentDir + e.RawName;
    if (IsMp3File(e)) {
        s.ScreenMode = ModeMp3Info;
        s.Info.Mp3Item = 1;
        ShowMp3Info(s, 1);
    } else if (IsWavFile(e)) {
        s.ScreenMode = ModeWavInfo;
        s.Info.WavItem = 1;
        ReadWavHeader(s, s.Info.Path);
        ShowWavInfo(s, 1);
    }
}

namespace {

// The keys both screens share: Ctrl repeats, Up and Down move with their effect played
// to its end, Esc goes back to the browser.
void InfoKeys(AppState& s, uint16_t key, uint8_t modifiers, uint16_t& item, uint16_t last,
              int upEffect, int downEffect, void (*show)(AppState&, uint16_t)) {
    // Showing includes speaking, so this one call both repaints and repeats the line.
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
    InfoKeys(s, key, modifiers, s.Info.Mp3Item, kMp3Lines, 4, 5, &ShowMp3Info);
}
void WavKeys(AppState& s, uint16_t& key, uint8_t modifiers) {
    InfoKeys(s, key, modifiers, s.Info.WavItem, kWavLines, 2, 3, &ShowWavInfo);
}

void RedrawMp3(AppState& s) {
    ShowMp3Info(s, s.Info.Mp3Item);
}

// The current line as it was drawn: its value comes from the file, read only for drawing.
std::string LineShown(const AppState& s) {
    return s.Info.LineShown;
}

// A file gone while its screen is open: each repaint would fail again (and the box that
// says so brings the next repaint), so the screen gives way to the list first.
void RedrawWav(AppState& s) {
    try {
        ShowWavInfo(s, s.Info.WavItem);
    } catch (...) {
        ReturnToBrowse(s);
        throw;
    }
}

constexpr KeyRun kKeys[] = {vk::Ctrl, vk::Up, vk::Down, vk::Esc};

} // namespace

// F3 opens whichever of the two screens fits the file, so the key sits on the first row.
ModeBlock Mp3InfoBlock() {
    return {.name = "info",
            .active = &InMp3Info,
            .keys = &Mp3Keys,
            .takes = kKeys,
            .redraw = &RedrawMp3,
            .openKey = vk::F3,
            .stopsPlayback = true,
            .open = &OpenFileInfo,
            .shown = &LineShown};
}
ModeBlock WavInfoBlock() {
    return {.name = "info",
            .active = &InWavInfo,
            .keys = &WavKeys,
            .takes = kKeys,
            .redraw = &RedrawWav,
            .shown = &LineShown};
}

} // namespace halvicor
