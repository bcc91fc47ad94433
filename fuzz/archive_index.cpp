// Index readers of all three kinds on arbitrary bytes: faults, never reads outside.
#include <cstddef>
#include <cstdint>

#include "archive/format/index.h"

// Reads the input as an index under each kind, entry by entry and then as a whole listing, and
// traps on a range outside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    odn::MemorySource src({data, size});
    for (odn::IndexKind kind : {odn::IndexKind::Relative, odn::IndexKind::Absolute, odn::IndexKind::Sound}) {
        for (int e : {-1, 0, 1, 2, 7, 100000}) {
            odn::LocateResult r = odn::LocateEntry(src, kind, e);
            // Testing the offset first keeps size - offset from wrapping: size 10, offset 8,
            // length 3 traps because 3 > 2.
            if (r.ok() && (r.where.offset > size || r.where.length > size - r.where.offset)) __builtin_trap();
        }
        odn::IndexListing l = odn::ReadIndex(src, kind);
        for (const odn::EntryLocation& w : l.entries)
            if (w.offset > size || w.length > size - w.offset) __builtin_trap();
    }
    return 0;
}
