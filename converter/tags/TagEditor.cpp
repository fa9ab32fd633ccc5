#include "TagEditor.h"
#include "AppState.h"
#include "formats/FileAccess.h"
#include "formats/ID3v2.h"
#include "platform/text/Utf8.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <string_view>
#include <vector>

namespace halvicor {

using namespace platform;

namespace {

constexpr uint16_t kFieldCount = 12;
// Kept as users know it: the screens' pixel positions and heights.
constexpr int kLineTextHeight = 20, kPromptHeight = 63, kLabelX = 100, kValueX = 400;
constexpr uint32_t kCueTimerMs = 1000;
// TRANSLATORS: the tag editor's title (F4), drawn 20 pixels high.
constexpr MarkedText kEditorTitle = N_("MP3 TAG Editor.");

struct Field {
    std::string TID3v2::*value;
    void (TID3v2::*set)(const std::string&);
    MarkedText drawn, spoken, prompt;
};

const Field kFields[kFieldCount] = {
    {&TID3v2::Title, &TID3v2::SetTitle,
     // TRANSLATORS: a field of the tag editor: its label drawn 20 pixels high before the
     // value, the label said before it, and the prompt drawn 63 pixels high while a value is
     // typed.
     N_("Title - "), N_("Title "), N_("Enter new Title:")},
    {&TID3v2::Artist, &TID3v2::SetArtist, N_("Artist - "), N_("Artist "), N_("Enter new Artist:")},
    {&TID3v2::Album, &TID3v2::SetAlbum, N_("Album  -"), N_("Album "), N_("Enter new Album:")},
    {&TID3v2::Year, &TID3v2::SetYear, N_("Year - "), N_("Year "), N_("Enter new Year:")},
    {&TID3v2::Genre, &TID3v2::SetGenre, N_("Genre - "), N_("Genri "), N_("Enter new Genre:")},
    {&TID3v2::Comment, &TID3v2::SetComment, N_("Comment -"), N_("Comment "),
     N_("Enter new Comment:")},
    {&TID3v2::Composer, &TID3v2::SetComposer, N_("Composer - "), N_("Composer "),
     N_("Enter new Composer:")},
    {&TID3v2::Encoder, &TID3v2::SetEncoder, N_("Encoder - "), N_("Encoder "),
     N_("Enter new Encoder:")},
    {&TID3v2::Copyright, &TID3v2::SetCopyright, N_("Copyright - "), N_("Copy right "),
     N_("Enter new Copyright:")},
    {&TID3v2::Language, &TID3v2::SetLanguage, N_("Language - "), N_("Language "),
     N_("Enter new Language:")},
    {&TID3v2::Link, &TID3v2::SetLink, N_("Link - "), N_("Link "), N_("Enter new Link:")},
    {&TID3v2::OrigArtist, &TID3v2::SetOrigArtist, N_("OrigArtist - "), N_("Original Artist "),
     N_("Enter new OrigArtist:")},
};

// Languages whose bottom line shows only the label from a field on: their long labels leave
// no room for the value there. Any other shows label and value, made smaller to fit.
struct LabelOnly {
    std::string_view code;
    uint16_t fromLine;
};
constexpr LabelOnly kLabelOnly[] = {{"pl", 10}};

bool BottomLabelOnly(const AppState& s, uint16_t line) {
    const i18n::Language* language = UiLanguageOf(s);
    for (const LabelOnly& l : kLabelOnly)
        if (language && l.code == language->code) return line >= l.fromLine;
    return false;
}

const Field* FieldAt(uint16_t item) {
    return item >= 1 && item <= kFieldCount ? &kFields[item - 1] : nullptr;
}

// Only the name's ending counts here: a folder called x.mp3 opens the editor too.
bool NamedMp3(const FileEntry& e) {
    std::string_view n = e.Name;
    if (n.size() < 4) return false;
    n.remove_prefix(n.size() - 4);
    return n == ".mp3" || n == ".MP3";
}

// The file the editor was opened on: a re-read of the folder may move the cursor.
std::string TagPath(const AppState& s) {
    return s.Tag.Dir + s.Tag.Entry.RawName;
}

TID3v2& Tag(AppState& s) {
    if (!s.Tag.Editor) s.Tag.Editor = std::make_unique<TID3v2>();
    return *s.Tag.Editor;
}

void Say(AppState& s, const std::string& text) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex), text);
}
// The same for a message with no screen of its own: the braille display shows it too.
void SayMessage(AppState& s, const std::string& text) {
    SpeakMessage(s, LowByte(s.OptionsVoiceIndex), text);
}

