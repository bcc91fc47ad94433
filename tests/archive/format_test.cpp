// The archive byte formats: index readers, descrambling, run-length codecs and writers.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/format/bytes.h"
#include "archive/format/index.h"
#include "archive/format/png_io.h"
#include "archive/format/rle.h"
#include "archive/format/scramble.h"
#include "archive/format/writers.h"

using namespace odn;

namespace {

// Archives are built in memory by the writers and handed to the index readers through
// MemorySource, so most cases need no file on disk. The damage tests then overwrite one offset
// field or cut the bytes short, and check which fault comes back from a single lookup and from a
// full listing. The run-length decoders are checked against hand-made streams, the encoders and a
// plain record-by-record decoder, with 0xee marker bytes showing any write past the decoded
// pixels. The last tests cover the row and channel order of pictures, raw frames, scrambled
// archives and PNG files.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A failed build is recorded without ending the test, so the caller goes on with whatever was
// written to out.
Bytes Relative(const std::vector<Bytes>& e) {
    Bytes out;
    EXPECT_TRUE(BuildRelativeArchive(e, out));
    return out;
}
Bytes Absolute(const std::vector<Bytes>& e) {
    Bytes out;
    EXPECT_TRUE(BuildAbsoluteArchive(e, out));
    return out;
}
Bytes Sound(const std::vector<SoundEntry>& e) {
    Bytes out;
    EXPECT_TRUE(BuildSoundArchive(e, out));
    return out;
}

// Replaces the eight digits in place without the string's closing null. In the 16-byte layouts the
// offset of entry i sits at i * 16 + 8.
void SetField(Bytes& a, size_t pos, const char* eight) { std::memcpy(&a[pos], eight, 8); }

// The length comes from the caller, not from w.length, so offset + n must lie inside the file.
std::string EntryText(const Bytes& file, const EntryLocation& w, size_t n) {
    return std::string(file.begin() + w.offset, file.begin() + w.offset + n);
}

}  // namespace

TEST(HexField, ReadsLowerCaseAndRejectsUpperCase) {
    struct Case { const char* field; uint32_t gameValue; bool strict; };
    const Case cases[] = {
        {"0000001a", 0x1a, true},
        {"ffffffff", 0xffffffffu, true},
        {"00003900", 0x3900, true},
        // The game's digit rule reads 'A' as 17, so upper case gives a different, wrong offset.
        {"0000001A", 0x21, false},
        {"0000 01a", 0, false},
    };
    for (const Case& c : cases) {
        const uint8_t* f = reinterpret_cast<const uint8_t*>(c.field);
        // A row with gameValue 0 that is not strict makes no claim about HexFieldValue; for "0000
        // 01a" only the refusal by ParseHexField is checked.
        if (c.strict || c.gameValue) {
            EXPECT_EQ(HexFieldValue(f), c.gameValue) << c.field;
        }
        EXPECT_EQ(ParseHexField(f).has_value(), c.strict) << c.field;
    }
    uint8_t out[8];
    // The value has seven digits, so the leading zero shows the padding to eight. No null is
    // written, hence the explicit length when the string is built.
    WriteHexField(out, 0xabc0123u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "0abc0123");
}

TEST(Descramble, IsAnInvolutionWithPositionMasks) {
    // 700 bytes cover two full turns of the 256-byte mask and part of a third, so the restart at
    // 256 is exercised.
    Bytes plain(700);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 3);
    Bytes s = plain;
    DescrambleBytes(s.data(), s.size());
    EXPECT_EQ(s[0], plain[0] ^ 255);
    EXPECT_EQ(s[255], plain[255] ^ 0);
    EXPECT_EQ(s[256], plain[256] ^ 255);
    EXPECT_EQ(s[511], plain[511]);
    // In pieces, given each piece's file position, the result is the same.
    Bytes pieces = plain;
    DescrambleBytes(pieces.data(), 300, 0);
    // 300 is not a multiple of 256, so this piece starts in the middle of a mask turn. Without its
    // file position it would start again at mask 255 and differ from the whole.
    DescrambleBytes(pieces.data() + 300, 400, 300);
    EXPECT_EQ(pieces, s);
    DescrambleBytes(s.data(), s.size());
    EXPECT_EQ(s, plain);
}

