// The system data file: settings, read marks and extras unlocks that outlive one game.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "save/save.h"
#include "save/slot_codec.h"
#include "shell/game.h"

namespace fs = std::filesystem;

namespace {

// Read marks and unlocks are written at most this often when they are all that changed.
constexpr uint32_t kMarksWriteMs = 3 * 60 * 1000;
// The file ends with the shadow byte at 32811, the full-screen byte at 32812, 64 bytes of packed
// OmakeFlags from 32813 and a five-byte tail from 32877, which adds up to the 32882 of
// kSystemFileBytes. These offsets must move with any change to the encoded fields.
constexpr size_t kOffShadow = 32811, kOffOmake = 32813;

fs::path SystemWritePath(const Game& g) {
    const SaveState& s = g.save;
    if (!s.WriteRoot.empty() && !(g.platform.fs && s.WriteRoot == g.platform.fs->GameDir()))
        return s.WriteRoot / "data07.odn";
    return g.platform.fs ? g.platform.fs->PathForWrite("data07.odn") : fs::path("data07.odn");
}

// The first root that holds the file wins, and the game directory is searched through Resolve
// instead of a plain join. When nothing is found the write path comes back, so the caller's open
// simply fails for a file that does not exist yet.
fs::path SystemReadPath(const Game& g) {
    std::error_code ec;
    for (const fs::path& root : g.save.ReadRoots) {
        if (g.platform.fs && root == g.platform.fs->GameDir()) {
            if (auto p = g.platform.fs->Resolve("data07.odn")) return *p;
            continue;
        }
        if (fs::exists(root / "data07.odn", ec)) return root / "data07.odn";
    }
    if (g.save.ReadRoots.empty() && g.platform.fs)
        if (auto p = g.platform.fs->Resolve("data07.odn")) return *p;
    return SystemWritePath(g);
}

// Packs eight flags to a byte, lowest bit first, and counts a flag as set only when it is exactly
// 1. Flags 1,0,1,0,0,0,0,0 give 0x05, stored as 0x96 under mask 0x93. In rolling mode the mask
// grows by one per byte, and the caller's variable is left at the next unused value.
void PackFlags(ByteWriter& w, const uint8_t* flags, size_t count, uint8_t mask, bool rolling, uint8_t& rollingMask) {
    for (size_t k = 0; k < count / 8; ++k) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            if (flags[k * 8 + i] == 1) b |= uint8_t(1u << i);
        w.U8(b ^ (rolling ? rollingMask++ : mask));
    }
}

// The settings part of the file alone, to notice a change cheaply each frame.
void EncodeSettings(const Game& g, ByteWriter& w) {
    // The order here is the file format: SystemData_Decode reads the same fields in the same
    // order, and SystemData_WriteIfChanged compares these bytes with the start of the last written
    // file.
    const SoundSettings& s = g.sound.settings;
    const Settings& t = g.settings;
    w.Masked(s.musicLevel, kSystemMaskA);
    w.Masked(s.effectLevel, kSystemMaskA);
    for (int32_t v : s.voiceLevel) w.Masked(v, kSystemMaskA);
    w.Masked(s.musicOn, kSystemMaskA);
    w.Masked(s.effectsOn, kSystemMaskA);
    for (uint8_t v : s.voiceOn) w.Masked(v, kSystemMaskA);
    w.Masked(t.AutoSpeed, kSystemMaskB);
    w.Masked(t.ReadTextDisplay, kSystemMaskB);
    w.Masked(t.TextSpeed, kSystemMaskB);
}

// The first three fields share one mask, the value the rolling mask reached after the OmakeFlags
// table; the two movie switches are stored plain.
void EncodeTail(const Game& g, ByteWriter& w, uint8_t rolling) {
    const Settings& t = g.settings;
    w.Masked(t.SimplifiedEffects, rolling);
    w.Masked(t.SkipReadOnly, rolling);
    w.Masked(t.WaitForVoice, rolling);
    w.U8(t.MovieAutoPlay);
    w.U8(t.MovieMenuAlwaysShown);
}

}  // namespace

