#include "shell/Tr.h"

namespace halvicor {

i18n::Catalogues& CataloguesOf(const AppState& s) {
    // Asked each time, as a test's fake platform may name another folder; the catalogues
    // are read again only when it does.
    std::string folder = s.Sys.fs.ProgramDirectory();
    if (folder.empty()) folder = s.Sys.fs.WorkingDirectory();
    i18n::Catalogues& shared = i18n::Shared();
    shared.SetFolders(i18n::DataFolders(folder));
    return shared;
}

} // namespace halvicor
