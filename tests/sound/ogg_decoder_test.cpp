// Page-by-page Vorbis decoding into a bounded buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "sound/ogg_decoder.h"
#include "sound_fixtures.h"

using namespace soundtest;

namespace {

// Encodes tones to Vorbis in memory, decodes them through the OggDecoder calls and compares the
// result with a reference decoder's. A run goes Begin, which reads the headers and returns 1, or
// -1 for a refused stream; then Step until it returns nonzero; then End. The context carries the
// progress between the calls, in consumed for source bytes and written for output bytes. DecodeAll
// makes the whole run and returns its figures in this struct, while tests that need a reused
// context, a late source or guard bytes make the calls themselves.
struct Decoded {
    int begin = 0;
    int steps = 0;
    int maxChunk = 0;
    std::vector<uint8_t> out;
    int32_t written = 0;
};

// Decodes into exactly `capacity` bytes of heap, so the address sanitizer sees any overrun.
Decoded DecodeAll(const std::vector<uint8_t>& ogg, int32_t capacity, int maxSteps = 1 << 20) {
    Decoded d;
    auto ctx = std::make_unique<OggDecodeContext>();
    // At least one byte, so that a capacity of 0 still passes a real address; the trailing
    // parentheses zero the block.
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(std::max(capacity, 1))]());
    d.begin = OggDecoder_Begin(*ctx, ogg.data(), int32_t(ogg.size()), capacity);
    if (d.begin == 1) {
        for (;;) {
            const int32_t before = ctx->consumed;
            const int done = OggDecoder_Step(*ctx, out.get());
            d.maxChunk = std::max(d.maxChunk, ctx->consumed - before);
            ++d.steps;
            // The step limit ends a run that would never finish; callers see it as steps reaching
            // maxSteps.
            if (done || d.steps >= maxSteps) break;
        }
    }
    d.written = ctx->written;
    d.out.assign(out.get(), out.get() + std::max(capacity, 0));
    OggDecoder_End(*ctx);
    return d;
}

// An odd last byte is half a sample and drops out: 999 bytes give 499 samples.
std::vector<int16_t> Pcm(const Decoded& d) { return SamplesOf(d.out.data(), size_t(d.written) / 2); }

// Zero crossings a second: twice the frequency of a clean tone.
double CrossingsPerSecond(const std::vector<int16_t>& s, int rate) {
    int n = 0;
    // Counts changes of sign, with zero on the positive side; 440 Hz gives about 880 a second. No
    // samples at all give 0/0, a NaN, which fails the caller's EXPECT_NEAR.
    for (size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n / (double(s.size()) / rate);
}

}  // namespace

