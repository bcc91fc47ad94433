// Finding installations: the installer record, the Wine prefix and its drives.
#include <gtest/gtest.h>

#include <cstdlib>

#include "patch/core/install.h"
#include "tests/patch/patch_fixture.h"

namespace fs = std::filesystem;
using namespace sndpatch;
using patchtest::InstallerRecord;

// A row with a directory must parse to exactly that text; a row with a null one must give no
// result and leave a message in err.
TEST(InstallRecord, ParsesOrRefusesTheRecord) {
    struct Case {
        const char* name;
        patchtest::Bytes bytes;
        const char* dir;  // nullptr: refused
    };
    // 276 bytes of 'a' never reach a zero byte, so the path has no end. 276 zero bytes end it at
    // once, so the path is empty. Both have the full length, which leaves the content as the only
    // ground for refusal.
    patchtest::Bytes unterminated(276, 'a');
    patchtest::Bytes empty(276, 0);
    // The result ends in exactly one backslash whether or not the record has one: "D:\Mirelune"
    // gains it, "C:\Games\Mirelune\" is not given a second. The row with 275 bytes still holds its
    // whole path, so it is refused for its length alone.
    const Case cases[] = {
        {"trailing backslash kept", InstallerRecord("C:\\Games\\Mirelune\\"), "C:\\Games\\Mirelune\\"},
        {"backslash added", InstallerRecord("D:\\Mirelune"), "D:\\Mirelune\\"},
        {"code page 932 text", InstallerRecord("C:\\ゲーム\\ミレルネ"), "C:\\ゲーム\\ミレルネ\\"},
        {"bytes past the record ignored", InstallerRecord("C:\\G", 0, 100), "C:\\G\\"},
        {"one byte short", InstallerRecord("C:\\G", 275), nullptr},
        {"empty file", {}, nullptr},
        {"no terminator", unterminated, nullptr},
        {"no directory", empty, nullptr},
    };
    for (const Case& c : cases) {
        std::string err;
        auto r = ParseInstallRecord(c.bytes, err);
        if (c.dir) {
            ASSERT_TRUE(r) << c.name << ": " << err;
            EXPECT_EQ(r->windowsDir, c.dir) << c.name;
        } else {
            EXPECT_FALSE(r) << c.name;
            EXPECT_FALSE(err.empty()) << c.name;
        }
    }
}

TEST(InstallRecord, RefusesBytesThatAreNotCodePage932) {
    // The record has its full length, and the zero fill ends the path after the bad bytes, so only
    // the encoding can be refused.
    patchtest::Bytes r(276, 0);
    const uint8_t bad[] = {'C', ':', '\\', 0x81, 0x7f};  // 0x81 0x7f is no CP932 character
    std::copy(std::begin(bad), std::end(bad), r.begin() + 4);
    std::string err;
    EXPECT_FALSE(ParseInstallRecord(r, err));
}

TEST(WindowsPaths, MapThroughThePrefixDrives) {
    patchtest::WinePrefix wine;
    fs::create_directories(wine.DriveC() / "Program Files" / "Mirelune");
    fs::path elsewhere = wine.Root() / "elsewhere" / "Games" / "MireluneDL";
    fs::create_directories(elsewhere);
    fs::create_directories(wine.Root() / "dosdevices");
    // Drive D: leads out of drive_c, so "D:\games\MIRELUNEDL\" has to be followed through the link
    // to elsewhere/Games/MireluneDL. No "c:" link exists here, so the C: rows fall back to
    // drive_c.
    fs::create_directory_symlink(wine.Root() / "elsewhere", wine.Root() / "dosdevices" / "d:");
    WineLocation loc{wine.Root(), wine.SystemDir(), {}};

    struct Case {
        const char* windowsDir;
        fs::path expected;  // empty: refused
    };
    const Case cases[] = {
        {"C:\\Program Files\\Mirelune\\", wine.DriveC() / "Program Files" / "Mirelune"},
        {"c:\\PROGRAM FILES\\mirelune\\", wine.DriveC() / "Program Files" / "Mirelune"},
        {"C:/Program Files//Mirelune\\", wine.DriveC() / "Program Files" / "Mirelune"},
        {"D:\\games\\MIRELUNEDL\\", wine.Root() / "dosdevices" / "d:" / "Games" / "MireluneDL"},
        {"E:\\Mirelune\\", {}},                             // no such drive
        {"C:\\Program Files\\Missing\\", {}},               // no such directory
        {"C:\\Program Files\\..\\..\\..\\elsewhere\\", {}},  // may not climb out of the drive
        {"\\Program Files\\Mirelune\\", {}},                // no drive
        {"Program Files\\Mirelune\\", {}},
        {"\\\\server\\share\\", {}},
    };
    for (const Case& c : cases) {
        std::string err;
        auto dir = MapWindowsDir(loc, c.windowsDir, err);
        if (c.expected.empty()) {
            EXPECT_FALSE(dir) << c.windowsDir;
            EXPECT_FALSE(err.empty()) << c.windowsDir;
        } else {
            ASSERT_TRUE(dir) << c.windowsDir << ": " << err;
            // Compares the directories themselves, not their spelling, so a path through the "d:"
            // link equals one that goes straight there.
            EXPECT_TRUE(fs::equivalent(*dir, c.expected)) << c.windowsDir << " -> " << *dir;
        }
    }
}

