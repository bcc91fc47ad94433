// Any bytes as a voice archive: the layout check, and for an old index the derived table and
// the rebuilt archive, which must then read as patched with its data unchanged.
#include <cstdlib>
#include <cstring>

#include "patch/core/patch_archives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    sndpatch::ArchiveCheck check = sndpatch::CheckVoiceArchive(bytes);
    if (check.layout != sndpatch::ArchiveLayout::Old) return 0;
    std::string error;
    auto table = sndpatch::DerivePatchTable(bytes, check, error, 1);
    if (!table) return 0;
    std::vector<uint8_t> patched = sndpatch::BuildPatchedArchive(bytes, check, *table);
    if (sndpatch::CheckVoiceArchive(patched).layout != sndpatch::ArchiveLayout::Patched) std::abort();
    size_t data0 = check.offsets.front(), n = table->size();
    if (patched.size() != n * 24 + size - data0) std::abort();
    if (std::memcmp(patched.data() + n * 24, data + data0, size - data0) != 0) std::abort();
    return 0;
}
