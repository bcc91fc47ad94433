// odntool run as a program: packing, extracting, listing and verifying every archive kind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/format/vorbis_encode.h"
#include "tests/tools/run_odntool.h"
#include "archive/format/bytes.h"
#include "archive/format/index.h"
#include "archive/format/png_io.h"
#include "archive/format/rle.h"
#include "archive/format/scramble.h"
#include "archive/format/writers.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Packs loose source files with odntool, then checks the archives through the program's own list,
// verify and extract and through the odn format functions. Scenario and menu archives have to pass
// through DescrambleBytes before ReadIndex can make sense of them. RoundTrip is the common path
// for sound input, while tests of damage build archive bytes directly so that the fault sits
// exactly where they want it. Exit code 0 covers success, including runs that only warn, 1 means
// refused input or a fault found, and 2 a wrong command line.
extern char** environ;

namespace {

using RunResult = ToolRun;

std::string Slurp(const fs::path& p) { return ReadWholeFile(p); }

Bytes ReadBytes(const fs::path& p) {
    std::string s = Slurp(p);
    return Bytes(s.begin(), s.end());
}

// Parent folders are made first because ofstream makes none. The stream is a temporary, closed at
// the end of the statement, so the content is written out before a later Run opens the file.
void WriteBytes(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Bytes go out as they stand in the literal, so the mix of CRLF and LF line ends in the tests
// reaches the tool unchanged.
void WriteText(const fs::path& p, const std::string& s) { WriteBytes(p, Bytes(s.begin(), s.end())); }

class Odntool : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together give each running test a directory of its own.
        dir_ = fs::temp_directory_path() /
               ("odntool_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its process id can come round again,
        // so old content goes first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a failed assertion too, so the files of a failed test are gone and the messages
    // have to tell enough.
    void TearDown() override { fs::remove_all(dir_); }

    // Leaves the destination of standard output at its default, which makes it available in the
    // result; OutputThatCannotBeWrittenFails calls RunOdntool itself to redirect it.
    RunResult Run(const std::vector<std::string>& args) { return RunOdntool(dir_, args); }

    // pack, extract, pack again: the second archive must equal the first, and verify passes.
    Bytes RoundTrip(const std::string& kind, const fs::path& source, const std::string& archiveName) {
        // Both archives carry the same file name in different folders, so nothing that depends on
        // the name can differ between them.
        const fs::path a1 = dir_ / "first" / archiveName, a2 = dir_ / "second" / archiveName;
        RunResult r = Run({"pack", kind, source.string(), a1.string()});
        EXPECT_EQ(r.code, 0) << kind << ": " << r.err;
        r = Run({"verify", a1.string(), "--kind", kind});
        EXPECT_EQ(r.code, 0) << kind << ": " << r.err;
        // The folder is named by kind and stays for the caller to look into. Since extract refuses
        // a folder with files, one test can call RoundTrip once for each kind.
        const fs::path ex = dir_ / ("extracted_" + kind);
        // The kind is joined with an equals sign here and given as a separate argument to verify
        // above, so both spellings are exercised.
        r = Run({"extract", a1.string(), ex.string(), "--kind=" + kind});
        EXPECT_EQ(r.code, 0) << kind << ": " << r.err;
        r = Run({"pack", kind, ex.string(), a2.string()});
        EXPECT_EQ(r.code, 0) << kind << ": " << r.err;
        Bytes b1 = ReadBytes(a1);
        // Two archives that were never written would read as equal empty vectors; this check
        // catches that for the kinds other than voices.
        EXPECT_FALSE(b1.empty() && kind != "voices") << kind;
        EXPECT_EQ(b1, ReadBytes(a2)) << kind;
        // Hands back the first archive as stored, still scrambled for scenario and menus.
        return b1;
    }

    fs::path dir_;
};

// Top-down RGB(A) picture with a chosen pixel function.
template <class F>
void Picture(const fs::path& p, int channels, F f) {
    // The buffer starts as zeros, so a pixel function may set just the channels it cares about. It
    // is called once per pixel, row by row from the top, which a function that carries state from
    // call to call can rely on.
    Bytes px(640 * 480 * size_t(channels));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) f(x, y, &px[(size_t(y) * 640 + x) * channels]);
    fs::create_directories(p.parent_path());
    // The macro returns from a void function, so a failure here does not stop the test that called
    // it.
    ASSERT_TRUE(odn::WritePng(p.string(), 640, 480, channels, px.data()));
}

// Builds the plain 44-byte header followed by 16-bit little-endian samples, interleaved when there
// are several channels. The rate and channel count are taken as given, so the tests can make files
// that pack must refuse.
Bytes Wav(int rate, int channels, const std::vector<int16_t>& samples) {
    Bytes w(44 + samples.size() * 2);
    std::memcpy(&w[0], "RIFF", 4);
    // The RIFF size leaves out its own eight-byte head: five mono samples make a 54-byte file and
    // a field of 46.
    odn::WriteLe32(&w[4], uint32_t(w.size() - 8));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    // A PCM format chunk is 16 bytes long, and format number 1 below marks plain PCM.
    odn::WriteLe32(&w[16], 16);
    odn::WriteLe16(&w[20], 1);
    odn::WriteLe16(&w[22], uint16_t(channels));
    odn::WriteLe32(&w[24], uint32_t(rate));
    // Bytes per second, for example 44100 x 1 x 2 = 88200; the next field is the size of one
    // sample across its channels.
    odn::WriteLe32(&w[28], uint32_t(rate * channels * 2));
    odn::WriteLe16(&w[32], uint16_t(channels * 2));
    odn::WriteLe16(&w[34], 16);
    std::memcpy(&w[36], "data", 4);
    // Counted in bytes, not samples: five samples give 10. The odd WAV case later patches this
    // field and the RIFF size.
    odn::WriteLe32(&w[40], uint32_t(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) odn::WriteLe16(&w[44 + i * 2], uint16_t(samples[i]));
    return w;
}

// A PNG of a few hundred bytes whose header claims 16384x16384 pixels.
Bytes HugePngHeader() {
    // The CRC-32 that PNG uses, one bit at a time. The checksums have to be right, or a reader
    // could reject the file for them before it came to the picture size.
    auto crc = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xffffffffu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied just when that bit is set.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    // PNG numbers are stored with the high byte first, unlike the little-endian fields of Wav.
    auto be = [](Bytes& b, uint32_t v) { for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s)); };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const Bytes& body) {
        // The length counts the body alone, while the checksum below also covers the four type
        // letters.
        be(png, uint32_t(body.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        be(png, crc(typed.data(), typed.size()));
    };
    Bytes ihdr;
    be(ihdr, 16384);
    be(ihdr, 16384);
    // Eight bits a sample, colour type 2 for RGB, and zeros for compression, filter and
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr);
    // The body is filler and no picture data. The whole file is 217 bytes, yet decoding what the
    // header claims would need 16384 x 16384 x 3, about 805 million bytes, so the refusal has to
    // come from the header.
    chunk("IDAT", Bytes(160, 0));
    chunk("IEND", {});
    return png;
}