// Reads the tag of the file the editor is on; a folder has none.
void ReadTag(AppState& s) {
    if (s.Tag.Entry.IsDir())
        Tag(s).Clear();
    else
        Tag(s).Load(TagPath(s));
}

// Why a save left the file as it was, in the user's language.
std::string SaveFailureText(AppState& s, const id3v2::SaveFailure& failure) {
    std::string why;
    switch (failure.kind) {
    case id3v2::SaveFailure::None:
        break;
    case id3v2::SaveFailure::NoAudio:
        why = Tr(s, "The file holds no MP3 sound.");
        break;
    case id3v2::SaveFailure::Changed:
        why = Tr(s, "It changed while it was saved.");
        break;
    case id3v2::SaveFailure::ForeignLink:
        why = Tr(s, "The file is another user's link.");
        break;
    case id3v2::SaveFailure::Replaced:
        why = Tr(s, "The file was replaced while it was saved.");
        break;
    case id3v2::SaveFailure::System:
        why = SystemReason(s, failure.error);
        break;
    }
    // TRANSLATORS: said before the field's label and value after a failed save; {0} says
    // why. The blank at the end comes before the label.
    return Tr(s, "The tag was not saved. {0} ", why);
}

// The editor's screen, its line said after `before` in one utterance (a second one would
// cut the first off).
void ShowEditor(AppState& s, uint16_t item, const std::string& before) {
    ClearScreen(s, ClearKind::Black);
    if (!s.ListBitmap) return;
    auto& list = *s.ListBitmap;
    list.TextOut(300, 10, kLineTextHeight, colors::White, std::nullopt, Tr(s, kEditorTitle));
    if (!s.Tag.Entry.IsDir()) {
        const TID3v2& tag = Tag(s);
        // The values stand in a column after the widest label.
        std::vector<std::string> labels;
        int valueX = kValueX;
        for (const Field& f : kFields) {
            labels.push_back(Tr(s, f.drawn));
            valueX = std::max(valueX, kLabelX + list.TextWidth(kLineTextHeight, labels.back()));
        }
        for (uint16_t line = 1; line <= kFieldCount; ++line) {
            const Field& f = kFields[line - 1];
            const std::string& drawn = labels[line - 1];
            const std::string& value = tag.*f.value;
            const Color c = line == item ? colors::White : colors::Gray;
            const int y = 50 + 30 * (line - 1);
            list.TextOut(kLabelX, y, kLineTextHeight, c, std::nullopt, drawn);
            list.TextOut(valueX, y, kLineTextHeight, c, std::nullopt, value);
            if (line != item) continue;
            DrawBottomLine(s, BottomLabelOnly(s, line) ? drawn : drawn + value);
        }
        if (const Field* f = FieldAt(item)) {
            std::string said = Tr(s, f->spoken);
            if (!(tag.*f->value).empty()) said += tag.*f->value;
            // TRANSLATORS: said when the tag editor opens; {0} is the first field's label
            // and value as said ("Title Yesterday"). Polish greets first.
            if (s.ScreenMode == ModeBrowse) said = TrC(s, "tag editor opened", "{0}", said);
            Say(s, before + said);
        }
    }
    ShowListPicture(s);
}

void StartCue(AppState& s) {
    s.Timer3.NextDueMs = 0; // a timer switched on counts its interval from now
    s.Timer3.Enabled = true;
}

} // namespace

void ShowTagEditor(AppState& s, uint16_t item) {
    ShowEditor(s, item, "");
}

