// Backgrounds, sprite sheets and raw animation frames into the picture buffers.
#include <algorithm>
#include <mutex>
#include <string>

#include "archive/archive.h"
#include "archive/format/index.h"
#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "archive/game_files.h"
#include "shell/game.h"

namespace {

constexpr size_t kScreenPixels = size_t(kScreenW) * kScreenH;

std::string PictureShortText(size_t got, size_t want) {
    return "the picture data is damaged (it ends after " + std::to_string(got) + " of " + std::to_string(want) +
           " pixels)";
}

using Lock = std::unique_lock<std::recursive_mutex>;

// The message must not be shown while the render thread is locked out.
void Missing(Game& g, ArchiveId id, Lock* lock) {
    if (lock && lock->owns_lock()) lock->unlock();
    ShowMissingArchive(g, id);
}

bool DecodeSprite(Game& g, int entry, uint8_t* colour, uint8_t* alpha, int width, int height, Lock* lock) {
    odn::FileSource file;
    if (!OpenGameArchive(g, ArchiveId::Data01, 0, file)) {
        Missing(g, ArchiveId::Data01, lock);
        return false;
    }
    if (!colour || !alpha || width <= 0 || height <= 0 || int64_t(width) * height > int64_t(kScreenPixels))
        return false;
    odn::LocateResult r = odn::LocateAbsoluteEntry(file, entry);
    if (!r.ok()) {
        ReportDamagedEntry(g, ArchiveId::Data01, 0, entry, odn::IndexFaultText(r.fault));
        return false;
    }
    // An entry must fit the scratch buffer; a longer one is damaged, but what fits still decodes.
    const bool tooLong = r.where.length > uint64_t(kSpriteScratchBytes);
    const size_t n = size_t(std::min<uint64_t>(r.where.length, kSpriteScratchBytes));
    std::vector<uint8_t> local;
    std::vector<uint8_t>& scratch = g.render.SpriteScratch.size() >= size_t(kSpriteScratchBytes)
                                        ? g.render.SpriteScratch
                                        : (local.resize(n), local);
    if (!file.Read(r.where.offset, scratch.data(), n)) {
        ReportDamagedEntry(g, ArchiveId::Data01, 0, entry, "the file cannot be read");
        return false;
    }
    file.Close();
    const size_t pixels = size_t(width) * size_t(height);
    odn::RleResult d = odn::DecodeRle32(std::span<const uint8_t>(scratch.data(), n), colour, alpha, pixels);
    if (!d.complete || tooLong)
        ReportDamagedEntry(g, ArchiveId::Data01, 0, entry,
                           tooLong ? "the entry is longer than any picture" : PictureShortText(d.pixels, pixels));
    return d.complete && !tooLong;
}

// A picture decoded into a character's coverage buffer gets a span record of what the buffer now
// holds; a failed load leaves none, since the caller may fill the buffer some other way.
void NoteCharacterCoverage(Game& g, int slot, const uint8_t* alpha, int width, int height, bool ok) {
    if (slot < 0) return;
    const std::vector<uint8_t>& buffer = g.render.CharacterAlpha[slot];
    if (ok && alpha == buffer.data() && buffer.size() >= size_t(kFrameBytes) && width == kScreenW && height == kScreenH)
        g.render.CharacterSpans[slot].Build(alpha);
    else
        g.render.CharacterSpans[slot].Clear();
}

}  // namespace