TEST(RelativeIndex, LocatesEntriesFromTheEndOfTheTerminator) {
    // Three entries and the terminator make 64 index bytes. The data follows without gaps: the
    // empty entry and "abc" both begin at 64, and "de" at 67.
    Bytes a = Relative({B(""), B("abc"), B("de")});
    MemorySource src(a);
    // Entry 0 has R = 0 and so begins right after the terminator entry.
    auto e0 = LocateRelativeEntry(src, 0);
    ASSERT_TRUE(e0.ok());
    EXPECT_EQ(e0.where.offset, 4u * 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[3 * 16 + 8]), 8), "ffffffff");
    // The entry just before the terminator is a valid entry; the terminator is not.
    auto e2 = LocateRelativeEntry(src, 2);
    ASSERT_TRUE(e2.ok());
    EXPECT_EQ(EntryText(a, e2.where, 2), "de");
    EXPECT_EQ(LocateRelativeEntry(src, 3).fault, IndexFault::NoSuchEntry);
    EXPECT_EQ(LocateRelativeEntry(src, -1).fault, IndexFault::NoSuchEntry);

    // The listing adds the lengths, which follow from neighbouring offsets: entries 0 and 1 share
    // one offset, so entry 0 has length 0.
    IndexListing l = ReadIndex(src, IndexKind::Relative);
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.indexBytes, 64u);
    EXPECT_EQ(l.entries[0].length, 0u);
    EXPECT_EQ(l.entries[1].length, 3u);
    EXPECT_EQ(EntryText(a, l.entries[1], 3), "abc");
    EXPECT_EQ(l.entries[2].length, 2u);
}

TEST(RelativeIndex, DamagedIndexesAreFaultsNotReads) {
    // Two entries and the terminator take 48 bytes and the data 5, so the file is 53 bytes long.
    // The offsets in the rows below count from byte 48.
    const Bytes good = Relative({B("abc"), B("de")});
    // The two expected faults are kept apart because a lookup and a listing may name the same
    // damage differently: an upper-case terminator is NoTerminator to one and BadDigits to the
    // other.
    struct Case { const char* what; size_t pos; const char* field; int entry; IndexFault locate; IndexFault list; };
    const Case cases[] = {
        {"upper-case digits", 1 * 16 + 8, "0000000A", 1, IndexFault::BadDigits, IndexFault::BadDigits},
        {"upper-case terminator", 2 * 16 + 8, "FFFFFFFF", 0, IndexFault::NoTerminator, IndexFault::BadDigits},
        {"offset past the end", 1 * 16 + 8, "00000100", 1, IndexFault::OutsideFile, IndexFault::OutsideFile},
        {"offset far past the end", 0 * 16 + 8, "fffffff0", 0, IndexFault::OutsideFile, IndexFault::OutsideFile},
    };
    for (const Case& c : cases) {
        // Each row starts from an undamaged copy, so faults do not add up. The offset fffffff0 is
        // there for overflow: added to 48 in 32 bits it would wrap to 32, which lies inside the
        // file.
        Bytes a = good;
        SetField(a, c.pos, c.field);
        MemorySource src(a);
        EXPECT_EQ(LocateRelativeEntry(src, c.entry).fault, c.locate) << c.what;
        EXPECT_EQ(ReadIndex(src, IndexKind::Relative).fault, c.list) << c.what;
    }
    // An index cut before its terminator.
    Bytes cut(good.begin(), good.begin() + 40);
    MemorySource src(cut);
    // The 40 bytes end inside the terminator, after its first eight bytes. Entry 0 is itself
    // whole, but without the terminator there is no base to count its offset from.
    EXPECT_EQ(LocateRelativeEntry(src, 0).fault, IndexFault::NoTerminator);
}

TEST(AbsoluteIndex, LengthsComeFromTheNextOffset) {
    Bytes a = Absolute({B("sprite0"), B(""), B("xyz")});
    // The index takes 64 bytes, "sprite0" runs from 64 to 71, the empty entry sits at 71 and "xyz"
    // ends the file at 74.
    MemorySource src(a);
    // Three data entries and one closing entry that holds the file length.
    EXPECT_EQ(HexFieldValue(&a[3 * 16 + 8]), a.size());
    auto e0 = LocateAbsoluteEntry(src, 0);
    ASSERT_TRUE(e0.ok());
    EXPECT_EQ(e0.where.offset, 64u);
    EXPECT_EQ(e0.where.length, 7u);
    auto e2 = LocateAbsoluteEntry(src, 2);
    ASSERT_TRUE(e2.ok());
    EXPECT_EQ(EntryText(a, e2.where, 3), "xyz");
    // Entry 3 is in the index, but it is the closing one and only bounds entry 2, so it cannot be
    // looked up.
    EXPECT_EQ(LocateAbsoluteEntry(src, 3).fault, IndexFault::NoSuchEntry);
    IndexListing l = ReadIndex(src, IndexKind::Absolute);
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.dataEnd, a.size());
    EXPECT_EQ(l.entries[1].length, 0u);
}