// Besides the settings this clears the read marks and unlocks held in memory, so it has to run
// before a successful read, not after it.
void SystemData_ApplyDefaults(Game& g) {
    g.sound.settings = SoundSettings{};
    Settings& t = g.settings;
    t.AutoSpeed = 1;
    t.ReadTextDisplay = 1;
    t.TextSpeed = 2;
    t.ShadowEnabled = 1;
    t.FullScreen = 0;
    t.SimplifiedEffects = 0;
    t.SkipReadOnly = 0;
    t.WaitForVoice = 1;
    t.MovieAutoPlay = 1;
    t.MovieMenuAlwaysShown = 0;
    std::memset(g.ui.ReadFlags, 0, sizeof g.ui.ReadFlags);
    std::memset(g.script.OmakeFlags, 0, sizeof g.script.OmakeFlags);
    g.sound.MusicFade = MusicFadeState{};
    g.ui.AutoWaitStart = 0;
    g.ui.AutoWaitLength = 0;
}

std::vector<uint8_t> SystemData_Encode(const Game& g) {
    ByteWriter w;
    w.bytes.reserve(kSystemFileBytes);
    EncodeSettings(g, w);
    uint8_t rolling = kSystemRollingStart;
    PackFlags(w, &g.ui.ReadFlags[0][0], sizeof g.ui.ReadFlags, kSystemMaskB, false, rolling);
    w.Masked(g.settings.ShadowEnabled, kSystemMaskB);
    w.Masked(g.settings.FullScreen, kSystemMaskC);
    PackFlags(w, g.script.OmakeFlags, sizeof g.script.OmakeFlags, 0, true, rolling);
    EncodeTail(g, w, rolling);
    return std::move(w.bytes);
}

// Only ever sets flags in the two tables, so the caller must zero them first. On false, the fields
// read up to that point have already been overwritten.
bool SystemData_Decode(Game& g, const std::vector<uint8_t>& b) {
    ByteReader r(b.data(), b.size());
    // Up to the text speed, and the two switches after the table, every field must be there.
    auto more = [&] { return r.at < r.size; };
    auto level = [&](int32_t& v, uint8_t mask) {
        if (!more()) return false;
        v = r.Masked(mask);
        return true;
    };
    auto setting = [&](uint8_t& v, uint8_t mask) {
        if (!more()) return false;
        v = uint8_t(r.Masked(mask));
        return true;
    };
    // Any byte other than the mask itself counts as on, so the result is 0 or 1 whatever was
    // stored.
    auto toggle = [&](uint8_t& v, uint8_t mask) {
        if (!more()) return false;
        v = r.U8() != mask ? 1 : 0;
        return true;
    };
    SoundSettings& s = g.sound.settings;
    Settings& t = g.settings;
    if (!level(s.musicLevel, kSystemMaskA) || !level(s.effectLevel, kSystemMaskA)) return false;
    for (int32_t& v : s.voiceLevel)
        if (!level(v, kSystemMaskA)) return false;
    if (!toggle(s.musicOn, kSystemMaskA) || !toggle(s.effectsOn, kSystemMaskA)) return false;
    for (uint8_t& v : s.voiceOn)
        if (!toggle(v, kSystemMaskA)) return false;
    if (!setting(t.AutoSpeed, kSystemMaskB) || !setting(t.ReadTextDisplay, kSystemMaskB) ||
        !setting(t.TextSpeed, kSystemMaskB))
        return false;
    // Missing bytes of the table read as the end-of-file value: every bit set.
    auto tableByte = [&](uint8_t mask) { return uint8_t((r.at < r.size ? r.data[r.at] : 0xFF) ^ mask); };
    uint8_t* read = &g.ui.ReadFlags[0][0];
    // tableByte does not advance the reader; the loop does. Running past the end therefore still
    // moves the position, and the switch check after the table then fails.
    for (size_t k = 0; k < sizeof g.ui.ReadFlags / 8; ++k, ++r.at) {
        const uint8_t v = tableByte(kSystemMaskB);
        for (int i = 0; i < 8; ++i)
            if (v & (1u << i)) read[k * 8 + i] = 1;
    }
    if (!toggle(t.ShadowEnabled, kSystemMaskB) || !toggle(t.FullScreen, kSystemMaskC)) return false;
    uint8_t rolling = kSystemRollingStart;
    for (size_t k = 0; k < sizeof g.script.OmakeFlags / 8; ++k, ++r.at) {
        const uint8_t v = tableByte(rolling++);
        for (int i = 0; i < 8; ++i)
            if (v & (1u << i)) g.script.OmakeFlags[k * 8 + i] = 1;
    }
    // A short tail does not fail the decode: each missing byte reads as 0xFF, which turns the four
    // on/off switches on.
    auto tail = [&] { return r.at < r.size ? r.data[r.at++] : (++r.at, uint8_t(0xFF)); };
    t.SimplifiedEffects = uint8_t(tail() ^ rolling);
    t.SkipReadOnly = tail() != rolling ? 1 : 0;
    t.WaitForVoice = tail() != rolling ? 1 : 0;
    t.MovieAutoPlay = tail() != 0 ? 1 : 0;
    t.MovieMenuAlwaysShown = tail() != 0 ? 1 : 0;
    return true;
}

