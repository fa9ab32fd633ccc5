/*
 * Turns the plural expression of a catalogue header into a flat list of nodes and evaluates that
 * list for a number. A header is cut down to its field, then to the form count and the expression,
 * which the parser turns into nodes, operands before the operation that uses them, so the root
 * ends up last. Evaluation starts from that root and follows the operand indexes down. A fault
 * while reading travels up as nullopt until FromHeader puts the n != 1 rule in its place; a fault
 * while evaluating gives form 0.
 */
#include "platform/i18n/PluralRule.h"

#include <algorithm>

namespace i18n {

// Recursive descent over the operators of gettext's grammar, loosest first:
// ?: (right to left), ||, &&, == !=, < > <= >=, + -, * / %, and the unary !. Every
// operand is n, a decimal number or a parenthesised expression.
class PluralRule::Parser {
  public:
    // `nodes` must come in empty: the operand indexes and depths_ both count from its first
    // element.
    Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

    // Text left over after a complete expression is a fault, so "n 1" is refused.
    bool ParseAll() {
        if (!Choice(0)) return false;
        Skip();
        return at_ == text_.size();
    }

  private:
    struct Level {
        std::string_view token;
        Op op;
    };

    void Skip() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    // On a mismatch only blanks are consumed, so callers can try one token after another at the
    // same place.
    bool Take(std::string_view token) {
        Skip();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }
    // The node just made; fails when it nests too deeply.
    bool Add(Node node) {
        // A leaf has depth 1 and "n != 1" depth 2. A chain such as "n+n+n" grows one deeper with
        // each operator though the parser's own nesting stays the same, so 64 operands pass and 65
        // are refused here.
        int depth = 0;
        for (int32_t child : {node.a, node.b, node.c})
            if (child >= 0) depth = std::max(depth, depths_[size_t(child)]);
        if (depth + 1 > kMaxDepth) return false;
        nodes_.push_back(node);
        depths_.push_back(depth + 1);
        return true;
    }
    // The root of the part just parsed. It must be saved before the next part is parsed, which
    // appends nodes of its own.
    int32_t Last() const { return int32_t(nodes_.size()) - 1; }

    // `nesting` bounds the parser's own recursion, which parentheses deepen without making a node
    // for Add to count.
    bool Choice(int nesting) {
        if (nesting > kMaxDepth || !Binary(0, nesting)) return false;
        if (!Take("?")) return true;
        const int32_t condition = Last();
        if (!Choice(nesting + 1)) return false;
        const int32_t yes = Last();
        if (!Take(":") || !Choice(nesting + 1)) return false;
        // The last branch was parsed by Choice itself, which gives the right-to-left grouping: in
        // "n==1 ? 0 : n==2 ? 1 : 2" the second choice is the third operand of the first.
        return Add({Op::Choice, 0, condition, yes, Last()});
    }

    // The binary operators by level, loosest first; each level groups left to right.
    bool Binary(size_t level, int nesting) {
        // Within a level the longer token must come first: were "<" tried before "<=", the "="
        // left over would fail as an operand.
        static const std::vector<std::vector<Level>> levels = {
            {{"||", Op::Or}},
            {{"&&", Op::And}},
            {{"==", Op::Eq}, {"!=", Op::Ne}},
            {{"<=", Op::Le}, {">=", Op::Ge}, {"<", Op::Lt}, {">", Op::Gt}},
            {{"+", Op::Add}, {"-", Op::Sub}},
            {{"*", Op::Mul}, {"/", Op::Div}, {"%", Op::Mod}},
        };
        if (level == levels.size()) return Unary(nesting);
        if (!Binary(level + 1, nesting)) return false;
        for (;;) {
            const Level* found = nullptr;
            for (const Level& l : levels[level])
                if (Take(l.token)) {
                    found = &l;
                    break;
                }
            if (!found) return true;
            // Everything joined so far on this level becomes the left operand, so "n-2-1" is
            // (n-2)-1.
            const int32_t left = Last();
            if (!Binary(level + 1, nesting)) return false;
            if (!Add({found->op, 0, left, Last()})) return false;
        }
    }

    bool Unary(int nesting) {
        if (nesting > kMaxDepth) return false;
        Skip();
        // "!=" is no negation, but it cannot start an operand either.
        if (text_.substr(at_, 1) == "!" && text_.substr(at_, 2) != "!=") {
            ++at_;
            // Takes a single operand, not a comparison: "!n==1" means (!n)==1.
            if (!Unary(nesting + 1)) return false;
            return Add({Op::Not, 0, Last()});
        }
        return Operand(nesting);
    }

