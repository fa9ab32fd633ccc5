/*
 * Tests directory listings, path queries and the reading of the mount table. The listing tests
 * build real trees in temporary folders and compare mostly by raw name, since the system promises
 * no order. The mount tests feed ClassifyMount and ParseMounts rows and text written here, and a
 * callback answers whether a device is removable, so no such device is needed; one last mount test
 * reads the machine's own table. Two tests change the working directory, which the whole process
 * shares, and put it back before they end.
 */
#include "platform/posix/PosixFileSystem.h"
#include "support/TempDir.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

using test_support::TempDir;

// Indexes a listing by the bytes on disk. The pointers lead into the caller's vector, which must
// outlive the map and not grow meanwhile. Entries of one raw name share a slot, so a map smaller
// than its list betrays a duplicate.
std::map<std::string, const DirEntry*> ByRawName(const std::vector<DirEntry>& list) {
    std::map<std::string, const DirEntry*> m;
    for (const DirEntry& e : list)
        m[e.rawName] = &e;
    return m;
}

} // namespace

TEST(PosixReadDir, ListsEveryEntryWithTypeAndNames) {
    TempDir t;
    t.Write(".hidden.wav", "x");
    t.Write("song.mp3", "x");
    fs::create_directory(t / "sub");
    fs::create_directory(t / ".hiddendir");
    fs::create_directory_symlink(t / "sub", t / "linkdir");
    fs::create_symlink(t / "song.mp3", t / "linkfile");
    fs::create_symlink(t / "nowhere", t / "dangling");
    const std::string latin1 = "caf\xE9.wav"; // not UTF-8
    t.Write(latin1, "x");
    const std::string polish = "\xC5\xBC\xC3\xB3\xC5\x82w.mp3"; // "żółw.mp3"
    t.Write(polish, "x");

    PosixFileSystem fsys;
    auto list = fsys.ReadDir(t.Path().string());
    ASSERT_TRUE(list);
    auto m = ByRawName(*list);
    ASSERT_EQ(m.size(), list->size()) << "an entry came twice";

    // A link counts as what it leads to: linkdir is a folder, linkfile is not. The dangling link
    // leads nowhere, yet must still be listed, as no folder. With the two dot entries that makes
    // eleven names.
    const std::map<std::string, bool> expectDir = {
        {".", true},         {"..", true},         {".hidden.wav", false}, {"song.mp3", false},
        {"sub", true},       {".hiddendir", true}, {"linkdir", true},      {"linkfile", false},
        {"dangling", false}, {latin1, false},      {polish, false}};
    ASSERT_EQ(list->size(), expectDir.size());
    for (const auto& [name, isDir] : expectDir) {
        // This must stop the test on a missing name: m[name] would otherwise insert a null
        // pointer, and the next line would follow it.
        ASSERT_TRUE(m.count(name)) << name;
        EXPECT_EQ((m[name]->attributes & AttrDirectory) != 0, isDir) << name;
    }
    // The lone byte E9 is no valid UTF-8, so the display name carries U+FFFD (EF BF BD) in its
    // place. The raw name keeps E9, which is how the map finds the entry here.
    EXPECT_EQ(m[latin1]->name, "caf\xEF\xBF\xBD.wav");
    EXPECT_EQ(m[polish]->name, polish);
    EXPECT_EQ(m["song.mp3"]->name, "song.mp3");
}

bool HasDotDot(const std::vector<DirEntry>& list) {
    for (const DirEntry& e : list)
        if (e.rawName == "..") return true;
    return false;
}

TEST(PosixReadDir, TheRootPathAloneHasNoDotEntries) {
    PosixFileSystem fsys;
    auto root = fsys.ReadDir("/");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->empty());
    for (const DirEntry& e : *root)
        EXPECT_TRUE(e.rawName != "." && e.rawName != "..");
    // A link to the root is a folder like any other: ".." leads back out of it.
    TempDir t;
    ASSERT_EQ(symlink("/", (t / "top").c_str()), 0);
    // The path leads to the root but is not spelled "/", so the dot entries are left out by the
    // path asked for, not by the folder reached.
    auto linked = fsys.ReadDir(t / "top/");
    ASSERT_TRUE(linked);
    EXPECT_TRUE(HasDotDot(*linked));
}