// A short tone as Ogg Vorbis.
Bytes Ogg(int frames, int channels, float pitch, int rate = 44100, int serial = 7) {
    // Samples are interleaved and each channel carries the same sine, so the frame count and
    // channel count alone decide the decoded size.
    std::vector<float> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) pcm[size_t(i) * size_t(channels) + size_t(c)] = 0.3f * std::sin(float(i) * pitch);
    odn::VorbisEncodeOptions o;
    // The serial number identifies a logical stream inside an Ogg file; streams joined into one
    // file need different ones.
    o.serial = serial;
    Bytes out = odn::EncodeVorbis(pcm.data(), size_t(frames), channels, rate, o);
    EXPECT_FALSE(out.empty());
    return out;
}

}  // namespace

TEST_F(Odntool, PicturesRoundTripInTheBuffersOwnOrder) {
    const fs::path src = dir_ / "bg";
    Picture(src / "a.png", 3, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x); p[1] = uint8_t(y); p[2] = uint8_t((x ^ y) & 0xf0); });
    Picture(src / "b.png", 3, [](int x, int y, uint8_t* p) { p[0] = x == 0 && y == 0 ? 255 : 0; p[1] = 0; p[2] = 0; });
    // Files go in by name, so a.png becomes entry 0 and b.png entry 1.
    Bytes a = RoundTrip("backgrounds", src, "Data00.odn");
    // Entry 1: a red top-left pixel on black; archives hold bottom-up BGR.
    auto loc = odn::LocateRelativeEntry(odn::MemorySource(a), 1);
    // Stops the test here, because the offset and length below mean nothing when the entry was not
    // found.
    ASSERT_TRUE(loc.ok());
    Bytes bgr(640 * 480 * 3);
    ASSERT_TRUE(odn::DecodeRle24(std::span(a.data() + loc.where.offset, size_t(loc.where.length)), bgr.data(), 640 * 480).complete);
    // Rows are stored from the bottom up, so the top row of the picture is row 479 of the buffer.
    const size_t topLeft = size_t(479) * 640 * 3;
    // Red is the third byte of a BGR pixel; the first byte, blue, must stay 0.
    EXPECT_EQ(bgr[topLeft + 2], 255);
    EXPECT_EQ(bgr[topLeft], 0);
    // The start of the buffer is the bottom-left pixel. Had the rows been stored top-down, the red
    // 255 would be found here.
    EXPECT_EQ(bgr[0 + 2], 0);
    // A near-flat picture is a handful of runs, not 307200 literals.
    EXPECT_LT(loc.where.length, 64u);

    const fs::path sp = dir_ / "sp";
    // Alpha falls into three bands by column: clear up to 199, half from 200 to 399, solid from
    // 400. It does not depend on the row, so the checks below need not turn the picture over.
    Picture(sp / "s.png", 4, [](int x, int y, uint8_t* p) {
        p[0] = 200; p[1] = uint8_t(y); p[2] = 10;
        p[3] = x < 200 ? 0 : x < 400 ? 0x80 : 255;
    });
    // A picture without an alpha channel is accepted as a sprite as well.
    Picture(sp / "t.png", 3, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(x / 64); });
    Bytes s = RoundTrip("sprites", sp, "data01.odn");
    // Sprites use the absolute index, backgrounds the relative one, so each needs its own locate
    // function.
    auto e0 = odn::LocateAbsoluteEntry(odn::MemorySource(s), 0);
    ASSERT_TRUE(e0.ok());
    // The decoder splits colour and alpha into two planes of equal size, with alpha repeated in
    // three bytes per pixel.
    Bytes colour(640 * 480 * 3), alpha(640 * 480 * 3);
    ASSERT_TRUE(odn::DecodeRle32(std::span(s.data() + e0.where.offset, size_t(e0.where.length)), colour.data(), alpha.data(),
                                 640 * 480).complete);
    // Column 300 lies in the half-clear band; the first and the third copy of the value are both
    // checked.
    EXPECT_EQ(alpha[size_t(100) * 640 * 3 + 300 * 3], 0x80);
    EXPECT_EQ(alpha[size_t(100) * 640 * 3 + 300 * 3 + 2], 0x80);
    EXPECT_EQ(alpha[10 * 3], 0);
    // The picture has red 200 and blue 10, so 10 in the first byte shows the order. This pixel is
    // fully clear, and its colour is kept all the same.
    EXPECT_EQ(colour[0], 10) << "blue first";

    const fs::path fr = dir_ / "fr";
    for (int i = 0; i < 4; ++i)
        Picture(fr / ("f" + std::to_string(i) + ".png"), 3, [i](int x, int, uint8_t* p) { p[0] = uint8_t(i * 50); p[1] = uint8_t(x); p[2] = 1; });
    Bytes f = RoundTrip("frames", fr, "data05.odn");
    // Frames are stored raw one after another, and the exact size leaves no room for an index.
    ASSERT_EQ(f.size(), 4 * odn::kRawFrameBytes);
    EXPECT_EQ(f[3 * odn::kRawFrameBytes + 2], 150) << "frame 3 starts at 3 x 921600, red in the third byte";
}

