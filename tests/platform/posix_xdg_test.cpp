/*
 * Pins down where the XDG base folders lie: an absolute variable wins, then a folder below HOME,
 * then one below the password database's home, and /tmp stands in for a user unknown to it. Tests
 * change variables only through Environment, whose destructor puts the former values back, so one
 * test's settings do not reach the next.
 */
#include "platform/posix/XdgFolders.h"
#include "support/UnknownUser.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

// Sets (or, for nullopt, removes) environment variables for one test, as they were after.
class Environment {
  public:
    void Set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name is recorded; a second Set would otherwise save the
        // test's own value as the one to restore.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that it is removed
            // again and not set to "".
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

TEST(XdgFolders, BaseFolderIsAnAbsoluteVariableElseBelowTheHome) {
    struct Case {
        std::optional<std::string> value;
        std::string config, data;
    };
    const Case cases[] = {
        {std::nullopt, "/h/.config", "/h/.local/share"},
        {"/x/base", "/x/base", "/x/base"},
        {"/x/base//", "/x/base", "/x/base"},
        {"/", "/", "/"},
        {"relative/base", "/h/.config", "/h/.local/share"}, // to be ignored
        {"", "/h/.config", "/h/.local/share"},
    };
    Environment env;
    env.Set("HOME", "/h");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        env.Set("XDG_CONFIG_HOME", c.value);
        env.Set("XDG_DATA_HOME", c.value);
        EXPECT_EQ(xdg::ConfigHome(), c.config);
        EXPECT_EQ(xdg::DataHome(), c.data);
    }
}

TEST(XdgFolders, HomeIsTheEnvironmentsElseThePasswordDatabasesElseTmp) {
    Environment env;
    env.Set("HOME", "/h");
    EXPECT_EQ(xdg::Home(), "/h");
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, since getpwuid returns static storage that a later call may overwrite.
    const std::string own = pw->pw_dir;
    for (std::optional<std::string> home :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        // An empty HOME counts as unset, so both give the same folder.
        env.Set("HOME", home);
        EXPECT_EQ(xdg::Home(), own);
    }

    if (!test_support::CanBecomeUnknownUser()) GTEST_SKIP() << "needs root for a user unknown";
    test_support::AsUnknownUser([] {
        EXPECT_EQ(xdg::Home(), "/tmp");
        EXPECT_EQ(xdg::ConfigHome(), "/tmp/.config");
        EXPECT_EQ(xdg::DataHome(), "/tmp/.local/share");
    });
}