TEST(AbsoluteIndex, DamagedIndexes) {
    // The index is 48 bytes, so the offsets are 0x30 and 0x34 and the closing entry holds 0x36.
    const Bytes good = Absolute({B("abcd"), B("ef")});
    struct Case { const char* what; size_t pos; const char* field; int entry; IndexFault locate; IndexFault list; };
    const Case cases[] = {
        {"entry ends before it begins", 1 * 16 + 8, "0000002f", 0, IndexFault::Backwards, IndexFault::Backwards},
        {"end past the file", 2 * 16 + 8, "00000fff", 1, IndexFault::OutsideFile, IndexFault::OutsideFile},
        {"upper-case digits", 1 * 16 + 8, "0000003A", 1, IndexFault::BadDigits, IndexFault::BadDigits},
        {"index not whole entries", 0 * 16 + 8, "00000031", 2, IndexFault::NoSuchEntry, IndexFault::Misaligned},
    };
    // The first offset also tells how long the index is: 0x30 means three whole 16-byte entries,
    // while 0x31 leaves a remainder. The listing reports that as Misaligned, and the lookup of
    // entry 2 as NoSuchEntry. In the first row entry 1 is moved to 0x2f, below entry 0 at 0x30, so
    // entry 0 would have a negative length.
    for (const Case& c : cases) {
        Bytes a = good;
        SetField(a, c.pos, c.field);
        MemorySource src(a);
        EXPECT_EQ(LocateAbsoluteEntry(src, c.entry).fault, c.locate) << c.what;
        EXPECT_EQ(ReadIndex(src, IndexKind::Absolute).fault, c.list) << c.what;
    }
}

TEST(SoundIndex, OffsetsSizesAndTheLastEntry) {
    Bytes a = Sound({{B("OggS-one"), 9004}, {B("OggS-2"), 486444}});
    MemorySource src(a);
    // Each entry is 24 bytes: eight of name, eight of offset and eight of size. The first offset,
    // 0x30, equals two entries with no closing one, and 0x232c is 9004.
    EXPECT_EQ(std::string(a.begin(), a.begin() + 24), "data000000000030" "0000232c");
    EXPECT_EQ(std::string(a.begin() + 24, a.begin() + 32), "data0001");
    auto e0 = LocateSoundEntry(src, 0);
    ASSERT_TRUE(e0.ok());
    EXPECT_EQ(e0.where.offset, 48u);
    // The stored length and the size field are separate values: eight bytes are in the archive,
    // while 9004 is passed through as it was given to the writer.
    EXPECT_EQ(e0.where.length, 8u);
    EXPECT_EQ(e0.where.sizeField, 9004u);
    // The last entry has no successor in the index; its data runs to the end of the file rather
    // than to whatever the first data bytes would read as.
    auto e1 = LocateSoundEntry(src, 1);
    ASSERT_TRUE(e1.ok());
    EXPECT_EQ(EntryText(a, e1.where, 6), "OggS-2");
    EXPECT_EQ(e1.where.length, 6u);
    EXPECT_EQ(e1.where.sizeField, 486444u);
    EXPECT_EQ(LocateSoundEntry(src, 2).fault, IndexFault::NoSuchEntry);
    IndexListing l = ReadIndex(src, IndexKind::Sound);
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[1].sizeField, 486444u);
    // A 16-byte layout is not a 24-byte one.
    Bytes old = Absolute({B("OggS-one"), B("OggS-2")});
    // The old index is 48 bytes, which is also two times 24, so its length alone does not tell the
    // layouts apart. Read as 24-byte entries, the third field falls on the first eight bytes of
    // the next entry, which are not its offset.
    EXPECT_FALSE(ReadIndex(MemorySource(old), IndexKind::Sound).ok());
}

