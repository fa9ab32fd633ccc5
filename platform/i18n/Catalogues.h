// Where the catalogues are found, and the catalogue of each language, loaded on first use.
#pragma once

#include "platform/i18n/MoCatalog.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// The folders the program's data files are looked for in, in order: the program's own
// folder (the build tree, an installation for one user), then the shared data folder of
// an installation in the system's layout ("../share/halvicor2" from the program's).
std::vector<std::string> DataFolders(const std::string& programFolder);

// The catalogue file of language `code` in the first of `folders` that holds one
// (FOLDER/locale/CODE.mo); empty when none does.
std::string FindCatalogue(const std::vector<std::string>& folders, std::string_view code);

// A catalogue file read whole: only a regular file, opened without blocking (a pipe in its
// place would hold the start), at most MoCatalog::kMaxImage bytes.
std::optional<MoCatalog> ReadCatalogue(const std::string& path, std::string& error);

// The translations of every language, each catalogue read once from the folders given.
// Lookups give copies, so that they may be made from any thread.
class Catalogues {
  public:
    // Until folders are given, those of the running program's own folder.
    Catalogues() = default;
    explicit Catalogues(std::vector<std::string> folders);

    // The folders to search from now on; the catalogues read from other folders go.
    void SetFolders(std::vector<std::string> folders);

    // The text in `language`: the English text itself in English, and when the language's
    // catalogue is missing or lacks it; empty in an unknown language.
    std::string Text(int64_t language, std::optional<std::string_view> context,
                     std::string_view english);
    // The form for n: in English and when untranslated `one` for 1 and `many` for any
    // other n; empty in an unknown language.
    std::string Plural(int64_t language, std::optional<std::string_view> context,
                       std::string_view one, std::string_view many, uint64_t n);

    // Whether the language's catalogue could be read (false for English, which has none,
    // and for an unknown language); `error` says why not.
    bool Loaded(int64_t language, std::string* error = nullptr);

  private:
    struct Slot {
        bool tried = false;
        std::optional<MoCatalog> catalog;
        std::string error;
    };
    // The language's catalogue, read on first use; nullptr when it has none. Under lock_.
    const MoCatalog* For(int64_t language);

    std::mutex lock_;
    std::optional<std::vector<std::string>> folders_;
    std::vector<Slot> slots_;
};

// The one set of the process, which the program's texts are looked up in.
Catalogues& Shared();

} // namespace i18n
