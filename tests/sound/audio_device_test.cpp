// The mixer and the whole-sound buffers, on the headless device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/headless/headless.h"
#include "sound/audio_device.h"
#include "sound_fixtures.h"

using namespace soundtest;

namespace {

// Checks what the headless device puts out when buffers are filled, started and mixed. The tests
// follow one path: CreateBuffer gives mono 16-bit storage, Lock exposes its bytes, Unlock or
// Commit makes them audible, and Play lets MixFrames add them into interleaved left and right
// samples. Playback moves on when MixFrames is called and event times come from the hand-driven
// clock, so results are exact rather than timed. The device outlives single cases within a test,
// so buffers are released before the next case is mixed.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dev.Open()); }

    // Fills a buffer with one repeated sample, low byte first. Going through uint16_t keeps
    // negative values well defined: -30000 becomes 0x8AD0 and is stored as D0 8A.
    SoundBufferPtr Constant(uint32_t frames, int16_t v, BufferProfile p = BufferProfile::Decoded) {
        SoundBufferPtr b = dev.CreateBuffer(frames * 2, p);
        uint8_t* d = b->Lock();
        for (uint32_t i = 0; i < frames; ++i) {
            d[i * 2] = uint8_t(uint16_t(v) & 0xff);
            d[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
        }
        b->Unlock(frames * 2);
        return b;
    }

    // Declared before dev, which is constructed on it; members are built in this order.
    HeadlessClock clock{5000};
    HeadlessAudioDevice dev{clock};
};

}  // namespace

