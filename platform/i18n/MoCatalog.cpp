/*
 * Parses a gettext .mo image into messages and looks up their translations. Parse checks the
 * header and the bounds of both tables before it reads an entry, indexes each message by its key,
 * then checks the charset and takes the plural rule from the header text. Lookup rebuilds the same
 * key from context and id, and Find and FindPlural pick a form. The forms are views into image_ or
 * repaired_, so those two must live as long as the messages.
 */
#include "platform/i18n/MoCatalog.h"
#include "platform/text/Utf8.h"

#include <cstring>

namespace i18n {

namespace {

constexpr uint32_t kMagic = 0x950412de;
// What kMagic reads as when the file has the other byte order.
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderSize = 28;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t Swap(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

class Image {
  public:
    explicit Image(std::string_view bytes) : bytes_(bytes) {}

    bool Swapped() const { return swapped_; }
    void SetSwapped(bool swapped) { swapped_ = swapped; }

    // The 32-bit word at `offset`, which must lie inside.
    uint32_t Word(uint64_t offset) const {
        uint32_t v;
        // Copied, because offsets from the file need not be aligned for a uint32_t.
        std::memcpy(&v, bytes_.data() + offset, 4);
        return swapped_ ? Swap(v) : v;
    }
    bool Holds(uint64_t offset, uint64_t length) const {
        // Subtracts, so that a huge length cannot wrap a sum. In 100 bytes, offset 90 with length
        // 20 fails, since only 10 remain.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // The text of table entry `i` of the table at `table`; nullopt when it lies outside.
    std::optional<std::string_view> Text(uint32_t table, uint32_t i) const {
        // An entry is a length word, then an offset word: entry 2 of a table at 28 lies at 44. The
        // caller must have checked that the table is inside, as Word tests nothing.
        const uint64_t entry = uint64_t(table) + uint64_t(i) * 8;
        const uint32_t length = Word(entry), offset = Word(entry + 4);
        if (!Holds(offset, length)) return std::nullopt;
        return bytes_.substr(offset, length);
    }

  private:
    std::string_view bytes_;
    bool swapped_ = false;
};

// The parts of `text` between zero bytes (one part when it has none).
std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> parts;
    // A zero at the end yields a last empty part, and the result has at least one part, so callers
    // may take [0] untested.
    for (size_t start = 0;;) {
        const size_t zero = text.find('\0', start);
        if (zero == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, zero - start));
        start = zero + 1;
    }
}

// The charset the header names, empty when it names none.
std::string Charset(std::string_view header) {
    constexpr std::string_view kKey = "charset=";
    const size_t field = header.find("Content-Type:");
    if (field == std::string_view::npos) return {};
    std::string_view line = header.substr(field);
    // Kept to this one line, so that charset= in a later header field is not taken.
    line = line.substr(0, line.find('\n'));
    const size_t at = line.find(kKey);
    if (at == std::string_view::npos) return {};
    std::string name;
    for (char c : line.substr(at + kKey.size())) {
        if (c == ' ' || c == '\t' || c == ';' || c == '\r') break;
        name += c;
    }
    return name;
}

} // namespace

std::optional<MoCatalog> MoCatalog::Parse(std::string bytes, std::string& error) {
    if (bytes.size() > kMaxImage) {
        error = "the file is too large for a catalogue";
        return std::nullopt;
    }
    MoCatalog catalog;
    // On the heap, because the views must survive a move of the catalogue, and a short string may
    // keep its characters inside the object.
    catalog.image_ = std::make_unique<const std::string>(std::move(bytes));
    // A deque, whose emplace_back leaves the earlier strings where they are.
    catalog.repaired_ = std::make_unique<std::deque<std::string>>();
    Image image(*catalog.image_);
    if (!image.Holds(0, kHeaderSize)) {
        error = "not a catalogue: too short";
        return std::nullopt;
    }
    const uint32_t magic = image.Word(0);
    if (magic != kMagic && magic != kMagicSwapped) {
        error = "not a catalogue: no .mo magic number";
        return std::nullopt;
    }
    image.SetSwapped(magic == kMagicSwapped);
    if ((image.Word(4) >> 16) > 1) {
        error = "a catalogue of an unknown revision";
        return std::nullopt;
    }
    const uint32_t count = image.Word(8), originals = image.Word(12), translations = image.Word(16);
    if (count > kMaxMessages) {
        error = "a catalogue of too many messages";
        return std::nullopt;
    }
    if (!image.Holds(originals, uint64_t(count) * 8) ||
        !image.Holds(translations, uint64_t(count) * 8)) {
        error = "a damaged catalogue: its tables run past the end";
        return std::nullopt;
    }

    catalog.messages_.reserve(count);
    bool haveHeader = false;
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> original = image.Text(originals, i);
        const std::optional<std::string_view> translated = image.Text(translations, i);
        if (!original || !translated) {
            error = "a damaged catalogue: a text lies outside the file";
            return std::nullopt;
        }
        const std::vector<std::string_view> ids = Split(*original);
        const std::string_view key = ids[0];
        // The entry with the empty key is the header; the first one counts, and none is kept as a
        // message.
        if (key.empty()) {
            if (!haveHeader) catalog.header_ = Split(*translated)[0];
            haveHeader = true;
            continue;
        }
        // Of duplicate keys the first wins.
        if (catalog.byKey_.count(key)) continue;

        Message m;
        // menu\4Open splits into context menu and id Open; the key in byKey_ keeps both, as Lookup
        // builds it.
        const size_t eot = key.find('\4');
        if (eot != std::string_view::npos) m.context = key.substr(0, eot);
        m.id = eot == std::string_view::npos ? key : key.substr(eot + 1);
        if (ids.size() > 1) m.idPlural = ids[1];
        m.forms = Split(*translated);
        // Without a plural id only the first form counts; Split gives at least one, so this never
        // adds an empty form.
        if (!m.idPlural) m.forms.resize(1);
        for (std::string_view& form : m.forms)
            if (!utf8::IsValidUtf8(form))
                form = catalog.repaired_->emplace_back(utf8::ToValidUtf8(form));
        catalog.byKey_.emplace(key, catalog.messages_.size());
        catalog.messages_.push_back(std::move(m));
    }

