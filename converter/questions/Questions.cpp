#include "questions/Questions.h"
#include "AppState.h"
#include "platform/text/Utf8.h"
#include "playback/Playback.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <optional>
#include <string_view>

namespace halvicor {

using platform::Color;
namespace colors = platform::colors;

namespace {

constexpr Color kRed{255, 0, 0};
// TRANSLATORS: drawn at the top of the delete question (F8), 63 pixels high, with the
// file's path below it.
constexpr MarkedText kDeleteQuestion = N_("Delete file: ");
// TRANSLATORS: drawn at the top of the exit question (Esc), 63 pixels high.
constexpr MarkedText kExitQuestion = N_("EXIT ? ");
// Where the exit question's title was placed by hand; any other language has it centred
// where the English one is.
// Kept as users know it: the questions' pixel positions and heights, here and where they are drawn.
constexpr int kEnglishExitTitleX = 370;
constexpr HandPlacedX kExitTitleX[] = {{"en", kEnglishExitTitleX}, {"pl", 300}};
constexpr int kExitTitleHeight = 63, kExitTitleStep = 3;

void SayOptions(AppState& s, const std::string& text) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex), text);
}
// The same for a message with no screen of its own: the braille display shows it too.
void SayMessage(AppState& s, const std::string& text) {
    SpeakMessage(s, LowByte(s.OptionsVoiceIndex), text);
}

// The delete question acts on the file it named when it opened, whatever a re-read of
// the folder has put under the cursor since.
std::string DeletePath(const AppState& s) {
    return s.Delete.Dir + s.Delete.Entry.RawName;
}

// The path as the screen shows it.
std::string ShownDeletePath(const AppState& s) {
    return utf8::ToValidUtf8(s.Delete.Dir) + s.Delete.Entry.Name;
}

// The exit question's title's x: by hand, else centred on the English title's centre and
// kept in the picture with its shadows; none in a language past the list.
std::optional<int> ExitTitleX(AppState& s) {
    const i18n::Language* language = UiLanguageOf(s);
    if (!language) return std::nullopt;
    platform::ICanvas& c = *s.ListBitmap;
    return TitleX(language->code, kExitTitleX, kEnglishExitTitleX,
                  c.TextWidth(kExitTitleHeight, kExitQuestion.english),
                  c.TextWidth(kExitTitleHeight, Tr(s, kExitQuestion)), 0,
                  c.Width() - 2 * kExitTitleStep);
}

std::string DrawnYes(const AppState& s) {
    // TRANSLATORS: the answers of both questions as drawn (the chosen one 400 pixels
    // high, the other 100), and as said on the exit question.
    return TrC(s, "drawn answer", "YES");
}
std::string DrawnNo(const AppState& s) {
    // TRANSLATORS: see "YES".
    return TrC(s, "drawn answer", "NO");
}

// The delete question

void SayDeleteChoice(AppState& s) {
    // TRANSLATORS: the answers as said on the delete question (F8); Polish says them in
    // English.
    SayOptions(s, s.Delete.Choice ? TrC(s, "said delete answer", "YES")
                                  : TrC(s, "said delete answer", "NO"));
}

void SwitchDeleteChoice(AppState& s) {
    s.Delete.Choice = !s.Delete.Choice;
    DrawDeleteQuestion(s, ShownDeletePath(s), s.Delete.Choice);
    SayDeleteChoice(s);
}

bool DeleteActive(const AppState& s) {
    return s.ScreenMode == ModeDeleteConfirm;
}

void DeleteKeys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) {
        DrawDeleteQuestion(s, ShownDeletePath(s), s.Delete.Choice);
        SayDeleteChoice(s);
    }
    if (key == vk::Up) SwitchDeleteChoice(s);
    if (key == vk::Down) SwitchDeleteChoice(s);
    if (key == vk::Left) SwitchDeleteChoice(s);
    if (key == vk::Right) SwitchDeleteChoice(s);
    if (key == vk::Enter) {
        s.ScreenMode = ModeBrowse;
        bool refused = false;
        const std::string path = DeletePath(s);
        if (s.Delete.Choice && !s.Delete.Entry.IsDir() && s.Sys.fs.FileExists(path))
            refused = !s.Sys.fs.DeleteFile(path);
        ReturnToBrowse(s);
        // The list shows the file still there; say so, or the user believes it gone.
        if (refused) SayMessage(s, Tr(s, "The file could not be deleted."));
    }
    if (key == vk::Esc) ReturnToBrowse(s);
}

void DeleteRedraw(AppState& s) {
    DrawDeleteQuestion(s, ShownDeletePath(s), s.Delete.Choice);
}

// The question, its file and the answer chosen, in the order the screen shows them.
std::string DeleteShown(const AppState& s) {
    return Tr(s, kDeleteQuestion) + ShownDeletePath(s) + " " +
           (s.Delete.Choice ? DrawnYes(s) : DrawnNo(s));
}

// The exit question

void SwitchExitChoice(AppState& s) {
    s.Exit.Choice = !s.Exit.Choice;
    DrawExitQuestion(s, s.Exit.Choice);
    SayOptions(s, s.Exit.Choice ? DrawnYes(s) : DrawnNo(s));
}

bool ExitActive(const AppState& s) {
    return s.ScreenMode == ModeExitConfirm;
}