TEST(OggSampleConversion, ScalesTruncatesAndClamps) {
    struct Case { float in; int16_t out; };
    // Scaling by 32767 comes first, then the clamp to the 16-bit range: -1 gives -32767, and -1.5,
    // at -49150.5, stops at -32768. NaN compares false with both limits, so it needs an answer of
    // its own.
    const Case cases[] = {
        {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0},
        {0.5f, 16383}, {-0.5f, -16383},  // 16383.5 truncated toward zero both ways
        {1e-5f, 0}, {-1e-5f, 0}, {NAN, 0}, {INFINITY, 32767}, {-INFINITY, -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(OggSampleToPcm(c.in), c.out) << c.in;
}

TEST(OggDecoder, MonoStreamDecodesToWhatVorbisfileDecodes) {
    const auto ogg = EncodeVorbis(NoisyTone(2.0, 440, 44100, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(ogg);
    // Two seconds are about 88200 samples; without this floor an empty reference would match an
    // empty result.
    ASSERT_GT(ref.samples.size(), 80000u);
    const Decoded d = DecodeAll(ogg, int32_t(ref.Bytes() + 16));
    ASSERT_EQ(d.begin, 1);
    EXPECT_GT(d.steps, 2) << "a two-second voice spans several pages";
    EXPECT_LE(d.maxChunk, 4096);
    EXPECT_EQ(Pcm(d), ref.samples);
}

TEST(OggDecoder, PagesFedBeforeTheSourceRanOutAreStillDecoded) {
    // Small streams arrive whole within the first chunks, several pages at once; the last of
    // them must not be lost when feeding finds the source used up.
    for (double seconds : {0.05, 0.3, 1.5}) {
        const auto ogg = EncodeVorbis(Tone(seconds, 440, 44100, 1, 0.5f), 1, 44100);
        const Reference ref = ReferenceDecode(ogg);
        const Decoded d = DecodeAll(ogg, int32_t(ref.Bytes() + 16));
        ASSERT_EQ(d.begin, 1);
        EXPECT_EQ(Pcm(d), ref.samples) << seconds << " s in " << ogg.size() << " bytes";
    }
}

TEST(OggDecoder, OneContextDecodesStreamsFromDifferentEncodersInTurn) {
    // The context keeps the last setup; a stream with other codebooks must not decode with it.
    const auto a = EncodeVorbis(NoisyTone(0.5, 440, 44100, 0.5f), 1, 44100, 0.1f);
    const auto b = EncodeVorbis(NoisyTone(0.5, 440, 44100, 0.5f), 1, 44100, 0.8f);
    const auto c = EncodeVorbis(NoisyTone(0.5, 440, 22050, 0.5f), 1, 22050, 0.1f);
    const std::vector<uint8_t> junk(3000, 0x4f);
    auto ctx = std::make_unique<OggDecodeContext>();
    std::vector<uint8_t> out(200000);
    // The order is the test: a after a keeps the setup, b forces a new one, a after junk shows
    // that a refused stream leaves nothing behind, and c brings another rate.
    for (const auto* s : {&a, &a, &b, &a, &junk, &a, &c, &b}) {
        const int begin = OggDecoder_Begin(*ctx, s->data(), int32_t(s->size()), int32_t(out.size()));
        if (s == &junk) {
            EXPECT_EQ(begin, -1);
            continue;
        }
        ASSERT_EQ(begin, 1);
        while (!OggDecoder_Step(*ctx, out.data())) {
        }
        // c is 22050 Hz and comes out converted, so it has no exact reference: half a second
        // should be close to 22050 samples at 44100 Hz.
        if (s != &c) EXPECT_EQ(SamplesOf(out.data(), size_t(ctx->written) / 2), ReferenceDecode(*s).samples);
        else EXPECT_NEAR(ctx->written / 2, 22050, 12);
        OggDecoder_End(*ctx);
    }
}

TEST(OggDecoder, AStreamBegunOnItsStartFetchesTheRestOnceAndDecodesTheSame) {
    // A voice starts on the first bytes of its entry, its first step stopping at the first
    // samples; the rest of the entry comes in when the source runs out, or when asked for.
    const auto ogg = EncodeVorbis(NoisyTone(2.0, 440, 44100, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(ogg);
    struct Case {
        size_t head;
        bool fetchAfterFirstStep;
    };
    // With 64 bytes the source ends just after the 58-byte identification page, so Begin itself
    // has to fetch the other headers; with more, the fetch can fall to a later step or to
    // OggDecoder_FetchRest.
    for (const Case c : {Case{64, false}, Case{5000, false}, Case{16384, false}, Case{16384, true},
                         Case{ogg.size(), false}}) {
        SCOPED_TRACE(c.head);
        std::vector<uint8_t> source(ogg.size(), 0);  // the rest is not read yet
        std::memcpy(source.data(), ogg.data(), c.head);
        int fetched = 0;
        // Fills the tail into the same memory, so the address given to Begin stays good, and
        // returns the new total length.
        auto more = [&] {
            ++fetched;
            std::memcpy(source.data() + c.head, ogg.data() + c.head, ogg.size() - c.head);
            return int32_t(ogg.size());
        };
        auto ctx = std::make_unique<OggDecodeContext>();
        std::vector<uint8_t> out(ref.Bytes() + 16);
        std::function<int32_t()> fetch;
        if (c.head < ogg.size()) fetch = more;  // a whole entry comes without one
        ASSERT_EQ(OggDecoder_Begin(*ctx, source.data(), int32_t(c.head), int32_t(out.size()), fetch), 1);
        int done = OggDecoder_Step(*ctx, out.data(), true);
        EXPECT_EQ(done, 0);
        EXPECT_LE(ctx->written, 2 * 2048) << "one packet's samples at most";
        // Fetching by hand must count as the one fetch: the steps after it may not ask again.
        if (c.fetchAfterFirstStep) OggDecoder_FetchRest(*ctx);
        while (!done) done = OggDecoder_Step(*ctx, out.data());
        EXPECT_EQ(fetched, fetch ? 1 : 0);
        EXPECT_EQ(SamplesOf(out.data(), size_t(ctx->written) / 2), ref.samples);
        OggDecoder_End(*ctx);
    }
}

TEST(OggDecoder, HeadersLongerThanTheFirstChunksStillDecode) {
    // The last argument pads the headers with 20000 bytes, several times the 4096 a step may take,
    // so the setup header lies far into the stream.
    const auto ogg = EncodeVorbis(Tone(0.5, 300, 44100, 1, 0.5f), 1, 44100, 0.3f, 20000);
    const Reference ref = ReferenceDecode(ogg);
    const Decoded d = DecodeAll(ogg, int32_t(ref.Bytes() + 16));
    ASSERT_EQ(d.begin, 1);
    EXPECT_EQ(Pcm(d), ref.samples);
}

TEST(OggDecoder, StreamsWithoutTheirHeadersAreRefused) {
    const auto ogg = EncodeVorbis(Tone(0.5, 300, 44100, 1, 0.5f), 1, 44100, 0.3f, 6000);
    std::vector<uint8_t> notOgg(5000, 0x55);
    std::vector<uint8_t> otherCodec = ogg;
    // A 28-byte page header and the packet's type byte come before the name, hence offset 29.
    std::memcpy(otherCodec.data() + 29, "xorbis", 6);  // the first packet's codec name
    {
        // Byte 27 is the single lacing value, the body's length. The checksum is written back into
        // otherCodec; with the old one the page would be dropped as damaged and the codec check
        // never reached.
        ogg_page first{otherCodec.data(), 28, otherCodec.data() + 28, otherCodec[27]};
        ogg_page_checksum_set(&first);  // a sound page, only not Vorbis
    }
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"not Ogg", notOgg},
        {"cut inside the identification page", {ogg.begin(), ogg.begin() + 40}},
        {"cut inside the comment header", {ogg.begin(), ogg.begin() + 3000}},
        {"cut before the setup header ends", {ogg.begin(), ogg.begin() + 6500}},
        {"not Vorbis", otherCodec},
    };
    for (const auto& c : cases) {
        OggDecodeContext ctx;
        std::vector<uint8_t> out(64);
        EXPECT_EQ(OggDecoder_Begin(ctx, c.bytes.data(), int32_t(c.bytes.size()), 64), -1) << c.what;
        EXPECT_EQ(OggDecoder_Step(ctx, out.data()), 1) << c.what << ": a refused stream has nothing to step";
        OggDecoder_End(ctx);
        EXPECT_EQ(ctx.active, 0);
    }
}

TEST(OggDecoder, OutputStopsAtTheCapacity) {
    const auto ogg = EncodeVorbis(Tone(1.0, 440, 44100, 1, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(ogg);
    // One second is about 88200 bytes, so these capacities all cut it short. The odd ones end on
    // half a sample, which counts in written but not in the samples compared.
    for (int32_t capacity : {0, 1, 999, 4096, 30001}) {
        const Decoded d = DecodeAll(ogg, capacity);
        ASSERT_EQ(d.begin, 1);
        EXPECT_EQ(d.written, capacity);
        const size_t whole = size_t(capacity) / 2;
        EXPECT_EQ(Pcm(d), std::vector<int16_t>(ref.samples.begin(), ref.samples.begin() + long(whole)));
    }
}

TEST(OggDecoder, ShorterOutputLeavesTheRestOfTheBufferAlone) {
    const auto ogg = EncodeVorbis(Tone(0.3, 440, 44100, 1, 0.6f), 1, 44100);
    const Reference ref = ReferenceDecode(ogg);
    OggDecodeContext ctx;
    std::vector<uint8_t> out(ref.Bytes() + 1000, 0xAB);
    ASSERT_EQ(OggDecoder_Begin(ctx, ogg.data(), int32_t(ogg.size()), int32_t(out.size())), 1);
    while (!OggDecoder_Step(ctx, out.data())) {
    }
    EXPECT_EQ(uint32_t(ctx.written), ref.Bytes());
    for (size_t i = ref.Bytes(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << i;
    OggDecoder_End(ctx);
}

TEST(OggDecoder, OtherLayoutsAreConvertedToMono44100) {
    struct Case {
        const char* what;
        int channels, rate;
        bool invert;
        double hz;
    };
    const Case cases[] = {
        {"stereo 44100", 2, 44100, false, 500},
        {"mono 22050", 1, 22050, false, 500},
        {"stereo 48000", 2, 48000, false, 500},
        {"mono 8000", 1, 8000, false, 300},
    };
    const double seconds = 1.5;
    for (const auto& c : cases) {
        const auto ogg = EncodeVorbis(Tone(seconds, c.hz, c.rate, c.channels, 0.5f, c.invert), c.channels, c.rate);
        const Reference ref = ReferenceDecode(ogg);
        const size_t frames = ref.samples.size() / size_t(c.channels);
        const Decoded d = DecodeAll(ogg, 1 << 22);
        ASSERT_EQ(d.begin, 1) << c.what;
        const auto pcm = Pcm(d);
        // For 1.5 s at 8000 Hz that is 12000 frames, 66150 at 44100 Hz, give or take 18.5.
        const double expectFrames = double(frames) * 44100.0 / c.rate;
        // The last two input samples have no successor to interpolate towards.
        EXPECT_NEAR(double(pcm.size()), expectFrames, 3 * 44100.0 / c.rate + 2) << c.what;
        // Samples passed through unconverted would fail here: 500 Hz recorded at 22050 would sound
        // at 1000 Hz, 2000 crossings instead of 1000.
        EXPECT_NEAR(CrossingsPerSecond(pcm, 44100), 2 * c.hz, 2 * c.hz * 0.02) << c.what << ": plays at its own pitch";
    }
}

TEST(OggDecoder, StereoIsMixedDownNotInterleaved) {
    // Opposite channels cancel when mixed; interleaving them would give a loud buzz.
    const auto ogg = EncodeVorbis(Tone(1.0, 440, 44100, 2, 0.5f, true), 2, 44100, 0.9f);
    const Decoded d = DecodeAll(ogg, 1 << 20);
    ASSERT_EQ(d.begin, 1);
    const auto pcm = Pcm(d);
    // Interleaved channels would give twice as many samples; mixed, the tone of about 16000 leaves
    // little but coding errors.
    ASSERT_NEAR(double(pcm.size()), 44100, 8);
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LT(peak, 1500);
}

TEST(OggDecoder, ConvertedSizeScalesTheDeclaredSize) {
    struct Case { int channels, rate; uint64_t declared, expect; };
    // Bytes go to whole frames, then to the new rate, then back to mono bytes: 192000 in stereo at
    // 48000 is 48000 frames, 44100 after conversion, 88200 bytes. With 3 bytes the odd one is
    // dropped.
    const Case cases[] = {
        {1, 44100, 88200, 88200},
        {2, 44100, 88200, 44100},
        {1, 22050, 44100, 88200},
        {2, 48000, 192000, 88200},
        {1, 8000, 3, 12},  // one frame of 8 kHz is 5.5 of ours: rounded up
    };
    for (const auto& c : cases) {
        const auto ogg = EncodeVorbis(Tone(0.1, 300, c.rate, c.channels, 0.3f), c.channels, c.rate);
        OggDecodeContext ctx;
        ASSERT_EQ(OggDecoder_Begin(ctx, ogg.data(), int32_t(ogg.size()), 16), 1);
        EXPECT_EQ(OggDecoder_ConvertedSize(ctx, c.declared), c.expect) << c.channels << "x" << c.rate;
        OggDecoder_End(ctx);
    }
}

TEST(OggDecoder, DamagedStreamsNeverWritePastTheBuffer) {
    const auto ogg = EncodeVorbis(Tone(1.0, 440, 44100, 1, 0.6f), 1, 44100);
    // The constant seed repeats the same damage on every run, so a failing round can be traced by
    // its number.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bad = ogg;
        // Flipped bits, a cut that may leave nothing, and a stretch of up to 200 random bytes take
        // turns.
        const int kind = round % 3;
        if (kind == 0) {
            for (int k = 0; k < 8; ++k) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        } else if (kind == 1) {
            bad.resize(rng() % bad.size());
        } else {
            const size_t at = rng() % bad.size();
            for (size_t i = at; i < std::min(bad.size(), at + 200); ++i) bad[i] = uint8_t(rng());
        }
        const int32_t capacity = int32_t(rng() % 100000);
        const Decoded d = DecodeAll(bad, capacity, 100000);
        EXPECT_LE(d.written, capacity);
        EXPECT_LT(d.steps, 100000) << "round " << round << " did not finish";
    }
}
