#include "FolderConversion.h"
#include "AppState.h"
#include "conversion/Conversion.h"
#include "conversion/Jobs.h"
#include "encoder/LameKSM.h"
#include "formats/FileAccess.h"
#include "platform/text/Utf8.h"
#include "shell/BrailleChannel.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "shell/Messages.h"
#include "shell/Screen.h"
#include "shell/Tr.h"
#include "shell/Voice.h"

#include <memory>
#include <optional>
#include <set>

namespace halvicor {

using platform::Color;
namespace colors = platform::colors;

namespace {

constexpr Color kRed{255, 0, 0};
// A tool whose output has not grown for this long has hung, as for one file.
constexpr uint64_t kToolSilenceMs = 60000;
constexpr uint64_t kSayEveryMs = 1000;

// Where a decoding's file stands.
enum DecodeStep { Preparing = 1, Decoding, Finishing };

void Say(AppState& s, const std::string& text) {
    SpeakText(s, LowByte(s.OptionsVoiceIndex), text);
}

// The questions

std::string QuestionTitle(const AppState& s) {
    const uint64_t n = s.Batch.Files.size();
    if (s.Batch.Phase == BatchState::AskingStop)
        // TRANSLATORS: the question Esc asks while the folder's files are converted (F7),
        // drawn at the top and said with the answer chosen at first.
        return Tr(s, "Stop converting?");
    if (s.Batch.ToMp3)
        // TRANSLATORS: the question F7 asks on a WAV file, drawn at the top and said with
        // the answer chosen at first; {0} is the number of WAV files in the folder.
        return TrN(s, "Convert {0} WAV file to MP3?", "Convert {0} WAV files to MP3?", n, n);
    // TRANSLATORS: the question F7 asks on an MP3 file; {0} is the number of MP3 files.
    return TrN(s, "Convert {0} MP3 file to WAV?", "Convert {0} MP3 files to WAV?", n, n);
}

std::string DrawnAnswer(const AppState& s, bool yes) {
    return yes ? TrC(s, "drawn answer", "YES") : TrC(s, "drawn answer", "NO");
}
std::string SaidAnswer(const AppState& s, bool yes) {
    return yes ? TrC(s, "said delete answer", "YES") : TrC(s, "said delete answer", "NO");
}

// Drawn as the delete question is: the colour of the files' kind (red for yes), the
// question, the folder, and the chosen answer large.
void DrawQuestion(AppState& s) {
    if (!s.ListBitmap) return;
    auto& c = *s.ListBitmap;
    const BatchState& b = s.Batch;
    c.Fill(colors::Black);
    c.FillRoundRect(0, 0, kListWidth, kListHeight, 50, 50,
                    b.Choice ? kRed : (b.ToMp3 ? colors::Green : colors::Blue));
    const std::string title = QuestionTitle(s);
    c.TextOut(10, 50, c.FittingHeight(10, 63, title), colors::White, std::nullopt, title);
    const std::string folder = utf8::ToValidUtf8(b.Dir);
    c.TextOut(10, 100, c.FittingHeight(10, 63, folder), colors::White, std::nullopt, folder);
    const std::string yes = DrawnAnswer(s, true), no = DrawnAnswer(s, false);
    DrawAnswers(c, b.Choice, yes, no);
    ShowListPicture(s);
}

void AskQuestion(AppState& s) {
    s.Batch.Choice = false;
    DrawQuestion(s);
    Say(s, QuestionTitle(s) + " " + SaidAnswer(s, false));
}

void SwitchChoice(AppState& s) {
    s.Batch.Choice = !s.Batch.Choice;
    DrawQuestion(s);
    Say(s, SaidAnswer(s, s.Batch.Choice));
}

// The progress

std::string ProgressText(const AppState& s) {
    // TRANSLATORS: said once a second while the folder's files are converted (F7), and
    // shown on the bottom line; {0} files of {1} are done.
    return Tr(s, "converting {0} of {1}", s.Batch.Finished, s.Batch.Files.size());
}

void DrawProgress(AppState& s) {
    const BatchState& b = s.Batch;
    const size_t n = b.Files.empty() ? 1 : b.Files.size();
    ShowProgress(s, static_cast<uint8_t>(100 * b.Finished / n));
    DrawBottomLine(s, ProgressText(s));
}

void SayProgress(AppState& s) {
    s.Batch.SaidAtMs = s.Sys.clock.NowMs();
    Say(s, ProgressText(s));
}

// The work

std::string ReasonOf(const AppState& s, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DecodedWavError& e) {
        return DecodedWavReason(s, e.kind);
    } catch (const std::exception& e) {
        return ErrorText(s, e);
    } catch (...) {
    }
    return "";
}

DecodeSlot* SlotOf(BatchState& b, size_t file) {
    for (auto& slot : b.Slots)
        if (slot->file == file) return slot.get();
    return nullptr;
}

void Finish(AppState& s, size_t file, bool converted, const std::string& reason = {}) {
    BatchState& b = s.Batch;
    BatchFile& f = b.Files[file];
    if (f.step == BatchFile::Done) return;
    f.step = BatchFile::Done;
    f.converted = converted;
    f.reason = reason;
    ++b.Finished;
    --b.Working;
    if (converted) {
        ++b.Converted;
        s.Sys.log.Write("converted", f.target);
    }
    if (DecodeSlot* slot = SlotOf(b, file)) {
        if (slot->tool.Id != 0) {
            slot->tool.Launcher.End(slot->tool.Id);
            slot->tool.Id = 0;
        }
        if (!slot->folder.path.empty()) RemoveScratch(slot->folder.path);
        slot->file = DecodeSlot::kFree;
    }
}

DecodeSlot* FreeSlot(BatchState& b) {
    return SlotOf(b, DecodeSlot::kFree);
}

void StartFile(AppState& s, size_t i, const std::shared_ptr<const TLameKSM>& base) {
    BatchState& b = s.Batch;
    BatchFile& f = b.Files[i];
    f.step = BatchFile::Working;
    ++b.Working;
    s.Sys.log.Write("convert", f.source, f.target);
    if (b.ToMp3) {
        const EncoderChoice choice = EncoderChoiceOf(s);
        b.Pool->Submit(i, [base, choice, source = f.source,
                           target = f.target](const std::atomic<bool>& cancelled) {
            JobResult r;
            r.value = EncodeWavFile(*base, choice, source, target,
                                    [&cancelled] { return cancelled.load(); });
            return r;
        });
        return;
    }
    DecodeSlot* slot = FreeSlot(b);
    slot->file = i;
    slot->sizeBefore = -1;
    try {
        MakePrivateFolder(slot->folder);
    } catch (const std::exception& e) {
        Finish(s, i, false, ErrorText(s, e));
        return;
    }
    f.decodeStep = Preparing;
    b.Pool->Submit(i, [source = f.source, folder = slot->folder.path](const std::atomic<bool>&) {
        PrepareDecode(source, folder);
        return JobResult{};
    });
}

// Keeps as many files under way as there are encoders, unless asked to stop.
void StartMore(AppState& s) {
    BatchState& b = s.Batch;
    std::shared_ptr<const TLameKSM> base;
    while (!b.Stopping && b.Working < b.AtOnce && b.Next < b.Files.size()) {
        const size_t i = b.Next++;
        if (b.Files[i].step != BatchFile::Waiting) continue;
        if (b.ToMp3 && !base) {
            auto settings = std::make_shared<TLameKSM>();
            if (s.Mp3Encoder) settings->Assign(*s.Mp3Encoder);
            base = std::move(settings);
        }
        StartFile(s, i, base);
    }
}

void StartTool(AppState& s, size_t file, DecodeSlot& slot) {
    const platform::ProcessStart started = s.Sys.launcher.Start(DecodeToolArgs(slot.folder.path));
    if (started.error != 0) {
        Finish(s, file, false, ToolStartReason(s, started.error));
        return;
    }
    slot.tool.Id = started.id;
    slot.sizeBefore = -1;
    slot.grewAtMs = s.Sys.clock.NowMs();
    s.Batch.Files[file].decodeStep = Decoding;
}

void TakeResults(AppState& s) {
    BatchState& b = s.Batch;
    if (!b.Pool) return;
    for (JobResult& r : b.Pool->Take()) {
        BatchFile& f = b.Files[r.file];
        if (f.step != BatchFile::Working) continue;
        if (b.ToMp3) {
            const auto* wav = std::any_cast<WavOutcome>(&r.value);
            if (r.error || !wav)
                Finish(s, r.file, false, ReasonOf(s, r.error));
            else if (wav->kind == WavOutcome::Converted)
                Finish(s, r.file, true);
            else
                Finish(s, r.file, false, WavOutcomeReason(s, *wav));
            continue;
        }
        if (r.error) {
            Finish(s, r.file, false, ReasonOf(s, r.error));
        } else if (f.decodeStep == Finishing) {
            Finish(s, r.file, true);
        } else if (DecodeSlot* slot = SlotOf(b, r.file)) {
            StartTool(s, r.file, *slot);
        }
    }
}

// Each tool as the single decoding watches its one: waited for while its output grows.
void WatchTools(AppState& s) {
    BatchState& b = s.Batch;
    for (auto& owned : b.Slots) {
        DecodeSlot& slot = *owned;
        if (slot.file == DecodeSlot::kFree || slot.tool.Id == 0) continue;
        const size_t file = slot.file;
        const platform::ProcessStatus status = s.Sys.launcher.Poll(slot.tool.Id);
        const std::optional<uint64_t> size = files::SizeOf(ScratchWav(slot.folder.path));
        const int64_t now = size ? int64_t(*size) : -1;
        if (status.kind == platform::ProcessStatus::Running) {
            const uint64_t clock = s.Sys.clock.NowMs();
            if (now != slot.sizeBefore) slot.grewAtMs = clock;
            slot.sizeBefore = now;
            if (clock >= slot.grewAtMs && clock - slot.grewAtMs >= kToolSilenceMs)
                Finish(s, file, false, Tr(s, "the decoder stopped answering."));
            continue;
        }
        slot.tool.Id = 0;
        std::string why = ToolEndReason(s, status);
        if (why.empty() && now <= 0) why = Tr(s, "lame wrote no WAV file.");
        if (!why.empty()) {
            Finish(s, file, false, why);
            continue;
        }
        b.Files[file].decodeStep = Finishing;
        b.Pool->Submit(file, [folder = slot.folder.path,
                              target = b.Files[file].target](const std::atomic<bool>&) {
            try {
                FinishDecode(folder, target);
            } catch (...) {
                RemoveScratch(folder);
                throw;
            }
            return JobResult{};
        });
    }
}

std::string Summary(const AppState& s) {
    const BatchState& b = s.Batch;
    std::string failed;
    size_t failures = 0;
    for (const BatchFile& f : b.Files) {
        if (f.step != BatchFile::Done || f.converted) continue;
        if (failures++) failed += ", ";
        // TRANSLATORS: a file that could not be converted in the list after "... could
        // not be: "; {0} is its name, {1} why, in sentences of their own.
        failed += Tr(s, "{0} ({1})", f.name, f.reason);
    }
    if (failures == 0)
        // TRANSLATORS: said when the folder's files (F7) have all been converted.
        return TrN(s, "{0} file converted", "{0} files converted", b.Converted, b.Converted);
    // TRANSLATORS: said and shown in a box when some of the folder's files (F7) could not
    // be converted; {0} were converted, {1} could not be, {2} lists them with why.
    return TrN(s, "{0} converted, {1} could not be: {2}", "{0} converted, {1} could not be: {2}",
               failures, b.Converted, failures, failed);
}

void End(AppState& s) {
    BatchState& b = s.Batch;
    s.Timer4.Enabled = false;
    b.Pool.reset();
    b.Slots.clear();
    const bool failures = b.Converted < b.Finished;
    const std::string text = Summary(s);
    b.Phase = BatchState::Idle;
    s.ScreenMode = ModeBrowse;
    FolderChanged(s);
    if (s.ScreenMode == ModeBrowse && s.ScreenMessage.empty()) RedrawMode(s);
    if (failures)
        ShowMessage(s, text);
    else
        SpeakMessage(s, LowByte(s.OptionsVoiceIndex), text);
}

bool Over(const BatchState& b) {
    return b.Working == 0 && (b.Stopping || b.Next >= b.Files.size());
}

void Start(AppState& s) {
    BatchState& b = s.Batch;
    b.Phase = BatchState::Running;
    b.Next = b.Finished = b.Converted = b.Working = 0;
    b.Stopping = false;
    // Two files that would make the same file are not both converted: the first is.
    std::set<std::string> targets;
    size_t left = 0;
    for (BatchFile& f : b.Files) {
        f.source = b.Dir + f.raw;
        f.target = b.ToMp3 ? Mp3TargetName(f.source) : WavTargetName(f.source);
        if (targets.insert(f.target).second) {
            ++left;
            continue;
        }
        f.step = BatchFile::Done;
        // TRANSLATORS: why a file of the folder (F7) is not converted; {0} is the name
        // of the file it would make.
        f.reason = Tr(s, "Another file of this folder is converted to {0}.",
                      utf8::ToValidUtf8(f.target.substr(b.Dir.size())));
        ++b.Finished;
    }
    b.AtOnce = WorkerCount(left);
    b.Pool = std::make_unique<WorkerPool>(unsigned(b.AtOnce),
                                          [&window = s.Sys.window] { window.Wake(); });
    if (!b.ToMp3)
        for (size_t i = 0; i < b.AtOnce; ++i)
            b.Slots.push_back(std::make_unique<DecodeSlot>(s.Sys.launcher));
    StartMore(s);
    s.Timer4.Enabled = true;
    SayProgress(s);
    DrawProgress(s);
    if (Over(b)) End(s);
}

// The row

bool Active(const AppState& s) {
    return s.ScreenMode == ModeFolderConvert;
}

bool Asking(const BatchState& b) {
    return b.Phase == BatchState::Asking || b.Phase == BatchState::AskingStop;
}

void Back(AppState& s) {
    s.Batch.Phase = BatchState::Idle;
    s.Batch.Files.clear();
    ReturnToBrowse(s);
}

void BackToProgress(AppState& s) {
    s.Batch.Phase = BatchState::Running;
    DrawProgress(s);
}

void QuestionKeys(AppState& s, uint16_t key, uint8_t modifiers) {
    BatchState& b = s.Batch;
    if (CtrlState(modifiers)) {
        DrawQuestion(s);
        Say(s, SaidAnswer(s, b.Choice));
    }
    if (key == vk::Up || key == vk::Down || key == vk::Left || key == vk::Right) SwitchChoice(s);
    const bool stopQuestion = b.Phase == BatchState::AskingStop;
    if (key == vk::Enter) {
        if (!stopQuestion) {
            if (b.Choice)
                Start(s);
            else
                Back(s);
            return;
        }
        BackToProgress(s);
        if (b.Choice) {
            b.Stopping = true;
            // TRANSLATORS: said when the folder's conversion (F7) is asked to stop.
            Say(s, Tr(s, "The files under way are finished; no more are started."));
            if (Over(b)) End(s);
        } else {
            SayProgress(s);
        }
    }
    if (key == vk::Esc) {
        if (stopQuestion) {
            BackToProgress(s);
            SayProgress(s);
        } else {
            Back(s);
        }
    }
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    BatchState& b = s.Batch;
    if (Asking(b)) {
        QuestionKeys(s, key, modifiers);
        return;
    }
    if (CtrlState(modifiers)) SayProgress(s);
    if (key == vk::Esc && !b.Stopping) {
        b.Phase = BatchState::AskingStop;
        AskQuestion(s);
    }
}

void Redraw(AppState& s) {
    if (Asking(s.Batch))
        DrawQuestion(s);
    else
        DrawProgress(s);
}

std::string Shown(const AppState& s) {
    if (Asking(s.Batch)) return JoinShown(QuestionTitle(s), DrawnAnswer(s, s.Batch.Choice));
    return ProgressText(s);
}

} // namespace

