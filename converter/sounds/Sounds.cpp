#include "sounds/Sounds.h"
#include "AppState.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"
#include "sounds/DataFiles.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

namespace halvicor {

namespace df = datafiles;

namespace {

constexpr size_t kCueToneCount = 9;
constexpr uint32_t kCueDataBytes = 2 * df::kCuePartSizes.back() - 200; // 157240
constexpr uint32_t kCueFrames = kCueDataBytes / 4;                     // 39310

// The stereo positions: left and right gain of rows 1 to 9 (long double, as the gains
// were extended-precision constants).
constexpr long double kLeftGain[kCueToneCount] = {1.3L,  1.05L, 0.9L,  0.75L, 0.6L,
                                                  0.45L, 0.3L,  0.15L, 0.0L};
constexpr long double kRightGain[kCueToneCount] = {0.0L,  0.15L, 0.3L,  0.45L, 0.6L,
                                                   0.75L, 0.9L,  1.05L, 1.3L};

// The folders a data file is looked for in, in order. The data files lie beside the
// program, wherever it was started from (an installed copy runs in the user's own folder);
// a program installed in a prefix (PREFIX/libexec, PREFIX/bin) finds them in
// ../share/halvicor2 relative to its folder. When the system cannot name the program's
// folder, the working directory stands in for it.
std::vector<std::string> DataFolders(AppState& s) {
    const auto withSlash = [](std::string dir) {
        if (dir.empty() || dir.back() != '/') dir += '/';
        return dir;
    };
    const std::string dir = s.Sys.fs.ProgramDirectory();
    if (dir.empty()) return {withSlash(s.Sys.fs.WorkingDirectory())};
    return {withSlash(dir), withSlash(dir) + "../share/halvicor2/"};
}

// A data file read in order, every byte given back without its stored offset. Only a
// regular file is read, opened without blocking: a pipe in its place would hold start-up.
// The first folder that holds the name is the one read, whatever the file is like.
class StoredFile {
  public:
    explicit StoredFile(AppState& s, const char* name) : name_(name) {
        std::string missing;
        for (const std::string& folder : DataFolders(s)) {
            try {
                file_ = files::File::OpenRead(folder + name);
                return;
            } catch (const std::system_error& e) {
                const int error = e.code().value();
                if (error == ENOENT || error == ENOTDIR) {
                    if (missing.empty()) missing = e.code().message();
                    continue;
                }
                // The toolkit refuses anything but a regular file with EINVAL.
                throw DataFileError(name_ + ": " +
                                    (error == EINVAL ? "Not a regular file" : e.code().message()));
            }
        }
        throw DataFileError(name_ + ": " + missing);
    }

    void Read(uint8_t* dst, size_t n, uint8_t offset) {
        bool complete = false;
        try {
            complete = file_.ReadExactly(at_, dst, n);
        } catch (const std::system_error& e) {
            throw DataFileError(name_ + ": " + e.code().message());
        }
        if (!complete) throw DataFileError(name_ + ": read beyond end of file");
        at_ += n;
        for (size_t i = 0; i < n; ++i)
            dst[i] = uint8_t(dst[i] - offset);
    }
    void Skip(size_t n) {
        std::vector<uint8_t> scratch(n);
        Read(scratch.data(), n, 0);
    }

  private:
    std::string name_;
    files::File file_;
    uint64_t at_ = 0;
};

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

int16_t Pan(int16_t sample, long double gain) {
    long double v = std::trunc(sample * gain);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return int16_t(v);
}

} // namespace

void CreateCueTones(AppState& s) {
    s.CueTones.assign(kCueToneCount, MemoryStream{});
}

void LoadCueSource(AppState& s) {
    StoredFile f(s, df::kCueFile);
    std::vector<uint8_t> part;
    for (size_t size : df::kCuePartSizes) {
        f.Skip(df::kCuePartHeader);
        part.resize(size - df::kCuePartHeader);
        f.Read(part.data(), part.size(), df::kCueOffset);
    }
    s.CueSource = std::move(part); // the last part
}

std::vector<uint8_t> BuildCueTone(const std::vector<uint8_t>& source, int row) {
    const auto header = WavImageHeader({1, 2, 44100, 176400, 4, 16}, kCueDataBytes);
    std::vector<uint8_t> b(header.begin(), header.end());
    b.reserve(header.size() + kCueDataBytes);
    const long double left = kLeftGain[row - 1], right = kRightGain[row - 1];
    const uint8_t last = source.empty() ? 0 : source.back();
    for (uint32_t k = 0; k < kCueFrames; ++k) {
        // Past the source's end both bytes are its last byte.
        const size_t at = size_t(k) * 2;
        const uint8_t lo = at + 1 < source.size() ? source[at] : last;
        const uint8_t hi = at + 1 < source.size() ? source[at + 1] : last;
        const auto sample = int16_t(uint16_t(lo | hi << 8));
        Put16(b, uint16_t(Pan(sample, left)));
        Put16(b, uint16_t(Pan(sample, right)));
    }
    return b;
}

void BuildCueTones(AppState& s) {
    if (s.CueTones.size() < kCueToneCount) CreateCueTones(s);
    for (int row = 1; row <= int(kCueToneCount); ++row) {
        MemoryStream& m = s.CueTones[size_t(row - 1)];
        m.Data = BuildCueTone(s.CueSource, row);
        m.Position = 0;
    }
}

void LoadEffects(AppState& s) {
    StoredFile f(s, df::kEffectsFile);
    if (s.SoundStreams.size() < df::kEffectCount) s.SoundStreams.resize(df::kEffectCount);
    for (size_t n = 0; n < df::kEffectCount; ++n) {
        std::vector<uint8_t> effect(df::kEffectSizes[n]);
        f.Read(effect.data(), effect.size(), df::kEffectOffsets[n]);
        s.SoundStreams[n].Write(effect.data(), effect.size());
    }
}

void LoadPicture(AppState& s) {
    StoredFile f(s, df::kPictureFile);
    std::vector<uint8_t> bmp(df::kPictureSize);
    f.Read(bmp.data(), bmp.size(), df::kPictureOffset);
    if (!s.PictureBitmap) s.PictureBitmap = s.Sys.window.CreateCanvas(0, 0);
    std::string error;
    if (!s.PictureBitmap->LoadBmp(bmp.data(), bmp.size(), error))
        throw DataFileError(std::string(df::kPictureFile) + ": " + error);
}

void PlayEffect(AppState& s, int n) {
    if (n < 1 || n > int(df::kEffectCount)) return;
    s.Sys.log.Write("effect", std::to_string(n));
    // Effects that were never loaded (start-up stopped early) are silent.
    if (size_t(n) > s.SoundStreams.size()) return;
    const MemoryStream& m = s.SoundStreams[size_t(n - 1)];
    if (m.Size() == 0) return;
    s.Sys.effects.Play(m.Data.data(), m.Size(), true);
}

void PlayCueTone(AppState& s, int row) {
    if (row < 1 || row > int(kCueToneCount)) return;
    s.Sys.log.Write("cue", std::to_string(row));
    if (size_t(row) > s.CueTones.size()) return;
    const MemoryStream& m = s.CueTones[size_t(row - 1)];
    if (m.Size() == 0) return;
    s.Sys.effects.Play(m.Data.data(), m.Size(), false);
}

} // namespace halvicor