TEST(Indexes, EveryTruncationIsHandled) {
    const std::vector<Bytes> entries = {B("first entry"), B("2nd"), B("third one here")};
    std::vector<std::pair<IndexKind, Bytes>> archives = {
        {IndexKind::Relative, Relative(entries)},
        {IndexKind::Absolute, Absolute(entries)},
        {IndexKind::Sound, Sound({{entries[0], 1}, {entries[1], 2}, {entries[2], 3}})},
    };
    for (auto& [kind, full] : archives) {
        // The loop includes the full size, so the undamaged archive is checked too, and size 0
        // tests an empty file.
        for (size_t n = 0; n <= full.size(); ++n) {
            // A copy of just the prefix, so a read past it is a read outside the buffer.
            Bytes cut(full.begin(), full.begin() + n);
            MemorySource src(cut);
            // Runs from one below the first entry to one past the last, so both invalid sides are
            // tried at each cut.
            for (int e = -1; e <= 3; ++e) {
                LocateResult r = LocateEntry(src, kind, e);
                // A lookup in a cut file may still succeed when its entry lies wholly in the
                // prefix; what must hold is that the reported range ends within n.
                if (r.ok()) {
                    EXPECT_LE(r.where.offset + r.where.length, n);
                }
            }
            IndexListing l = ReadIndex(src, kind);
            // Checked even when the listing failed, so entries gathered before a fault must also
            // stay inside the file.
            for (const EntryLocation& w : l.entries) EXPECT_LE(w.offset + w.length, n);
            if (n == full.size()) {
                EXPECT_TRUE(l.ok());
            }
        }
    }
}

namespace {

// Joins the flag byte and the records as given. The caller must make the record sizes match the
// flags: bit k set means record k carries two count bytes. Fewer than eight records are accepted.
std::vector<uint8_t> Rle24Group(uint8_t flags, const std::vector<std::vector<uint8_t>>& recs) {
    std::vector<uint8_t> s{flags};
    for (auto& r : recs) s.insert(s.end(), r.begin(), r.end());
    return s;
}

}  // namespace

TEST(Rle24, GroupsRunsAndLimits) {
    // A literal group: 1 + 8 x 3 bytes, eight pixels.
    std::vector<uint8_t> lit{0};
    for (int i = 0; i < 24; ++i) lit.push_back(uint8_t(i));
    // Room for a ninth pixel, filled with the marker; it must survive because only eight pixels
    // are asked for.
    std::vector<uint8_t> out(8 * 3 + 3, 0xee);
    RleResult r = DecodeRle24(lit, out.data(), 8);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.consumed, 25u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(out[i], i);
    EXPECT_EQ(out[24], 0xee);

    struct Case { uint16_t count; size_t pixels; };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{65535, 65536}}) {
        // The count is stored high byte first and is one less than the run length, so 0 still
        // means one pixel and 65535 means 65536.
        std::vector<uint8_t> s = Rle24Group(1, {{9, 8, 7, uint8_t(c.count >> 8), uint8_t(c.count)}, {1, 2, 3}});
        // One pixel more than the run, so the decoder has to find the literal right behind the
        // count bytes.
        std::vector<uint8_t> px((c.pixels + 1) * 3, 0);
        r = DecodeRle24(s, px.data(), c.pixels + 1);
        EXPECT_TRUE(r.complete) << c.count;
        EXPECT_EQ(r.pixels, c.pixels + 1);
        EXPECT_EQ(px[(c.pixels - 1) * 3], 9);
        EXPECT_EQ(px[c.pixels * 3], 1) << "the literal after the run";
    }
}

TEST(Rle24, RunCutAtTheLastPixelAndEarlyEnd) {
    // A run of 100 into a 10-pixel target stops at the last pixel; the next record is not read.
    std::vector<uint8_t> s = Rle24Group(1, {{5, 5, 5, 0, 99}, {1, 2, 3}});
    std::vector<uint8_t> px(10 * 3 + 8, 0xee);
    RleResult r = DecodeRle24(s, px.data(), 10);
    EXPECT_TRUE(r.complete);
    // One flag byte and one five-byte run record; the run is cut but its record counts as read in
    // full.
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(px[29], 5);
    EXPECT_EQ(px[30], 0xee);

    // Streams that end early: the picture keeps what was decoded, the rest is untouched.
    struct Case { size_t cut; size_t decoded; };
    const std::vector<uint8_t> two = Rle24Group(2, {{1, 1, 1}, {2, 2, 2, 0, 3}, {3, 3, 3}});
    // The whole stream is 12 bytes: flags, a 3-byte literal, a 5-byte run of four and another
    // literal. Cutting at 8 loses the low count byte, so the run yields nothing and one pixel
    // remains. Cutting at 9 gives 1 + 4 = 5. Even all 12 bytes give only 6 of the 20 pixels, so no
    // case is complete.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{4, 1}, Case{8, 1}, Case{9, 5}, Case{11, 5}, Case{12, 6}}) {
        std::vector<uint8_t> in(two.begin(), two.begin() + c.cut);
        std::vector<uint8_t> t(20 * 3, 0xee);
        r = DecodeRle24(in, t.data(), 20);
        EXPECT_FALSE(r.complete) << c.cut;
        EXPECT_EQ(r.pixels, c.decoded) << c.cut;
        EXPECT_EQ(t[c.decoded * 3], 0xee) << c.cut;
        // With nothing decoded there is no last byte, and the index would fall before the buffer.
        if (c.decoded) {
            EXPECT_NE(t[c.decoded * 3 - 1], 0xee) << c.cut;
        }
    }
}