    bool Operand(int nesting) {
        Skip();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == 'n') {
            ++at_;
            return Add({Op::N});
        }
        if (c >= '0' && c <= '9') {
            uint64_t value = 0;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                const uint64_t digit = uint64_t(text_[at_] - '0');
                // Tests before multiplying, so the value cannot wrap: 18446744073709551615 still
                // passes, while a last digit of 6 is refused.
                if (value > (UINT64_MAX - digit) / 10) return false;
                value = value * 10 + digit;
                ++at_;
            }
            return Add({Op::Number, value});
        }
        if (c == '(') {
            ++at_;
            return Choice(nesting + 1) && Take(")");
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
    std::vector<Node>& nodes_;
    std::vector<int> depths_;
};

// Node 2 compares nodes 0 and 1, so n = 1 gives form 0 and any other number form 1.
PluralRule::PluralRule() : nodes_{{Op::N}, {Op::Number, 1}, {Op::Ne, 0, 0, 1}} {}

std::optional<PluralRule> PluralRule::Parse(std::string_view expression, int forms) {
    if (forms < 1 || forms > kMaxForms || expression.size() > kMaxLength) return std::nullopt;
    PluralRule rule;
    // The default constructor has already filled in its three nodes; left there, they would put
    // the parser's depths out of step with the indexes.
    rule.nodes_.clear();
    rule.forms_ = forms;
    if (!Parser(expression, rule.nodes_).ParseAll() || rule.nodes_.empty()) return std::nullopt;
    return rule;
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// `key` at `from` or later, not preceded by a letter (so that "plural=" is not found
// inside "nplurals=").
size_t FindKey(std::string_view line, std::string_view key, size_t from = 0) {
    for (size_t at = line.find(key, from); at != std::string_view::npos;
         at = line.find(key, at + 1)) {
        const char before = at == 0 ? ' ' : line[at - 1];
        if (!((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z'))) return at;
    }
    return std::string_view::npos;
}

std::optional<PluralRule> ParseHeader(std::string_view header) {
    constexpr std::string_view kField = "Plural-Forms:";
    std::string_view line;
    for (size_t start = 0; start < header.size();) {
        size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        if (header.substr(start, kField.size()) == kField) {
            // The field name holds no line break, so a match ends at or before `end` and the
            // length cannot go below zero.
            line = header.substr(start + kField.size(), end - start - kField.size());
            break;
        }
        start = end + 1;
    }
    if (line.empty()) return std::nullopt;

    size_t at = FindKey(line, "nplurals=");
    if (at == std::string_view::npos) return std::nullopt;
    at += 9;
    while (at < line.size() && IsSpace(line[at]))
        ++at;
    int forms = 0;
    size_t digits = 0;
    // Three digits at most keep `forms` far from overflow; Parse checks its range.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 3) {
        forms = forms * 10 + (line[at++] - '0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;

    // Searched from behind the count, so the expression has to follow nplurals.
    at = FindKey(line, "plural=", at);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view expression = line.substr(at + 7);
    // Without a semicolon the expression runs to the end of the line.
    expression = expression.substr(0, expression.find(';'));
    return PluralRule::Parse(expression, forms);
}

} // namespace

PluralRule PluralRule::FromHeader(std::string_view header, bool* fellBack) {
    std::optional<PluralRule> rule = ParseHeader(header);
    if (fellBack) *fellBack = !rule;
    return rule ? *rule : PluralRule();
}

// For "n%10==1 ? 0 : 1", 21 leaves 1 and gets form 0, while 12 leaves 2 and gets form 1.
int PluralRule::FormFor(uint64_t n) const {
    // Evaluation is bounded by the depth the parser allowed.
    struct Evaluator {
        const std::vector<Node>& nodes;
        uint64_t n;
        // nullopt stands for a division by zero and passes up through each operation that needed
        // the value.
        std::optional<uint64_t> operator()(int32_t i) const {
            const Node& node = nodes[size_t(i)];
            switch (node.op) {
            case Op::N:
                return n;
            case Op::Number:
                return node.value;
            case Op::Not: {
                auto v = (*this)(node.a);
                if (!v) return v;
                return uint64_t(*v == 0);
            }
            case Op::Choice: {
                auto v = (*this)(node.a);
                if (!v) return v;
                // Only the chosen branch is evaluated, so a division by zero in the other does no
                // harm.
                return (*this)(*v ? node.b : node.c);
            }
            case Op::Or:
            case Op::And: {
                auto l = (*this)(node.a);
                if (!l) return l;
                // As in C, the right operand is skipped once the left one decides, and the result
                // is 0 or 1 rather than the operand's value.
                if (node.op == Op::Or && *l) return 1;
                if (node.op == Op::And && !*l) return 0;
                auto r = (*this)(node.b);
                if (!r) return r;
                return uint64_t(*r != 0);
            }
            default:
                break;
            }
            auto l = (*this)(node.a);
            auto r = (*this)(node.b);
            if (!l || !r) return std::nullopt;
            const uint64_t x = *l, y = *r;
            switch (node.op) {
            case Op::Eq:
                return uint64_t(x == y);
            case Op::Ne:
                return uint64_t(x != y);
            case Op::Lt:
                return uint64_t(x < y);
            case Op::Gt:
                return uint64_t(x > y);
            case Op::Le:
                return uint64_t(x <= y);
            case Op::Ge:
                return uint64_t(x >= y);
            case Op::Add:
                return x + y;
            case Op::Sub:
                // Unsigned, so it wraps below zero: n-2 for n = 1 is 18446744073709551615, which
                // is greater than any small number it is compared with.
                return x - y;
            case Op::Mul:
                return x * y;
            case Op::Div:
                if (y == 0) return std::nullopt;
                return x / y;
            case Op::Mod:
                if (y == 0) return std::nullopt;
                return x % y;
            default:
                return std::nullopt;
            }
        }
    };
    const std::optional<uint64_t> form = Evaluator{nodes_, n}(int32_t(nodes_.size()) - 1);
    if (!form || *form >= uint64_t(forms_)) return 0;
    return int(*form);
}

} // namespace i18n