// Failure is an empty optional, not an empty list, so a caller can tell it from a folder without
// files, which still lists its dot entries.
TEST(PosixReadDir, UnreadableFolderGivesNothing) {
    TempDir t;
    t.Write("file", "x");
    PosixFileSystem fsys;
    EXPECT_FALSE(fsys.ReadDir(t / "missing"));
    EXPECT_FALSE(fsys.ReadDir(t / "file")); // not a folder
    EXPECT_FALSE(fsys.ReadDir(""));
}

TEST(PosixReadDir, EmptyFolderHasOnlyDotEntries) {
    TempDir t;
    PosixFileSystem fsys;
    auto list = fsys.ReadDir(t.Path().string());
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    for (const DirEntry& e : *list)
        names.push_back(e.rawName);
    // Sorted first, because the two entries may come in either order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
}

TEST(PosixReadDir, ManyEntriesAllComeBack) {
    TempDir t;
    constexpr int N = 3000; // more than one getdents64 buffer
    for (int i = 0; i < N; ++i)
        t.Write("entry-with-a-longer-name-" + std::to_string(i), "x");
    PosixFileSystem fsys;
    auto list = fsys.ReadDir(t.Path().string());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), N + 2u);
    // Counting distinct names as well catches an entry lost at a buffer's edge while another comes
    // twice: the size alone would still be 3002.
    EXPECT_EQ(ByRawName(*list).size(), N + 2u);
}

// A listing read into again holds that folder alone, its names as ReadDir gives them;
// one that cannot be read holds nothing.
TEST(PosixReadDir, AListingReadAgainHoldsOnlyTheNewFolder) {
    // The larger folder is read first, so that anything left over shows: 500 files and two dot
    // entries, then only four entries in the small one.
    TempDir big, small;
    for (int i = 0; i < 500; ++i)
        big.Write("a-rather-long-name-for-a-file-" + std::to_string(i) + ".mp3", "x");
    small.Write("caf\xE9.wav", "x");
    fs::create_directory(small / "sub");
    PosixFileSystem fsys;
    DirListing listing;
    ASSERT_TRUE(fsys.ReadDirInto(big.Path().string(), listing));
    EXPECT_EQ(listing.size(), 502u);
    ASSERT_TRUE(fsys.ReadDirInto(small.Path().string(), listing));
    auto expected = fsys.ReadDir(small.Path().string());
    ASSERT_TRUE(expected);
    ASSERT_EQ(listing.size(), expected->size());
    // Comparing index by index relies on two reads of an unchanged folder coming in the same
    // order.
    for (size_t i = 0; i < listing.size(); ++i) {
        EXPECT_EQ(listing.RawName(i), (*expected)[i].rawName);
        EXPECT_EQ(listing.Name(i), (*expected)[i].name);
        EXPECT_EQ(listing.Attributes(i), (*expected)[i].attributes);
    }
    EXPECT_FALSE(fsys.ReadDirInto(small / "missing", listing));
    EXPECT_TRUE(listing.empty());
}

