// A compiled GNU gettext catalogue (.mo file) in memory.
//
// The program reads its catalogues itself rather than through libintl: its language is
// its own setting (an index in config.ini), not the system locale, and libintl chooses
// its catalogue by setlocale and LANGUAGE and finds nothing unless that locale is
// installed on the machine.
#pragma once

#include "platform/i18n/PluralRule.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace i18n {

class MoCatalog {
  public:
    // One message of the catalogue.
    struct Message {
        std::optional<std::string_view> context;
        std::string_view id;
        std::optional<std::string_view> idPlural;
        std::vector<std::string_view> forms; // one for a singular message
    };

    // Reads a whole file image, either byte order, with or without its hash table (it is
    // not used). Any fault of the layout (a table or a text outside the image, an unknown
    // revision, a charset other than UTF-8) gives nullopt with the reason. Texts that are
    // not valid UTF-8 are repaired; of two messages with the same key the first counts.
    static std::optional<MoCatalog> Parse(std::string image, std::string& error);

    // The translation of `id` (with `context` when there is one); nullopt when the
    // catalogue has none, or only an empty one.
    std::optional<std::string_view> Find(std::optional<std::string_view> context,
                                         std::string_view id) const;
    // The form for n of the plural message `id`, by the catalogue's plural rule; nullopt
    // when the catalogue has no such message or that form is missing or empty.
    std::optional<std::string_view> FindPlural(std::optional<std::string_view> context,
                                               std::string_view id, uint64_t n) const;

    // The messages in the file's order, the header (id "") left out.
    const std::vector<Message>& Messages() const { return messages_; }
    std::string_view Header() const { return header_; }
    const PluralRule& Plural() const { return plural_; }
    // True when the header gave no usable plural rule and n != 1 stands in.
    bool PluralFellBack() const { return pluralFellBack_; }

    // Far above any real catalogue (this program's are some tens of kilobytes), so that a
    // hostile file costs a bounded amount of memory.
    static constexpr size_t kMaxImage = size_t(4) << 20;
    static constexpr uint32_t kMaxMessages = 65536;

  private:
    MoCatalog() = default;
    const Message* Lookup(std::optional<std::string_view> context, std::string_view id) const;

    // Held apart, so that the views into them survive a move of the catalogue.
    std::unique_ptr<const std::string> image_;
    std::unique_ptr<std::deque<std::string>> repaired_; // texts made valid UTF-8
    std::vector<Message> messages_;
    std::unordered_map<std::string_view, size_t> byKey_; // "context\4id" or "id"
    std::string_view header_;
    PluralRule plural_;
    bool pluralFellBack_ = true;
};

} // namespace i18n
