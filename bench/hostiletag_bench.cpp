// The tag editor on a hostile tag: an ID3v2.3 tag of 400 TXXX frames, each compressed and
// declaring 64 MiB, whose body is zlib's compression of a zero byte and 64 MiB of "A", in
// front of MPEG audio. F4 and each key of the editor and of its typing prompt, against the
// 16 ms key budget and as a ratio against the same keys on a plain MP3 file of 6.5 MB.
// Medians of 31 presses; the saves (they write the file) are reported apart.
#include "BenchMedia.h"
#include "formats/ID3v2.h"
#include "platform/Keys.h"
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace bench;
using namespace std::string_literals;
namespace vk = platform::vk;

constexpr double kKeyBudgetMs = 16.0;
constexpr int kRuns = 31;

std::string BigEndian(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8)
        out[size_t(i)] = char(value & 0xFF);
    return out;
}

// The hostile tag, then the audio of `mp3`.
bool MakeHostile(const std::string& path, const std::string& mp3) {
    const std::string inflated = std::string(1, '\0') + std::string(64u << 20, 'A');
    uLongf size = compressBound(uLong(inflated.size()));
    std::string deflated(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                 reinterpret_cast<const Bytef*>(inflated.data()), uLong(inflated.size())) != Z_OK)
        return false;
    deflated.resize(size);
    const std::string body = BigEndian(uint32_t(inflated.size())) + deflated;
    const std::string frame = "TXXX" + BigEndian(uint32_t(body.size())) + "\x00\x80"s + body;
    std::string frames;
    for (int i = 0; i < 400; ++i)
        frames += frame;
    std::string header = "ID3\x03\x00\x00"s;
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((frames.size() >> shift) & 0x7F);
    std::ifstream in(mp3, std::ios::binary);
    const std::string audio((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << frames << audio;
    return bool(out);
}

// Milliseconds one key takes, from its event to the return of the handler.
double KeyMs(Program& p, uint16_t key) {
    p.fp.clock.Advance(100000); // the fake voice has finished
    const auto t0 = Clock::now();
    p.form.Dispatch({platform::EventType::KeyDown, key, 0});
    return Ms(t0, Clock::now());
}

struct Figures {
    double f4 = 0;     // F4 from the file list
    double editor = 0; // the slowest median of Down, Up, Ctrl and Enter in the editor
    double typing = 0; // the slowest median of a letter, Backspace and Esc while typing
    double save = 0;   // Enter on a typed letter: the save and the second reading
    std::string slowest;
    double slowestMs = 0;

    void Note(double& group, const char* what, std::vector<double> t) {
        const double m = Median(std::move(t));
        group = std::max(group, m);
        if (m > slowestMs) slowestMs = m, slowest = what;
    }
};

Figures Measure(Program& p, const std::string& name) {
    Figures f;
    std::vector<double> f4;
    for (int i = 0; i < kRuns; ++i) {
        if (!p.Select(name)) {
            std::fprintf(stderr, "hostiletag_bench: %s is not listed\n", name.c_str());
            std::exit(1);
        }
        f4.push_back(KeyMs(p, vk::F4));
        if (p.s.ScreenMode != halvicor::ModeTagEditor) {
            std::fprintf(stderr, "hostiletag_bench: F4 did not open the editor\n");
            std::exit(1);
        }
        KeyMs(p, vk::Esc);
    }
    f.f4 = Median(f4);
    f.Note(f.f4, "F4", f4);
    p.Select(name);
    KeyMs(p, vk::F4);
    std::vector<double> down, up, ctrl;
    for (int i = 0; i < kRuns; ++i) {
        down.push_back(KeyMs(p, vk::Down));
        up.push_back(KeyMs(p, vk::Up));
        p.fp.clock.Advance(100000);
        const auto t0 = Clock::now();
        p.form.Dispatch({platform::EventType::KeyDown, vk::Ctrl, platform::ModCtrl});
        ctrl.push_back(Ms(t0, Clock::now()));
    }
    f.Note(f.editor, "Down", down);
    f.Note(f.editor, "Up", up);
    f.Note(f.editor, "Ctrl", ctrl);
    std::vector<double> enter, letter, back, esc, save;
    for (int i = 0; i < kRuns; ++i) {
        enter.push_back(KeyMs(p, vk::Enter));
        letter.push_back(KeyMs(p, 'A'));
        back.push_back(KeyMs(p, vk::Backspace));
        esc.push_back(KeyMs(p, vk::Esc));
    }
    f.Note(f.editor, "Enter", enter);
    f.Note(f.typing, "a letter", letter);
    f.Note(f.typing, "Backspace", back);
    f.Note(f.typing, "Esc", esc);
    // Saves: each writes a title and reads the tag again (the 200 ms pause after it is the
    // fake clock's). The first one warms up.
    for (int i = 0; i < 11; ++i) {
        KeyMs(p, vk::Enter);
        KeyMs(p, i % 2 ? 'A' : 'B');
        const double ms = KeyMs(p, vk::Enter);
        if (i > 0) save.push_back(ms);
    }
    f.save = Median(save);
    KeyMs(p, vk::Esc);
    return f;
}

} // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "halvicor-hostile-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const fs::path data = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string plain = (dir / "plain.mp3").string(), audio = (dir / "audio.mp3").string(),
                      hostile = (dir / "hostile.mp3").string();
    if (!MakeLargeMp3(dir, plain, 6500u * 1000) || !MakeLargeMp3(dir, audio, 200u * 1000)) {
        std::fprintf(stderr, "hostiletag_bench: the lame tool is needed\n");
        fs::remove_all(dir);
        return 1;
    }
    if (!MakeHostile(hostile, audio)) {
        std::fprintf(stderr, "hostiletag_bench: cannot make the hostile file\n");
        fs::remove_all(dir);
        return 1;
    }
    {
        // The plain file with a tag of its own, as a tagger leaves one.
        TID3v2 tag;
        tag.SetTitle("Plain");
        tag.SetArtist("Band");
        tag.Save(plain);
    }
    const auto hostileSize = fs::file_size(hostile);
    bool ok = true;
    {
        Program p(dir, data);
        const Figures h = Measure(p, "hostile.mp3");
        const Figures b = Measure(p, "plain.mp3");
        std::printf("hostile file %.1f MB (400 compressed frames declaring 64 MiB each), plain "
                    "MP3 %.1f MB\n",
                    double(hostileSize) / 1e6, double(fs::file_size(plain)) / 1e6);
        auto line = [](const char* what, double ours, double peer, bool budget) {
            std::printf("%-36s hostile %.3f ms, plain %.3f ms: ratio %.2f", what, ours, peer,
                        ours / peer);
            if (budget)
                std::printf(", against the 16 ms key budget %.3f (target <= 1.0)",
                            ours / kKeyBudgetMs);
            std::printf("\n");
        };
        line("F4 (the tag read once)", h.f4, b.f4, true);
        line("slowest editor key", h.editor, b.editor, true);
        line("slowest typing key", h.typing, b.typing, true);
        line("save (Enter after a letter)", h.save, b.save, false);
        std::printf("(the slowest key on the hostile file: %s; a save rewrites the whole "
                    "hostile file, whose tag is too large to be written in place)\n",
                    h.slowest.c_str());
        ok = h.f4 <= kKeyBudgetMs && h.editor <= kKeyBudgetMs && h.typing <= kKeyBudgetMs;
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
