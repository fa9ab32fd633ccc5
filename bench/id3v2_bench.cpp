// TID3v2::Save on a 100 MB MP3: a tag that fits is rewritten in place, against a save
// that rebuilds the same file through a temporary copy. Each figure is the median of
// 5 saves after one warm-up, timed by the same monotonic clock.
// Usage: id3v2_bench [folder for the test files, default $TMPDIR or /tmp]
#include "ID3v2.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t AudioBytes = 100u << 20;

// A file of `tagBytes` of ID3v2.3 tag (0: none) followed by 100 MB of audio-like bytes.
void MakeFile(const std::string& path, size_t tagBytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (tagBytes) {
        const size_t body = tagBytes - 10;
        std::string header("ID3\x03\0\0", 6);
        for (int shift = 21; shift >= 0; shift -= 7)
            header += char((body >> shift) & 0x7F);
        out << header;
        out << std::string(body, '\0');
    }
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    for (size_t done = 0; done < AudioBytes; done += block.size())
        out << block;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

template <class F> double MedianMs(F&& save) {
    save(0); // warm-up
    std::vector<double> times;
    for (int i = 1; i <= 5; ++i) {
        const auto t0 = Clock::now();
        save(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Save(TID3v2& tag, const std::string& path) {
    if (!tag.Save(path)) {
        std::fprintf(stderr, "Save failed on %s\n", path.c_str());
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(argc > 1 ? argv[1] : tmp ? tmp : "/tmp") + "/id3v2-bench-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string inPlacePath = dir + "/in_place.mp3", rebuildPath = dir + "/rebuild.mp3";
    MakeFile(inPlacePath, 2048);
    MakeFile(rebuildPath, 2048);

    TID3v2 tag;
    tag.SetArtist("Artist");
    tag.SetAlbum("Album");
    const double inPlace = MedianMs([&](int i) {
        tag.SetTitle("Title " + std::to_string(i));
        Save(tag, inPlacePath);
    });
    // A title that grows past the old tag every time forces a rebuild on each save.
    const double rebuild = MedianMs([&](int i) {
        tag.SetTitle(std::string(4200 + 10 * size_t(i), 'T'));
        Save(tag, rebuildPath);
    });
    std::filesystem::remove_all(dir);

    std::printf("Save of a 100 MB MP3, median of 5\n");
    std::printf("  in place (2048-byte tag)    %10.2f ms\n", inPlace);
    std::printf("  rebuilt through a temp file %10.2f ms\n", rebuild);
    std::printf("  in place / rebuild          %10.5f  (rebuild is %.0fx slower)\n",
                inPlace / rebuild, rebuild / inPlace);
    return 0;
}
