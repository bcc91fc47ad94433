// The .deb the build makes installs working programs, and the manual pages render cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the shell could not be started or the command was ended by a signal, so
// a check for 0 fails in those cases as well as on an ordinary error code.
struct Ran {
    int status = -1;
    std::string out;
};

// Runs the command through popen and collects its output until end of file before it asks for the
// exit status. Reading first matters: a command that fills the pipe would otherwise block while
// pclose waits for it.
Ran Shell(const std::string& cmd) {
    Ran r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The process id keeps test processes running side by side apart, and the removal clears what an
// earlier process with the same id left. A second call with the same name in one process empties
// the first directory.
fs::path ScratchDir(const char* name) {
    fs::path d = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(Package, DebUnpacksIntoAScratchRootAndItsProgramsRun) {
    if (std::system("command -v cpack >/dev/null && command -v dpkg-deb >/dev/null") != 0)
        GTEST_SKIP() << "cpack or dpkg-deb missing";
    const fs::path work = ScratchDir("advplayer-deb");
    // cpack reads its configuration from the current directory, hence the cd into the build tree;
    // -B sends the package to the scratch directory instead. The single quotes allow spaces in the
    // paths, but not a quote.
    const Ran pack = Shell("cd '" + std::string(ADV_BINARY_DIR) + "' && cpack -G DEB -B '" + work.string() + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    fs::path deb;
    for (const auto& e : fs::directory_iterator(work))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    const Ran info = Shell("dpkg-deb --field '" + deb.string() + "' Depends");
    ASSERT_EQ(info.status, 0) << info.out;
    // Runtime libraries, never the -dev packages the build itself needs.
    EXPECT_NE(info.out.find("libsdl2-2.0-0"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("-dev"), std::string::npos) << info.out;

    const fs::path root = work / "root";
    // Extraction with -x neither registers the package nor runs its scripts, so it needs no root
    // rights and leaves the system's own installation alone.
    const Ran unpack = Shell("dpkg -x '" + deb.string() + "' '" + root.string() + "'");
    ASSERT_EQ(unpack.status, 0) << unpack.out;
    for (const char* f : {"usr/share/man/man6/advplayer.6", "usr/share/man/man1/odntool.1",
                          "usr/share/man/man1/sndpatch.1", "usr/share/applications/advplayer.desktop",
                          "usr/share/icons/hicolor/scalable/apps/advplayer.svg"})
        EXPECT_TRUE(fs::is_regular_file(root / f)) << f;

    // The video decoder is a module beside the libraries, where the player looks for it from its
    // own folder; the player itself does not map FFmpeg's libraries at start.
    fs::path module;
    // The search is recursive because the library directory may have an architecture level, as in
    // usr/lib/x86_64-linux-gnu/advplayer, or none.
    for (const auto& e : fs::recursive_directory_iterator(root / "usr/lib"))
        if (e.path().filename() == "advplayer-video.so" && e.path().parent_path().filename() == "advplayer")
            module = e.path();
    ASSERT_FALSE(module.empty()) << "no video module in the package";
    // Two levels up from the module is the library directory; relative to usr, its first component
    // must be lib. For example, lib/x86_64-linux-gnu begins with lib.
    EXPECT_EQ(fs::relative(module.parent_path().parent_path(), root / "usr").begin()->string(), "lib");
    const Ran playerLibs = Shell("ldd '" + (root / "usr/bin/advplayer").string() + "'");
    EXPECT_EQ(playerLibs.out.find("libavcodec"), std::string::npos) << playerLibs.out;
    const Ran moduleLibs = Shell("ldd '" + module.string() + "'");
    EXPECT_NE(moduleLibs.out.find("libavcodec"), std::string::npos) << moduleLibs.out;

    const Ran version = Shell("'" + (root / "usr/bin/advplayer").string() + "' --version");
    EXPECT_EQ(version.status, 0) << version.out;
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(version.out.rfind("advplayer ", 0), 0u) << version.out;
    for (const char* tool : {"odntool", "sndpatch"}) {
        const Ran help = Shell("'" + (root / "usr/bin" / tool).string() + "' --help");
        EXPECT_EQ(help.status, 0) << tool << ": " << help.out;
    }
    // A failed ASSERT returns before this, which leaves the package and the unpacked tree in place
    // for a look.
    fs::remove_all(work);
}

TEST(Package, ManualPagesRenderWithoutWarnings) {
    if (std::system("command -v man >/dev/null") != 0) GTEST_SKIP() << "man missing";
    for (const char* page : {"advplayer.6", "odntool.1", "sndpatch.1"}) {
        // The page is taken from the source tree and given to man by path with -l, so it need not
        // be installed.
        const fs::path p = fs::path(ADV_SOURCE_DIR) / "resources/man" / page;
        // Only the diagnostics: the rendered page goes to /dev/null.
        const Ran r = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + p.string() + "' 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.out, "") << page;
    }
}

TEST(Package, DesktopEntryStartsThePlayerWithItsIcon) {
    FILE* f = std::fopen((std::string(ADV_SOURCE_DIR) + "/resources/advplayer.desktop").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text(8192, '\0');
    // Shrinks the text to the bytes really read; an entry longer than 8192 bytes would be cut
    // there.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    // The newlines on both sides pin the whole line, so extra arguments or a longer key would not
    // match. %f stands for the one file a launcher passes.
    EXPECT_NE(text.find("\nExec=advplayer %f\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=advplayer\n"), std::string::npos);
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        const Ran r = Shell("desktop-file-validate '" + std::string(ADV_SOURCE_DIR) + "/resources/advplayer.desktop'");
        EXPECT_EQ(r.status, 0) << r.out;
        // The validator can print warnings and still exit with 0, so its output must be empty too.
        EXPECT_EQ(r.out, "") << r.out;
    }
}
