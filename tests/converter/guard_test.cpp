// What an event that fails leaves the user with.
#include "Fixture.h"
#include "shell/Dispatcher.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

using Guard = Converter;

TEST_F(Guard, MemoryThatRunsOutIsSaidInTheUsersLanguageAndTheListComesBack) {
    work.Folder("music");
    Start();
    struct {
        int language;
        const char* said;
    } cases[] = {{0, "Not enough memory."}, {1, "Za mało pamięci."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        s.UiLanguage = c.language;
        Key(vk::F2);
        ASSERT_EQ(s.ScreenMode, ModeDrive);
        fp.fs.OutOfMemoryReads = 1; // the drive's root cannot be listed
        Silence();
        Key(vk::Enter);
        EXPECT_EQ(Last().second, c.said);
        ASSERT_FALSE(fp.messageBox.Texts.empty());
        EXPECT_EQ(fp.messageBox.Texts.back(), c.said);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        EXPECT_EQ(Names(), (std::vector<std::string>{"music"})) << "listed again";
        EXPECT_EQ(fp.window.Pixel(30, 10), platform::colors::Aqua) << "and drawn";
    }
}

} // namespace
} // namespace halvicor::test