TEST_F(Odntool, ScriptsSoundsAndVoicesRoundTrip) {
    const fs::path sc = dir_ / "scenario";
    WriteText(sc / "0000.txt", "%SetInitialize(\"テストゲーム\", \"花子\", \"太郎\", \"次郎\");\r\n");
    WriteText(sc / "0001.txt", "");
    WriteText(sc / "0002.txt", "%SetMessage(255, 255, 255, \"こんにちは。/rさようなら\");\n%MoveAll(1);\n");
    Bytes a = RoundTrip("scenario", sc, "data02.odn");
    // Works in place on the returned copy; the files on disk stay scrambled.
    odn::DescrambleBytes(a.data(), a.size());
    odn::IndexListing l = odn::ReadIndex(odn::MemorySource(a), odn::IndexKind::Relative);
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.entries.size(), 3u);
    // An empty source still takes up an entry, otherwise the number of the script after it would
    // shift.
    EXPECT_EQ(l.entries[1].length, 0u);
    // CP932 in the archive: "こ" is 0x82 0xb1.
    std::string e2(a.begin() + long(l.entries[2].offset), a.begin() + long(l.entries[2].offset + l.entries[2].length));
    EXPECT_NE(e2.find("\x82\xb1"), std::string::npos);
    // The archive holds CP932 but the extracted file is UTF-8 again, equal to the source down to
    // its line ends.
    EXPECT_EQ(Slurp(dir_ / "extracted_scenario" / "0002.txt"), Slurp(sc / "0002.txt"));

    WriteText(dir_ / "menus" / "m.txt", "%SetMenu(10, 20, 100, 30, 0, 0, 5, 3);$");
    // An option script and an animation definition travel as menu scripts.
    WriteText(dir_ / "menus" / "n.txt", "// 設定画面\r\n%SetOptionState(4,5);\r\n%SetReturn(500,400,64,24,0,100,20);\r\n$");
    WriteText(dir_ / "menus" / "o.txt", "%SetFrame(10,0,0,0,200,480,100,0);%SetFile(3,100,0);\r\n%SetFile(4,100,31);$");
    RoundTrip("menus", dir_ / "menus", "data06.odn");

    for (const char* kind : {"music", "effects"}) {
        const fs::path src = dir_ / kind;
        // The first file covers both ends of the 16-bit range, the second has a header and no
        // samples at all.
        WriteBytes(src / "a.wav", Wav(44100, 1, {1, -2, 3, 32767, -32768}));
        WriteBytes(src / "b.wav", Wav(44100, 1, {}));
        Bytes m = RoundTrip(kind, src, std::string(kind) == "music" ? "data03.odn" : "data04.odn");
        auto e0 = odn::LocateAbsoluteEntry(odn::MemorySource(m), 0);
        ASSERT_TRUE(e0.ok());
        // Five samples of two bytes each.
        EXPECT_EQ(e0.where.length, 10u) << "raw PCM without the WAV header";
        // The second sample is -2, stored as fe ff, and its low byte is at offset 2.
        EXPECT_EQ(m[e0.where.offset + 2], 0xfe);
    }

    const fs::path vo = dir_ / "voices";
    // Different lengths and channel counts, so that swapped or miscounted entries would show.
    const Bytes mono = Ogg(30000, 1, 0.05f), stereo = Ogg(5000, 2, 0.02f);
    WriteBytes(vo / "0.ogg", mono);
    WriteBytes(vo / "1.ogg", stereo);
    Bytes v = RoundTrip("voices", vo, "data00.odn");
    odn::IndexListing vl = odn::ReadIndex(odn::MemorySource(v), odn::IndexKind::Sound);
    ASSERT_TRUE(vl.ok());
    ASSERT_EQ(vl.entries.size(), 2u);
    // Sizes are what the streams decode to as 16-bit samples, every channel counted.
    EXPECT_EQ(vl.entries[0].sizeField, 30000u * 2);
    // 5000 frames x 2 channels x 2 bytes = 20000.
    EXPECT_EQ(vl.entries[1].sizeField, 5000u * 2 * 2);
    // The Ogg file is stored byte for byte and not encoded again.
    EXPECT_EQ(Bytes(v.begin() + long(vl.entries[0].offset), v.begin() + long(vl.entries[0].offset + mono.size())), mono);
    // Has to come before the voice-old round trip, which packs over the same file name.
    RunResult r = Run({"list", (dir_ / "first" / "data00.odn").string(), "--kind", "voices"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("60000"), std::string::npos) << r.out;

    // The same sources in the older layout, whose index is read as an absolute one and not as the
    // Sound kind.
    Bytes old = RoundTrip("voice-old", vo, "data00.odn");
    odn::IndexListing ol = odn::ReadIndex(odn::MemorySource(old), odn::IndexKind::Absolute);
    ASSERT_TRUE(ol.ok());
    // Two entries and one closing record, 16 bytes each.
    EXPECT_EQ(ol.indexBytes, 3u * 16);
    EXPECT_EQ(ol.dataEnd, old.size());
}

