// F4, Enter, a letter, Enter on a 100 MB MP3 file whose tag has room: the typed title is
// written into the file (in place). The keys from the first Enter to the end of the last
// against the 20 ms budget and against mutagen saving the same change to the same file
// (its save alone, timed inside python). Median of 50 saves.
#include "BenchMedia.h"
#include "formats/ID3v2.h"
#include "platform/Keys.h"
#include <unistd.h>

namespace {

using namespace bench;

// Median ms of mutagen's own save of a changed title, or -1 without mutagen.
double MutagenSave(const std::string& path, int runs) {
    const std::string script = R"(
import sys, time
from mutagen.id3 import ID3, TIT2, ID3NoHeaderError
times = []
for i in range(int(sys.argv[2])):
    try:
        t = ID3(sys.argv[1])
    except ID3NoHeaderError:
        t = ID3()
    t.add(TIT2(encoding=0, text=["AB"[i % 2]]))
    t0 = time.perf_counter()
    t.save(sys.argv[1], v2_version=3)
    times.append(time.perf_counter() - t0)
times.sort()
print(times[len(times) // 2] * 1000)
)";
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + path + "' " +
                            std::to_string(runs) + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
    pclose(pipe);
    return ms;
}

} // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "halvicor-tags-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const fs::path data = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string big = (dir / "big.mp3").string();
    if (!MakeLargeMp3(dir, big, 100u * 1000 * 1000)) {
        std::fprintf(stderr, "tagsave_bench: the lame tool is needed\n");
        fs::remove_all(dir);
        return 1;
    }
    // A tag with room to spare, as taggers leave it.
    if (MutagenSave(big, 1) < 0) {
        std::fprintf(stderr, "tagsave_bench: python3-mutagen is needed\n");
        fs::remove_all(dir);
        return 1;
    }
    // mutagen pads its tag past the 4096 bytes that are rewritten in place: the program's
    // first save rebuilds the file once with a 4096-byte tag, the later ones fit.
    double rebuild = 0;
    int32_t peerTagSize = 0;
    {
        TID3v2 tag;
        tag.Load(big);
        peerTagSize = tag.TotalSize;
        tag.SetTitle("C");
        auto t0 = Clock::now();
        tag.Save(big);
        rebuild = Ms(t0, Clock::now());
    }
    const auto sizeBefore = fs::file_size(big);
    bool ok = true;
    {
        Program p(dir, data);
        if (!p.Select("big.mp3")) return 1;
        p.Key(platform::vk::F4);
        std::vector<double> t;
        for (int i = 0; i < 60; ++i) {
            auto t0 = Clock::now();
            p.Key(platform::vk::Enter);
            p.Key(i % 2 ? 'A' : 'B');
            p.Key(platform::vk::Enter);
            if (i >= 10) t.push_back(Ms(t0, Clock::now())); // the first ones warm up
        }
        const double ours = Median(t);
        const bool saved = p.s.Tag.Editor->Title == "A";
        const bool inPlace = fs::file_size(big) == sizeBefore;
        // The writer alone, without the keys' redraws and speech.
        std::vector<double> w;
        for (int i = 0; i < 50; ++i) {
            p.s.Tag.Editor->SetTitle(i % 2 ? "A" : "B");
            auto t0 = Clock::now();
            p.s.Tag.Editor->Save(big);
            w.push_back(Ms(t0, Clock::now()));
        }
        const double save = Median(w);
        const double peer = MutagenSave(big, 50);
        std::printf("Save a typed title, 100 MB MP3 (Enter, letter, Enter): %.2f ms, ratio to "
                    "the 20 ms budget %.3f (target <= 1.0)\n",
                    ours, ours / 20.0);
        std::printf("TID3v2::Save alone / mutagen's save of the same change: %.3f (ours %.2f ms "
                    "with its flush to disk, mutagen %.2f ms without one)\n",
                    save / peer, save, peer);
        std::printf("The file kept its size: %s; the title saved: %s\n",
                    inPlace ? "yes (rewritten in place)" : "no", saved ? "yes" : "no");
        std::printf("(The first save over mutagen's %d-byte tag rebuilt the 100 MB file: %.1f "
                    "ms.)\n",
                    int(peerTagSize), rebuild);
        ok = ours <= 20.0 && saved && inPlace;
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
