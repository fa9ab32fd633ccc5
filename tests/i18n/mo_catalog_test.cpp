#include "MoImage.h"
#include "platform/i18n/MoCatalog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using i18n::MoCatalog;
using i18n_test::kUtf8Header;
using i18n_test::MoImage;
using namespace std::string_literals;

namespace {

std::optional<MoCatalog> Parsed(std::string image) {
    std::string error;
    auto catalog = MoCatalog::Parse(std::move(image), error);
    EXPECT_TRUE(catalog) << error;
    return catalog;
}

std::string Refusal(std::string image) {
    std::string error;
    EXPECT_FALSE(MoCatalog::Parse(std::move(image), error));
    return error;
}

std::string Fixture(const char* name) {
    return test_support::ReadAll(std::string(HALVICOR_I18N_FIXTURES) + "/" + name);
}

} // namespace

// msgfmt's own output, in its three shapes: the machine's byte order with a hash table,
// the other byte order, and no hash table.
TEST(MoCatalog, ReadsWhatMsgfmtWritesInEitherByteOrder) {
    for (const char* name : {"program/locale/pl.mo", "big/pl.mo", "nohash/pl.mo"}) {
        SCOPED_TRACE(name);
        const std::string image = Fixture(name);
        ASSERT_FALSE(image.empty());
        auto c = Parsed(image);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Find(std::nullopt, "Options"), "Opcje");
        // Blanks kept as they are.
        EXPECT_EQ(c->Find(std::nullopt, "Change drive"), "Zmień  dysk");
        EXPECT_EQ(c->Find(std::nullopt, "MP3 BitRate "), "MP3 Bit Rate ");
        // One English text, two translations by context; without one, neither.
        EXPECT_EQ(c->Find("drawn answer", "YES"), "TAK");
        EXPECT_EQ(c->Find("said delete answer", "YES"), "YES");
        EXPECT_EQ(c->Find(std::nullopt, "YES"), std::nullopt);
        EXPECT_EQ(c->Find("drawn answer", "NO"), std::nullopt);
        // The catalogue's own rule picks the form.
        EXPECT_FALSE(c->PluralFellBack());
        EXPECT_EQ(c->Plural().Forms(), 3);
        EXPECT_EQ(c->FindPlural(std::nullopt, "{0} bit", 1), "{0} bit");
        EXPECT_EQ(c->FindPlural(std::nullopt, "{0} bit", 3), "{0} bity");
        EXPECT_EQ(c->FindPlural(std::nullopt, "{0} bit", 13), "{0} bitów");
        EXPECT_EQ(c->FindPlural("refusal", "It has {0} channel; up to 2 can be converted.", 5),
                  "Ma {0} kanałów; można przekonwertować najwyżej 2.");
        // A singular message is not a plural one, nor the other way round.
        EXPECT_EQ(c->FindPlural(std::nullopt, "Options", 2), std::nullopt);
        EXPECT_EQ(c->Find(std::nullopt, "{0} bit"), "{0} bit");
        // Untranslated and fuzzy messages are not in the file; the header is no message.
        EXPECT_EQ(c->Find(std::nullopt, "finish"), std::nullopt);
        EXPECT_EQ(c->Find(std::nullopt, "converting"), std::nullopt);
        EXPECT_EQ(c->Find(std::nullopt, ""), std::nullopt);
        EXPECT_NE(c->Header().find("Language: pl"), std::string_view::npos);
        EXPECT_EQ(c->Messages().size(), 9u);
    }
}