TEST(Rle24, SingleColourPictureNeedsFiveRuns) {
    const size_t n = 640 * 480;
    std::vector<uint8_t> pic(n * 3);
    for (size_t i = 0; i < n; ++i) { pic[i * 3] = 10; pic[i * 3 + 1] = 20; pic[i * 3 + 2] = 30; }
    std::vector<uint8_t> s = EncodeRle24(pic.data(), n);
    // The picture has 307200 pixels and a run holds at most 65536, so four runs cover 262144 and a
    // fifth the other 45056. That is one flag byte and five records of five bytes, with the five
    // low flag bits set.
    EXPECT_EQ(s.size(), 1u + 5 * 5);
    EXPECT_EQ(s[0], 0x1f);
    std::vector<uint8_t> back(n * 3 + 8, 0);
    EXPECT_TRUE(DecodeRle24(s, back.data(), n).complete);
    EXPECT_TRUE(std::equal(pic.begin(), pic.end(), back.begin()));
}

TEST(Rle24, EncoderRoundTripsAndKeepsRunsCompact) {
    const size_t n = 5000;
    std::vector<uint8_t> pic(n * 3);
    uint32_t seed = 1;
    for (size_t i = 0; i < n; ++i) {
        // A fixed start value makes the noise the same on each run, so a failure can be repeated.
        seed = seed * 1103515245 + 12345;
        // Stretches of noise, pairs and long flat runs.
        uint8_t v = (i / 700) % 3 == 0 ? uint8_t(seed >> 16) : (i / 700) % 3 == 1 ? uint8_t(i / 2) : 77;
        pic[i * 3] = v; pic[i * 3 + 1] = uint8_t(v + 1); pic[i * 3 + 2] = 3;
    }
    std::vector<uint8_t> s = EncodeRle24(pic.data(), n);
    std::vector<uint8_t> back(n * 3, 0);
    EXPECT_TRUE(DecodeRle24(s, back.data(), n).complete);
    EXPECT_EQ(back, pic);
    // Pairs cost 5 bytes instead of 6: no worse than all literals anywhere.
    EXPECT_LT(s.size(), n * 3 + (n + 7) / 8);

    // A literal pixel between runs is one literal record, never a run of one.
    std::vector<uint8_t> mixed = {1, 1, 1, 1, 1, 1, 2, 2, 2};
    std::vector<uint8_t> m = EncodeRle24(mixed.data(), 3);
    EXPECT_EQ(m, (std::vector<uint8_t>{0x01, 1, 1, 1, 0, 1, 2, 2, 2}));
}

TEST(Rle32, ColourCoverageAndRuns) {
    // Literal with coverage 0x80, then a run of three with coverage 0xff.
    std::vector<uint8_t> s = {0x02, 1, 2, 3, 0x80, 4, 5, 6, 0xff, 0, 2};
    std::vector<uint8_t> colour(4 * 3 + 8, 0xee), alpha(4 * 3 + 8, 0xee);
    // Flag 0x02 marks the second record as the run, and its count of 2 means three pixels, which
    // fills the target of four exactly.
    RleResult r = DecodeRle32(s, colour.data(), alpha.data(), 4);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.consumed, s.size());
    EXPECT_EQ((std::vector<uint8_t>(colour.begin(), colour.begin() + 12)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6}));
    // Coverage is one byte in the stream but is written three times per pixel, so the alpha buffer
    // has the same layout as the colour buffer.
    EXPECT_EQ((std::vector<uint8_t>(alpha.begin(), alpha.begin() + 12)),
              (std::vector<uint8_t>{0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(colour[12], 0xee);
    EXPECT_EQ(alpha[12], 0xee);

    // A literal group is 1 + 8 x 4 bytes.
    std::vector<uint8_t> g{0};
    for (int i = 0; i < 32; ++i) g.push_back(uint8_t(i));
    std::vector<uint8_t> c8(8 * 3), a8(8 * 3);
    r = DecodeRle32(g, c8.data(), a8.data(), 8);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.consumed, 33u);
    // Byte 21 is the first colour byte of pixel 7, which comes from stream byte 7 * 4 = 28; its
    // coverage is 7 * 4 + 3 = 31.
    EXPECT_EQ(c8[21], 28);
    EXPECT_EQ(a8[23], 31);

    // Encoder round trip, coverage included.
    const size_t n = 3000;
    std::vector<uint8_t> rec(n * 4);
    // In the first 1000 pixels coverage is 0 and the colour changes every five, which gives runs.
    // After that coverage changes at each pixel, so an encoder that compared only colours would
    // merge pixels it must keep apart.
    for (size_t i = 0; i < n; ++i) {
        rec[i * 4] = uint8_t(i / 5); rec[i * 4 + 1] = 9; rec[i * 4 + 2] = uint8_t(i / 300);
        rec[i * 4 + 3] = i < 1000 ? 0 : uint8_t(i);
    }
    std::vector<uint8_t> e = EncodeRle32(rec.data(), n);
    std::vector<uint8_t> cc(n * 3), aa(n * 3);
    EXPECT_TRUE(DecodeRle32(e, cc.data(), aa.data(), n).complete);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(cc[i * 3], rec[i * 4]);
        ASSERT_EQ(cc[i * 3 + 2], rec[i * 4 + 2]);
        ASSERT_EQ(aa[i * 3 + 1], rec[i * 4 + 3]);
    }
}

