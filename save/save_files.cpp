// Where saves live and how they reach the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "save/save.h"
#include "shell/game.h"

namespace fs = std::filesystem;

// Declared here because Save_ChooseDirectory calls it ahead of its definition.
void Save_ChooseRoot(Game& g);

namespace {

// Slot 3 gives "save0003.odn". Up to slot 9999 the name has 12 characters, the length
// IsOurTemporary looks for.
std::string SlotName(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "save%.4d.odn", slot);
    return name;
}

// Gives an empty string when the converter cannot be opened or the input is not valid CP932;
// SaveGameId then falls back to "game". One input byte can become three in UTF-8 (half-width
// katakana), hence the size of the output buffer.
std::string Utf8FromCp932(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string src = in, out(in.size() * 3 + 4, '\0');
    char* s = src.data();
    size_t sl = src.size();
    char* d = out.data();
    size_t dl = out.size();
    const bool ok = iconv(cd, &s, &sl, &d, &dl) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return {};
    out.resize(out.size() - dl);
    return out;
}

// A directory can be written when a file can be made in it.
bool Writable(const fs::path& dir) {
    // mkstemp replaces the six X in place, so probe holds the real name when unlink needs it.
    std::string probe = (dir / ".advplayer-probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// write may take only part of the bytes, so the loop moves on by what was taken and retries after
// a signal. On failure errno holds the reason, which WriteFileAtomically turns into its message.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

std::string SaveGameId(const Game& g) {
    // strnlen stops at the array's end, so a class name that fills it without a terminator is
    // still read within bounds.
    const std::string raw(g.shell.WindowClassName, strnlen(g.shell.WindowClassName, sizeof g.shell.WindowClassName));
    std::string name = Utf8FromCp932(raw);
    std::string id;
    for (unsigned char c : name) {
        // Letters of any script stay; what a file name or a shell would trip over does not.
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_' || c == '.') id += char(c);
        else id += '_';
    }
    if (id.empty() || id == "." || id == "..") id = "game";
    if (id[0] == '.') id[0] = '_';
    // File names end at 255 bytes; a long class name keeps its start and a hash of the whole.
    if (id.size() > 120) {
        // An FNV-1a hash of the raw CP932 bytes, so long names that differ only after the cut, or
        // only in characters turned into '_', still tend to get different directories.
        uint32_t h = 2166136261u;
        for (unsigned char c : raw) h = (h ^ c) * 16777619u;
        size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        char tail[16];
        std::snprintf(tail, sizeof tail, "-%08x", h);
        id = id.substr(0, cut) + tail;
    }
    return id;
}

namespace {

// ".save0003.odn.Ab12Cd": what a write leaves when it is cut short before its rename.
bool IsOurTemporary(const std::string& name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    // For ".save0003.odn.Ab12Cd" (20 characters) the second dot is at 13, and 12 characters from
    // position 1 give "save0003.odn".
    const std::string target = name.substr(1, name.size() - 8);
    return target == "data07.odn" || (target.size() == 12 && target.rfind("save", 0) == 0 &&
                                      target.compare(8, 4, ".odn") == 0);
}

void SweepTemporaries(const fs::path& dir) {
    std::error_code ec;
    // A failed remove does not end the sweep, because increment sets ec afresh; a directory that
    // cannot be read ends it quietly.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsOurTemporary(name) && it->is_regular_file(ec)) fs::remove(it->path(), ec);
    }
}

}  // namespace

void Save_ChooseDirectory(Game& g) {
    // The root must be chosen first: both sweeps take their directory from WriteRoot. Slot 0 below
    // serves only to find the slot directory.
    Save_ChooseRoot(g);
    SweepTemporaries(g.save.WriteRoot);
    SweepTemporaries(SlotWritePath(g, 0).parent_path());
}

// Tries three places in order: the directory given as an option, the game directory if both it and
// its data folder can be written, then a directory per game under the user's data home. Only the
// last also reads saves from the game directory.
void Save_ChooseRoot(Game& g) {
    SaveState& s = g.save;
    s.ReadRoots.clear();
    const fs::path gameDir = g.platform.fs ? g.platform.fs->GameDir() : fs::path(".");
    std::error_code ec;
    if (!s.SaveDirOption.empty()) {
        s.WriteRoot = s.SaveDirOption;
        fs::create_directories(s.WriteRoot / "data", ec);
        s.ReadRoots = {s.WriteRoot};
        return;
    }
    const fs::path gameData = g.platform.fs ? g.platform.fs->PathForWrite("data") : gameDir / "data";
    if (!fs::is_directory(gameData, ec)) fs::create_directories(gameData, ec);
    if (fs::is_directory(gameData, ec) && Writable(gameDir) && Writable(gameData)) {
        s.WriteRoot = gameDir;
        s.ReadRoots = {gameDir};
        return;
    }
    fs::path base;
    // A relative XDG_DATA_HOME is ignored, as the base directory specification asks.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && h[0]) base = fs::path(h) / ".local" / "share";
    else base = fs::temp_directory_path(ec);
    s.WriteRoot = base / "advplayer" / SaveGameId(g);
    fs::create_directories(s.WriteRoot / "data", ec);
    if (ec) std::fprintf(stderr, "advplayer: cannot make the save directory %s: %s\n", s.WriteRoot.c_str(), ec.message().c_str());
    // Saves made here are read first; those beside the game (a disc's) after.
    s.ReadRoots = {s.WriteRoot, gameDir};
}

fs::path SlotWritePath(const Game& g, int slot) {
    const SaveState& s = g.save;
    // Until a root has been chosen, the path falls back to the game's file layer, or to the
    // working directory without one.
    if (s.WriteRoot.empty()) {
        return g.platform.fs ? g.platform.fs->PathForWrite("data\\" + SlotName(slot)) : fs::path("data") / SlotName(slot);
    }
    // Beside the game the folder keeps whatever spelling it has on disk.
    if (g.platform.fs && s.WriteRoot == g.platform.fs->GameDir()) return g.platform.fs->PathForWrite("data\\" + SlotName(slot));
    return s.WriteRoot / "data" / SlotName(slot);
}

fs::path SlotReadPath(const Game& g, int slot) {
    std::error_code ec;
    const std::vector<fs::path> roots = g.save.ReadRoots.empty() && g.platform.fs
                                            ? std::vector<fs::path>{g.platform.fs->GameDir()}
                                            : g.save.ReadRoots;
    for (const fs::path& root : roots) {
        if (g.platform.fs && root == g.platform.fs->GameDir()) {
            if (auto p = g.platform.fs->Resolve("data\\" + SlotName(slot))) return *p;
            continue;
        }
        const fs::path p = root / "data" / SlotName(slot);
        if (fs::exists(p, ec)) return p;
    }
    // No root holds the slot: the caller gets the path a save would use, and opening it for
    // reading fails if nothing is there.
    return SlotWritePath(g, slot);
}

bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // The temporary lies beside the target because rename cannot cross file systems.
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp creates the file as 0600; this lets other users read the save, as with an ordinary
    // file.
    fchmod(fd, 0644);
    // The data must be on disk before the rename, or a power cut could leave the new name on an
    // incomplete file. errno is copied next because close and unlink may overwrite it.
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = std::strerror(saved);
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // A failure here is not reported: the new file is already in place under its name.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}
