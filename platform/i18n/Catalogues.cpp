/*
 * Finds, reads and caches one catalogue per language and answers text lookups from it, with the
 * English text as the fallback. Text, Plural and Loaded take lock_ and call For, which on a
 * language's first use searches the folders with FindCatalogue, reads the file with ReadCatalogue
 * and keeps the result, or the error, in that language's slot. When SetFolders changes the list it
 * empties the slots, so the next lookup reads again.
 */
#include "platform/i18n/Catalogues.h"
#include "platform/i18n/Languages.h"
#include "platform/posix/ProgramFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace i18n {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Joined(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& f : folders)
        text += (text.empty() ? "" : ", ") + f;
    return text.empty() ? "no folder" : text;
}

} // namespace

std::vector<std::string> DataFolders(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    // For the root folder the base is empty, giving /../share and not //../share.
    const std::string base = programFolder == "/" ? "" : programFolder;
    return {programFolder, base + "/../share/halvicor2"};
}

std::string FindCatalogue(const std::vector<std::string>& folders, std::string_view code) {
    for (const std::string& folder : folders) {
        std::string path = folder;
        if (path.empty() || path.back() != '/') path += '/';
        path.append("locale/").append(code).append(".mo");
        if (IsRegularFile(path)) return path;
    }
    return {};
}

std::optional<MoCatalog> ReadCatalogue(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes;
    struct stat st;
    // Checked on the open descriptor, so the file tested is the one read, even if the path has
    // changed since FindCatalogue.
    bool ok = fstat(fd, &st) == 0;
    if (!ok) error = std::strerror(errno);
    if (ok && !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ok = false;
    }
    char chunk[65536];
    // Failures clear ok instead of returning, so close still runs. The size is tested before each
    // append, so bytes stays within kMaxImage even if the file grows while it is read.
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + size_t(n) > MoCatalog::kMaxImage) {
            error = "the file is too large for a catalogue";
            ok = false;
        } else {
            bytes.append(chunk, size_t(n));
        }
    }
    close(fd);
    if (!ok) return std::nullopt;
    return MoCatalog::Parse(std::move(bytes), error);
}

Catalogues::Catalogues(std::vector<std::string> folders) : folders_(std::move(folders)) {}

void Catalogues::SetFolders(std::vector<std::string> folders) {
    std::lock_guard guard(lock_);
    if (folders_ == folders) return;
    folders_ = std::move(folders);
    slots_.clear();
}

// The pointer goes into slots_, which a later call may resize and SetFolders may clear, so it is
// good only while lock_ is held.
const MoCatalog* Catalogues::For(int64_t language) {
    const Language* l = LanguageAt(language);
    if (!l || language == kSourceLanguage) return nullptr;
    if (!folders_) folders_ = DataFolders(platform::posix::ProgramFolder());
    if (slots_.size() <= size_t(language)) slots_.resize(size_t(language) + 1);
    Slot& slot = slots_[size_t(language)];
    if (!slot.tried) {
        // Set before reading, so a missing or bad file is searched for and reported once, not at
        // every lookup.
        slot.tried = true;
        const std::string path = FindCatalogue(*folders_, l->code);
        if (path.empty())
            slot.error = "no locale/" + std::string(l->code) + ".mo in " + Joined(*folders_);
        else
            slot.catalog = ReadCatalogue(path, slot.error);
        if (!slot.catalog) {
            if (!path.empty()) slot.error = path + ": " + slot.error;
            std::fprintf(stderr, "%s: the texts in %.*s stay English: %s\n",
                         program_invocation_short_name, int(l->name.size()), l->name.data(),
                         slot.error.c_str());
        }
    }
    return slot.catalog ? &*slot.catalog : nullptr;
}

std::string Catalogues::Text(int64_t language, std::optional<std::string_view> context,
                             std::string_view english) {
    // For gives nullptr for an unknown language as well as for English, so without this test the
    // English text would come back.
    if (!LanguageAt(language)) return {};
    std::lock_guard guard(lock_);
    if (const MoCatalog* c = For(language))
        if (auto found = c->Find(context, english)) return std::string(*found);
    return std::string(english);
}

std::string Catalogues::Plural(int64_t language, std::optional<std::string_view> context,
                               std::string_view one, std::string_view many, uint64_t n) {
    if (!LanguageAt(language)) return {};
    std::lock_guard guard(lock_);
    // The lookup goes by the singular text alone; the plural one serves only as the fallback.
    if (const MoCatalog* c = For(language))
        if (auto found = c->FindPlural(context, one, n)) return std::string(*found);
    return std::string(n == 1 ? one : many);
}

bool Catalogues::Loaded(int64_t language, std::string* error) {
    std::lock_guard guard(lock_);
    // Called before the slot is looked at, because this is what creates and fills it.
    const MoCatalog* c = For(language);
    if (error && language >= 0 && size_t(language) < slots_.size())
        *error = slots_[size_t(language)].error;
    return c != nullptr;
}

Catalogues& Shared() {
    // Built by the first call, and only once even when several threads make it together.
    static Catalogues shared;
    return shared;
}

} // namespace i18n
