// ID3v2 tag at the start of an MP3 file: reads versions 2.2, 2.3 and 2.4 into
// text fields, writes them back as an ID3v2.3 tag (in place or by rebuilding).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace id3v2 {
// The fields of a tag, as a load reads them.
struct FieldValues {
    std::string Title, Artist, Album;
    uint16_t Track = 0;
    std::string Year, Genre, Comment, Composer, Encoder, Copyright, Language, Link, OrigArtist;
};

// Why a save left the file as it was.
struct SaveFailure {
    enum Kind {
        None,
        NoAudio, // no MP3 sound where the tag would go (a link to another file, a tiny file)
        Changed, // the file changed under the save
        ForeignLink, // the name is another user's link in a shared folder
        Replaced,    // another file took the name while the tag was written
        System,  // the system refused: `error` says why
    };
    Kind kind = None;
    int error = 0; // an errno value, for System
};
} // namespace id3v2

class TID3v2 {
  public:
    bool Present;         // the file starts with "ID3"
    uint8_t MajorVersion; // 2, 3 or 4; other values are kept but no frame is read
    int32_t TotalSize;    // header, frames, padding and footer; 0 when there is no tag
    std::string Title;
    std::string Artist;
    std::string Album;
    uint16_t Track; // 0 = none
    std::string Year;
    std::string Genre;
    std::string Comment;
    std::string Composer;
    std::string Encoder;
    std::string Copyright;
    std::string Language;
    std::string Link;
    std::string OrigArtist; // all texts UTF-8

    TID3v2();
    void Clear();

    // False only when the first ten bytes of the file cannot be read.
    bool Load(const std::string& fileName);
    // Writes the fields as an ID3v2.3 tag; true on success. Changes nothing of the object
    // but LastSaveFailure.
    bool Save(const std::string& fileName);
    // Why the last Save failed; kind None after one that succeeded.
    id3v2::SaveFailure LastSaveFailure;

    void SetTitle(const std::string& value);
    void SetArtist(const std::string& value);
    void SetAlbum(const std::string& value);
    void SetYear(const std::string& value);
    void SetGenre(const std::string& value);
    void SetComment(const std::string& value);
    void SetComposer(const std::string& value);
    void SetEncoder(const std::string& value);
    void SetCopyright(const std::string& value);
    void SetLanguage(const std::string& value);
    void SetLink(const std::string& value);
    void SetOrigArtist(const std::string& value);

  private:
    bool LoadFields(const std::string& fileName);
    id3v2::FieldValues Values() const;
    void SetValues(const id3v2::FieldValues& values);

    // What the last Load read and from which file. Saving there, a field that still holds
    // its loaded value is taken from the file's frames as they are then, so that what
    // another program saved in between stays.
    std::string loadedFrom_;
    id3v2::FieldValues loaded_;
    std::error_code saveError_;
};