// The game plays a voice's samples as 44.1 kHz mono and decodes only the first stream of a file:
// a voice it would play at the wrong speed is told of, one it would cut short is refused.
TEST_F(Odntool, VoicesTheGameWouldPlayWrongAreToldOf) {
    const fs::path vo = dir_ / "voices", archive = dir_ / "Snd" / "data00.odn";
    WriteBytes(vo / "0.ogg", Ogg(3000, 1, 0.05f));
    WriteBytes(vo / "1.ogg", Ogg(3000, 1, 0.05f, 48000));
    WriteBytes(vo / "2.ogg", Ogg(3000, 2, 0.05f));
    RunResult r = Run({"pack", "voices", vo.string(), archive.string()});
    // Wrong rates and stereo are warnings, so the archive is still made.
    EXPECT_EQ(r.code, 0) << r.err;
    // The voice with the right format must not be mentioned.
    EXPECT_EQ(r.err.find("0.ogg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1.ogg: 48000 Hz, 1 channel"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2.ogg: 44100 Hz, 2 channels"), std::string::npos) << r.err;

    // Kept so that the refused pack below can be shown to leave the archive alone.
    const Bytes before = ReadBytes(archive);
    // Joining two complete Ogg streams end to end gives a chained file; the second has serial 8
    // where the first has the default 7.
    Bytes chained = Ogg(3000, 1, 0.05f), second = Ogg(2000, 1, 0.02f, 44100, 8);
    chained.insert(chained.end(), second.begin(), second.end());
    WriteBytes(vo / "3.ogg", chained);
    r = Run({"pack", "voices", vo.string(), archive.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("3.ogg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 chained streams"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(archive), before);

    // An archive made elsewhere with such an entry fails verify, but extracts to be mended.
    Bytes made;
    // Built with the archive writer because pack refuses this voice, as just shown.
    ASSERT_TRUE(odn::BuildAbsoluteArchive({chained}, made));
    WriteBytes(archive, made);
    r = Run({"verify", archive.string(), "--kind", "voice-old"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("chained"), std::string::npos) << r.err;
    r = Run({"extract", archive.string(), (dir_ / "out").string(), "--kind", "voice-old"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Both streams come out, including the one the game would not reach.
    EXPECT_EQ(ReadBytes(dir_ / "out" / "0000.ogg"), chained);
}

TEST_F(Odntool, KindFromTheFileNameAndTheVoiceLayout) {
    const fs::path vo = dir_ / "v";
    WriteBytes(vo / "0.ogg", Ogg(3000, 1, 0.1f));
    const fs::path snd = dir_ / "game" / "Snd";
    // The name data01.odn means sprites in the game folder; the folder Snd is what turns it into
    // voices.
    ASSERT_EQ(Run({"pack", "voices", vo.string(), (snd / "data01.odn").string()}).code, 0);
    ASSERT_EQ(Run({"pack", "voice-old", vo.string(), (snd / "DATA02.ODN").string()}).code, 0);
    WriteText(dir_ / "s" / "a.txt", "%Game_END;");
    // The archive's own name works as a kind in place of "menus".
    ASSERT_EQ(Run({"pack", "data06", (dir_ / "s").string(), (dir_ / "game" / "DATA06.odn").string()}).code, 0);
    struct Case { fs::path file; const char* kind; };
    // Both files in Snd hold voices, but in different layouts, so list has to tell those two apart
    // by more than the folder.
    for (const Case& c : {Case{snd / "data01.odn", "voices"}, Case{snd / "DATA02.ODN", "voice-old"},
                          Case{dir_ / "game" / "DATA06.odn", "menus"}}) {
        RunResult r = Run({"list", c.file.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        // The colon and comma are part of the match, so the kind must stand there as a whole word.
        EXPECT_NE(r.out.find(std::string(": ") + c.kind + ","), std::string::npos) << r.out;
    }
    // This name belongs to no archive kind, and the message has to say what the file is.
    WriteBytes(dir_ / "data07.odn", Bytes(100));
    RunResult r = Run({"list", (dir_ / "data07.odn").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("system data"), std::string::npos);
    r = Run({"list", (dir_ / "s" / "a.txt").string()});
    EXPECT_EQ(r.code, 1);
    // A name that tells nothing leads to the advice to name the kind.
    EXPECT_NE(r.err.find("--kind"), std::string::npos);
}

// The game finds "Data00.odn" and "Snd" in any case; a creator typing another case must reach
// the same files, and a pack must replace the archive the game reads, not add one beside it.
TEST_F(Odntool, ArchiveNamesMatchInAnyCaseAsTheGameDoes) {
    const fs::path game = dir_ / "game";
    WriteText(dir_ / "s" / "a.txt", "first");
    ASSERT_EQ(Run({"pack", "menus", (dir_ / "s").string(), (game / "Data06.odn").string()}).code, 0);
    const fs::path vo = dir_ / "v";
    WriteBytes(vo / "0.ogg", Ogg(3000, 1, 0.1f));
    ASSERT_EQ(Run({"pack", "voices", vo.string(), (game / "Snd" / "data00.odn").string()}).code, 0);

    // The first path differs in the case of the file name, the second in that of the folder and
    // the file.
    for (const fs::path& typed : {game / "data06.odn", game / "snd" / "DATA00.odn"}) {
        RunResult r = Run({"list", typed.string()});
        EXPECT_EQ(r.code, 0) << typed << ": " << r.err;
        r = Run({"verify", typed.string()});
        EXPECT_EQ(r.code, 0) << typed << ": " << r.err;
    }

    WriteText(dir_ / "s" / "b.txt", "second");
    ASSERT_EQ(Run({"pack", "menus", (dir_ / "s").string(), (game / "data06.odn").string()}).code, 0);
    // Where the file system ignores case, both names exist and are the same file, which is fine.
    // The check fails just when two separate files are there.
    EXPECT_FALSE(fs::exists(game / "data06.odn") && fs::exists(game / "Data06.odn") &&
                 !fs::equivalent(game / "data06.odn", game / "Data06.odn"))
        << "a second archive beside the one the game reads";
    // Read under the first spelling: two entries show that the pack under the other spelling
    // replaced this archive.
    Bytes a = ReadBytes(game / "Data06.odn");
    odn::DescrambleBytes(a.data(), a.size());
    EXPECT_EQ(odn::ReadIndex(odn::MemorySource(a), odn::IndexKind::Relative).entries.size(), 2u);

    // A name that matches nothing is written as typed.
    ASSERT_EQ(Run({"pack", "menus", (dir_ / "s").string(), (game / "New" / "data06.odn").string()}).code, 0);
    EXPECT_TRUE(fs::exists(game / "New" / "data06.odn"));
}

// Scripts jump to blocks by number: a folder of numbered files keeps those numbers.
TEST_F(Odntool, NumberedFilesKeepTheirEntryNumbers) {
    const fs::path sc = dir_ / "scen";
    WriteText(sc / "0000.txt", "first");
    WriteText(sc / "0003.txt", "third");
    // No leading zeros here, so the number has to count by its value and not by the width of the
    // name.
    WriteText(sc / "10.txt", "tenth");
    const fs::path out = dir_ / "data02.odn";
    RunResult r = Run({"pack", "scenario", sc.string(), out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The highest number is 10, which makes 11 entries; three have files and eight are left empty.
    EXPECT_NE(r.err.find("8 entries without a file are packed empty"), std::string::npos) << r.err;
    Bytes a = ReadBytes(out);
    odn::DescrambleBytes(a.data(), a.size());
    odn::IndexListing l = odn::ReadIndex(odn::MemorySource(a), odn::IndexKind::Relative);
    ASSERT_EQ(l.entries.size(), 11u);
    // Cuts entry i out of the descrambled copy, with the offset taken from the start of the
    // archive.
    auto text = [&](size_t i) {
        return std::string(a.begin() + long(l.entries[i].offset), a.begin() + long(l.entries[i].offset + l.entries[i].length));
    };
    EXPECT_EQ(text(0), "first");
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(text(3), "third");
    EXPECT_EQ(text(10), "tenth");
    // Empty entries made by the numbering are no fault. The kind comes from the file name.
    EXPECT_EQ(Run({"verify", out.string()}).code, 0);

    // Two files for one number, a stray unnumbered copy, or a picture missing from the numbering
    // are refused.
    WriteText(sc / "0003 copy.txt", "draft");
    r = Run({"pack", "scenario", sc.string(), out.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("0003 copy.txt is not named by an entry number"), std::string::npos) << r.err;
    // Taken away first so that the next refusal can be about the duplicate number alone.
    fs::remove(sc / "0003 copy.txt");
    // Written with three digits instead of four, it still names entry 3.
    WriteText(sc / "003.txt", "again");
    r = Run({"pack", "scenario", sc.string(), out.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("both name entry 3"), std::string::npos) << r.err;
    // A gap among scripts can be filled with an empty entry, but a missing picture is refused and
    // no archive is written.
    const fs::path bg = dir_ / "bg";
    for (const char* name : {"0000.png", "0002.png"})
        Picture(bg / name, 3, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(x); });
    r = Run({"pack", "backgrounds", bg.string(), (dir_ / "Data00.odn").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no file for entry 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "Data00.odn"));
}

// Two index entries naming one picture, as the game reads them: both are that picture.
TEST_F(Odntool, BackgroundEntriesSharingAPictureVerifyAndExtract) {
    const fs::path src = dir_ / "bg";
    Picture(src / "a.png", 3, [](int x, int y, uint8_t* p) { p[0] = uint8_t(x); p[1] = uint8_t(y); p[2] = 9; });
    const fs::path archive = dir_ / "Data00.odn";
    ASSERT_EQ(Run({"pack", "backgrounds", src.string(), archive.string()}).code, 0);
    Bytes a = ReadBytes(archive);
    // Insert a second index entry with the same offset before the terminator.
    Bytes alias(a.begin(), a.begin() + 16);
    // The picture data moves 16 bytes further on while the offsets in the records stay as they
    // were. Both still find the picture, because these offsets do not count from the start of the
    // file.
    a.insert(a.begin(), alias.begin(), alias.end());
    WriteBytes(archive, a);
    RunResult r = Run({"verify", archive.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    r = Run({"extract", archive.string(), (dir_ / "out").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The two extracted files must be identical, so the second entry is not skipped or cut short.
    EXPECT_EQ(ReadBytes(dir_ / "out" / "0000.png"), ReadBytes(dir_ / "out" / "0001.png"));
}

TEST_F(Odntool, AFolderUnderAnArchiveNameIsRefused) {
    // The name fits a scenario archive, so the message has to come from looking at what is there.
    fs::create_directories(dir_ / "data02.odn");
    for (const char* cmd : {"list", "verify"}) {
        RunResult r = Run({cmd, (dir_ / "data02.odn").string()});
        EXPECT_EQ(r.code, 1) << cmd;
        EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
    }
}

TEST_F(Odntool, ListFileFixesTheOrder) {
    const fs::path src = dir_ / "src";
    WriteText(src / "a.txt", "first");
    WriteText(src / "sub" / "b.txt", "second");
    // Holds a comment line, a blank line and both kinds of line end. Paths count from the folder
    // of the list, and the order is the reverse of what the names would give.
    WriteText(src / "order.lst", "# blocks in play order\nsub/b.txt\n\na.txt\r\n");
    const fs::path out = dir_ / "data06.odn";
    ASSERT_EQ(Run({"pack", "menus", (src / "order.lst").string(), out.string()}).code, 0);
    Bytes a = ReadBytes(out);
    odn::DescrambleBytes(a.data(), a.size());
    odn::IndexListing l = odn::ReadIndex(odn::MemorySource(a), odn::IndexKind::Relative);
    ASSERT_EQ(l.entries.size(), 2u);
    // Six is the length of "second"; the entry shows that sub/b.txt came first.
    EXPECT_EQ(std::string(a.begin() + long(l.entries[0].offset), a.begin() + long(l.entries[0].offset + 6)), "second");
    EXPECT_EQ(l.entries[1].length, 5u);

    // An editor's byte-order mark in front of the first name is no part of it.
    WriteText(src / "bom.lst", "\xef\xbb\xbfsub/b.txt\na.txt\n");
    // Another folder but the same file name, so the two archives can be compared.
    const fs::path out2 = dir_ / "bom" / "data06.odn";
    RunResult r = Run({"pack", "menus", (src / "bom.lst").string(), out2.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(out2), ReadBytes(out));
}

TEST_F(Odntool, RefusesSourcesTheGameCannotUse) {
    // `what` names the case and its folder, `make` fills that folder, and `message` has to appear
    // in the error text.
    struct Case {
        const char* what;
        const char* kind;
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"48 kHz", "music", [](const fs::path& d) { WriteBytes(d / "a.wav", Wav(48000, 1, {1, 2})); }, "44.1 kHz"},
        {"stereo", "effects", [](const fs::path& d) { WriteBytes(d / "a.wav", Wav(44100, 2, {1, 2})); }, "2 channel"},
        {"not a WAV", "music", [](const fs::path& d) { WriteText(d / "a.wav", "hello"); }, "not a WAV"},
        // An odd-sized last chunk whose pad byte is missing: the walk must stop at the end.
        {"unpadded last chunk", "effects",
         [](const fs::path& d) {
             // The RIFF size is 15: four letters of WAVE, eight bytes of chunk head and three of
             // content.
             const char raw[] = "RIFF\x0f\0\0\0WAVELIST\x03\0\0\0abc";
             // Drops the zero that ends the C string, which would otherwise pass for the missing
             // pad byte.
             WriteBytes(d / "a.wav", Bytes(raw, raw + sizeof raw - 1));
         },
         "no format"},
        {"small picture", "backgrounds",
         [](const fs::path& d) { Bytes px(4 * 4 * 3); ASSERT_TRUE(odn::WritePng((d / "a.png").string(), 4, 4, 3, px.data())); },
         "640x480"},
        {"transparent background", "backgrounds",
         [](const fs::path& d) { Picture(d / "a.png", 4, [](int, int, uint8_t* p) { p[3] = 10; }); }, "transparency"},
        {"noise sprite", "sprites",
         [](const fs::path& d) {
             // A simple number sequence fills the pixels with noise, so run-length coding finds
             // next to nothing to shorten. The raw pixels alone take 640 x 480 x 4 = 1228800
             // bytes, eight below the limit in the message.
             uint32_t s = 5;
             Picture(d / "a.png", 4, [&s](int, int, uint8_t* p) { s = s * 1664525 + 1013904223; std::memcpy(p, &s, 4); });
         },
         "1228808"},
        {"not Ogg", "voices", [](const fs::path& d) { WriteText(d / "a.ogg", "OggS but not really"); }, "Ogg Vorbis"},
        {"invalid UTF-8", "scenario", [](const fs::path& d) { WriteText(d / "a.txt", "ok\nbad \xff\xfe here"); }, "line 2"},
        {"no CP932 form", "menus", [](const fs::path& d) { WriteText(d / "a.txt", "emoji \xf0\x9f\x98\x80"); }, "line 1"},
        {"option element past the table", "menus",
         [](const fs::path& d) { WriteText(d / "a.txt", "%SetOptionState(0,1);\r\n%SetReturn(0,0,8,8,0,0,127);\r\n$"); },
         "outside 0..126"},
        {"option script without its end", "menus",
         [](const fs::path& d) { WriteText(d / "a.txt", "%SetOptionState(0,1);\r\n%SetReturn(0,0,8,8,0,0,1);\r\n"); },
         "\"$\""},
        {"animation frame past the table", "menus",
         [](const fs::path& d) { WriteText(d / "a.txt", "%SetFile(3,100,0);\r\n%SetFrame(0,0,0,0,8,8,100,32);$"); },
         "line 2: \"SetFrame\" names frame 32"},
        {"invalid UTF-8", "scenario", [](const fs::path& d) { WriteText(d / "a.txt", "ok\nbad \xff\xfe here"); },
         "line 2: bytes 0xff 0xfe are not UTF-8"},
        {"no CP932 form", "menus", [](const fs::path& d) { WriteText(d / "a.txt", "emoji \xf0\x9f\x98\x80"); },
         "line 1: \"\xf0\x9f\x98\x80\" (U+1F600) has no CP932 form"},
        // The game plays 16-bit samples and keeps no length of its own: the odd byte could not
        // be extracted again.
        {"odd WAV data", "music",
         [](const fs::path& d) {
             // 500 samples are 1000 bytes, and the extra byte makes 1001.
             Bytes w = Wav(44100, 1, std::vector<int16_t>(500, 3));
             w.push_back(9);
             // Both length fields are brought up to date, so the odd length is the one thing wrong
             // with the file.
             odn::WriteLe32(&w[40], 1001);
             odn::WriteLe32(&w[4], uint32_t(w.size() - 8));
             WriteBytes(d / "odd.wav", w);
         },
         "odd.wav: WAV data is 1001 bytes, an odd length"},
        {"huge picture header", "backgrounds", [](const fs::path& d) { WriteBytes(d / "big.png", HugePngHeader()); },
         "big.png: is 16384x16384"},
        {"empty folder", "backgrounds", [](const fs::path&) {}, "no .png files to pack"},
        {"empty list", "menus", [](const fs::path& d) { WriteText(d / "order.lst", "# nothing yet\n"); }, "names no files"},
    };
    for (const Case& c : cases) {
        const fs::path src = dir_ / "src" / c.what;
        // Two names occur twice in the table. Those cases share a folder, which works because they
        // write the same a.txt.
        fs::create_directories(src);
        c.make(src);
        const fs::path out = dir_ / "out" / c.what / "x.odn";
        // A case that wrote an order.lst is packed from the list, the others from their folder.
        const fs::path from = fs::exists(src / "order.lst") ? src / "order.lst" : src;
        RunResult r = Run({"pack", c.kind, from.string(), out.string()});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // One refusal gives one line of error text, so a follow-on message would fail the case.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": one line";
        EXPECT_FALSE(fs::exists(out)) << c.what << ": nothing written";
    }
    RunResult r = Run({"pack", "music", (dir_ / "nowhere").string(), (dir_ / "x.odn").string()});
    EXPECT_EQ(r.code, 1);
}

TEST_F(Odntool, VerifyNamesTheFirstFault) {
    // Fixtures built directly with the archive writers, then damaged.
    Bytes flat(640 * 480 * 3, 7);
    // A single flat colour encodes to a short stream, and cutting it after 11 bytes leaves a
    // picture that cannot be filled.
    Bytes good24 = odn::EncodeRle24(flat.data(), 640 * 480);
    Bytes cut24(good24.begin(), good24.begin() + 11);
    const Bytes ogg = Ogg(2000, 1, 0.1f);

    // `make` is called twice for each case, so it builds its bytes afresh and must give the same
    // result each time.
    struct Case {
        const char* what;
        const char* kind;
        std::function<Bytes()> make;
        const char* message;
    };
    // Each case spoils one thing. With a single entry the second 16-byte record is the terminator,
    // so writing at 16 + 8 changes its second half; erasing two bytes from the end leaves an entry
    // that reaches beyond the file.
    const Case cases[] = {
        {"stream ends early", "backgrounds",
         [&] { Bytes a; odn::BuildRelativeArchive({good24, cut24}, a); return a; }, "entry 1: the picture stream ends"},
        {"upper-case digits", "sprites",
         [&] { Bytes a; odn::BuildAbsoluteArchive({Bytes(5)}, a); a[8 + 6] = 'A'; return a; }, "lower-case"},
        {"no terminator", "backgrounds",
         [&] { Bytes a; odn::BuildRelativeArchive({good24}, a); std::memcpy(&a[16 + 8], "0000000f", 8); return a; },
         "terminator"},
        {"data past the index end", "music",
         [&] { Bytes a; odn::BuildAbsoluteArchive({Bytes(4)}, a); a.push_back(0); a.push_back(0); return a; }, "ends the data"},
        {"offset past the end", "effects",
         [&] { Bytes a; odn::BuildAbsoluteArchive({Bytes(4)}, a); a.erase(a.end() - 2, a.end()); return a; }, "outside the file"},
        {"declared size wrong", "voices",
         [&] { Bytes a; odn::BuildSoundArchive({{ogg, 1234}}, a); return a; }, "declared PCM size 1234"},
        {"frame cut short", "frames", [&] { return Bytes(odn::kRawFrameBytes + 5); }, "5 bytes after"},
        {"sprite longer than the scratch buffer", "sprites",
         [&] { Bytes a; odn::BuildAbsoluteArchive({Bytes(1228809)}, a); return a; }, "1228808"},
        {"misspelt menu keyword", "menus",
         [&] {
             Bytes a;
             // The writer scrambles whatever it is given, so the misspelt keyword gets into the
             // archive and verify has to find it.
             odn::BuildScrambledArchive({Bytes{'%', 'S', 'e', 't', 'M', 'e', 'n', 'u', 'u', '(', '1', ')', ';', '$'}}, a);
             return a;
         },
         "unknown keyword"},
    };
    // info is not told the kind, so each archive needs the name and folder the game uses for it. A
    // case with a new kind needs a line here, since at() throws for an unknown key.
    const std::map<std::string, std::string> gameName = {
        {"backgrounds", "Data00.odn"}, {"sprites", "data01.odn"}, {"music", "data03.odn"}, {"effects", "data04.odn"},
        {"frames", "data05.odn"},      {"menus", "data06.odn"},   {"voices", "Snd/data00.odn"}};
    for (const Case& c : cases) {
        // This name says nothing about the kind, which is why verify is given --kind.
        const fs::path p = dir_ / (std::string(c.what) + ".odn");
        WriteBytes(p, c.make());
        RunResult r = Run({"verify", p.string(), "--kind", c.kind});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // info tells of the same fault in a game directory.
        const fs::path game = dir_ / ("game of " + std::string(c.what));
        WriteBytes(game / gameName.at(c.kind), c.make());
        r = Run({"info", game.string()});
        EXPECT_EQ(r.code, 1) << c.what << ": " << r.out;
        // info reports faults on standard output as part of its account, while verify writes them
        // to standard error.
        EXPECT_NE(r.out.find("FAULT"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    }
}

TEST_F(Odntool, UsageErrors) {
    // In turn: no command, an unknown one, a missing operand, a wrong kind for pack, a wrong value
    // for --kind and an unknown option. The paths do not exist, so code 2 instead of 1 shows that
    // the command line is judged before the files.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"list"}, {"pack", "pictures", "a", "b"}, {"list", "a", "--kind", "nope"}, {"list", "--bogus", "a"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("--help"), std::string::npos);
    }
    // Help that was asked for is a success and goes to standard output, unlike the hint in the
    // errors above.
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* kind : {"backgrounds", "sprites", "scenario", "music", "effects", "frames", "menus", "voices", "voice-old"})
        EXPECT_NE(r.out.find(kind), std::string::npos) << kind;
    for (const char* help : {"--help", "-h"}) {
        r = Run({"movie", help});
        EXPECT_EQ(r.code, 0) << help << ": " << r.err;
        EXPECT_NE(r.out.find("odntool movie build"), std::string::npos) << help;
    }
}

// Output that cannot be written (a full disk under a redirection) is a failure, not a listing.
TEST_F(Odntool, OutputThatCannotBeWrittenFails) {
    // Writes to this device fail as on a full disk. Systems without it skip the test.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteBytes(dir_ / "src" / "a.wav", Wav(44100, 1, {1, 2}));
    const fs::path archive = dir_ / "data04.odn";
    ASSERT_EQ(Run({"pack", "effects", (dir_ / "src").string(), archive.string()}).code, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", archive.string()}, {"list", archive.string(), "--json"}, {"verify", archive.string()}, {"--help"}}) {
        // Standard output goes to the device while errors are still captured. A short listing may
        // fit in a buffer, so the failure may not show before the final flush.
        RunResult r = RunOdntool(dir_, args, "/dev/full");
        EXPECT_EQ(r.code, 1) << args[0] << " " << args.back();
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
    }
}

// Menu scripts are written by hand: Japanese comments, CRLF lines, blocks. They come back as
// written, and verify names each keyword the game would not know, by entry and line.
TEST_F(Odntool, MenuScriptsRoundTripAndVerifyNamesUnknownKeywords) {
    const fs::path src = dir_ / "menus";
    const std::string good =
        "タイトルの項目。\r\n%SetMenu(240,300,160,30,320,200,100,0);\r\n"
        "%IfOmake(1,0);%SetExtraMenu(1,2,3,4,5,6,7,8,1);%else;%endif;\r\n"
        "%SetOptionState(20,21);\r\n$";
    WriteText(src / "0000.txt", good);
    // What follows the "$" is not read as script, so the unknown keyword there must raise no
    // fault.
    WriteText(src / "0001.txt", "%SetMenu(1,2,3,4,5,6,7,8);\n$ %Unknown(1); after the end");
    // Runs while the folder holds the two good scripts, because RoundTrip expects verify to pass.
    RoundTrip("menus", src, "data06.odn");
    EXPECT_EQ(Slurp(dir_ / "extracted_menus" / "0000.txt"), good);

    WriteText(src / "0002.txt", "%SetMenu(1,2,3,4,5,6,7,8);\n\n%SetManu(1);\n%else ;\n%SetRbutton\n(3);\n$");
    const fs::path a = dir_ / "bad" / "data06.odn";
    // pack takes unknown keywords without complaint; it is verify that names them.
    ASSERT_EQ(Run({"pack", "menus", src.string(), a.string()}).code, 0);
    RunResult r = Run({"verify", a.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("entry 2, line 3: unknown keyword \"SetManu\""), std::string::npos) << r.err;
    // The space belongs to the reported name, which shows the reader why the word did not match.
    EXPECT_NE(r.err.find("entry 2, line 4: unknown keyword \"else \""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("entry 2, line 5: unknown keyword \"SetRbutton\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3 unknown keywords"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("entry 0"), std::string::npos) << r.err;
    // Entry 1 holds its unknown keyword after the end mark and must stay unmentioned.
    EXPECT_EQ(r.err.find("entry 1"), std::string::npos) << r.err;
}

// Extracted files are what translators edit; a second extract must not quietly undo that.
TEST_F(Odntool, ExtractLeavesAFolderWithFilesAlone) {
    WriteText(dir_ / "s" / "0000.txt", "%SetMode(11);");
    const fs::path archive = dir_ / "data02.odn", out = dir_ / "out";
    ASSERT_EQ(Run({"pack", "scenario", (dir_ / "s").string(), archive.string()}).code, 0);
    fs::create_directories(out);
    ASSERT_EQ(Run({"extract", archive.string(), out.string()}).code, 0) << "an empty folder is fine";
    // Stands for a translator's work on the extracted file.
    WriteText(out / "0000.txt", "edited");
    RunResult r = Run({"extract", archive.string(), out.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(out / "0000.txt"), "edited");
    r = Run({"extract", archive.string(), out.string(), "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    // With --force the archive's text takes the place of the edit.
    EXPECT_EQ(Slurp(out / "0000.txt"), "%SetMode(11);");
    EXPECT_EQ(Run({"list", archive.string(), "--force"}).code, 2) << "--force belongs to extract";
}

// Message and choice texts are laid out two bytes a character.
TEST_F(Odntool, HalfWidthMessageTextIsWarnedAboutAndCanBeWidened) {
    const fs::path sc = dir_ / "scenario";
    WriteText(sc / "0000.txt",
              "%SetTitle(\"Chapter 1\");\n"                                 // not laid out as a message
              "%SetMessage(255,255,255,\"あ/rい/wう\");\n"                 // control pairs only
              "%SetMessage(255,255,255,\"Hello, 世界!/r次\");\n"
              "%SetSelect(\"はい\",\"No\");\n");
    const fs::path archive = dir_ / "data02.odn";
    RunResult r = Run({"pack", "scenario", sc.string(), archive.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // Two lines of warning: the title and the bare control pairs give none.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    // The quoted part is the first run of half-width characters, which ends where the Japanese
    // text begins.
    EXPECT_NE(r.err.find("0000.txt:3: half-width characters in message text (\"Hello, \")"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("0000.txt:4: half-width characters in message text (\"No\")"), std::string::npos) << r.err;
    // Half-width text is a warning for verify too, so the code stays 0. The place is given by
    // entry, as an archive has no file names.
    r = Run({"verify", archive.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("entry 0, line 3: half-width"), std::string::npos) << r.err;

    r = Run({"pack", "scenario", sc.string(), archive.string(), "--fullwidth"});
    EXPECT_EQ(r.code, 0) << r.err;
    // After widening there is nothing left to warn about.
    EXPECT_TRUE(r.err.empty()) << r.err;
    Bytes a = ReadBytes(archive);
    odn::DescrambleBytes(a.data(), a.size());
    // Searches the whole descrambled archive, index included, which is enough to find the byte
    // sequences below.
    const std::string text(a.begin(), a.end());
    // "Ｈｅｌｌｏ，　世界！/r次" in CP932, the control pair kept; the title untouched.
    EXPECT_NE(text.find("\x82\x67\x82\x85\x82\x8c\x82\x8c\x82\x8f\x81\x43\x81\x40\x90\xa2\x8a\x45\x81\x49/r\x8e\x9f"),
              std::string::npos);
    EXPECT_NE(text.find("\"Chapter 1\""), std::string::npos);
    EXPECT_NE(text.find("\x82\x6d\x82\x8f"), std::string::npos) << "choices too";
    // Widening is offered for scenarios; with another kind the option is a usage error.
    EXPECT_EQ(Run({"pack", "menus", sc.string(), (dir_ / "data06.odn").string(), "--fullwidth"}).code, 2);
}

// An archive is only ever replaced whole, by a complete new file.
TEST_F(Odntool, ArchivesAreReplacedWholeOrNotAtAll) {
    const fs::path src = dir_ / "src", archive = dir_ / "game" / "data04.odn", keep = dir_ / "keep.odn";
    WriteBytes(src / "a.wav", Wav(44100, 1, {1, 2, 3}));
    ASSERT_EQ(Run({"pack", "effects", src.string(), archive.string()}).code, 0);
    const Bytes before = ReadBytes(archive);
    // Chosen so that the check at the end can tell whether a replaced archive keeps its
    // permissions.
    fs::permissions(archive, fs::perms(0640));
    // A second name for the same file: had pack written into the existing file, the change would
    // show through this name.
    fs::create_hard_link(archive, keep);

    // A source the game cannot use, or none at all, leaves the archive as it was.
    WriteText(src / "b.wav", "not a wav");
    EXPECT_EQ(Run({"pack", "effects", src.string(), archive.string()}).code, 1);
    fs::create_directories(dir_ / "empty");
    RunResult r = Run({"pack", "effects", (dir_ / "empty").string(), archive.string()});
    EXPECT_EQ(r.code, 1);
    // An empty source folder must not wipe the archive, and the message says so.
    EXPECT_NE(r.err.find("left as it is"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(archive), before);

    // A good pack takes the name with a new file: the other link still holds the old archive.
    fs::remove(src / "b.wav");
    WriteBytes(src / "c.wav", Wav(44100, 1, {4, 5}));
    ASSERT_EQ(Run({"pack", "effects", src.string(), archive.string()}).code, 0);
    EXPECT_EQ(ReadBytes(keep), before);
    // Together with the line above, this shows new content under the old name and old content
    // under the other link.
    EXPECT_NE(ReadBytes(archive), before);
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms(0640));
    // The archive must be the sole file in its folder, so a temporary file left over from a good
    // or a refused pack would fail here.
    for (const auto& e : fs::directory_iterator(dir_ / "game"))
        EXPECT_EQ(e.path().filename(), "data04.odn") << "left behind: " << e.path();
}

TEST_F(Odntool, MessagesSayWhatIsWrong) {
    RunResult r = Run({"list", (dir_ / "data03.odn").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("data03.odn: no such file"), std::string::npos) << r.err;

    // An old voice archive copied out of its Snd folder reads as backgrounds by its name.
    WriteBytes(dir_ / "v" / "0.ogg", Ogg(3000, 1, 0.1f));
    // Outside a folder named Snd, this file name stands for backgrounds.
    const fs::path old = dir_ / "copy" / "data00.odn";
    ASSERT_EQ(Run({"pack", "voice-old", (dir_ / "v").string(), old.string()}).code, 0);
    r = Run({"list", old.string()});
    EXPECT_EQ(r.code, 1);
    // The tool still recognises the voice layout and names the option that makes the file
    // readable.
    EXPECT_NE(r.err.find("give --kind voice-old"), std::string::npos) << r.err;

    r = Run({"list", old.string(), "--kind", "voice-old"});
    // The line break is part of the match, so the singular "entry" must end the line.
    EXPECT_NE(r.out.find("voice-old, 1 entry\n"), std::string::npos) << r.out;
    r = Run({"verify", old.string(), "--kind", "voice-old"});
    EXPECT_NE(r.out.find("1 entry, no faults"), std::string::npos) << r.out;
    WriteText(dir_ / "n" / "0000.txt", "a");
    WriteText(dir_ / "n" / "0002.txt", "c");
    r = Run({"pack", "scenario", (dir_ / "n").string(), (dir_ / "data02.odn").string()});
    // Files 0 and 2 leave the one gap at entry 1, which calls for the singular wording, unlike the
    // eight gaps in the numbering test.
    EXPECT_NE(r.err.find("1 entry without a file is packed empty"), std::string::npos) << r.err;
}
