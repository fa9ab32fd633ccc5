#pragma once
#include "platform/FileSystem.h"
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace halvicor {

// One directory entry on its own: a copy of the current entry, the file a question or the
// tag editor is about.
struct FileEntry {
    uint32_t Attributes = 0; // only the directory bit is used
    std::string Name;        // UTF-8 for speech and screen
    std::string RawName;     // the file system's bytes, for opening
    uint64_t Size = 0;
    int64_t Time = 0;
    bool IsDir() const { return (Attributes & platform::AttrDirectory) != 0; }
};

// The file list: a folder's entries as they were read, all names in one buffer, and the
// order in which they are listed. Indices are positions in the list. Entries go in and out
// as FileEntry copies; their sizes and times are not kept, as nothing reads them.
class FileListing {
  public:
    FileListing() = default;
    FileListing(std::initializer_list<FileEntry> entries);
    FileListing& operator=(std::initializer_list<FileEntry> entries);
    FileListing& operator=(const std::vector<FileEntry>& entries);

    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    void clear();
    void push_back(const FileEntry& e);

    // Entry `i` as a copy of its own, which a later read of the folder leaves as it is.
    FileEntry operator[](size_t i) const;
    // Entry `i`'s parts without a copy; valid until the list changes.
    std::string_view Name(size_t i) const { return entries_.Name(order_[i]); }
    std::string_view RawName(size_t i) const { return entries_.RawName(order_[i]); }
    uint32_t Attributes(size_t i) const { return entries_.Attributes(order_[i]); }
    bool IsDir(size_t i) const { return (Attributes(i) & platform::AttrDirectory) != 0; }

    // The list becomes the entries of `scan` at the positions `order` gives, without a copy;
    // `scan` and `order` are given the list's storage before, to be read into again.
    void Take(platform::DirListing& scan, std::vector<uint32_t>& order) noexcept;

  private:
    platform::DirListing entries_;
    std::vector<uint32_t> order_; // into entries_
};

// One entry of a listing being sorted: sixteen bytes of its upper-cased name from the depth
// reached, packed big-endian, so that two numbers settle most comparisons.
struct SortKey {
    uint64_t High = 0, Low = 0;
    uint32_t Rest = 0;         // the name's bytes from the depth on, 17 for more than sixteen
    uint32_t At = 0, Size = 0; // the upper-cased name in ListingBuffers::Keys
    uint32_t Entry = 0;        // in ListingBuffers::Scan
};

// What a folder is read and sorted in, kept from one read to the next (and swapped with
// the list's own storage) so that a large folder costs no allocation per entry.
struct ListingBuffers {
    platform::DirListing Scan;   // every entry of the folder, as the system gave them
    std::string Keys;            // the upper-cased names of the entries listed, end to end
    std::vector<SortKey> Keyed;  // folders first, then files
    std::vector<uint32_t> Order; // the list's order: positions in Scan
};

} // namespace halvicor
