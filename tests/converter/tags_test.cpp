// The tag editor: the twelve fields, the typing prompt and saving into the file.
#include "Media.h"
#include "browser/Listing.h"
#include "formats/ID3v2.h"
#include "shell/Entries.h"
#include "tags/TagEditor.h"
#include <csignal>
#include <sys/resource.h>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
namespace colors = platform::colors;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

// Each test puts files into the work folder, presses F4 on one and drives the editor with keys
// alone. The checks then read back what was spoken, what was drawn, the shared state in s and the
// file on disk.
class Tags : public RecordingConverter {
  protected:
    void OpenOn(const std::string& name, int language = 0) { OpenWith(vk::F4, name, language); }
    // Enter on the current field, then the keys typed.
    void Type(const std::vector<uint16_t>& keys, uint8_t modifiers = 0) {
        for (uint16_t k : keys)
            Key(k, modifiers);
    }
    std::string Said() { return Last().second; }
    std::string Typed() {
        for (const auto& t : List().Texts)
            if (t.y == 200) return t.text;
        return "<none>";
    }
    // A tagged MP3 file: mutagen's frames with a picture, on lame's audio where there is lame.
    bool TaggedMp3(const std::string& name, const std::string& json, int version = 3,
                   int encoding = 0) {
        // Without lame, or when encoding fails, 4000 zero bytes stand in for the audio. A test
        // that needs real sound has to check for lame itself and skip.
        if (std::system("command -v lame >/dev/null") != 0 || !MakeMp3(work, name, "-b 128"))
            work.Write(name, std::string(4000, '\0'));
        return MutagenWrite(work.Dir() + name, version, encoding, json, 3000);
    }
    const std::string kTagged =
        R"({"TIT2":"Song one","TPE1":"Band","TALB":"Disc","TCON":"Rock",)"
        R"("TCOM":"Writer","TOPE":"First band","TBPM":"120","COMM":"Nice"})";
};

TEST_F(Tags, F4RefusesAnythingButAnMp3Name) {
    work.Write("a.wav", WavFile(16, 2, 44100, 4));
    work.Folder("sub");
    // The folder and the WAV file get the same answer, and the text is the English one under both
    // language settings.
    for (const char* name : {"a.wav", "sub"})
        for (int language : {0, 1}) {
            OpenOn(name, language);
            EXPECT_EQ(Said(), "MP3 tag editor Select mp3 file. ") << name << language;
            EXPECT_EQ(s.ScreenMode, ModeBrowse);
        }
}

TEST_F(Tags, WalkingTheFields) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    ASSERT_EQ(s.ScreenMode, ModeTagEditor);
    EXPECT_EQ(Said(), "Title Song one");
    EXPECT_EQ(BottomLine(), "Title - Song one");
    EXPECT_EQ(List().At(300, 10)->text, "MP3 TAG Editor.");
    EXPECT_EQ(List().At(400, 50)->text, "Song one");
    EXPECT_EQ(List().At(400, 50)->color, colors::White);
    EXPECT_EQ(List().At(400, 80)->color, colors::Gray);
    EXPECT_EQ(List().At(100, 380)->text, "OrigArtist - ");

    fp.effects.ClearHeard();
    Key(vk::Up);
    EXPECT_EQ(fp.effects.Heard().at(0).wav, s.SoundStreams[3].Data);
    EXPECT_EQ(Said(), "Title Song one") << "line 1 again";
    // The expected texts are compared letter for letter. An empty field is still spoken as its
    // label with the space after it.
    const std::vector<std::string> said = {"Artist Band",
                                           "Album Disc",
                                           "Year ",
                                           "Genri Rock",
                                           "Comment Nice",
                                           "Composer Writer",
                                           "Encoder ",
                                           "Copy right ",
                                           "Language ",
                                           "Link ",
                                           "Original Artist First band"};
    for (const auto& want : said) {
        fp.effects.ClearHeard();
        Key(vk::Down);
        EXPECT_EQ(fp.effects.Heard().at(0).wav, s.SoundStreams[4].Data);
        // The voice may not start before the sound of the move has ended, or the two would cover
        // each other.
        EXPECT_GE(fp.speech.Heard().back().startMs, fp.effects.Heard()[0].endMs);
        EXPECT_EQ(Said(), want);
    }
    Key(vk::Down);
    EXPECT_EQ(s.Tag.Item, 12);
    EXPECT_EQ(Said(), "Original Artist First band") << "line 12 again";
    // Ctrl alone repeats the current line as a single utterance. The count taken here also shows
    // that Esc adds no speech.
    const size_t before = fp.speech.Heard().size();
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(fp.speech.Heard().size(), before + 1);
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(fp.speech.Heard().size(), before + 1) << "nothing is said on the way back";
    // Leaving the editor does not reset the line number.
    EXPECT_EQ(s.Tag.Item, 12);
}

