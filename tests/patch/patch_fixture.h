#pragma once
// Small installations built in the test: Ogg voices synthesised with libvorbisenc, old-layout
// archives from the archive writers, and a Wine prefix with the installer's record files.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace patchtest {

using Bytes = std::vector<uint8_t>;

// A sine tone of `frames` sample frames at 44100 Hz, encoded as Ogg Vorbis. Cached, so the same
// tone costs one encode per test program.
const Bytes& Tone(int frames, int channels = 1, int serial = 1);

// An old-layout voice archive (16-byte absolute index closed by the file length).
Bytes OldArchive(const std::vector<Bytes>& entries);

// The three archives of an edition, each with a few tones; `framesOf[k]` are the entries of k.
struct EditionContent {
    std::vector<std::vector<int>> framesOf = {{4502, 9000, 3000}, {2000, 6000}, {7000, 2500, 1200, 800}};
    std::vector<Bytes> Archives() const;
};

void WriteFile(const std::filesystem::path& p, const Bytes& b);
Bytes ReadFile(const std::filesystem::path& p);

// An installer record naming `windowsDir` (UTF-8, converted to CP932). `pad` bytes follow the
// 276-byte record; `truncateTo` cuts the file short when set.
Bytes InstallerRecord(const std::string& windowsDir, size_t truncateTo = 0, size_t pad = 0);

// A temporary Wine prefix with drive_c/windows/system32, removed when the object dies.
class WinePrefix {
public:
    WinePrefix();
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path SystemDir() const { return root_ / "drive_c" / "windows" / "system32"; }
    std::filesystem::path DriveC() const { return root_ / "drive_c"; }

    // Installs an edition under drive C: at `relDir` (as the installer spells it, '\' separated),
    // writes its installer file and the three archives. The archives go into "snd" with names
    // in another case than the game spells them, as a Linux copy of an installation may have them.
    std::filesystem::path Install(bool package, const std::string& relDir, const std::vector<Bytes>& archives);
    // The installer file alone.
    void WriteInstaller(bool package, const Bytes& record);
    std::filesystem::path ArchivePath(const std::filesystem::path& installDir, int k) const;

private:
    std::filesystem::path root_;
};

// Every regular file below `dir` with its bytes, to show that nothing changed.
std::map<std::string, Bytes> Snapshot(const std::filesystem::path& dir);

}  // namespace patchtest