namespace {

// The format read the plain way, one record at a time, for comparing against the decoders'
// wide stores: same pixels, same counts, and nothing touched past what was decoded.
RleResult ReferenceDecode(const Bytes& in, size_t bpp, uint8_t* colour, uint8_t* alpha, size_t pixels) {
    // p is the read position and at the number of pixels written. p never passes the end of the
    // input, so in.size() - p cannot wrap below zero.
    size_t p = 0, at = 0;
    RleResult r;
    while (at < pixels && p < in.size()) {
        const unsigned flags = in[p++];
        for (int k = 0; k < 8 && at < pixels; ++k) {
            const bool run = (flags >> k) & 1;
            // A record that is not whole is dropped without writing a pixel, and the remaining
            // bytes count as consumed. The size needed depends on the flag, since a run has two
            // count bytes more.
            if (in.size() - p < (run ? bpp + 2 : bpp)) return {at, in.size(), false};
            size_t n = run ? (size_t(in[p + bpp]) << 8 | in[p + bpp + 1]) + 1 : 1;
            // A run longer than the space left is cut here, but p still moves past its whole
            // record below, as the decoders' consumed count expects.
            n = std::min(n, pixels - at);
            for (size_t i = 0; i < n; ++i, ++at) {
                std::memcpy(colour + at * 3, &in[p], 3);
                if (alpha) std::memset(alpha + at * 3, in[p + 3], 3);
            }
            p += run ? bpp + 2 : bpp;
        }
    }
    r.pixels = at;
    r.consumed = p;
    r.complete = at == pixels;
    return r;
}

// Random streams in the mix a painted picture gives: literal stretches, runs of two to eight,
// now and then a long one or one at the edges of the decoders' short-group forms (a count of
// 15 or 16, a group of 21 pixels or 22, a low byte that alone would look short), all records
// random.
Bytes RandomStream(size_t bpp, size_t groups, uint32_t seed) {
    Bytes s;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    constexpr uint32_t kEdges[] = {14, 15, 16, 17, 20, 21, 0x100, 0x103, 0x10f};
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t flags = (next() % 3 == 0) ? 0 : uint8_t(next() & next());
        s.push_back(flags);
        for (int k = 0; k < 8; ++k) {
            for (size_t b = 0; b < bpp; ++b) s.push_back(uint8_t(next()));
            if ((flags >> k) & 1) {
                const uint32_t pick = next() % 16;
                const uint32_t count = pick == 0 ? next() % 3000 : pick == 1 ? kEdges[next() % 9] : 1 + next() % 7;
                s.push_back(uint8_t(count >> 8));
                s.push_back(uint8_t(count));
            }
        }
    }
    return s;
}

}  // namespace