TEST_F(Tags, PolishLabels) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3", 1);
    EXPECT_EQ(Said(), "Edytor Tagów. Tytuł Song one") << "the greeting on entry only";
    struct Line {
        uint16_t item;
        const char *drawn, *said, *bottom;
    } lines[] = {
        {1, "Tytuł - ", "Tytuł Song one", "Tytuł - Song one"},
        {3, "Album  -", "Albumt Disc", "Album  -Disc"},
        {5, "Pochodzenie - ", "Pochodzenie Rock", "Pochodzenie - Rock"},
        {9, "Prawa autorskie - ", "Prawa autorskie ", "Prawa autorskie - "},
        {10, "Język - ", "Język ", "Język - "},
        {12, "Oryginalny Artysta - ", "Oryginalny artysta First band", "Oryginalny Artysta - "}};
    for (const auto& l : lines) {
        s.Tag.Item = l.item;
        Key(vk::Ctrl, ModCtrl);
        EXPECT_EQ(Said(), l.said);
        EXPECT_EQ(List().At(100, 50 + 30 * (l.item - 1))->text, l.drawn);
        EXPECT_EQ(BottomLine(), l.bottom) << "lines 10 to 12: the label alone";
    }
}

TEST_F(Tags, TheReducedKeyboard) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    Key(vk::Enter);
    ASSERT_EQ(s.ScreenMode, ModeTagEntry);
    EXPECT_EQ(Said(), "Title Song one") << "the line and its value before typing";
    EXPECT_EQ(List().At(10, 20)->text, "Enter new Title:");
    EXPECT_EQ(List().Pixel(5, 440), colors::Green);
    EXPECT_TRUE(s.Timer3.Enabled);

    // The count is compared, not the last text, because the last text would look the same if
    // nothing new were said.
    const size_t silent = fp.speech.Heard().size();
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(fp.speech.Heard().size(), silent) << "Ctrl with nothing typed says nothing";

    struct Step {
        uint16_t key;
        uint8_t modifiers;
        const char *text, *said;
        const char* character; // given to the voice as a character ("" : as a text)
    } steps[] = {
        {'H', 0, "H", "H", "H"},
        {'I', ModShift, "HI", "I", "I"},
        {'1', ModShift, "HI1", "1", "1"},
        {0x60, 0, "HI1", "1", "1"}, // keypad 0
        {0xBE, 0, "HI1", "1", "1"}, // full stop
        {vk::Left, 0, "HI1", "1", "1"},
        {'E', ModCtrl | ModAlt, "HI1E", "E", "E"}, // AltGr
        {vk::Space, 0, "HI1E ", "space", " "},
        {vk::Backspace, 0, "HI1E", "back space", ""},
    };
    for (const auto& st : steps) {
        Key(st.key, st.modifiers);
        EXPECT_EQ(s.Tag.EntryText, st.text) << st.key;
        EXPECT_EQ(Typed(), st.text);
        EXPECT_EQ(Said(), st.said);
        EXPECT_EQ(fp.speech.Heard().back().character, st.character) << st.key;
    }
    // The position is kept because Ctrl+A produces two utterances, and Said() would show just the
    // second.
    const size_t from = fp.speech.Heard().size();
    Key('A', ModCtrl);
    ASSERT_EQ(fp.speech.Heard().size(), from + 2);
    EXPECT_EQ(fp.speech.Heard()[from].text, "HI1E") << "Ctrl+A says the text first";
    EXPECT_EQ(Said(), "A");
    // The entry holds at most five characters here, HI1E and the A, so six Backspaces empty it and
    // press at least once more on nothing.
    for (int i = 0; i < 6; ++i)
        Key(vk::Backspace);
    EXPECT_EQ(s.Tag.EntryText, "");
    EXPECT_EQ(Said(), "back space") << "also on an empty text";
    // The language is switched in the middle of the entry, and the very next key has to speak in
    // the new one.
    s.UiLanguage = 1;
    Key(vk::Backspace);
    EXPECT_EQ(Said(), "cofnij");
    Key(vk::Space);
    EXPECT_EQ(Said(), "spacja");
}