    // ASCII is UTF-8 too (msginit writes it for a catalogue of English texts).
    const std::string charset = Charset(catalog.header_);
    std::string lower = charset;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!lower.empty() && lower != "utf-8" && lower != "utf8" && lower != "ascii" &&
        lower != "us-ascii") {
        error = "the catalogue is in " + charset + ", not UTF-8";
        return std::nullopt;
    }
    catalog.plural_ = PluralRule::FromHeader(catalog.header_, &catalog.pluralFellBack_);
    return catalog;
}

const MoCatalog::Message* MoCatalog::Lookup(std::optional<std::string_view> context,
                                            std::string_view id) const {
    if (!context && id.empty()) return nullptr; // that key is the header's
    std::string key;
    if (context) {
        key.reserve(context->size() + 1 + id.size());
        key.append(*context).append(1, '\4').append(id);
        // id now views the local key, which lives until the find below is done. An empty context
        // gives \4Open, a different key from plain Open.
        id = key;
    }
    const auto found = byKey_.find(id);
    return found == byKey_.end() ? nullptr : &messages_[found->second];
}

std::optional<std::string_view> MoCatalog::Find(std::optional<std::string_view> context,
                                                std::string_view id) const {
    const Message* m = Lookup(context, id);
    // An empty translation counts as untranslated, so the caller can fall back to its own text.
    if (!m || m->forms[0].empty()) return std::nullopt;
    return m->forms[0];
}

std::optional<std::string_view> MoCatalog::FindPlural(std::optional<std::string_view> context,
                                                      std::string_view id, uint64_t n) const {
    const Message* m = Lookup(context, id);
    if (!m || !m->idPlural) return std::nullopt;
    const size_t form = size_t(plural_.FormFor(n));
    // If the rule names form 2 and the message has only forms 0 and 1, it counts as untranslated.
    if (form >= m->forms.size() || m->forms[form].empty()) return std::nullopt;
    return m->forms[form];
}

} // namespace i18n
