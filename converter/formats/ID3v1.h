// ID3v1 tag: the last 128 bytes of an MP3 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TID3v1 {
  public:
    bool Present;       // the last 128 bytes start with "TAG"
    uint8_t TagVariant; // 1 = ID3v1.0, 2 = ID3v1.1 (track number present)
    std::string Title;  // texts: UTF-8, at most 30 characters (Year 4)
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    uint8_t Track;       // ID3v1.1 only; 0 otherwise
    uint8_t GenreNumber; // 255 = none

    TID3v1();
    void Clear();

    // True when the last 128 bytes of the file could be read, tag or not.
    bool Load(const std::string& fileName);
    // Decodes the last 128 bytes of a file image; false (and cleared) when it is shorter.
    bool LoadFromBytes(const uint8_t* data, size_t size);
};