TEST_F(Tags, TheTypedTextShrinksAsItGrows) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    Key(vk::Enter);
    // The height is 200 up to 7 characters, 100 from 8 to 15 and 63 from 16. Every x fits 450 -
    // length * height / 3, cut toward zero: 7 characters give 450 - 466.67, so -16, and 16 give
    // 450 - 336 = 114. A negative x means that the text begins left of the edge.
    struct Case {
        size_t length;
        int height, x;
    } cases[] = {{1, 200, 383},  {7, 200, -16}, {8, 100, 183},
                 {15, 100, -50}, {16, 63, 114}, {20, 63, 30}};
    size_t typed = 0;
    for (const auto& c : cases) {
        // The count carries over from case to case, so the same entry grows and each step is
        // checked on the way from one height to the next.
        for (; typed < c.length; ++typed)
            Key('W');
        // The text is looked up by its expected x, so finding it at all proves the position. The
        // two functions are then held to the same numbers as the drawing.
        const auto t = List().At(c.x, 200);
        ASSERT_TRUE(t) << c.length;
        EXPECT_EQ(t->height, c.height) << c.length;
        EXPECT_EQ(TypedTextHeight(c.length), c.height);
        EXPECT_EQ(TypedTextX(900, c.length), c.x);
    }
}

TEST_F(Tags, TheCueFollowsTheLength) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    Key(vk::Enter);
    EXPECT_EQ(s.Tag.EntryCue, 1) << "no characters";
    struct Case {
        size_t length;
        // The cue is the length held between 1 and 9: an empty entry gives 1 and twelve characters
        // still give 9.
        int cue;
    } cases[] = {{1, 1}, {2, 2}, {9, 9}, {12, 9}};
    for (const auto& c : cases) {
        while (s.Tag.EntryText.size() < c.length)
            Key('Q');
        EXPECT_EQ(s.Tag.EntryCue, c.cue) << c.length;
    }
    // The timer sounds the cue of that row once a second.
    fp.effects.ClearHeard();
    // 21 steps of 100 ms make 2.1 seconds, which gives two ticks of the one-second timer. Messages
    // are processed after each step so that a due tick is handled before the clock moves on.
    for (int i = 0; i < 21; ++i) {
        fp.clock.Advance(100);
        form.ProcessMessages();
    }
    ASSERT_EQ(fp.effects.Heard().size(), 2u);
    // Cues count from 1 and the tones from 0, so cue 9 is tone 8.
    EXPECT_EQ(fp.effects.Heard()[0].wav, s.CueTones[8].Data);
}