void AskConvertFolder(AppState& s) {
    const FileEntry current = CurrentEntry(s);
    const bool wav = IsWavFile(current);
    if (!wav && !IsMp3File(current)) {
        bool any = false;
        for (int32_t i = 0; i <= s.LastIndex && !any; ++i)
            any = IsWavFile(s.FileList[size_t(i)]) || IsMp3File(s.FileList[size_t(i)]);
        // TRANSLATORS: said when F7 is pressed on a folder of a folder that has WAV or MP3
        // files, and when it has none.
        SpeakMessage(s, LowByte(s.OptionsVoiceIndex),
                     any ? Tr(s, "Select a WAV or MP3 file.")
                         : Tr(s, "There is no WAV or MP3 file here."));
        return;
    }
    BatchState& b = s.Batch;
    b.Phase = BatchState::Asking;
    b.ToMp3 = wav;
    b.Dir = s.CurrentDir;
    b.Files.clear();
    for (int32_t i = 0; i <= s.LastIndex; ++i) {
        const FileEntry& e = s.FileList[size_t(i)];
        if (wav ? IsWavFile(e) : IsMp3File(e)) {
            BatchFile f;
            f.name = e.Name;
            f.raw = e.RawName;
            b.Files.push_back(std::move(f));
        }
    }
    s.ScreenMode = ModeFolderConvert;
    AskQuestion(s);
}

