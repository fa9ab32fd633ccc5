/*
 * Measures texts and looks up their characters with real fonts, so that the catalogue tests can
 * name what overflows or would be drawn as an empty box.
 */
#include "TextFit.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/text/Utf8.h"

#include <SDL_ttf.h>

#include <cstdio>
#include <stdexcept>

namespace i18n_test {

int TextWidth(int height, const std::string& text) {
    static platform::SdlCanvas canvas(1, 1);
    return canvas.TextWidth(height, text);
}

std::vector<char32_t> MissingGlyphs(const std::string& text) {
    struct Font {
        Font() {
            if (TTF_Init() != 0) throw std::runtime_error(TTF_GetError());
            font = TTF_OpenFont(HALVICOR_FONT_PATH, 20);
            if (!font) throw std::runtime_error(TTF_GetError());
        }
        ~Font() {
            TTF_CloseFont(font);
            TTF_Quit();
        }
        TTF_Font* font;
    };
    // Opened at the first call and closed at exit; when the constructor throws, the next call
    // tries again.
    static Font font;
    std::vector<char32_t> missing;
    for (size_t at = 0; at < text.size();) {
        // NextCodePoint has to advance `at`, as the loop has no step of its own.
        const char32_t c = utf8::NextCodePoint(text, at);
        if (!TTF_GlyphIsProvided32(font.font, uint32_t(c))) missing.push_back(c);
    }
    return missing;
}

std::string CodePoints(const std::vector<char32_t>& characters) {
    std::string text;
    for (char32_t c : characters) {
        char buf[16];
        // At least four digits: 0x41 gives "U+0041", 0x1F600 "U+1F600".
        std::snprintf(buf, sizeof buf, "%sU+%04X", text.empty() ? "" : " ", unsigned(c));
        text += buf;
    }
    return text;
}

} // namespace i18n_test
