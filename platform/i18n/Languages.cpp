/*
 * Holds the language table compiled in from Languages.inc and gives bounds-checked access to it by
 * number.
 */
#include "platform/i18n/Languages.h"

namespace i18n {

namespace {

constexpr Language kLanguages[] = {
#include "Languages.inc"
};

} // namespace

std::span<const Language> Languages() {
    return kLanguages;
}

const Language* LanguageAt(int64_t index) {
    if (index < 0 || uint64_t(index) >= std::size(kLanguages)) return nullptr;
    return &kLanguages[index];
}

} // namespace i18n