bool FolderConversionNews(const AppState& s) {
    const BatchState& b = s.Batch;
    if (b.Pool && b.Pool->HasResults()) return true;
    for (const auto& slot : b.Slots)
        if (slot->tool.Id != 0 && slot->tool.Launcher.HasEnded(slot->tool.Id)) return true;
    return false;
}

void FolderConversionTick(AppState& s) {
    BatchState& b = s.Batch;
    if (b.Phase != BatchState::Running && b.Phase != BatchState::AskingStop) {
        s.Timer4.Enabled = false;
        return;
    }
    TakeResults(s);
    WatchTools(s);
    TakeResults(s);
    StartMore(s);
    if (Over(b)) {
        End(s);
        return;
    }
    if (b.Phase != BatchState::Running) return;
    if (s.Sys.clock.NowMs() - b.SaidAtMs >= kSayEveryMs) SayProgress(s);
    DrawProgress(s);
}

constexpr KeyRun kKeys[] = {vk::Ctrl, vk::Up, vk::Down, vk::Left, vk::Right, vk::Enter, vk::Esc};

ModeBlock FolderConversionBlock() {
    return {.name = "folder conversion",
            .active = &Active,
            .keys = &Keys,
            .takes = kKeys,
            .redraw = &Redraw,
            .openKey = vk::F7,
            .stopsPlayback = true,
            .takesKey = true,
            .open = &AskConvertFolder,
            .timer = {&AppState::Timer4, 1000, &FolderConversionTick, &FolderConversionNews},
            .shown = &Shown};
}

} // namespace halvicor
