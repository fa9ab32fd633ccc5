#include "TForm1.h"
#include "ModeTable.h"
#include "browser/Drives.h"
#include "conversion/Conversion.h"
#include "encoder/LameKSM.h"
#include "formats/ID3v2.h"
#include "settings/Settings.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <algorithm>
#include <exception>
#include <new>

namespace halvicor {

using platform::EventType;

namespace {
constexpr int kSoundStreamCount = 30;
const char* const kMakerWebAddress = "www.tovimark.pl";

// Counts a handler while it runs, however it ends.
struct Running {
    explicit Running(int& count) : count_(count) { ++count_; }
    ~Running() { --count_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    int& count_;
};
} // namespace

TForm1::TForm1(AppState& state) : s_(state) {
    s_.Modes = ModeTable();
    s_.Pump = this;
    // A program we started that ends wakes the loop, which looks at it at once.
    s_.Sys.launcher.SetEndListener([&window = s_.Sys.window] { window.Wake(); });
}

TForm1::~TForm1() {
    s_.Sys.launcher.SetEndListener(nullptr);
    if (s_.Pump == this) s_.Pump = nullptr;
}

std::string TForm1::Caption() {
    return std::string("Halvicor 2 v2.0 - ") + kMakerWebAddress;
}

bool TForm1::Show(std::string& error) {
    return s_.Sys.window.Open(Caption(), 800, 600, error);
}

void TForm1::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc& e) {
        OutOfMemory(e);
    } catch (const std::exception& e) {
        ShowMessage(s_, ErrorText(s_, e));
    }
}

// Memory ran out in the middle of an event: said, and back to the list. A conversion under
// way keeps its screen; it ends its own way.
void TForm1::OutOfMemory(const std::bad_alloc& e) {
    try {
        ShowMessage(s_, ErrorText(s_, e));
        if (s_.ScreenMode == ModeBusy || s_.ScreenMode == ModeExiting ||
            s_.ScreenMode == ModeFolderConvert || s_.EncodeProgress != 100)
            return;
        s_.Timer3.Enabled = false; // the typing cue of the tag editor
        ReturnToBrowse(s_);
    } catch (const std::exception&) {
        // Still too little for the list: it is drawn again at the next event.
    }
}

void TForm1::FormCreate() {
    // A step that fails ends the sequence; its error is shown at once and said after the
    // title (which would cut it off), and the window stays open.
    try {
        auto& s = s_;
        s.ListBitmap = s.Sys.window.CreateCanvas(kListWidth, kListHeight);
        s.LineBitmap = s.Sys.window.CreateCanvas(kLineWidth, kLineHeight);
        s.PictureBitmap = s.Sys.window.CreateCanvas(0, 0);
        s.ListTop = 0;
        s.ListRow = 0;
        s.CurrentDir = StartDirectory(s);
        s.Drive.Cursor = 1;
        s.VoiceActive = false;
        s.Timer1.Enabled = false;
        s.Timer2.Enabled = false;
        s.Tag.Editor = std::make_unique<TID3v2>();
        s.PcmStream = std::make_unique<MemoryStream>();
        s.EncoderInput = std::make_unique<MemoryStream>();
        s.Mp3Encoder = std::make_unique<TLameKSM>();
        RemoveStaleDecodeFolders();
        s.ScreenMode = ModeBrowse;
        s.EncodeProgress = 100;
        s.Options.Item = 1;
        s.Help.Item = 1;
        s.Tag.Item = 1;
        s.Info.WavItem = 1;
        s.BitrateTable = {96, 128, 160, 192, 256, 320, 160, 192, 256, 320};
        s.Help.MakerWebAddress = kMakerWebAddress;
        CreateCueTones(s);
        LoadCueSource(s);
        BuildCueTones(s);
        s.Exit.Choice = false;
        s.Options.FilesVoiceName = SelectVoice(s, LowByte(s.FilesVoiceIndex));
        s.Options.DirsVoiceName = SelectVoice(s, LowByte(s.DirsVoiceIndex));
        s.Options.OptionsVoiceName = SelectVoice(s, LowByte(s.OptionsVoiceIndex));
        // Without voices the program is silent: the window says why.
        if (s.VoiceTokens.empty()) ShowScreenMessage(s, s.Sys.speech.WhyNoVoices());
        s.UiLanguage = 0;
        s.SoundStreams.assign(kSoundStreamCount, MemoryStream{});
        LoadEffects(s);
        RecordProgramInfo(s);
        LoadPicture(s);
    } catch (const std::exception& e) {
        s_.StartupError = ErrorText(s_, e);
        ShowMessageBox(s_, s_.StartupError);
    }
}

namespace {

constexpr MarkedText kNoSpeechService =
    // TRANSLATORS: shown on the window and said at start; {0} is the speech back end's
    // own reason, in English.
    N_("The system speech service cannot be reached ({0}); the built-in voice speaks "
       "instead.");

// `text` as a line of its own after `before`.
std::string WithLine(const std::string& before, const std::string& text) {
    return before.empty() ? text : before + "\n" + text;
}

} // namespace

