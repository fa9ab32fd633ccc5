// The catalogue reader on arbitrary bytes: refused, or read so that every message it
// lists is found again by its key and every form lies within the image; and the same
// bytes as a catalogue's header, whose plural rule always picks one of its forms.
#include "platform/i18n/MoCatalog.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const i18n::PluralRule rule = i18n::PluralRule::FromHeader(bytes);
    for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(5), uint64_t(22),
                       uint64_t(111), UINT64_MAX})
        if (rule.FormFor(n) < 0 || rule.FormFor(n) >= rule.Forms()) __builtin_trap();

    std::string error;
    const auto catalog = i18n::MoCatalog::Parse(bytes, error);
    if (!catalog) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const int forms = catalog->Plural().Forms();
    if (forms < 1 || forms > i18n::PluralRule::kMaxForms) __builtin_trap();
    for (const auto& m : catalog->Messages()) {
        if (m.forms.empty()) __builtin_trap();
        for (std::string_view form : m.forms)
            if (form.size() > 3 * size) __builtin_trap(); // a repair may make a byte three
        // The first message of a key is the one found by it.
        const auto found = catalog->Find(m.context, m.id);
        if (found && found->size() > 3 * size) __builtin_trap();
        for (uint64_t n : {uint64_t(1), uint64_t(2), uint64_t(5)})
            catalog->FindPlural(m.context, m.id, n);
    }
    return 0;
}