bool SystemData_Read(Game& g) {
    const fs::path path = SystemReadPath(g);
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // One byte more than a whole file is asked for, so a file that is too long yields 32883 bytes
    // and fails the size check instead of passing as cut off.
    std::vector<uint8_t> bytes(kSystemFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    in.close();
    // A missing file has already returned above with the flags untouched; from here on they are
    // cleared even if the file proves damaged.
    std::memset(g.ui.ReadFlags, 0, sizeof g.ui.ReadFlags);
    std::memset(g.script.OmakeFlags, 0, sizeof g.script.OmakeFlags);
    const bool whole = bytes.size() == size_t(kSystemFileBytes);
    if (whole && SystemData_Decode(g, bytes)) return true;
    // The defaults take over and the file is written anew; the damaged one is kept beside it so
    // that the read marks in it are not lost for good. One read from beside a game that cannot
    // be written is not replaced at all (the new file goes elsewhere), and is not copied.
    const fs::path writeTo = SystemWritePath(g);
    std::string kept;
    if (path != writeTo) {
        kept = "it is left as it is (the system file is now written to " + writeTo.string() + ")";
    } else {
        fs::path bad = path;
        bad += ".bad";
        std::error_code ec;
        // An earlier .bad copy is overwritten, so only the latest damaged file is kept. A failed
        // copy only changes the message.
        fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec);
        kept = ec ? "it could not be kept as " + bad.string() + ": " + ec.message() : "it is kept as " + bad.string();
    }
    std::fprintf(stderr, "advplayer: the system file %s is damaged (%zu bytes); defaults are used and %s\n",
                 path.c_str(), bytes.size(), kept.c_str());
    return false;
}

bool SystemData_Write(Game& g) {
    const std::vector<uint8_t> bytes = SystemData_Encode(g);
    std::string error;
    const fs::path path = SystemWritePath(g);
    // The time is noted before the write, so a failed attempt also restarts the wait for read
    // marks.
    g.save.SystemCheckedAt = g.platform.clock ? g.Now() : 0;
    if (!WriteFileAtomically(path, bytes, error)) {
        std::fprintf(stderr, "advplayer: cannot write the system file %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // Updated only after success, so a setting that could not be written still differs and is
    // tried again at the next check.
    g.save.SystemWritten = bytes;
    return true;
}

void SystemData_WriteIfChanged(Game& g) {
    const std::vector<uint8_t>& last = g.save.SystemWritten;
    if (last.size() != size_t(kSystemFileBytes)) return;  // never written: nowhere to write
    ByteWriter w;
    EncodeSettings(g, w);
    // The shadow and full-screen bytes lie behind the large read table, so they are unmasked in
    // place instead of encoding that table on each call.
    const bool settingsChanged = std::memcmp(w.bytes.data(), last.data(), w.bytes.size()) != 0 ||
                                 (last[kOffShadow] ^ kSystemMaskB) != g.settings.ShadowEnabled ||
                                 (last[kOffShadow + 1] ^ kSystemMaskC) != g.settings.FullScreen;
    ByteWriter tail;
    // The table's 64 bytes have moved the rolling mask from 0x21 to 0x61 by the time the tail is
    // encoded.
    EncodeTail(g, tail, uint8_t(kSystemRollingStart + 64));
    const bool tailChanged = std::memcmp(tail.bytes.data(), last.data() + kOffOmake + 64, tail.bytes.size()) != 0;
    if (settingsChanged || tailChanged) {
        SystemData_Write(g);
        return;
    }
    const uint32_t now = g.Now();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (now - g.save.SystemCheckedAt < kMarksWriteMs) return;
    // Restarted even if nothing turns out to have changed, so the full encode below runs at most
    // once per interval.
    g.save.SystemCheckedAt = now;
    if (SystemData_Encode(g) != last) SystemData_Write(g);
}
