// Where the settings file is kept, and a working folder that has gone away.
#include "Fixture.h"
#include "settings/Settings.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

using Settings = Converter;

// A folder deleted or unmounted under the program has no path (the system reports an
// empty one): its settings are neither read from nor written to "/".
TEST_F(Settings, AGoneWorkingFolderIsSaidAndNothingIsWritten) {
    Start();
    const bool rootHadOne = fs::exists("/config.ini");
    fp.fs.WorkDir = "";
    ASSERT_EQ(SettingsPath(s), "") << "never the root's config.ini";
    EXPECT_FALSE(LoadSettings(s, SettingsPath(s)));
    const std::pair<int, const char*> langs[] = {
        {0, "The program's folder is gone: the settings were not saved."},
        {1, "Katalog programu nie istnieje: ustawień nie zapisano."},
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
    EXPECT_FALSE(fs::exists(work.Path() / "config.ini"));
    EXPECT_EQ(fs::exists("/config.ini"), rootHadOne);
    // The folder back: the settings go there again.
    fp.fs.WorkDir = work.Path().string();
    Key(vk::F5);
    Key(vk::Esc);
    EXPECT_TRUE(fs::exists(work.Path() / "config.ini"));
}

} // namespace
} // namespace halvicor::test