TEST_F(DeviceTest, VolumeOutsideTheRangeIsRefusedAndKept) {
    auto b = Constant(16, 100);
    struct Case { int32_t set; bool ok; int32_t after; };
    // One buffer serves all the cases, so a refused value must leave the previous one: 1 is
    // refused after -600 and -600 stays.
    const Case cases[] = {{-600, true, -600}, {1, false, -600}, {0, true, 0}, {-10000, true, -10000},
                          {-10001, false, -10000}, {5000, false, -10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(b->SetVolume(c.set), c.ok) << c.set;
        EXPECT_EQ(b->Volume(), c.after) << c.set;
    }
}

TEST_F(DeviceTest, PanNeedsADecodedBuffer) {
    // Raw buffers refuse a pan; decoded ones accept it up to a limit, and the refused 10001 leaves
    // kPanLeft in place.
    auto raw = Constant(16, 100, BufferProfile::Raw);
    auto decoded = Constant(16, 100);
    EXPECT_FALSE(raw->SetPan(kPanLeft));
    EXPECT_TRUE(decoded->SetPan(kPanLeft));
    EXPECT_FALSE(decoded->SetPan(10001));
    EXPECT_EQ(decoded->Pan(), kPanLeft);
}

TEST_F(DeviceTest, GainAndPanShapeEachChannel) {
    struct Case { int32_t volume, pan; double left, right; };
    // Volumes are hundredths of a decibel: -600 is -6 dB, 10^(-0.3) or about 0.501, so 20000 comes
    // out near 10024. A negative pan lowers the right channel by the same scale and leaves the
    // left whole.
    const double half = std::pow(10.0, -600 / 2000.0);
    const Case cases[] = {
        {0, 0, 1, 1},
        {-600, 0, half, half},
        {0, kPanLeft, 1, 0},
        {0, kPanRight, 0, 1},
        {0, -600, 1, half},
        {-10000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto b = Constant(64, 20000);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        b->Play(false);
        auto out = dev.MixFrames(8);
        EXPECT_NEAR(out[0], 20000 * c.left, 1.0) << c.volume << "/" << c.pan;
        EXPECT_NEAR(out[1], 20000 * c.right, 1.0) << c.volume << "/" << c.pan;
        // Sixty-four frames outlast the eight mixed, so an unreleased buffer could sound into the
        // next case.
        b->Release();
    }
}

TEST_F(DeviceTest, LoudSumsClipInBothMixModes) {
    for (MixMode mode : {MixMode::Integer, MixMode::Float}) {
        dev.SetMixMode(mode);
        for (int16_t v : {int16_t(30000), int16_t(-30000)}) {
            // Two of 30000 add up to 60000, which must stick at 32767; kept in 16 bits it would
            // wrap to -5536 and flip sign.
            auto a = Constant(32, v), b = Constant(32, v);
            a->Play(false);
            b->Play(false);
            auto out = dev.MixFrames(4);
            EXPECT_EQ(out[0], v > 0 ? 32767 : -32768) << int(mode);
            EXPECT_EQ(out[1], v > 0 ? 32767 : -32768) << int(mode);
            a->Release();
            b->Release();
        }
    }
}

TEST_F(DeviceTest, OnceStopsAtTheEndAndLoopingWraps) {
    auto once = dev.CreateBuffer(8, BufferProfile::Raw);  // samples 1 2 3 4
    auto loop = dev.CreateBuffer(6, BufferProfile::Raw);  // samples 100 200 300
    const uint8_t a[] = {1, 0, 2, 0, 3, 0, 4, 0};
    const uint8_t b[] = {100, 0, 200, 0, 44, 1};
    std::memcpy(once->Lock(), a, 8);
    once->Unlock(8);
    std::memcpy(loop->Lock(), b, 6);
    loop->Unlock(6);
    once->Play(false);
    // Two frames more than the buffer holds, to show silence after the last sample.
    auto out = dev.MixFrames(6);
    std::vector<int16_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, (std::vector<int16_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_FALSE(once->Playing());
    EXPECT_EQ(once->Position(), 0u) << "a finished buffer stands at its start";

    loop->Play(true);
    // Seven frames over three samples wrap twice and end one sample in; positions count bytes,
    // hence 2.
    out = dev.MixFrames(7);
    left.clear();
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    EXPECT_EQ(left, (std::vector<int16_t>{100, 200, 300, 100, 200, 300, 100}));
    EXPECT_TRUE(loop->Playing());
    EXPECT_EQ(loop->Position(), 2u);

    loop->Stop();
    EXPECT_EQ(loop->Position(), 2u) << "stopping keeps the position";
    loop->Play(true);
    out = dev.MixFrames(1);
    EXPECT_EQ(out[0], 200);
}

TEST_F(DeviceTest, UncommittedPartPlaysSilenceWhileTimeGoesOn) {
    auto b = dev.CreateBuffer(20, BufferProfile::Decoded);
    uint8_t* d = b->Lock();
    // Values below 256 need the low byte alone, as the rest of a new buffer reads as zero.
    for (int i = 0; i < 10; ++i) d[i * 2] = uint8_t(10 + i);
    b->Commit(6);  // the writer got three samples in so far
    b->Play(false);
    auto out = dev.MixFrames(5);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[4], 12);
    EXPECT_EQ(out[6], 0) << "not yet written as far as the mixer knows";
    EXPECT_EQ(b->Position(), 10u);
    // Samples 3 and 4 passed as silence and are not made up for: mixing goes on at sample 5, whose
    // value is 15.
    b->Commit(20);
    out = dev.MixFrames(2);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[2], 16);
}

TEST_F(DeviceTest, RecordsEveryRequestWithTheClockTime) {
    auto b = dev.CreateBuffer(100, BufferProfile::Decoded);
    clock.Advance(10);
    b->SetVolume(-500);
    b->SetPan(kPanRight);
    clock.Advance(5);
    b->Play(true);
    clock.Advance(20);
    b->Stop();
    b->Release();
    b->Release();  // a second release is no request
    const auto ev = dev.Events();
    ASSERT_EQ(ev.size(), 6u);
    struct Want { AudioEventType type; uint32_t time; int32_t value; };
    // The Create value is the size in bytes and the Play value is the loop flag. Times add up from
    // 5000: 5010, 5015, then 5035.
    const Want want[] = {{AudioEventType::Create, 5000, 100}, {AudioEventType::Volume, 5010, -500},
                         {AudioEventType::Pan, 5010, kPanRight}, {AudioEventType::Play, 5015, 1},
                         {AudioEventType::Stop, 5035, 0}, {AudioEventType::Release, 5035, 0}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ev[i].type, want[i].type) << i;
        EXPECT_EQ(ev[i].timeMs, want[i].time) << i;
        EXPECT_EQ(ev[i].value, want[i].value) << i;
        EXPECT_EQ(ev[i].buffer, b->Id());
    }
    EXPECT_FALSE(b->Play(false)) << "a released buffer plays no more";
}

TEST_F(DeviceTest, LongRunsKeepOnlyTheNewestEvents) {
    dev.eventLimit = 8;
    auto b = dev.CreateBuffer(100, BufferProfile::Decoded);
    for (int v = 1; v <= 20; ++v) b->SetVolume(-v);
    const auto ev = dev.Events();
    ASSERT_LE(ev.size(), 8u);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().value, -20);
    EXPECT_EQ(dev.droppedEvents + ev.size(), 21u);  // the creation and twenty volumes
    b->Release();
}

TEST_F(DeviceTest, BuffersThatCannotBeMade) {
    EXPECT_EQ(dev.CreateBuffer(0, BufferProfile::Raw), nullptr);
    EXPECT_EQ(dev.CreateBuffer(kBufferMinBytes - 1, BufferProfile::Raw), nullptr);
    EXPECT_EQ(dev.CreateBuffer(kBufferMaxBytes + 1, BufferProfile::Raw), nullptr);
    dev.Close();
    EXPECT_EQ(dev.CreateBuffer(100, BufferProfile::Raw), nullptr);

    HeadlessAudioDevice none{clock};
    none.failOpen = true;
    EXPECT_FALSE(none.Open());
}
