#pragma once
// A private folder that goes away with the test, and whole-file reads and writes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
}

// Lays a TempDir out as the folder of an installed program: the folder is PARENT/NAME, and
// PARENT/share/halvicor2/locale is the catalogues' folder `locale` (the build's is
// HALVICOR_TEST_LOCALE_DIR), where a program in that folder finds them; nothing of them
// shows in the folder itself.
struct BesideCatalogues {
    std::string locale;
};

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "halvicor") : path_(Made(prefix)) {}
    TempDir(const std::string& prefix, const BesideCatalogues& beside) : root_(Made(prefix)) {
        path_ = root_ / root_.filename();
        fs::create_directory(path_);
        fs::create_directories(root_ / "share/halvicor2");
        fs::create_directory_symlink(beside.locale, root_ / "share/halvicor2/locale");
    }
    ~TempDir() {
        // A test may have taken the owner's rights away to make writes fail.
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_.empty() ? path_ : root_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    // The folder as the converter writes folders: ending in "/".
    std::string Dir() const { return path_.string() + "/"; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Writes a file, making the folders on its way; returns its path.
    std::string Write(const std::string& name, const std::string& content = "") const {
        fs::create_directories((path_ / name).parent_path());
        WriteAll(*this / name, content);
        return *this / name;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& content) const {
        fs::create_directories((path_ / name).parent_path());
        WriteAll(*this / name, content);
        return *this / name;
    }
    // An executable shell script with a fixed PATH.
    void Script(const std::string& name, const std::string& body) const {
        Write(name, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
        ::chmod((path_ / name).c_str(), 0755);
    }
    void Folder(const std::string& name) const { fs::create_directories(path_ / name); }
    // Whether the name exists, a dangling link included.
    bool Has(const std::string& name) const {
        std::error_code ec;
        return fs::exists(fs::symlink_status(path_ / name, ec));
    }
    // The names in the folder, so that a stray temporary file shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(path_))
            n.push_back(e.path().filename().string());
        return n;
    }

  private:
    static fs::path Made(const std::string& prefix) {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        return pattern;
    }

    fs::path root_; // the parent of a folder beside the catalogues
    fs::path path_;
};

} // namespace test_support
