/*
 * Loads an MP3 file's ID3v2 tag into the object's text fields and writes those fields back as a
 * new tag. Loading reads the header, walks the frames, decodes them into one set of values and
 * remembers that set with the file's name. Saving repeats the header read and walk on the locked
 * file, merges its current values with the object's, builds the new frames and has them placed.
 * Exceptions stop here: callers get a bool, and after a save also the kind of failure.
 */
#include "ID3v2.h"

#include "FileAccess.h"
#include "ID3v2Fields.h"
#include "ID3v2Frame.h"
#include "ID3v2Header.h"
#include "ID3v2Place.h"
#include "ID3v2Write.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <vector>

using namespace id3v2;
using utf8::TrimControls;

TID3v2::TID3v2() {
    Clear();
}

// Leaves loadedFrom_ and loaded_ alone, so fields cleared after a Load count as edits when that
// same file is saved.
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

bool TID3v2::Load(const std::string& fileName) {
    Clear();
    const bool result = LoadFields(fileName);
    // Recorded even when the load failed; loaded_ then holds empty values, the state a later Save
    // compares with.
    loadedFrom_ = fileName;
    loaded_ = Values();
    return result;
}

// Values and SetValues must list the same fields as FieldValues: one missing here would drop out
// of both the save and the comparison with loaded_.
FieldValues TID3v2::Values() const {
    FieldValues v;
    v.Title = Title;
    v.Artist = Artist;
    v.Album = Album;
    v.Track = Track;
    v.Year = Year;
    v.Genre = Genre;
    v.Comment = Comment;
    v.Composer = Composer;
    v.Encoder = Encoder;
    v.Copyright = Copyright;
    v.Language = Language;
    v.Link = Link;
    v.OrigArtist = OrigArtist;
    return v;
}

void TID3v2::SetValues(const FieldValues& v) {
    Title = v.Title;
    Artist = v.Artist;
    Album = v.Album;
    Track = v.Track;
    Year = v.Year;
    Genre = v.Genre;
    Comment = v.Comment;
    Composer = v.Composer;
    Encoder = v.Encoder;
    Copyright = v.Copyright;
    Language = v.Language;
    Link = v.Link;
    OrigArtist = v.OrigArtist;
}

bool TID3v2::LoadFields(const std::string& fileName) {
    // Declared outside the try so that the handler can tell an unreadable header (false) from a
    // failure further on (true). SetValues comes last, so a walk that throws leaves the texts
    // empty while Present stays set.
    bool headerRead = false;
    try {
        const files::File file = files::File::OpenRead(fileName);
        TagHeader header;
        if (!ReadTagHeader(file, header)) return false;
        headerRead = true;
        if (!header.IsId3()) return true;
        Present = true;
        MajorVersion = header.Major();
        TotalSize = int32_t(TagTotalSize(header));
        if (!HoldsReadableFrames(header)) return true;

        auto walk = std::make_unique<FrameWalk>();
        WalkFrames(file, header, TotalSize, *walk);
        SetValues(DecodeFields(*walk));
        return true;
    } catch (...) {
        return headerRead;
    }
}

bool TID3v2::Save(const std::string& fileName) {
    LastSaveFailure = {};
    auto fail = [this](SaveFailure::Kind kind, int error = 0) {
        LastSaveFailure = {kind, error};
        return false;
    };
    try {
        struct stat st;
        if (::stat(fileName.c_str(), &st) != 0) return fail(SaveFailure::System, errno);

        // Held to the end: a second save of the same file waits, so neither sees the
        // other's half-written file.
        const files::ExclusiveLock lock(fileName);
        const files::File& source = lock.Locked();
        TagHeader header;
        const bool headerRead = ReadTagHeader(source, header);
        if (!MayWriteThrough(fileName, source, header)) return fail(SaveFailure::NoAudio);

        auto walk = std::make_unique<FrameWalk>();
        const bool keepFrames = headerRead && HoldsReadableFrames(header);
        if (keepFrames) WalkFrames(source, header, TagTotalSize(header), *walk);
        const FieldValues before = DecodeFields(*walk);
        // Per field: if the title was loaded as "A", is still "A" here and the file now says "B",
        // "B" stays; a title set to "C" is written. Names are compared as strings, so another
        // spelling of the same path writes the object's fields as they are.
        const FieldValues wanted =
            fileName == loadedFrom_ ? Wanted(Values(), loaded_, before) : Values();
        const std::vector<OutFrame> frames =
            NewTagFrames(source, *walk, keepFrames, wanted, before);
        // A file shorter than a tag header holds no sound to put a tag in front of; else
        // what was read of it is no longer there.
        if (!PlaceTag(fileName, source, header, headerRead, frames))
            return fail(headerRead ? SaveFailure::Changed : SaveFailure::NoAudio);
        return true;
    } catch (const std::system_error& e) {
        // The two FileError codes must be caught before the general case: their values 1 and 2
        // would otherwise be reported as errno numbers.
        if (e.code() == files::FileError::ForeignLink) return fail(SaveFailure::ForeignLink);
        if (e.code() == files::FileError::Replaced) return fail(SaveFailure::Replaced);
        return fail(SaveFailure::System, e.code().value());
    } catch (const std::bad_alloc&) {
        return fail(SaveFailure::System, ENOMEM);
    } catch (...) {
        return fail(SaveFailure::System, EIO);
    }
}

// The setters trim their text, but the fields are public, and assigning one directly skips that.
void TID3v2::SetTitle(const std::string& value) {
    Title = TrimControls(value);
}
void TID3v2::SetArtist(const std::string& value) {
    Artist = TrimControls(value);
}
void TID3v2::SetAlbum(const std::string& value) {
    Album = TrimControls(value);
}
void TID3v2::SetYear(const std::string& value) {
    Year = TrimControls(value);
}
void TID3v2::SetGenre(const std::string& value) {
    Genre = TrimControls(value);
}
void TID3v2::SetComment(const std::string& value) {
    Comment = TrimControls(value);
}
void TID3v2::SetComposer(const std::string& value) {
    Composer = TrimControls(value);
}
void TID3v2::SetEncoder(const std::string& value) {
    Encoder = TrimControls(value);
}
void TID3v2::SetCopyright(const std::string& value) {
    Copyright = TrimControls(value);
}
void TID3v2::SetLanguage(const std::string& value) {
    Language = TrimControls(value);
}
void TID3v2::SetLink(const std::string& value) {
    Link = TrimControls(value);
}
void TID3v2::SetOrigArtist(const std::string& value) {
    OrigArtist = TrimControls(value);
}
