#pragma once
// Rewriting the three voice archives of one installation from the old 16-byte index into the
// 24-byte index that carries each entry's decoded size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sndpatch {

constexpr int VoiceArchiveCount = 3;
// Game paths of the archives inside an installation, as the game spells them.
const char* VoiceArchivePath(int k);

enum class ArchiveLayout {
    Old,      // 16-byte absolute index that covers the file exactly: to be patched
    Patched,  // 24-byte index
    Unknown,  // neither: left alone
};

struct ArchiveCheck {
    ArchiveLayout layout = ArchiveLayout::Unknown;
    std::string problem;            // why it is Unknown
    std::vector<uint32_t> offsets;  // Old: every offset field, the last one the file length
};

// Decides the layout from the content alone; the file's size plays no part beyond the index
// having to cover it.
ArchiveCheck CheckVoiceArchive(const std::vector<uint8_t>& bytes);

// Entry names are "data" and four digits, so no more entries than that fit.
constexpr size_t MaxEntries = 9999;

// One record per entry of an old archive.
struct PatchRecord {
    uint32_t pcmSize = 0;           // bytes the entry decodes to as 16-bit samples
    uint32_t compressedLength = 0;  // distance to the next entry's offset
};
using PatchTable = std::vector<PatchRecord>;

// Derives the table of an old archive by decoding every entry; nullopt with `error` naming the
// first entry that does not decode. `threads` 0 picks one per core.
std::optional<PatchTable> DerivePatchTable(const std::vector<uint8_t>& bytes, const ArchiveCheck& check,
                                           std::string& error, unsigned threads = 0);

// The new archive: n 24-byte entries "data%.4d" + offset + PCM size, then the old data area
// unchanged.
std::vector<uint8_t> BuildPatchedArchive(const std::vector<uint8_t>& bytes, const ArchiveCheck& check,
                                         const PatchTable& table);

enum class EditionStatus {
    Unpatched,  // at least one archive old, none unknown: PatchArchives has work
    Patched,    // all three patched
    Problem,    // something missing or unreadable: never touched
};

struct EditionScan {
    EditionStatus status = EditionStatus::Problem;
    std::string reason;  // for Problem
};

// Looks at the three archives of an installation directory without decoding them.
EditionScan ScanEdition(const std::filesystem::path& installDir);

struct PatchResult {
    bool ok = false;
    bool changed = false;  // at least one archive was replaced
    std::string reason;    // for !ok; nothing was written then
};

struct PatchOptions {
    unsigned threads = 0;
};

// Checks and decodes all three archives, writes each new archive to a temporary file beside it,
// and only when all are written replaces the originals by rename. Archives already patched are
// left as they are, so an installation interrupted between two renames is finished by a later run.
PatchResult PatchArchives(const std::filesystem::path& installDir, const PatchOptions& options = {});

}  // namespace sndpatch