int TypedTextHeight(size_t length) {
    if (length < 8) return 200;
    if (length < 16) return 100;
    return 63;
}

int TypedTextX(int pictureWidth, size_t length) {
    const double x = pictureWidth / 2.0 - double(length) * TypedTextHeight(length) / 3.0;
    return static_cast<int>(x); // truncated toward zero
}

void ShowTagPrompt(AppState& s, uint16_t item) {
    if (!s.ListBitmap) return;
    auto& list = *s.ListBitmap;
    list.Fill(colors::Green);
    if (!s.Tag.Entry.IsDir())
        if (const Field* f = FieldAt(item))
            list.TextOut(10, 20, kPromptHeight, colors::White, std::nullopt, Tr(s, f->prompt));
    const size_t length = s.Tag.EntryText.size(); // typed text is ASCII
    list.TextOut(TypedTextX(list.Width(), length), 200, TypedTextHeight(length), colors::White,
                 std::nullopt, s.Tag.EntryText);
    ShowListPicture(s);
}

void OpenTagEditor(AppState& s) {
    if (!NamedMp3(CurrentEntry(s))) {
        // Kept as users know it: the capitals where they are and the blank at the end.
        // TRANSLATORS: said when F4 is pressed on anything but an MP3 file.
        SayMessage(s, Tr(s, "MP3 tag editor Select mp3 file. "));
        return;
    }
    s.Tag.Dir = s.CurrentDir;
    s.Tag.Entry = CurrentEntry(s);
    s.Tag.Item = 1;
    ReadTag(s);
    ShowTagEditor(s, 1); // still in the browser's mode: the Polish greeting comes first
    s.ScreenMode = ModeTagEditor;
}

namespace {

bool InTagEditor(const AppState& s) {
    return s.ScreenMode == ModeTagEditor;
}
bool InTagEntry(const AppState& s) {
    return s.ScreenMode == ModeTagEntry;
}

void EditorKeys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) ShowTagEditor(s, s.Tag.Item);
    if (key == vk::Up) {
        s.Tag.Item = s.Tag.Item > 1 ? uint16_t(s.Tag.Item - 1) : uint16_t(1);
        PlayEffect(s, 4);
        ShowTagEditor(s, s.Tag.Item);
    }
    if (key == vk::Down) {
        s.Tag.Item = s.Tag.Item < kFieldCount ? uint16_t(s.Tag.Item + 1) : kFieldCount;
        PlayEffect(s, 5);
        ShowTagEditor(s, s.Tag.Item);
    }
    if (key == vk::Enter) {
        s.Tag.EntryCue = 1;
        s.Tag.EntryText.clear();
        s.ScreenMode = ModeTagEntry;
        key = 0; // the typing row below must not store an empty value at once
        StartCue(s);
        ShowTagEditor(s, s.Tag.Item);
        ShowTagPrompt(s, s.Tag.Item);
    }
    if (key == vk::Esc) ReturnToBrowse(s);
}

// Stores the typed value through the field's setter and writes the tag, then lets the
// user hear what the file now holds: after a failed save, why, and the old value.
void SaveTypedValue(AppState& s) {
    std::string failure;
    // A folder named like an MP3 file has no tag to write.
    if (!s.Tag.Entry.IsDir()) {
        if (const Field* f = FieldAt(s.Tag.Item)) {
            TID3v2& tag = Tag(s);
            (tag.*f->set)(s.Tag.EntryText);
            if (!tag.Save(TagPath(s))) failure = SaveFailureText(s, tag.LastSaveFailure);
        }
    }
    ReadTag(s);
    s.ScreenMode = ModeTagEditor;
    ShowEditor(s, s.Tag.Item, failure);
    s.Sys.clock.SleepMs(200);
    s.Timer3.Enabled = false;
}

// The character goes to the voice as a character, so that the user's way of spelling
// (capitals, the space) applies where the voice has one.
void Append(AppState& s, char c, const std::string& said) {
    s.Tag.EntryText += c;
    ShowTagPrompt(s, s.Tag.Item);
    SpeakCharacter(s, LowByte(s.OptionsVoiceIndex), std::string(1, c), said);
}