TEST_F(Tags, EnterSavesAndTheOtherFramesStay) {
    // ffprobe has to find playable audio after the save, which the zero bytes used without lame
    // cannot offer.
    if (std::system("command -v lame >/dev/null") != 0) GTEST_SKIP() << "lame is needed";
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    const PeerTag before = MutagenRead(work.Dir() + "song.mp3");
    OpenOn("song.mp3");
    Key(vk::Enter);
    Type({'N', 'E', 'W', vk::Space, 'T', '1'});
    // The time is taken from the fake clock, on which the save has to let at least 200 ms pass.
    const uint64_t t0 = fp.clock.NowMs();
    Key(vk::Enter);
    EXPECT_EQ(s.ScreenMode, ModeTagEditor);
    EXPECT_FALSE(s.Timer3.Enabled);
    EXPECT_GE(fp.clock.NowMs() - t0, 200u);
    EXPECT_EQ(Said(), "Title NEW T1") << "what the file now holds";

    PeerTag after = MutagenRead(work.Dir() + "song.mp3");
    ASSERT_EQ(after.frames.count("TIT2"), 1u);
    EXPECT_EQ(after.frames.find("TIT2")->second, "NEW T1");
    // Frame counts are compared with those read before the save. For the picture the content is
    // compared too, since a count would not show damaged data.
    for (const char* id : {"APIC", "TPE1", "TALB", "TCON", "TCOM", "TOPE", "TBPM", "COMM"})
        EXPECT_EQ(after.frames.count(id), before.frames.count(id)) << id;
    EXPECT_EQ(after.frames.find("APIC")->second, before.frames.find("APIC")->second);
    std::string out;
    EXPECT_TRUE(RunCommand("ffprobe -v error " + ShellQuote(work.Dir() + "song.mp3"), out))
        << "the audio is still there: " << out;

    // Enter with nothing typed removes the field.
    Key(vk::Down);
    // The save left the editor on the title, so one Down reaches the artist. The first Enter opens
    // the prompt and the second saves the empty text.
    Key(vk::Enter);
    Key(vk::Enter);
    EXPECT_EQ(Said(), "Artist ");
    after = MutagenRead(work.Dir() + "song.mp3");
    // The frame has to be gone, not kept with an empty text, and the title saved before must
    // survive this second save.
    EXPECT_EQ(after.frames.count("TPE1"), 0u);
    EXPECT_EQ(after.frames.count("TIT2"), 1u);
}

// Another program saves the artist while the title is being typed: the title's save
// keeps that artist.
TEST_F(Tags, ASaveKeepsWhatAnotherProgramSavedMeanwhile) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    const std::string path = work.Dir() + "song.mp3";
    OpenOn("song.mp3");
    Key(vk::Enter);
    Type({'N', 'E', 'W'});
    // This object plays the other program. It saves after the editor has read the tag, so the
    // editor's own copy still says "Band" when the title is saved.
    TID3v2 other;
    ASSERT_TRUE(other.Load(path));
    other.SetArtist("Y");
    ASSERT_TRUE(other.Save(path));
    Key(vk::Enter);
    EXPECT_EQ(Said(), "Title NEW");
    // Hearing "Y" shows that the editor took over the tag as it now is in the file and did not
    // keep the copy from opening.
    Key(vk::Down);
    EXPECT_EQ(Said(), "Artist Y");
}

// A link named like an MP3 file that leads to a text file: the save is refused, and the
// user hears so, why, and the old value.
TEST_F(Tags, ALinkToAFileWithoutAudioIsNotWritten) {
    const std::string profile = "export PATH=$HOME/bin:$PATH\n";
    work.Write("profile", profile);
    fs::create_symlink("profile", work.Path() / "cover.mp3");
    for (const auto& [language, said] :
         {std::pair{0, "The tag was not saved. The file holds no MP3 sound. Title "},
          std::pair{1, "Znacznik nie został zapisany. Plik nie zawiera dźwięku MP3. Tytuł "}}) {
        OpenOn("cover.mp3", language);
        ASSERT_EQ(s.ScreenMode, ModeTagEditor);
        Key(vk::Enter);
        Type({'X', vk::Enter});
        // The refusal, the reason and the line with its value come as one utterance. The value is
        // empty because the text file has no tag.
        EXPECT_EQ(Said(), said);
        EXPECT_EQ(s.ScreenMode, ModeTagEditor);
        // Esc returns to the file list, from which the second language opens the editor again.
        Key(vk::Esc);
    }
    // The target is read under its own name, which shows that nothing was written through the
    // link.
    std::ifstream in(work.Path() / "profile", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), profile);
}

