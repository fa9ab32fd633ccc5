// What an event that fails leaves the user with.
#include "Fixture.h"
#include "shell/Dispatcher.h"
#include "shell/Messages.h"
#include "support/Fifo.h"
#include <cerrno>
#include <system_error>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

using Guard = Converter;

// Makes events fail on purpose and checks that the user gets the reason in the chosen language,
// spoken and in a message box alike, and can then go on working. Two tests send the failing key
// through the whole program; the last one asks SystemReason and ErrorText directly, on a fake
// platform without starting the program. The language is switched between rounds on the same
// state, so a text has to follow the language of the moment.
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
        // Armed after F2, so that the drive screen opens normally. Just one read fails, and the
        // listing that follows the message succeeds.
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

// A system error that ends an event is said with the system's reason in the user's
// language, never the file toolkit's English text: F3 on a pipe named like a WAV file.
TEST_F(Guard, ASystemErrorIsSaidInTheUsersLanguage) {
    test_support::Fifo pipe(work / "pipe.wav");
    Start();
    for (const auto& [language, said] :
         {std::pair{0, "It is not a regular file."}, std::pair{1, "To nie jest zwykły plik."}}) {
        s.UiLanguage = language;
        test_support::Select(s, "pipe.wav");
        // Emptied each round, so that a box left from the other language cannot satisfy the check.
        fp.messageBox.Texts.clear();
        Key(vk::F3);
        ASSERT_FALSE(fp.messageBox.Texts.empty());
        EXPECT_EQ(fp.messageBox.Texts.back(), said);
        EXPECT_EQ(Last().second, said);
        ReturnToBrowse(s);
    }
    // Opening a pipe for reading normally waits for a writer, so F3 has to turn the pipe down
    // without being held there.
    EXPECT_FALSE(pipe.ReaderWasHeld());
}

TEST(SystemReasons, TheCommonErrorsInBothLanguages) {
    const TempDir program{"halvicor", test_support::BesideCatalogues{HALVICOR_TEST_LOCALE_DIR}};
    platform::fake::FakePlatform fp;
    fp.fs.ProgramDir = program.Path().string();
    AppState s(fp.Get());
    // EXDEV, 18 on Linux, stands for the errors that have no wording of their own and are given by
    // number.
    struct {
        int error;
        const char *english, *polish;
    } cases[] = {
        {ENOENT, "There is no such file or folder.", "Nie ma takiego pliku ani katalogu."},
        {EACCES, "Permission denied.", "Brak uprawnień."},
        {ENOSPC, "There is no space left on the drive.", "Na dysku nie ma już miejsca."},
        {EROFS, "The drive is read-only.", "Dysk jest tylko do odczytu."},
        {EINVAL, "It is not a regular file.", "To nie jest zwykły plik."},
        {ENAMETOOLONG, "The name is too long.", "Nazwa jest za długa."},
        {EXDEV, "The system reported error 18.", "System zgłosił błąd 18."},
    };
    for (const auto& c : cases) {
        s.UiLanguage = 0;
        EXPECT_EQ(SystemReason(s, c.error), c.english);
        // The exception's own text, with its "Cannot open", gives way to the reason for its code.
        EXPECT_EQ(ErrorText(s, std::system_error(c.error, std::generic_category(), "Cannot open")),
                  c.english);
        s.UiLanguage = 1;
        EXPECT_EQ(SystemReason(s, c.error), c.polish);
    }
}

} // namespace
} // namespace halvicor::test