bool LoadBackground(Game& g, uint8_t* target, int entry) {
    Lock lock(g.StateLock);
    odn::FileSource file;
    if (!OpenGameArchive(g, ArchiveId::Data00, 0, file)) {
        Missing(g, ArchiveId::Data00, &lock);
        return false;
    }
    if (!target) return false;
    // No length is stored: read up to the next entry when the index says where that is, and
    // never more than the longest stream a picture can have.
    // Entries that share one picture share its offset, so the stream runs to the next entry
    // that starts later, not merely to the next entry.
    // The index is read once; an index damaged elsewhere still gives this entry by itself.
    odn::EntryLocation where;
    odn::IndexListing all = odn::ReadIndex(file, odn::IndexKind::Relative);
    if (all.ok()) {
        if (entry < 0 || size_t(entry) >= all.entries.size()) {
            ReportDamagedEntry(g, ArchiveId::Data00, 0, entry, odn::IndexFaultText(odn::IndexFault::NoSuchEntry));
            return false;
        }
        where.offset = all.entries[size_t(entry)].offset;
        where.length = file.Size() - where.offset;
        for (const odn::EntryLocation& e : all.entries)
            if (e.offset > where.offset) where.length = std::min(where.length, e.offset - where.offset);
    } else {
        odn::LocateResult r = odn::LocateRelativeEntry(file, entry);
        if (!r.ok()) {
            ReportDamagedEntry(g, ArchiveId::Data00, 0, entry, odn::IndexFaultText(r.fault));
            return false;
        }
        where = r.where;
    }
    const size_t n = size_t(std::min<uint64_t>(where.length, odn::MaxRle24Bytes(kScreenPixels)));
    // The sprite scratch buffer is free here (sprites decode under the same lock) and holds the
    // stream of any picture that compresses at all; only a rare larger one gets a buffer of its own.
    std::vector<uint8_t> local;
    uint8_t* stream = nullptr;
    if (g.render.SpriteScratch.size() >= n) {
        stream = g.render.SpriteScratch.data();
    } else {
        local.resize(n);
        stream = local.data();
    }
    if (!file.Read(where.offset, stream, n)) {
        ReportDamagedEntry(g, ArchiveId::Data00, 0, entry, "the file cannot be read");
        return false;
    }
    file.Close();
    const odn::RleResult d = odn::DecodeRle24(std::span<const uint8_t>(stream, n), target, kScreenPixels);
    if (!d.complete) ReportDamagedEntry(g, ArchiveId::Data00, 0, entry, PictureShortText(d.pixels, kScreenPixels));
    return d.complete;
}

bool LoadSprite(Game& g, int entry, uint8_t* colour, uint8_t* alpha, int width, int height) {
    Lock lock(g.StateLock);
    // Cleared first: the missing-archive message drops the lock before the load returns.
    const int slot = g.render.CharacterAlphaSlot(alpha);
    NoteCharacterCoverage(g, slot, alpha, width, height, false);
    const bool ok = DecodeSprite(g, entry, colour, alpha, width, height, &lock);
    if (ok) NoteCharacterCoverage(g, slot, alpha, width, height, true);
    return ok;
}

bool LoadSpriteUnlocked(Game& g, int entry, uint8_t* colour, uint8_t* alpha, int width, int height) {
    const bool ok = DecodeSprite(g, entry, colour, alpha, width, height, nullptr);
    NoteCharacterCoverage(g, g.render.CharacterAlphaSlot(alpha), alpha, width, height, ok);
    return ok;
}

bool LoadRawFrame(Game& g, int frame, uint8_t* target) {
    odn::FileSource file;
    if (!OpenGameArchive(g, ArchiveId::Data05, 0, file)) {
        ShowMissingArchive(g, ArchiveId::Data05);
        return false;
    }
    if (!target || frame < 0) return false;
    const uint64_t at = uint64_t(frame) * odn::kRawFrameBytes;
    if (at >= file.Size()) {
        ReportDamagedEntry(g, ArchiveId::Data05, 0, frame,
                           "the file holds " + std::to_string(file.Size() / odn::kRawFrameBytes) + " whole frames");
        return false;
    }
    // A short file still gives the part of the frame it holds.
    const size_t n = size_t(std::min<uint64_t>(odn::kRawFrameBytes, file.Size() - at));
    if (!file.Read(at, target, n)) {
        ReportDamagedEntry(g, ArchiveId::Data05, 0, frame, "the file cannot be read");
        return false;
    }
    if (n != odn::kRawFrameBytes) ReportDamagedEntry(g, ArchiveId::Data05, 0, frame, "the file ends inside the frame");
    return n == odn::kRawFrameBytes;
}
