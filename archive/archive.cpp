// Archive names, the missing-archive message, the scenario and generic entry reads.
#include "archive/archive.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "archive/format/index.h"
#include "archive/format/scramble.h"
#include "archive/format/writers.h"
#include "archive/game_files.h"
#include "script/interpreter.h"
#include "shell/game.h"

// `number` matters only for SndFurther, where it is padded to at least two digits: 3 gives
// "snd\data03.odn" and 12 gives "snd\data12.odn". The longest int still fits, since 8 + 11 + 4
// characters and the closing zero take 24 of the 32 bytes. A value outside the enumeration falls
// out of the switch and gives an empty path.
std::string ArchiveGamePath(ArchiveId id, int number) {
    switch (id) {
        case ArchiveId::Data00: return "Data00.odn";
        case ArchiveId::Data01: return "data01.odn";
        case ArchiveId::Data02: return "data02.odn";
        case ArchiveId::Data03: return "data03.odn";
        case ArchiveId::Data04: return "data04.odn";
        case ArchiveId::Data05: return "data05.odn";
        case ArchiveId::Data06: return "data06.odn";
        case ArchiveId::Snd00: return "Snd\\data00.odn";
        case ArchiveId::Snd01: return "Snd\\data01.odn";
        case ArchiveId::Snd02: return "Snd\\data02.odn";
        case ArchiveId::SndFurther: {
            char name[32];
            std::snprintf(name, sizeof name, "snd\\data%.2d.odn", number);
            return name;
        }
    }
    return {};
}

// The strings are literals, so callers must not free them. Snd02 and the further voice archives
// share one code, so the box cannot tell them apart; the path that ShowMissingArchive prints on
// stderr can.
const char* MissingArchiveText(ArchiveId id) {
    switch (id) {
        case ArchiveId::Data00: return "エラーコード[0x18568700]";
        case ArchiveId::Data01: return "エラーコード[0x18569501]";
        case ArchiveId::Data02: return "エラーコード[0x18579502]";
        case ArchiveId::Data03: return "エラーコード[0x18576503]";
        case ArchiveId::Data04: return "エラーコード[0x18546504]";
        case ArchiveId::Data05: return "エラーコード[0x18947805]";
        case ArchiveId::Data06: return "エラーコード[0x17854606]";
        case ArchiveId::Snd00: return "エラーコード[0x18525410]";
        case ArchiveId::Snd01: return "エラーコード[0x18505420]";
        case ArchiveId::Snd02:
        case ArchiveId::SndFurther: return "エラーコード[0x18512230]";
    }
    return "";
}

void ShowMissingArchive(Game& g, ArchiveId id, bool ownedByWindow, int number) {
    // Set before anything is shown, so the request stands even with no file system to ask and no
    // box to show.
    g.QuitRequested = 1;
    // The box names no file; the terminal says where the game looked, and whether the file was
    // there at all (the same box stands for one that cannot be read).
    if (g.platform.fs) {
        const std::string path = ArchiveGamePath(id, number);
        const auto found = g.platform.fs->Resolve(path);
        if (found)
            std::fprintf(stderr, "advplayer: game file cannot be read: %s\n", found->string().c_str());
        else
            std::fprintf(stderr, "advplayer: game file not found: %s\n", g.platform.fs->PathForWrite(path).string().c_str());
    }
    if (g.platform.boxes)
        g.platform.boxes->Show(MissingArchiveText(id), "ファイルが存在しません。", BoxButtons::Ok, BoxIcon::None,
                               ownedByWindow);
}

// A missing file system, an unresolved path and a failed open all give a plain false. Nothing is
// shown here; the callers below follow up with ShowMissingArchive.
bool OpenGameArchive(Game& g, ArchiveId id, int number, odn::FileSource& file) {
    if (!g.platform.fs) return false;
    auto path = g.platform.fs->Resolve(ArchiveGamePath(id, number));
    return path && file.Open(path->string());
}

void ReportDamagedEntry(Game& g, ArchiveId id, int number, int entry, const std::string& why) {
    {
        // The lock covers only the set, so the lookup and printing below do not hold up other
        // loading threads. `emplace` checks and marks in one step: when two threads fail on the
        // same entry, only one gets true in `.second` and prints. The reason is not part of the
        // key, so a later failure of that entry for another reason stays silent.
        std::lock_guard<std::mutex> hold(g.archive.toldLock);
        if (!g.archive.damagedTold.emplace(int(id), number, entry).second) return;
    }
    // The file's own name is looked up only for the one line that is told.
    const std::string gamePath = ArchiveGamePath(id, number);
    std::optional<std::filesystem::path> found;
    if (g.platform.fs) found = g.platform.fs->Resolve(gamePath);
    const std::string shown = found ? found->string() : gamePath;
    std::fprintf(stderr, "advplayer: %s: entry %d cannot be used: %s\n", shown.c_str(), entry, why.c_str());
}