TEST(Mounts, ClassificationTable) {
    struct Case {
        const char* type;
        const char* path;
        const char* device;
        DriveType expect;
    };
    using D = DriveType;
    // The rows fix which rule wins. Network types are Remote wherever they are mounted, even under
    // /home. A disk file system is Removable below /media or /run/media, or when its device is;
    // vfat on /boot/efi stays Fixed. A tmpfs is a RamDisk at /tmp or below /mnt, /media and
    // /run/media, but Unknown in the system's own places such as /run or /dev/shm.
    const Case cases[] = {
        {"ext4", "/", "/dev/sda2", D::Fixed},
        {"overlay", "/", "overlay", D::Fixed},
        {"tmpfs", "/", "tmpfs", D::Fixed}, // the root whatever its type
        {"ext4", "/home", "/dev/sda3", D::Fixed},
        {"vfat", "/boot/efi", "/dev/sda1", D::Fixed},
        {"btrfs", "/data", "/dev/nvme0n1p1", D::Fixed},
        {"vfat", "/mnt/usb", "/dev/sdb1", D::Removable}, // removable device
        {"exfat", "/media/ann/STICK", "/dev/sdc1", D::Removable},
        {"ntfs3", "/run/media/ann/Disk", "/dev/sdd1", D::Removable},
        {"iso9660", "/media/ann/CD", "/dev/sr0", D::CdRom},
        {"udf", "/mnt/dvd", "/dev/sr0", D::CdRom},
        {"nfs4", "/srv/share", "server:/export", D::Remote},
        {"cifs", "/mnt/win", "//host/share", D::Remote},
        {"fuse.sshfs", "/home/ann/remote", "ann@host:", D::Remote},
        {"tmpfs", "/tmp", "tmpfs", D::RamDisk},
        {"tmpfs", "/mnt/ram", "tmpfs", D::RamDisk},
        {"ramfs", "/media/ram", "ramfs", D::RamDisk},
        {"tmpfs", "/run/media/ann/ram", "tmpfs", D::RamDisk},
        {"tmpfs", "/run", "tmpfs", D::Unknown},
        {"tmpfs", "/run/user/1000", "tmpfs", D::Unknown},
        {"tmpfs", "/dev/shm", "tmpfs", D::Unknown},
        {"tmpfs", "/sys/fs/cgroup", "tmpfs", D::Unknown},
        {"tmpfs", "/media", "tmpfs", D::Unknown}, // the folder that holds the drives
        {"proc", "/proc", "proc", D::Unknown},
        {"sysfs", "/sys", "sysfs", D::Unknown},
        {"cgroup2", "/sys/fs/cgroup", "cgroup2", D::Unknown},
        {"devpts", "/dev/pts", "devpts", D::Unknown},
        {"devtmpfs", "/dev", "udev", D::Unknown},
        {"mqueue", "/dev/mqueue", "mqueue", D::Unknown},
        {"autofs", "/proc/sys/fs/binfmt_misc", "systemd-1", D::Unknown},
        {"nfsd", "/proc/fs/nfsd", "nfsd", D::Unknown},
        {"overlay", "/var/lib/docker/overlay2/x/merged", "overlay", D::Unknown},
        {"squashfs", "/snap/core/1", "/dev/loop0", D::Unknown},
        {"ext4", "/home/", "/dev/sda3", D::Fixed}, // a trailing slash changes nothing
    };
    // Only sdb1 answers yes, so /mnt/usb is Removable by its device alone, while the sdc1 and sdd1
    // rows are so by their place.
    const auto removable = [](std::string_view dev) { return dev == "/dev/sdb1"; };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMount(c.type, c.path, c.device, removable), c.expect)
            << c.type << " " << c.path;
}

TEST(Mounts, ParsesEscapesAndKeepsTheLastOfAPoint) {
    // The mount table writes a blank, tab, newline or backslash within a field as a backslash and
    // three octal digits: 040, 011, 012 and 134. The backslashes are doubled here only for C++.
    const std::string table = "/dev/sda2 / ext4 rw,relatime 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sdb1 /media/ann/My\\040Stick vfat rw 0 0\n"
                              "/dev/sdc1 /mnt/a\\011b\\012c\\134d ext4 rw 0 0\n"
                              "/dev/sda3 /data ext4 rw 0 0\n"
                              "server:/x /data nfs4 rw 0 0\n"
                              "garbage\n"
                              "\n";
    auto mounts = ParseMounts(table, [](std::string_view) { return false; });
    // Eight lines give five mounts: "garbage" and the blank line are dropped, and the two lines
    // for /data become one.
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0].path, "/");
    EXPECT_EQ(mounts[0].type, DriveType::Fixed);
    EXPECT_EQ(mounts[1].type, DriveType::Unknown);
    EXPECT_EQ(mounts[2].path, "/media/ann/My Stick");
    // The callback said no for every device, so the place below /media decides.
    EXPECT_EQ(mounts[2].type, DriveType::Removable);
    EXPECT_EQ(mounts[3].path, "/mnt/a\tb\nc\\d");
    EXPECT_EQ(mounts[4].path, "/data");
    // The later line wins, since a later mount on the same point hides the earlier: nfs4 and not
    // ext4.
    EXPECT_EQ(mounts[4].type, DriveType::Remote);
    // The escape has two digits where three are needed. The callback may be null too, and the
    // mount is still listed.
    const auto cut = ParseMounts("/dev/sde1 /mnt/a\\04 ext4 rw 0 0\n", nullptr);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].path, "/mnt/a\\04"); // cut short: kept as written
}

