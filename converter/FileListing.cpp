/*
 * Pairs a buffer of entries with an order of indices into it. Adding appends to both, and Take
 * exchanges both together, so that an index always belongs to the buffer beside it.
 */
#include "FileListing.h"
#include "AppState.h"
#include <utility>

namespace halvicor {

FileListing::FileListing(std::initializer_list<FileEntry> entries) {
    for (const FileEntry& e : entries)
        push_back(e);
}

FileListing& FileListing::operator=(std::initializer_list<FileEntry> entries) {
    clear();
    for (const FileEntry& e : entries)
        push_back(e);
    return *this;
}

FileListing& FileListing::operator=(const std::vector<FileEntry>& entries) {
    clear();
    for (const FileEntry& e : entries)
        push_back(e);
    return *this;
}

void FileListing::clear() {
    entries_.Clear();
    order_.clear();
}

void FileListing::push_back(const FileEntry& e) {
    entries_.Add(e.RawName, e.Name, e.Attributes);
    // Not order_.size(): after Take, the order may list fewer entries than the buffer holds.
    order_.push_back(uint32_t(entries_.size() - 1));
}

FileEntry FileListing::operator[](size_t i) const {
    FileEntry e;
    e.Attributes = Attributes(i);
    e.Name = Name(i);
    e.RawName = RawName(i);
    return e;
}

void FileListing::Take(platform::DirListing& scan, std::vector<uint32_t>& order) noexcept {
    // The old contents go back uncleared.
    std::swap(entries_, scan);
    std::swap(order_, order);
}

} // namespace halvicor
