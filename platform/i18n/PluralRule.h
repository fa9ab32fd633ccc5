// The plural rule of a catalogue: which of its forms follows a number, as its
// "Plural-Forms:" header says in gettext's C-like expression language.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace i18n {

class PluralRule {
  public:
    // The rule of English and of a catalogue without a usable header: two forms, n != 1.
    PluralRule();

    // The expression alone ("n%10==1 ? 0 : 1") with its number of forms; nullopt when it
    // is malformed, nests too deeply, is too long, or `forms` is not 1 to kMaxForms.
    static std::optional<PluralRule> Parse(std::string_view expression, int forms);
    // From a catalogue's header: its "Plural-Forms: nplurals=N; plural=EXPR;" line. Any
    // fault (no such line, a malformed one) gives the n != 1 rule, and `fellBack` says so.
    static PluralRule FromHeader(std::string_view header, bool* fellBack = nullptr);

    int Forms() const { return forms_; }
    // The form for n, always below Forms(): a result past the forms, or a division by
    // zero, gives form 0 as gettext does.
    int FormFor(uint64_t n) const;

    static constexpr int kMaxForms = 16;
    static constexpr size_t kMaxLength = 1024; // characters of an expression
    static constexpr int kMaxDepth = 64;       // nesting of its operations

  private:
    enum class Op : uint8_t {
        N,
        Number,
        Not,
        Or,
        And,
        Eq,
        Ne,
        Lt,
        Gt,
        Le,
        Ge,
        Add,
        Sub,
        Mul,
        Div,
        Mod,
        Choice
    };
    struct Node {
        Op op;
        uint64_t value = 0;             // of a Number
        int32_t a = -1, b = -1, c = -1; // operands, as indexes into nodes_
    };
    class Parser;

    std::optional<uint64_t> Eval(int32_t node) const;

    std::vector<Node> nodes_; // the root is the last
    int forms_ = 2;
};

} // namespace i18n