// A save the system refuses (a file past the size limit, which holds for root too) says
// the system's reason, then the value the file still holds.
TEST_F(Tags, ASaveTheSystemRefusesSaysWhyAndTheOldValue) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    const std::string before = test_support::ReadAll(work.Dir() + "song.mp3");
    OpenOn("song.mp3");
    Key(vk::Enter);
    // The value is typed before the limit is lowered, so that only the save itself runs under it.
    Type({'N', 'E', 'W'});
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with an error
    // instead, which the editor can report.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Only the soft limit goes down, because a process without privileges may raise that again up
    // to the hard limit. The old limit is set back right after the key, before the test does
    // anything else.
    tiny.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    Key(vk::Enter);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(Said(), "The tag was not saved. The file is too large. Title Song one");
    // The failed save must leave the whole file as it was, byte for byte, with no part of the new
    // tag in it.
    EXPECT_EQ(test_support::ReadAll(work.Dir() + "song.mp3"), before);
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(Said(), "Title Song one") << "said once, with the save";
}

// The tag is read when the editor opens and at a save, not per key: keys cost no reading
// of a hostile tag, and a file gone meanwhile still shows what was read.
TEST_F(Tags, TheTagIsReadOnOpeningAndAtASaveNotPerKey) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    // With the file gone from its path, a key that read the tag again could not find "Band" any
    // more.
    fs::rename(work.Path() / "song.mp3", work.Path() / "moved.mp3");
    Key(vk::Down);
    EXPECT_EQ(Said(), "Artist Band");
    Key(vk::Enter);
    EXPECT_EQ(Said(), "Artist Band");
    Key('X');
    // A repaint during typing is part of the check: it may not read the file either, and Esc
    // afterwards still says the value from opening.
    form.Dispatch({platform::EventType::Paint});
    Key(vk::Esc);
    EXPECT_EQ(Said(), "Artist Band");
    // The save reads it again: from the file as the save left it.
    fs::rename(work.Path() / "moved.mp3", work.Path() / "song.mp3");
    TID3v2 other;
    ASSERT_TRUE(other.Load(work.Dir() + "song.mp3"));
    // The editor still holds "Disc" for the album, so hearing "Other" at the end can come only
    // from the reading done at the save.
    other.SetAlbum("Other");
    ASSERT_TRUE(other.Save(work.Dir() + "song.mp3"));
    Key(vk::Up);
    EXPECT_EQ(Said(), "Title Song one");
    Key(vk::Enter);
    Type({'T', vk::Enter});
    EXPECT_EQ(Said(), "Title T");
    Key(vk::Down);
    Key(vk::Down);
    EXPECT_EQ(Said(), "Album Other");
}

// The folder is read again while a value is typed (a conversion's last tick) after the
// edited file went: the cursor falls on the next file, and the save must not write there.
TEST_F(Tags, TheSaveGoesToTheFileTheEditorOpenedOn) {
    ASSERT_TRUE(TaggedMp3("a.mp3", kTagged));
    ASSERT_TRUE(TaggedMp3("b.mp3", kTagged));
    const std::string other = test_support::ReadAll(work.Dir() + "b.mp3");
    OpenOn("a.mp3");
    Key(vk::Enter);
    Type({'N', 'E', 'W'});
    fs::remove(work.Path() / "a.mp3");
    RereadCurrentFolder(s);
    // This confirms the setup: the cursor now stands on b.mp3 while the prompt still belongs to
    // a.mp3. Without it the checks below would prove nothing.
    ASSERT_EQ(CurrentEntry(s).Name, "b.mp3");
    Key(vk::Enter);
    EXPECT_EQ(test_support::ReadAll(work.Dir() + "b.mp3"), other);
    // The save must not bring the removed file back either.
    EXPECT_FALSE(fs::exists(work.Path() / "a.mp3"));
}