// Only the virtual-key code counts, whatever modifiers are held: letters come out upper
// case, Shift+1 is 1 and AltGr with a letter gives the plain letter.
void EntryKeys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers) && !s.Tag.EntryText.empty()) Say(s, s.Tag.EntryText);
    if (key >= 0x41 && key <= 0x5A) Append(s, char(key), std::string(1, char(key)));
    if (key >= 0x30 && key <= 0x39) Append(s, char(key), std::string(1, char(key)));
    // TRANSLATORS: said for the space bar while a tag value is typed.
    if (key == vk::Space) Append(s, ' ', Tr(s, "space"));
    if (key == vk::Backspace) {
        if (!s.Tag.EntryText.empty()) s.Tag.EntryText.pop_back();
        ShowTagPrompt(s, s.Tag.Item);
        // TRANSLATORS: said for Backspace while a tag value is typed.
        Say(s, Tr(s, "back space"));
    }
    const auto length = int32_t(s.Tag.EntryText.size());
    s.Tag.EntryCue = length < 1 ? 1 : length > 9 ? 9 : length;
    if (key == vk::Enter) SaveTypedValue(s);
    if (key == vk::Esc) {
        // Typing ends unsaved; the editor's screen and keys come back together.
        s.Timer3.Enabled = false;
        s.ScreenMode = ModeTagEditor;
        ShowTagEditor(s, s.Tag.Item);
    }
}

void RedrawEditor(AppState& s) {
    ShowTagEditor(s, s.Tag.Item);
}
void RedrawPrompt(AppState& s) {
    ShowTagPrompt(s, s.Tag.Item);
}

// The cue tone while a value is typed: it moves right as the text grows.
void Timer3Timer(AppState& s) {
    PlayCueTone(s, s.Tag.EntryCue);
}

// The field and its value as its row shows them ("Title - Yesterday"); a folder named like
// an MP3 file shows the title alone.
std::string EditorShown(const AppState& s) {
    const Field* f = FieldAt(s.Tag.Item);
    if (s.Tag.Entry.IsDir() || !f) return Tr(s, kEditorTitle);
    std::string shown = utf8::TrimTrailingControls(Tr(s, f->drawn));
    const std::string value = s.Tag.Editor ? (*s.Tag.Editor).*f->value : "";
    if (!value.empty()) shown += " " + value;
    return shown;
}

// The prompt and what has been typed so far.
std::string PromptShown(const AppState& s) {
    const Field* f = FieldAt(s.Tag.Item);
    std::string shown = s.Tag.Entry.IsDir() || !f ? "" : Tr(s, f->prompt);
    if (!shown.empty() && !s.Tag.EntryText.empty()) shown += " ";
    return shown + s.Tag.EntryText;
}

} // namespace

constexpr KeyRun kEditorKeys[] = {vk::Ctrl, vk::Up, vk::Down, vk::Enter, vk::Esc};
constexpr KeyRun kEntryKeys[] = {vk::Ctrl,
                                 {vk::LetterA, vk::LetterZ},
                                 {vk::Digit0, vk::Digit9},
                                 vk::Space,
                                 vk::Backspace,
                                 vk::Enter,
                                 vk::Esc};

ModeBlock TagEditorBlock() {
    return {.name = "tag editor",
            .active = &InTagEditor,
            .keys = &EditorKeys,
            .takes = kEditorKeys,
            .redraw = &RedrawEditor,
            .openKey = vk::F4,
            .stopsPlayback = true,
            .open = &OpenTagEditor,
            .shown = &EditorShown};
}
ModeBlock TagEntryBlock() {
    return {.name = "tag entry",
            .active = &InTagEntry,
            .keys = &EntryKeys,
            .takes = kEntryKeys,
            .redraw = &RedrawPrompt,
            .timer = {&AppState::Timer3, kCueTimerMs, &Timer3Timer},
            .shown = &PromptShown};
}

} // namespace halvicor
