/*
 * Describes the archive kinds and works out which one a name or a path means. One table supplies
 * names, aliases and help text, while small predicates give the index layout, if there is one, and
 * the scrambling. Only archives in a "snd" directory are opened to decide their kind; the others
 * are told by file name alone.
 */
#include "tools/kinds.h"

#include <cctype>

namespace tool {

namespace {

// The rows must stand in the order of the enum, because Info uses the kind as an index.
// KindFromFile also turns the number of data00 to data06 straight into a kind, so data03 has to be
// the fourth one.
const KindInfo kKinds[] = {
    {Kind::Backgrounds, "backgrounds", "data00", ".png", "backgrounds, 640x480 RGB PNG, run-length coded 24-bit"},
    {Kind::Sprites, "sprites", "data01", ".png", "sprite sheets, 640x480 RGBA PNG (alpha = coverage), run-length coded 32-bit"},
    {Kind::Scenario, "scenario", "data02", ".txt", "scenario script blocks, UTF-8 text, stored CP932 and scrambled"},
    {Kind::Music, "music", "data03", ".wav", "music, 44.1 kHz mono 16-bit WAV, stored as raw PCM"},
    {Kind::Effects, "effects", "data04", ".wav", "sound effects, 44.1 kHz mono 16-bit WAV, stored as raw PCM"},
    {Kind::Frames, "frames", "data05", ".png", "raw animation frames, 640x480 RGB PNG, stored uncompressed"},
    {Kind::Menus, "menus", "data06", ".txt", "menu scripts, UTF-8 text, stored CP932 and scrambled"},
    {Kind::Voices, "voices", "", ".ogg", "voices, Ogg Vorbis, 24-byte index with the decoded PCM size"},
    {Kind::VoiceOld, "voice-old", "", ".ogg", "voices in the old 16-byte index layout (no PCM sizes)"},
};

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const KindInfo& Info(Kind k) { return kKinds[int(k)]; }

// Either the name or the alias matches, in any letter case. Kinds with an empty alias are matched
// by name only, so an empty string finds nothing.
std::optional<Kind> KindFromName(const std::string& name) {
    const std::string n = Lower(name);
    for (const KindInfo& i : kKinds)
        if (n == i.name || (*i.alias && n == i.alias)) return i.kind;
    return std::nullopt;
}

// The directory decides first: snd/data03.odn is a voice archive, while data03.odn elsewhere is
// music. The reason in why is set only when nothing is returned.
std::optional<Kind> KindFromFile(const std::filesystem::path& p, std::string& why) {
    const std::string stem = Lower(p.stem().string());
    const std::string ext = Lower(p.extension().string());
    const std::string parent = Lower(p.parent_path().filename().string());
    // The length test comes first so that the two digit positions exist.
    const bool numbered = ext == ".odn" && stem.size() == 6 && stem.compare(0, 4, "data") == 0 &&
                          std::isdigit(static_cast<unsigned char>(stem[4])) &&
                          std::isdigit(static_cast<unsigned char>(stem[5]));
    if (!numbered) {
        why = p.filename().string() + ": cannot tell the archive kind from the name; give --kind";
        return std::nullopt;
    }
    if (parent == "snd") {
        // Both voice layouts share the names; the index tells them apart.
        odn::FileSource src;
        // The old layout is chosen only if the new one fails to read and the old one succeeds; a
        // file that cannot be opened counts as Voices.
        if (src.Open(p.string()) && !odn::ReadIndex(src, odn::IndexKind::Sound).ok() &&
            odn::ReadIndex(src, odn::IndexKind::Absolute).ok())
            return Kind::VoiceOld;
        return Kind::Voices;
    }
    const int n = (stem[4] - '0') * 10 + (stem[5] - '0');
    if (n <= 6) return Kind(n);
    if (n == 7) why = p.filename().string() + ": the system data file is not an archive";
    else why = p.filename().string() + ": not an archive name the game uses; give --kind";
    return std::nullopt;
}

bool HasIndex(Kind k) { return k != Kind::Frames; }

// Ask HasIndex first: Frames falls into the default case and gets a layout although it has no
// index.
odn::IndexKind IndexKindOf(Kind k) {
    switch (k) {
        case Kind::Backgrounds:
        case Kind::Scenario:
        case Kind::Menus: return odn::IndexKind::Relative;
        case Kind::Voices: return odn::IndexKind::Sound;
        default: return odn::IndexKind::Absolute;
    }
}

bool IsScrambled(Kind k) { return k == Kind::Scenario || k == Kind::Menus; }

std::string KindList() {
    std::string s;
    for (const KindInfo& i : kKinds) {
        std::string line = "  " + std::string(i.name);
        if (*i.alias) line += " (" + std::string(i.alias) + ")";
        // Pads the first column to 24 characters. The longest entry now takes 22; one above 24
        // would be cut.
        line.resize(24, ' ');
        s += line + i.what + "\n";
    }
    return s;
}

}  // namespace tool
