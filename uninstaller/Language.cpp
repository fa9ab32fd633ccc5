#include "uninstaller/Language.h"

#include "platform/i18n/Languages.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace uninstaller {

namespace {

// The file's first `limit` bytes; empty when it cannot be read or is no regular file. Opened
// without blocking, so that a pipe in its place does not hold the window.
std::string ReadStart(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string bytes;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char chunk[4096];
        while (bytes.size() < limit) {
            const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bytes.append(chunk, size_t(n));
        }
    }
    close(fd);
    return bytes;
}

// Line `number` (from 1), without its line end; nullopt when the text has fewer lines.
std::optional<std::string_view> LineOf(std::string_view text, int number) {
    size_t from = 0;
    for (int line = 1; line < number; ++line) {
        const size_t end = text.find('\n', from);
        if (end == std::string_view::npos) return std::nullopt;
        from = end + 1;
    }
    if (from >= text.size()) return std::nullopt;
    std::string_view line = text.substr(from, text.find('\n', from) - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A whole number as the converter reads its settings: blanks first, a sign, digits.
std::optional<int64_t> Number(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
        if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return negative ? -v : v;
}

} // namespace

int64_t InstalledLanguage(const std::string& folder) {
    if (folder.empty()) return i18n::kSourceLanguage;
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + "config.ini";
    std::string text = ReadStart(path, kMaxSettingsBytes);
    // A file cut at the limit: its last line may be cut too, so it does not count.
    if (text.size() == kMaxSettingsBytes) text.erase(text.rfind('\n') + 1);
    const std::optional<std::string_view> line = LineOf(text, kLanguageLine);
    const std::optional<int64_t> number = line ? Number(*line) : std::nullopt;
    if (!number || !i18n::LanguageAt(*number)) return i18n::kSourceLanguage;
    return *number;
}

} // namespace uninstaller