TEST(Rle, DecodersMatchTheRecordByRecordReading) {
    // Targets larger and smaller than the stream fills, and streams cut anywhere (mid-record
    // included), so the wide stores meet both ends. The portable form is held to the same, as
    // DecodeRle24/32 take a processor-specific one where the processor has it.
    for (const bool portable : {false, true})
    for (size_t bpp : {size_t(3), size_t(4)}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            const Bytes full = RandomStream(bpp, 400, seed);
            for (size_t pixels : {size_t(1), size_t(7), size_t(100), size_t(2000), size_t(9000), size_t(60000)}) {
                for (size_t cut : {full.size(), full.size() - 1, full.size() / 2 + 3, size_t(90), size_t(41)}) {
                    const Bytes in(full.begin(), full.begin() + std::min(cut, full.size()));
                    Bytes wantC(pixels * 3 + 32, 0xee), wantA(wantC), gotC(wantC), gotA(wantC);
                    const RleResult want = ReferenceDecode(in, bpp, wantC.data(), bpp == 4 ? wantA.data() : nullptr, pixels);
                    const RleResult got =
                        bpp == 3 ? (portable ? DecodeRle24Scalar : DecodeRle24)(in, gotC.data(), pixels)
                                 : (portable ? DecodeRle32Scalar : DecodeRle32)(in, gotC.data(), gotA.data(), pixels);
                    SCOPED_TRACE(testing::Message() << "portable " << portable << " bpp " << bpp << " seed " << seed << " pixels " << pixels << " cut " << cut);
                    EXPECT_EQ(got.pixels, want.pixels);
                    EXPECT_EQ(got.consumed, want.consumed);
                    EXPECT_EQ(got.complete, want.complete);
                    EXPECT_TRUE(gotC == wantC);
                    EXPECT_TRUE(gotA == wantA);
                }
            }
        }
    }
}

TEST(Rle32, PicturesDrawnTopDownLandInTheBuffersOrder) {
    // A 16x2 picture: the top-left pixel is red with coverage 0x80, everything else blue.
    const int w = 16, h = 2;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 2] = 200, rgba[i + 3] = 255;
    // Blue has to be cleared here because the loop above set it to 200 for every pixel.
    rgba[0] = 255, rgba[2] = 0, rgba[3] = 0x80;
    std::vector<uint8_t> colour(size_t(w) * h * 3), alpha(colour.size());
    const auto sprite = odn::EncodeSpriteRgba(rgba.data(), w, h);
    ASSERT_EQ(odn::DecodeRle32(sprite, colour.data(), alpha.data(), size_t(w) * h).pixels, size_t(w) * h);
    // Top row on screen is the second row in memory; bytes are blue, green, red.
    const size_t topLeft = size_t(w) * 3;
    EXPECT_EQ(colour[topLeft + 0], 0);
    EXPECT_EQ(colour[topLeft + 2], 255);
    EXPECT_EQ(alpha[topLeft], 0x80);
    EXPECT_EQ(colour[0], 200);  // bottom-left: blue
    EXPECT_EQ(alpha[0], 255);

    std::vector<uint8_t> bgr(colour.size());
    const auto background = odn::EncodeBackgroundRgba(rgba.data(), w, h);
    ASSERT_EQ(odn::DecodeRle24(background, bgr.data(), size_t(w) * h).pixels, size_t(w) * h);
    // The background encoder leaves coverage out, so decoding it must give the same colour bytes
    // in the same order as the sprite.
    EXPECT_EQ(std::vector<uint8_t>(bgr.begin(), bgr.end()), colour);
}

TEST(Writers, RawFramesMustBeWholeFrames) {
    Bytes out;
    std::string err;
    EXPECT_FALSE(BuildRawFrameArchive({Bytes(kRawFrameBytes), Bytes(100)}, out, &err));
    // Frames are numbered from 0 in the message, so the short second frame is called frame 1.
    EXPECT_NE(err.find("frame 1"), std::string::npos);
    EXPECT_TRUE(BuildRawFrameArchive({Bytes(kRawFrameBytes, 1), Bytes(kRawFrameBytes, 2)}, out));
    // Raw frames have no index: the file is exactly two frames long, and the second begins right
    // at kRawFrameBytes.
    EXPECT_EQ(out.size(), 2 * kRawFrameBytes);
    EXPECT_EQ(out[kRawFrameBytes], 2);
}

TEST(Writers, ScrambledArchiveReadsAfterDescrambling) {
    Bytes a;
    ASSERT_TRUE(BuildScrambledArchive({B("#0\n"), B("%Text;")}, a));
    EXPECT_EQ(a[0], uint8_t('d' ^ 255));
    // The index is scrambled together with the data, so the lookup can only find its digits after
    // this call.
    DescrambleBytes(a.data(), a.size());
    auto e1 = LocateRelativeEntry(MemorySource(a), 1);
    ASSERT_TRUE(e1.ok());
    EXPECT_EQ(EntryText(a, e1.where, 6), "%Text;");
}