TEST(WindowsPaths, DosdevicesLinkForCWinsOverDriveC) {
    patchtest::WinePrefix wine;
    fs::path other = wine.Root() / "realc";
    fs::create_directories(other / "Mirelune");
    // Both candidates exist, so the mapping succeeds either way and only the last check tells
    // which one was chosen.
    fs::create_directories(wine.DriveC() / "Mirelune");
    fs::create_directories(wine.Root() / "dosdevices");
    fs::create_directory_symlink(other, wine.Root() / "dosdevices" / "c:");
    std::string err;
    auto dir = MapWindowsDir({wine.Root(), wine.SystemDir(), {}}, "C:\\Mirelune\\", err);
    ASSERT_TRUE(dir) << err;
    EXPECT_TRUE(fs::equivalent(*dir, other / "Mirelune"));
}

TEST(WindowsPaths, ResolveMatchesEachComponentWithoutCase) {
    patchtest::WinePrefix wine;
    fs::path d = wine.Root() / "inst";
    patchtest::WriteFile(d / "snd" / "DATA00.ODN", {1});
    // Plain path equality: the result must carry the spelling on disk, so "Snd\data00.odn" has to
    // come back as snd/DATA00.ODN.
    EXPECT_EQ(ResolveCaseInsensitive(d, "Snd\\data00.odn"), d / "snd" / "DATA00.ODN");
    EXPECT_FALSE(ResolveCaseInsensitive(d, "Snd\\data01.odn"));
    // If ".." were followed, this path would lead back to the file just found, so it can fail only
    // because of the "..".
    EXPECT_FALSE(ResolveCaseInsensitive(d, "..\\inst\\Snd\\data00.odn"));
}

// Restores an environment variable when the test ends.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv may overwrite or move the text that getenv points
        // to.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~EnvVar() {
        // An empty old_ means the variable was unset, which differs from set to an empty string,
        // so it is removed again.
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WineLocation, PrefixFromEnvironmentOrSystemDirectory) {
    {
        // The blocks limit how long each setting lasts: this value is restored before the next
        // block changes the same variable. The test creates none of the directories named here, so
        // the answers have to come from the environment and the path text.
        EnvVar prefix("WINEPREFIX", "/opt/wine-a");
        WineLocation w = LocateWine(std::nullopt);
        EXPECT_EQ(w.prefix, "/opt/wine-a");
        EXPECT_EQ(w.systemDir, fs::path("/opt/wine-a/drive_c/windows/system32"));
        EXPECT_EQ(w.wow64SystemDir, fs::path("/opt/wine-a/drive_c/windows/syswow64"));

        // A system32 inside another prefix brings that prefix's drives.
        w = LocateWine(fs::path("/srv/other/drive_c/Windows/System32/"));
        // The prefix is the part before drive_c, found although "Windows/System32" is capitalised
        // and ends in a slash.
        EXPECT_EQ(w.prefix, "/srv/other");
        // The given directory is kept as spelled; a lost trailing slash would make the two paths
        // unequal.
        EXPECT_EQ(w.systemDir, fs::path("/srv/other/drive_c/Windows/System32/"));
        EXPECT_TRUE(w.wow64SystemDir.empty());  // a given directory is the only one

        // Any other directory only supplies the installer files.
        w = LocateWine(fs::path("/tmp/inis"));
        EXPECT_EQ(w.prefix, "/opt/wine-a");
        EXPECT_EQ(w.systemDir, fs::path("/tmp/inis"));
    }
    {
        EnvVar prefix("WINEPREFIX", nullptr);
        EnvVar home("HOME", "/home/reader");
        EXPECT_EQ(LocateWine(std::nullopt).prefix, "/home/reader/.wine");
    }
}
