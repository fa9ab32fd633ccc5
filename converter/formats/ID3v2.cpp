#include "ID3v2.h"

TID3v2::TID3v2() {
    Clear();
}

void TID3v2::Clear() {
    Present = false;
    MajorVersion = 0;
    TotalSize = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
    Composer.clear();
    Encoder.clear();
    Copyright.clear();
    Language.clear();
    Link.clear();
    OrigArtist.clear();
}

bool TID3v2::Load(const std::string&) {
    Clear();
    return false;
}

bool TID3v2::Save(const std::string&) {
    return false;
}

void TID3v2::SetTitle(const std::string& value) {
    Title = value;
}
void TID3v2::SetArtist(const std::string& value) {
    Artist = value;
}
void TID3v2::SetAlbum(const std::string& value) {
    Album = value;
}
void TID3v2::SetYear(const std::string& value) {
    Year = value;
}
void TID3v2::SetGenre(const std::string& value) {
    Genre = value;
}
void TID3v2::SetComment(const std::string& value) {
    Comment = value;
}
void TID3v2::SetComposer(const std::string& value) {
    Composer = value;
}
void TID3v2::SetEncoder(const std::string& value) {
    Encoder = value;
}
void TID3v2::SetCopyright(const std::string& value) {
    Copyright = value;
}
void TID3v2::SetLanguage(const std::string& value) {
    Language = value;
}
void TID3v2::SetLink(const std::string& value) {
    Link = value;
}
void TID3v2::SetOrigArtist(const std::string& value) {
    OrigArtist = value;
}