void ExitKeys(AppState& s, uint16_t& key, uint8_t) {
    if (key == vk::Left) SwitchExitChoice(s);
    if (key == vk::Right) SwitchExitChoice(s);
    if (key == vk::Up) SwitchExitChoice(s);
    if (key == vk::Down) SwitchExitChoice(s);
    if (key == vk::Enter) {
        if (!s.Exit.Choice) {
            ReturnToBrowse(s);
        } else {
            s.ScreenMode = ModeExiting;
            s.Timer3.Enabled = false;
            ProgramExit(s);
        }
    }
    if (key == vk::Esc) ReturnToBrowse(s);
}

void ExitRedraw(AppState& s) {
    DrawExitQuestion(s, s.Exit.Choice);
}

// The question and the answer chosen.
std::string ExitShown(const AppState& s) {
    return JoinShown(Tr(s, kExitQuestion), s.Exit.Choice ? DrawnYes(s) : DrawnNo(s));
}

} // namespace

void AskDelete(AppState& s) {
    s.Delete.Choice = false;
    StopPlayback(s);
    if (CurrentEntry(s).IsDir()) {
        // TRANSLATORS: said when F8 is pressed on a folder.
        SayMessage(s, Tr(s, "Select file"));
        return;
    }
    s.ScreenMode = ModeDeleteConfirm;
    s.Delete.Dir = s.CurrentDir;
    s.Delete.Entry = CurrentEntry(s);
    DrawDeleteQuestion(s, ShownDeletePath(s), false);
    if (s.Sys.fs.FileExists(DeletePath(s)))
        // Kept as users know it: no blank between the name and "choose", and English in
        // Polish too.
        // TRANSLATORS: said when the delete question opens; {0} is the file's name, with
        // no blank after it. Polish says it in English.
        SayOptions(s, Tr(s, "delete file {0}choose. yes or no.", s.Delete.Entry.Name));
}

void AskExit(AppState& s) {
    if (s.VoiceActive) {
        // Whatever is being said stops at once.
        s.VoiceActive = false;
        s.Sys.speech.Release();
    }
    s.ScreenMode = ModeExitConfirm;
    s.Exit.Choice = false;
    DrawExitQuestion(s, false);
    // Kept as users know it: the blank at the end.
    // TRANSLATORS: said when Esc opens the exit question, with the answer chosen at first.
    SayOptions(s, Tr(s, "Exit program? no "));
}

constexpr KeyRun kDeleteKeys[] = {vk::Ctrl,  vk::Up,    vk::Down, vk::Left,
                                  vk::Right, vk::Enter, vk::Esc};
constexpr KeyRun kExitKeys[] = {vk::Left, vk::Right, vk::Up, vk::Down, vk::Enter, vk::Esc};

ModeBlock DeleteConfirmBlock() {
    return {.name = "delete question",
            .active = &DeleteActive,
            .keys = &DeleteKeys,
            .takes = kDeleteKeys,
            .redraw = &DeleteRedraw,
            .openKey = vk::F8,
            .open = &AskDelete,
            .shown = &DeleteShown};
}

// The Esc that asks must not answer too: the question's row comes later in the table.
ModeBlock ExitConfirmBlock() {
    return {.name = "exit question",
            .active = &ExitActive,
            .keys = &ExitKeys,
            .takes = kExitKeys,
            .redraw = &ExitRedraw,
            .openKey = vk::Esc,
            .takesKey = true,
            .open = &AskExit,
            .shown = &ExitShown};
}

void DrawDeleteQuestion(AppState& s, const std::string& path, bool choice) {
    if (!s.ListBitmap) return;
    auto& c = *s.ListBitmap;
    c.Fill(colors::Black);
    const FileEntry& e = s.Delete.Entry;
    if (choice)
        c.FillRoundRect(0, 0, kListWidth, kListHeight, 50, 50, kRed);
    else if (IsWavFile(e))
        c.FillRoundRect(0, 0, kListWidth, kListHeight, 50, 50, colors::Green);
    else if (IsMp3File(e))
        c.FillRoundRect(0, 0, kListWidth, kListHeight, 50, 50, colors::Blue);
    c.TextOut(10, 50, 63, colors::White, std::nullopt, Tr(s, kDeleteQuestion));
    c.TextOut(10, 100, 63, colors::White, std::nullopt, path);
    DrawAnswers(c, choice, DrawnYes(s), DrawnNo(s));
    ShowListPicture(s);
}

void DrawExitQuestion(AppState& s, bool choice) {
    if (!s.ListBitmap) return;
    ClearScreen(s, ClearKind::Window);
    DrawBottomLine(s, " ");
    auto& c = *s.ListBitmap;
    c.Fill(colors::Black);
    c.FillRoundRect(0, 0, kListWidth, kListHeight, 50, 50, choice ? kRed : colors::Green);
    if (const std::optional<int> x = ExitTitleX(s)) {
        Shadowed(c, *x, 50, kExitTitleHeight, colors::Black, colors::White, Tr(s, kExitQuestion),
                 kExitTitleStep);
    }
    DrawAnswers(c, choice, DrawnYes(s), DrawnNo(s));
    ShowListPicture(s);
}

void ProgramExit(AppState& s) {
    s.CueSource.clear();
    s.CueSource.shrink_to_fit();
    // The exit sound comes before the sound streams are cleared.
    PlayEffect(s, 1);
    s.SoundStreams.clear();
    s.PictureBitmap.reset();
    s.CueTones.clear();
    // From here on both question drawings return at their first test.
    s.ListBitmap.reset();
    s.LineBitmap.reset();
    s.EncoderInput.reset();
    s.PcmStream.reset();
    s.Sys.log.Write("exit", "1");
    // ProgramEnd does not derive from std::exception, so handlers for that type let it pass; a
    // catch-all on the way to main would have to rethrow it.
    throw ProgramEnd{1};
}

} // namespace halvicor