TEST(Png, RoundTripsAndConvertsFrameBuffers) {
    // The process id in the name keeps test runs that happen at the same time from writing into
    // each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("png_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // 2x2 bottom-up BGR: the first row in memory is the bottom row of the picture.
    const uint8_t bgr[12] = {1, 2, 3, 4, 5, 6, /* top row: */ 7, 8, 9, 10, 11, 12};
    uint8_t rgb[12];
    BgrBottomUpToRgbTopDown(bgr, 2, 2, rgb);
    // The picture's first pixel is 7, 8, 9 in memory, so it becomes 9, 8, 7. The bottom row
    // follows at byte 6 and begins with 3.
    EXPECT_EQ(rgb[0], 9);
    EXPECT_EQ(rgb[2], 7);
    EXPECT_EQ(rgb[6], 3);
    const std::string path = (dir / "a.png").string();
    ASSERT_TRUE(WritePng(path, 2, 2, 3, rgb));
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(ReadPng(path, w, h, ch, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(ch, 3);
    EXPECT_EQ(px, std::vector<uint8_t>(rgb, rgb + 12));
    uint8_t back[12];
    RgbTopDownToBgrBottomUp(px.data(), 2, 2, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(bgr, bgr + 12));

    const uint8_t alpha[12] = {0, 0, 0, 0x80, 0x80, 0x80, 255, 255, 255, 7, 7, 7};
    uint8_t rgba[16];
    SpriteToRgbaTopDown(bgr, alpha, 2, 2, rgba);
    // Alpha is stored bottom row first as well, so the top-left pixel has 255 from byte 6, and the
    // last pixel of the output is the bottom right one with 0x80.
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[15], 0x80);
    ASSERT_TRUE(WritePng(path, 2, 2, 4, rgba));
    ASSERT_TRUE(ReadPng(path, w, h, ch, px));
    EXPECT_EQ(ch, 4);
    uint8_t c2[12], a2[12];
    RgbaTopDownToSprite(px.data(), 2, 2, c2, a2);
    EXPECT_EQ(std::vector<uint8_t>(a2, a2 + 12), std::vector<uint8_t>(alpha, alpha + 12));

    // A damaged file is refused.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\nbroken";
    // The file begins with the right PNG signature, so the refusal has to come from what follows
    // it.
    EXPECT_FALSE(ReadPng(path, w, h, ch, px));
    EXPECT_FALSE(ReadPng((dir / "missing.png").string(), w, h, ch, px));
    std::filesystem::remove_all(dir);
}

namespace {

// A 4x2 picture of one sample value per channel, written with libpng's own writer in the given
// depth and colour type; samples are 16 bits wide in 16-bit files.
bool WriteFlatPng(const std::string& path, int depth, int colourType, const std::vector<unsigned>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, 4, 2, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    for (int x = 0; x < 4; ++x)
        for (unsigned v : samples) {
            if (depth == 16) row.push_back(uint8_t(v >> 8));
            row.push_back(uint8_t(v));
        }
    for (int y = 0; y < 2; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

// Picture sources come from many editors: whatever depth or colour type, a sample keeps the value
// a viewer shows, scaled to 8 bits, with no gamma applied to files that declare none.
TEST(Png, EveryDepthReadsAsTheStoredValues) {
    const auto dir = std::filesystem::temp_directory_path() / ("png_depth_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        int depth, colourType;
        std::vector<unsigned> samples;
        int channels;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {"8-bit RGB", 8, PNG_COLOR_TYPE_RGB, {0x80, 0x40, 0x20}, 3, {0x80, 0x40, 0x20}},
        {"16-bit RGB", 16, PNG_COLOR_TYPE_RGB, {0x8080, 0x4040, 0x2020}, 3, {0x80, 0x40, 0x20}},
        {"16-bit RGBA", 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x8080, 0x4040, 0x2020, 0x8080}, 4, {0x80, 0x40, 0x20, 0x80}},
        {"16-bit grey", 16, PNG_COLOR_TYPE_GRAY, {0x8080}, 3, {0x80, 0x80, 0x80}},
        {"16-bit grey and alpha", 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x4040, 0xc0c0}, 4, {0x40, 0x40, 0x40, 0xc0}},
        {"8-bit grey and alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, {0x80, 0x40}, 4, {0x80, 0x80, 0x80, 0x40}},
    };
    const std::string path = (dir / "p.png").string();
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFlatPng(path, c.depth, c.colourType, c.samples)) << c.name;
        int w = 0, h = 0, ch = 0;
        std::vector<uint8_t> px;
        ASSERT_TRUE(ReadPng(path, w, h, ch, px)) << c.name;
        EXPECT_EQ(w, 4) << c.name;
        EXPECT_EQ(h, 2) << c.name;
        ASSERT_EQ(ch, c.channels) << c.name;
        ASSERT_EQ(px.size(), size_t(4 * 2 * ch)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(px.end() - ch, px.end()), c.pixel) << c.name;
    }
    std::filesystem::remove_all(dir);
}