void TForm1::on_activate() {
    Guarded([this] {
        if (!LoadSettings(s_, SettingsPath(s_))) ApplyDefaultSettings(s_);
        // Kept as users know it: the title as it has always been said, "blinds" and all.
        // TRANSLATORS: the program's title, said each time its window is activated.
        SpeakText(s_, LowByte(s_.OptionsVoiceIndex), Tr(s_, "Halvicor for blinds"));
        // In the language just read; it stays on the window until a key.
        if (!s_.SpeechProblem.empty()) {
            const std::string text = Tr(s_, kNoSpeechService, s_.SpeechProblem);
            s_.SpeechProblem.clear();
            s_.StartupError = WithLine(s_.StartupError, text);
            ShowScreenMessage(s_, WithLine(s_.ScreenMessage, text));
        }
        // How to keep the screen reader's voice out of this window: said once, not shown.
        std::string said = s_.StartupError;
        if (s_.ScreenReaderRunning) {
            s_.ScreenReaderRunning = false;
            // TRANSLATORS: said once after the title when Orca runs. Ctrl+Orca key+Space
            // opens Orca's preferences for this application; name its "Enable speech"
            // check box and its "Speech" page as Orca's own translation names them.
            said = WithLine(said,
                            Tr(s_, "A screen reader is running, so two voices may speak at once. "
                                   "To silence it in this program only, press Ctrl+Orca key+Space "
                                   "here and turn off \"Enable speech\" on the \"Speech\" page."));
        }
        if (!said.empty()) {
            SpeakText(s_, LowByte(s_.OptionsVoiceIndex), said);
            s_.StartupError.clear();
        }
    });
    // Without a sound device nothing can be said, not even this: the window says it, once,
    // in the language just read (the audio back end has told stderr why).
    if (!s_.Sys.audio.IsOpen() && !s_.NoSoundShown) {
        s_.NoSoundShown = true;
        // TRANSLATORS: shown on the window at start when there is no sound device.
        const std::string text = Tr(s_, "No sound device: nothing can be heard.");
        if (!text.empty()) ShowScreenMessage(s_, WithLine(s_.ScreenMessage, text));
    }
}

void TForm1::key_down(uint16_t& key, uint8_t modifiers) {
    KeyDown(s_, key, modifiers);
}

void TForm1::on_paint() {
    RedrawMode(s_);
}

void TForm1::FormResize() {
    if (s_.ScreenMode != ModeExiting) RedrawMode(s_);
}

void TForm1::FormDeactivate() {}

void TForm1::BrailleLost() {
    SpeakText(s_, LowByte(s_.OptionsVoiceIndex), Tr(s_, "The braille display is gone."));
}

void TForm1::Dispatch(const platform::Event& e) {
    Running running(handlers_);
    Guarded([&] {
        switch (e.type) {
        case EventType::KeyDown: {
            uint16_t key = e.key;
            key_down(key, e.modifiers);
            break;
        }
        case EventType::Paint:
            on_paint();
            break;
        case EventType::Resize:
            FormResize();
            break;
        case EventType::Activate:
            on_activate();
            break;
        case EventType::Deactivate:
            FormDeactivate();
            break;
        case EventType::Quit:
            running_ = false;
            break;
        case EventType::BrailleLost:
            BrailleLost();
            break;
        }
    });
    ShowBraille(s_);
    s_.Sys.window.Flush();
}

// The timers are the rows': each fires whatever screen is current, in the table's order.
// A timer whose work has ended fires at once, but only from the loop itself: inside a
// handler that lets events through (the encoding's last chunk) the work is not over until
// that handler returns.
void TForm1::FireDueTimers() {
    uint64_t now = s_.Sys.clock.NowMs();
    for (const ModeBlock& row : s_.Modes) {
        const ModeTimer& timer = row.timer;
        if (!timer.state) continue;
        WindowTimer& t = s_.*timer.state;
        if (!t.Enabled) continue;
        if (t.NextDueMs == 0) t.NextDueMs = now + timer.intervalMs;
        const bool done = timer.done && timer.done(s_);
        if (done ? handlers_ > 0 : now < t.NextDueMs) continue;
        t.NextDueMs = now + timer.intervalMs;
        Running running(handlers_);
        Guarded([&] { timer.tick(s_); });
        ShowBraille(s_);
        s_.Sys.window.Flush();
    }
}

int TForm1::NextTimerDelayMs() {
    uint64_t now = s_.Sys.clock.NowMs();
    int64_t best = -1;
    for (const ModeBlock& row : s_.Modes) {
        if (!row.timer.state) continue;
        WindowTimer& t = s_.*row.timer.state;
        if (!t.Enabled) {
            t.NextDueMs = 0;
            continue;
        }
        if (t.NextDueMs == 0) t.NextDueMs = now + row.timer.intervalMs;
        const bool done = row.timer.done && row.timer.done(s_);
        int64_t d = t.NextDueMs > now && !done ? int64_t(t.NextDueMs - now) : 0;
        if (best < 0 || d < best) best = d;
    }
    return int(best);
}

void TForm1::RunTurn(std::optional<platform::Event> first) {
    // The paint and resize events of one turn make one redraw, at the place of the first
    // of them: each would read the folder again.
    bool paint = false, resize = false;
    auto redraw = [&] {
        if (paint)
            Dispatch({EventType::Paint});
        else if (resize)
            Dispatch({EventType::Resize});
        paint = resize = false;
    };
    for (auto e = first ? first : s_.Sys.window.PollEvent(); e; e = s_.Sys.window.PollEvent()) {
        if (e->type == EventType::Paint) {
            paint = true;
        } else if (e->type == EventType::Resize) {
            resize = true;
        } else {
            redraw();
            Dispatch(*e);
        }
    }
    redraw();
    FireDueTimers();
}

void TForm1::ProcessMessages() {
    RunTurn(std::nullopt);
}

int TForm1::WaitMs() {
    // After the turn, so that a sound it started keeps the device awake.
    const int timers = NextTimerDelayMs(), audio = s_.Sys.audio.Rest();
    if (timers < 0) return audio;
    return audio < 0 ? timers : std::min(timers, audio);
}

int TForm1::Run() {
    // Nothing to do waits without a time-out: for a key, a sound's end to let the device
    // rest, a timer that is on, or a wake (a program we started that ends).
    while (running_)
        RunTurn(s_.Sys.window.WaitEvent(WaitMs()));
    return exitCode_;
}

} // namespace halvicor