bool LoadScenario(Game& g) {
    auto& s = g.script;
    if (!g.platform.fs || !g.platform.fs->ReadAll(ArchiveGamePath(ArchiveId::Data02), s.ScenarioBuffer)) {
        // Both failure returns empty the buffer, so no partial or damaged scenario is left for the
        // interpreter.
        s.ScenarioBuffer.clear();
        // Start-up has no window yet, so the box has no owner.
        ShowMissingArchive(g, ArchiveId::Data02, false);
        return false;
    }
    // The index is scrambled along with the blocks, so this has to come before ReadIndex. It works
    // in place, and the parser later reads the same descrambled buffer.
    odn::DescrambleBytes(s.ScenarioBuffer.data(), s.ScenarioBuffer.size());
    // Without a readable index no block can ever be reached: a scenario that cannot play is
    // refused as a missing one is, with the reason on stderr.
    const odn::IndexListing index = odn::ReadIndex(odn::MemorySource(s.ScenarioBuffer), odn::IndexKind::Relative);
    // An index holding nothing but its terminator has no fault and yet lists no entries, so both
    // conditions are needed.
    if (!index.ok() || index.entries.empty()) {
        std::fprintf(stderr, "advplayer: %s: damaged scenario: %s\n", ArchiveGamePath(ArchiveId::Data02).c_str(),
                     index.ok() ? "the index names no blocks"
                                : ("index entry " + std::to_string(index.faultEntry) + ": " +
                                   odn::IndexFaultText(index.fault)).c_str());
        s.ScenarioBuffer.clear();
        ShowMissingArchive(g, ArchiveId::Data02, false);
        return false;
    }
    s.ScriptPosition = 0;
    {
        // The first command names the window; a scenario that starts with anything else is
        // damaged or not a scenario at all.
        CommandLine first;
        // The check advances a position of its own, so ScriptPosition is still 0 when
        // ExecuteCommand runs and the first command is not skipped.
        size_t pos = 0;
        if (!ParseCommand(s.ScenarioBuffer, pos, first) || std::strcmp(first.name, "SetInitialize") != 0)
            ReportScriptFault(g, "the scenario does not begin with SetInitialize");
    }
    ExecuteCommand(g);
    return true;
}

// `clear` alone would keep the capacity; the shrink request is what lets the memory go. The
// position is reset too, so it does not stay behind as an offset into text that is gone.
void FreeScenario(Game& g) {
    g.script.ScenarioBuffer.clear();
    g.script.ScenarioBuffer.shrink_to_fit();
    g.script.ScriptPosition = kNoPosition;
}

namespace {

// Data05 also lands in the default, but ReadArchiveEntry handles it before asking, as fixed-size
// frames found without an index. An id added to ArchiveId without a case here is read as Absolute.
odn::IndexKind KindOf(ArchiveId id) {
    switch (id) {
        case ArchiveId::Data00:
        case ArchiveId::Data02:
        case ArchiveId::Data06: return odn::IndexKind::Relative;
        case ArchiveId::Snd00:
        case ArchiveId::Snd01:
        case ArchiveId::Snd02:
        case ArchiveId::SndFurther: return odn::IndexKind::Sound;
        default: return odn::IndexKind::Absolute;
    }
}

}  // namespace

