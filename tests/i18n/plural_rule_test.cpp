/*
 * Checks how a plural expression and a number of forms become a rule that maps a count to a form
 * index. Parse takes the expression and the number of forms directly and gives nothing when it
 * refuses either. FromHeader reads both out of a catalogue header and gives a usable rule even for
 * a bad one, reporting the substitution through a flag. The tests cover evaluation first, then
 * refusals, then headers.
 */
#include "platform/i18n/PluralRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using i18n::PluralRule;

namespace {

// 22 gives form 1, as it ends in 2 and 22%100 is at least 20; 12 ends in 2 as well, but 12%100
// lies between 10 and 19, so it gives form 2.
const char* const kPolish = "(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
// Unlike the Polish rule, 21 gives form 0 here, while 11 is kept out by n%100!=11 and gives form
// 2.
const char* const kRussian =
    "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

} // namespace

TEST(PluralRule, EvaluatesTheLanguagesRulesAndEveryOperator) {
    struct Case {
        std::string expression;
        int forms;
        std::vector<std::pair<uint64_t, int>> formFor;
    };
    // Each case holds an expression, its number of forms, and pairs of a count and the form
    // expected for it.
    const std::vector<Case> cases = {
        {"n != 1", 2, {{0, 1}, {1, 0}, {2, 1}}},
        {"n > 1", 2, {{0, 0}, {1, 0}, {2, 1}}},
        {kPolish,
         3,
         {{0, 2},
          {1, 0},
          {2, 1},
          {4, 1},
          {5, 2},
          {12, 2},
          {14, 2},
          {22, 1},
          {25, 2},
          {112, 2},
          {122, 1},
          {1001, 2}}},
        {kRussian,
         3,
         {{1, 0}, {11, 2}, {21, 0}, {101, 0}, {111, 2}, {2, 1}, {12, 2}, {22, 1}, {5, 2}, {0, 2}}},
        {"0", 1, {{0, 0}, {1, 0}, {7, 0}}},
        // && binds tighter than ||, and comparisons tighter than both.
        {"n==1 || n==2 && 0", 2, {{1, 1}, {2, 0}}},
        // Left to right: (2-1)-1 and (8/2)/2, not 2-(1-1) and 8/(2/2).
        {"2-1-1", 3, {{0, 0}}},
        {"8/2/2 == 2", 2, {{0, 1}}},
        {"1 + 2 * 3 == 7", 2, {{0, 1}}},
        {"n%3", 3, {{3, 0}, {4, 1}, {5, 2}}},
        {"!n", 2, {{0, 1}, {5, 0}}},
        {"!!n", 2, {{0, 0}, {5, 1}}},
        {"n<2 ? 0 : n<=3 ? 1 : n>=10 ? 2 : 3", 4, {{1, 0}, {3, 1}, {9, 3}, {10, 2}}},
        {"(n == 1) ? (0) : ((1))", 2, {{1, 0}, {2, 1}}},
        {"\tn\n!=  1 ", 2, {{1, 0}, {3, 1}}},
        // Unsigned, as gettext computes: 1-2 is a very large number.
        {"n-2 > 5", 2, {{1, 1}, {3, 0}}},
        // A division by zero, and a result past the forms, give form 0.
        {"n/0", 2, {{4, 0}}},
        {"1 + n%(n-n)", 2, {{4, 0}}},
        {"n", 2, {{1, 1}, {7, 0}}},
        // The number 18446744073709551615 is the largest there is.
        {"n == 18446744073709551615", 2, {{UINT64_MAX, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        const auto rule = PluralRule::Parse(c.expression, c.forms);
        // An assertion that ends the test, because the lines below dereference the rule.
        ASSERT_TRUE(rule) << c.expression;
        EXPECT_EQ(rule->Forms(), c.forms);
        for (auto [n, form] : c.formFor)
            EXPECT_EQ(rule->FormFor(n), form) << c.expression << " for " << n;
    }
}

TEST(PluralRule, RefusesMalformedTooDeepAndTooLongExpressions) {
    // The last five are well-formed apart from their size: nesting or chains 70 deep, 300
    // additions, and a lone n followed by 1100 blanks. 18446744073709551616 is one more than 64
    // bits can hold.
    const std::vector<std::string> malformed = {
        "",
        "n +",
        "(n",
        "n)",
        "n ? 1",
        "n ? 1 :",
        "x",
        "n = 1",
        "n == = 1",
        "- n",
        "n !! 1",
        "n 1",
        "18446744073709551616",
        "n;",
        Repeat("(", 70) + "n" + Repeat(")", 70),
        Repeat("!", 70) + "n",
        Repeat("n ? 0 : ", 70) + "1",
        Repeat("n+", 300) + "n",
        "n" + Repeat(" ", 1100),
    };
    // Two forms is a valid number, so a refusal here comes from the expression.
    for (const std::string& e : malformed)
        EXPECT_FALSE(PluralRule::Parse(e, 2)) << e;
    // Nesting within the bound is fine.
    EXPECT_TRUE(PluralRule::Parse(Repeat("(", 30) + "n" + Repeat(")", 30), 2));
    EXPECT_TRUE(PluralRule::Parse(Repeat("n+", 30) + "n", 2));
    // "0" parses with one form in the first test, so here it is the number of forms that is
    // refused.
    for (int forms : {0, -1, PluralRule::kMaxForms + 1})
        EXPECT_FALSE(PluralRule::Parse("0", forms)) << forms;
}

TEST(PluralRule, ReadsTheHeaderAndFallsBackToNNotOne) {
    bool fellBack = true;
    const PluralRule polish = PluralRule::FromHeader(
        std::string("Language: pl\nPlural-Forms: nplurals=3; plural=") + kPolish + ";\n",
        &fellBack);
    // The flag started as true, so FromHeader has to clear it on success as well as set it on
    // failure.
    EXPECT_FALSE(fellBack);
    EXPECT_EQ(polish.Forms(), 3);
    EXPECT_EQ(polish.FormFor(22), 1);

    // Without the closing semicolon, and without blanks.
    const PluralRule french =
        PluralRule::FromHeader("Plural-Forms:nplurals=2;plural=n>1", &fellBack);
    EXPECT_FALSE(fellBack);
    // For 0, n>1 gives form 0 where the fallback n != 1 would give 1, so this shows that the
    // header's own rule is in use.
    EXPECT_EQ(french.FormFor(0), 0);

    // A header counts as a whole or not at all: with nplurals=3 and a broken plural, the 3 is
    // dropped too and the rule has two forms. The order of the two fields matters, and
    // X-Plural-Forms is not taken for Plural-Forms.
    for (const char* header :
         {"", "Language: pl\n", "Plural-Forms: nplurals=3; plural=n%;\n",
          "Plural-Forms: nplurals=; plural=n != 1;\n", "Plural-Forms: plural=n>1; nplurals=2;\n",
          "X-Plural-Forms: nplurals=1; plural=0;\n", "Plural-Forms: nplurals=99; plural=0;\n"}) {
        const PluralRule rule = PluralRule::FromHeader(header, &fellBack);
        EXPECT_TRUE(fellBack) << header;
        EXPECT_EQ(rule.Forms(), 2) << header;
        EXPECT_EQ(rule.FormFor(1), 0) << header;
        EXPECT_EQ(rule.FormFor(5), 1) << header;
    }
}
