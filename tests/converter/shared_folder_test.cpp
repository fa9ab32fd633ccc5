// The settings and a tag saved in a folder other users share: another user's link there is
// not followed, and the user hears why nothing was saved.
#include "Media.h"
#include "support/UnknownUser.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
using test_support::ReadAll;

class InASharedFolder : public RecordingConverter {
  protected:
    void SetUp() override {
        // CI runs as root, who can be another user; elsewhere there is nobody to be.
        if (!test_support::CanBecomeUnknownUser()) GTEST_SKIP() << "needs root for another user";
        RecordingConverter::SetUp();
        work.Folder("share");
        ASSERT_EQ(chmod((work / "share").c_str(), 01777), 0);
    }
    // Another user, in a child process of their own, makes share/`name` a link to `to`.
    void PlantInShare(const std::string& name, const std::string& to) {
        const int fd = open((work / "share").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        test_support::AsUnknownUser(
            [&] { ASSERT_EQ(symlinkat(to.c_str(), fd, name.c_str()), 0) << std::strerror(errno); });
        close(fd);
    }
    bool IsLink(const std::string& name) { return fs::is_symlink(work.Path() / name); }
};

TEST_F(InASharedFolder, SettingsAreNotWrittenThroughAnotherUsersLink) {
    const std::string notes = work.Write("home/notes.txt", "my notes");
    PlantInShare("config.ini", notes);
    fp.fs.WorkDir = work / "share"; // the program started there
    const std::pair<int, const char*> langs[] = {
        {0, "config.ini here is another user's link: the settings were not saved."},
        {1, "config.ini jest tu dowiązaniem innego użytkownika: ustawień nie zapisano."},
    };
    for (const auto& [lang, text] : langs) {
        s.UiLanguage = lang;
        Key(vk::F5);
        Silence();
        Key(vk::Esc);
        EXPECT_EQ(Last(), std::make_pair(int(s.OptionsVoiceIndex), std::string(text)));
        EXPECT_EQ(fp.messageBox.Texts.back(), text);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        Silence();
    }
    EXPECT_EQ(ReadAll(notes), "my notes");
    EXPECT_TRUE(IsLink("share/config.ini"));
}

TEST_F(InASharedFolder, ATagIsNotSavedThroughAnotherUsersLink) {
    // MPEG audio, which a save through a link of the user's own would go into.
    std::string frames;
    for (int i = 0; i < 4; ++i)
        frames += std::string("\xFF\xFB\x90\x64") + std::string(413, '\x11');
    const std::string real = work.Write("home/song.mp3", frames);
    const std::string before = ReadAll(real);
    PlantInShare("song.mp3", real);
    s.CurrentDir = work.Dir() + "share/";
    const std::pair<int, const char*> langs[] = {
        {0, "The tag was not saved. The file is another user's link. Title "},
        {1, "Znacznik nie został zapisany. Plik jest dowiązaniem innego użytkownika. Tytuł "},
    };
    for (const auto& [lang, text] : langs) {
        OpenWith(vk::F4, "song.mp3", lang);
        ASSERT_EQ(s.ScreenMode, ModeTagEditor);
        Key(vk::Enter);
        Key('A');
        Key(vk::Enter);
        EXPECT_EQ(Heard().back(), text);
        EXPECT_EQ(s.ScreenMode, ModeTagEditor);
        Key(vk::Esc);
    }
    EXPECT_TRUE(ReadAll(real) == before);
    EXPECT_TRUE(IsLink("share/song.mp3"));
}

} // namespace
} // namespace halvicor::test