bool ReadArchiveEntry(Game& g, ArchiveId id, int number, int entry, std::vector<uint8_t>& data,
                      uint32_t* sizeField, bool* missing) {
    // The outputs are reset before anything can fail, so every false return leaves `data` empty
    // and the size 0, whatever the caller passed in.
    if (missing) *missing = false;
    if (sizeField) *sizeField = 0;
    data.clear();
    odn::FileSource file;
    if (!OpenGameArchive(g, id, number, file)) {
        if (missing) *missing = true;
        ShowMissingArchive(g, id, true, number);
        return false;
    }
    odn::EntryLocation where;
    if (id == ArchiveId::Data05) {
        // A negative number would become a huge offset in the cast below. A number that is too
        // large is left to the range check further down: frame 10 needs a file of at least 11 *
        // kRawFrameBytes bytes.
        if (entry < 0) {
            ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(odn::IndexFault::NoSuchEntry));
            return false;
        }
        where.offset = uint64_t(entry) * odn::kRawFrameBytes;
        where.length = odn::kRawFrameBytes;
    } else if (id == ArchiveId::Data02 || id == ArchiveId::Data06) {
        // The index of a scrambled archive only reads after descrambling.
        std::vector<uint8_t> whole(file.Size());
        if (!file.Read(0, whole.data(), whole.size())) {
            ReportDamagedEntry(g, id, number, entry, "the file cannot be read");
            return false;
        }
        odn::DescrambleBytes(whole.data(), whole.size());
        odn::IndexListing l = odn::ReadIndex(odn::MemorySource(whole), odn::IndexKind::Relative);
        if (!l.ok() || entry < 0 || size_t(entry) >= l.entries.size()) {
            ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(l.ok() ? odn::IndexFault::NoSuchEntry : l.fault));
            return false;
        }
        // Listed offsets count from the start of the file, so they apply to `whole` unchanged. The
        // entry is copied out because `whole` ends with this call. The size field stays 0, as only
        // sound indexes declare one.
        const odn::EntryLocation& w = l.entries[size_t(entry)];
        data.assign(whole.begin() + long(w.offset), whole.begin() + long(w.offset + w.length));
        return true;
    } else if (KindOf(id) == odn::IndexKind::Relative) {
        // The full listing is read because LocateEntry would give a relative entry a length up to
        // the end of the file, and all of that would then be loaded.
        odn::IndexListing l = odn::ReadIndex(file, odn::IndexKind::Relative);
        if (!l.ok() || entry < 0 || size_t(entry) >= l.entries.size()) {
            ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(l.ok() ? odn::IndexFault::NoSuchEntry : l.fault));
            return false;
        }
        where = l.entries[size_t(entry)];
    } else {
        odn::LocateResult r = odn::LocateEntry(file, KindOf(id), entry);
        if (!r.ok()) {
            ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(r.fault));
            return false;
        }
        where = r.where;
    }
    // Comparing against what is left after the offset avoids a sum that could wrap, and the first
    // test keeps the subtraction from going below zero. In a file of 1000 bytes, offset 900 with
    // length 200 fails, as 200 > 100.
    if (where.offset > file.Size() || where.length > file.Size() - where.offset) {
        ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(odn::IndexFault::OutsideFile));
        return false;
    }
    data.resize(size_t(where.length));
    if (!file.Read(where.offset, data.data(), data.size())) {
        // The buffer already has its full size here, so without this a failed read would hand back
        // filler bytes as if they were the entry.
        data.clear();
        ReportDamagedEntry(g, id, number, entry, "the file cannot be read");
        return false;
    }
    if (sizeField) *sizeField = where.sizeField;
    return true;
}

// On success the caller completes the entry by reading from `file` at `restAt` into `data` behind
// the head, so `file` must stay open until then. `restAt` is not written on failure.
bool ReadVoiceEntryHead(Game& g, ArchiveId id, int number, int entry, size_t headBytes, std::vector<uint8_t>& data,
                        odn::FileSource& file, uint64_t& restAt, uint32_t* sizeField, bool* missing) {
    if (missing) *missing = false;
    if (sizeField) *sizeField = 0;
    data.clear();
    if (!OpenGameArchive(g, id, number, file)) {
        if (missing) *missing = true;
        ShowMissingArchive(g, id, true, number);
        return false;
    }
    const odn::LocateResult r = odn::LocateEntry(file, KindOf(id), entry);
    if (!r.ok() || r.where.offset > file.Size() || r.where.length > file.Size() - r.where.offset) {
        ReportDamagedEntry(g, id, number, entry, odn::IndexFaultText(r.ok() ? odn::IndexFault::OutsideFile : r.fault));
        return false;
    }
    // Sized for the whole entry at once, so the rest can be filled in without moving the head;
    // until then those bytes are zero. An entry of 5000 bytes at offset 300 with `headBytes` 1024
    // gives restAt 1324. One of 500 bytes is read whole, and restAt 800 is its end.
    data.resize(size_t(r.where.length));
    const size_t head = std::min(headBytes, data.size());
    if (!file.Read(r.where.offset, data.data(), head)) {
        data.clear();
        ReportDamagedEntry(g, id, number, entry, "the file cannot be read");
        return false;
    }
    restAt = r.where.offset + head;
    if (sizeField) *sizeField = r.where.sizeField;
    return true;
}

bool ReadMenuScriptArchive(Game& g, std::vector<uint8_t>& data) {
    data.clear();
    if (!g.platform.fs || !g.platform.fs->ReadAll(ArchiveGamePath(ArchiveId::Data06), data)) {
        data.clear();
        ShowMissingArchive(g, ArchiveId::Data06);
        return false;
    }
    // Unlike LoadScenario, this does not check the index, so true means only that the file was
    // read; a damaged index shows up when the caller reads it.
    odn::DescrambleBytes(data.data(), data.size());
    return true;
}