TEST_F(Tags, EscWhileTypingKeepsTheFile) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    const std::string before = [&] {
        std::ifstream in(work.Path() / "song.mp3", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    OpenOn("song.mp3");
    Key(vk::Enter);
    Type({'X', 'Y'});
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, ModeTagEditor);
    // The timer has to stop with the prompt, or its cue would go on sounding in the field list.
    EXPECT_FALSE(s.Timer3.Enabled);
    EXPECT_EQ(Said(), "Title Song one");
    EXPECT_EQ(List().At(300, 10)->text, "MP3 TAG Editor.") << "the editor's screen";
    std::ifstream in(work.Path() / "song.mp3", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    // The editor's keys work on.
    Key(vk::Down);
    EXPECT_EQ(Said(), "Artist Band");
}

TEST_F(Tags, TextsOutsideLatin1AreShownAsTheyAre) {
    // Version 4 with encoding 3 stores the text as UTF-8. The defaults, version 3 and encoding 0,
    // mean Latin-1, which has no letters such as ż, ł or ę.
    ASSERT_TRUE(TaggedMp3("song.mp3", R"({"TIT2":"Zażółć gęślą"})", 4, 3));
    OpenOn("song.mp3");
    EXPECT_EQ(Said(), "Title Zażółć gęślą");
    EXPECT_EQ(List().At(400, 50)->text, "Zażółć gęślą");
}

TEST_F(Tags, UntaggedFilesAndFoldersNamedLikeMp3) {
    // The file holds no tag at all. The editor opens all the same, with an empty value that is
    // still drawn as a text of its own.
    work.Write("plain.mp3", std::string(3000, 'x'));
    OpenOn("plain.mp3");
    EXPECT_EQ(Said(), "Title ");
    EXPECT_EQ(List().At(400, 50)->text, "");
    Key(vk::Esc);

    // This folder's name ends in .mp3, so it gets past the check that turned "sub" away. The
    // editor opens but draws its heading alone, with no fields.
    work.Folder("x.mp3");
    const size_t before = fp.speech.Heard().size();
    OpenOn("x.mp3");
    EXPECT_EQ(s.ScreenMode, ModeTagEditor);
    EXPECT_EQ(fp.speech.Heard().size(), before) << "a folder: nothing said";
    ASSERT_EQ(List().Texts.size(), 1u);
    EXPECT_EQ(List().Texts[0].text, "MP3 TAG Editor.");
    // Typing and Enter there write nothing.
    Key(vk::Enter);
    Type({'A', vk::Enter});
    EXPECT_EQ(s.ScreenMode, ModeTagEditor);
    EXPECT_TRUE(fs::is_directory(work.Path() / "x.mp3"));
    EXPECT_TRUE(fs::is_empty(work.Path() / "x.mp3"));
}

TEST_F(Tags, RepaintsDrawTheCurrentScreen) {
    ASSERT_TRUE(TaggedMp3("song.mp3", kTagged));
    OpenOn("song.mp3");
    Key(vk::Down);
    Silence();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(Said(), "Artist Band");
    Key(vk::Enter);
    Key('Z');
    // The count is taken after Z, so that the speech of that key is not mistaken for speech from
    // the repaint.
    const size_t before = fp.speech.Heard().size();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(fp.speech.Heard().size(), before) << "the prompt says nothing";
    EXPECT_EQ(List().At(10, 20)->text, "Enter new Artist:");
    EXPECT_EQ(Typed(), "Z");
}

} // namespace
} // namespace halvicor::test