TEST(MoCatalog, RefusesBrokenLayoutsWithTheReason) {
    const std::string good = MoImage({{"", kUtf8Header}, {"Options", "Opcje"}});
    ASSERT_TRUE(Parsed(good));

    EXPECT_NE(Refusal(good.substr(0, 27)).find("too short"), std::string::npos);
    std::string magic = good;
    magic[0] = 'X';
    EXPECT_NE(Refusal(magic).find("magic"), std::string::npos);
    std::string revision = good;
    i18n_test::PutWord(revision, 4, 2u << 16, false);
    EXPECT_NE(Refusal(revision).find("revision"), std::string::npos);
    // Revision 1 (with system-dependent strings, which are not read) is taken.
    i18n_test::PutWord(revision, 4, 1u << 16, false);
    EXPECT_TRUE(Parsed(revision));

    std::string count = good;
    i18n_test::PutWord(count, 8, 1000, false);
    EXPECT_NE(Refusal(count).find("tables"), std::string::npos);
    i18n_test::PutWord(count, 8, MoCatalog::kMaxMessages + 1, false);
    EXPECT_NE(Refusal(count).find("too many"), std::string::npos);
    std::string table = good;
    i18n_test::PutWord(table, 16, 0xfffffff0u, false);
    EXPECT_NE(Refusal(table).find("tables"), std::string::npos);

    // A text's offset past the end, and a length that would wrap around.
    std::string offset = good;
    i18n_test::PutWord(offset, 28 + 8 + 4, uint32_t(good.size()), false);
    EXPECT_NE(Refusal(offset).find("outside"), std::string::npos);
    std::string length = good;
    i18n_test::PutWord(length, 28 + 16 + 8, 0xffffffffu, false);
    EXPECT_NE(Refusal(length).find("outside"), std::string::npos);

    EXPECT_NE(Refusal(MoImage({{"", "Content-Type: text/plain; charset=ISO-8859-2\n"},
                               {"Options", "Opcje"}}))
                  .find("ISO-8859-2"),
              std::string::npos);
    EXPECT_NE(Refusal(std::string(MoCatalog::kMaxImage + 1, '\0')).find("too large"),
              std::string::npos);
}

TEST(MoCatalog, TakesOddButSafeContentAsGettextWould) {
    // Big-endian by hand; no header at all: n != 1 and UTF-8.
    auto plain = Parsed(MoImage({{"Options", "Opcje"}, {"a\0b"s, "x\0y"s}}, true));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->PluralFellBack());
    EXPECT_EQ(plain->Find(std::nullopt, "Options"), "Opcje");
    EXPECT_EQ(plain->FindPlural(std::nullopt, "a", 2), "y");

    auto c = Parsed(MoImage({
        {"", kUtf8Header},
        {"Options", "Opcje"},
        {"Options", "Second"}, // the first of a key counts
        {"bad", "\xff"
                "ok\xc3"},                                // repaired, not passed on
        {"Single", "one\0two"s},                          // a singular text ends at its zero
        {"{0} file\0{0} files"s, "{0} plik\0{0} pliki"s}, // a form missing
        {"{0} dir\0{0} dirs"s, "\0{0} katalogi\0{0} katalogów"s}, // an empty form
    }));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Find(std::nullopt, "Options"), "Opcje");
    EXPECT_EQ(c->Find(std::nullopt, "bad"), "\xef\xbf\xbdok\xef\xbf\xbd");
    EXPECT_EQ(c->Find(std::nullopt, "Single"), "one");
    EXPECT_EQ(c->FindPlural(std::nullopt, "{0} file", 2), "{0} pliki");
    EXPECT_EQ(c->FindPlural(std::nullopt, "{0} file", 5), std::nullopt);
    EXPECT_EQ(c->FindPlural(std::nullopt, "{0} dir", 1), std::nullopt);
    EXPECT_EQ(c->FindPlural(std::nullopt, "{0} dir", 5), "{0} katalogów");
    ASSERT_EQ(c->Messages().size(), 5u);
    EXPECT_EQ(c->Messages()[3].idPlural, "{0} files");
}

// Every cut of a real catalogue, and every byte of its header and tables changed, is either
// refused or read, within the image (the sanitizers watch the reads).
TEST(MoCatalog, SurvivesEveryTruncationAndEveryHeaderByte) {
    const std::string image = Fixture("nohash/pl.mo");
    ASSERT_GT(image.size(), 100u);
    std::string error;
    for (size_t n = 0; n < image.size(); ++n)
        MoCatalog::Parse(image.substr(0, n), error);
    const size_t tables = std::min<size_t>(image.size(), 28 + 2 * 8 * 10);
    for (size_t at = 0; at < tables; ++at)
        for (int value : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::string changed = image;
            changed[at] = char(value);
            if (auto c = MoCatalog::Parse(changed, error)) {
                for (const auto& m : c->Messages())
                    for (auto form : m.forms)
                        EXPECT_LE(form.size(), image.size());
            }
        }
}