TEST(Mounts, LongestFieldsSurviveOptionsBeyondAnyBuffer) {
    // A device and a mount point of PATH_MAX bytes, every one escaped, then 100 KB of
    // options (an overlay of many layers writes that much).
    std::string device = "/dev/", dir = "/mnt/", devicePlain = device, dirPlain = dir;
    // Each round adds four characters to the written form and one to the plain one. From the 5 of
    // "/dev/" it takes 4095 rounds to pass 16384, which leaves a plain name of 4100 bytes.
    while (device.size() < 4 * 4096) {
        device += "\\134";
        devicePlain += '\\';
    }
    while (dir.size() < 4 * 4096) {
        dir += "\\040";
        dirPlain += ' ';
    }
    const std::string table = device + " " + dir + " ext4 rw," + std::string(100000, 'o') +
                              " 0 0\n/dev/sda3 /data ext4 rw 0 0\n";
    std::vector<std::string> devices;
    // The callback also serves as a probe: it shows that the device arrives with its escapes
    // undone. It copies each name, as a view need not outlive the call.
    auto mounts = ParseMounts(table, [&](std::string_view dev) {
        devices.emplace_back(dev);
        return false;
    });
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].path, dirPlain);
    // The short second line shows that the parser finds its place again after the long one.
    EXPECT_EQ(mounts[1].path, "/data");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], devicePlain);
}

TEST(Mounts, RealTableHasTheRoot) {
    PosixFileSystem fsys;
    auto mounts = fsys.Mounts();
    auto root =
        std::find_if(mounts.begin(), mounts.end(), [](const Mount& m) { return m.path == "/"; });
    // Must stop the test if there is no root, as the next line reads through the iterator.
    ASSERT_NE(root, mounts.end());
    EXPECT_EQ(root->type, DriveType::Fixed);
}

// The folder of the program file, whatever the working directory: ctest starts the test
// by its full path.
TEST(PosixFileSystem, ProgramDirectoryIsTheFolderOfTheRunningProgram) {
    const fs::path before = fs::current_path();
    // From "/" a result wrongly taken from the working directory would differ from the program's
    // folder.
    fs::current_path("/");
    const std::string dir = PosixFileSystem().ProgramDirectory();
    // Restored before the checks, because canonical resolves a relative program name against the
    // working directory.
    fs::current_path(before);
    EXPECT_EQ(dir, fs::canonical(program_invocation_name).parent_path().string());
    EXPECT_TRUE(fs::exists(fs::path(dir) / fs::path(program_invocation_name).filename()));
}

TEST(PosixFileSystem, WorkingDirectoryAndFileExists) {
    TempDir t;
    t.Write("file", "x");
    fs::create_directory(t / "dir");
    fs::create_symlink(t / "file", t / "link");
    const fs::path before = fs::current_path();
    PosixFileSystem fsys;

    fs::current_path(t / "dir");
    // The temporary folder may itself lie behind a link, and the working directory is told with
    // links resolved, so the expected path is made canonical too.
    EXPECT_EQ(fsys.WorkingDirectory(), fs::canonical(t.Path()).string() + "/dir");
    fs::current_path("/");
    EXPECT_EQ(fsys.WorkingDirectory(), "/");
    // The checks above do not stop the test when they fail, so this line is reached and later
    // tests start where they expect.
    fs::current_path(before);

    EXPECT_TRUE(fsys.FileExists(t / "file"));
    // A link to a file counts as a file; a folder, though it exists, does not.
    EXPECT_TRUE(fsys.FileExists(t / "link"));
    EXPECT_FALSE(fsys.FileExists(t / "dir"));
    EXPECT_FALSE(fsys.FileExists(t / "missing"));
}
