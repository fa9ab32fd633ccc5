#pragma once
#include <optional>
#include <string>

namespace platform {

// Contracted (literary) braille through liblouis. Table names are liblouis table lists
// ("en-us-g2.ctb", or a path), looked for where liblouis looks; BRLTTY's way of naming one
// ("louis:en-us-g2.ctb") is understood too. liblouis is not made for several threads:
// one thread only (the braille display's worker) calls these.

// The liblouis table a name stands for: "louis:" taken off; empty for an empty name.
std::string LiblouisTableName(const std::string& name);
// Whether liblouis can read and compile the table.
bool LiblouisTableUsable(const std::string& table);
// `text` translated with the table, as Unicode braille patterns (a blank as U+2800), or
// nothing when the table cannot translate it.
std::optional<std::u32string> LiblouisTranslate(const std::string& table,
                                                const std::u32string& text);

} // namespace platform
