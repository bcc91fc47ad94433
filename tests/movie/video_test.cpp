// Video playback on the headless player: formats, pacing by timestamps, the loop, timed-release
// and click modes, sound into the mixer, and files that cannot be played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "movie/encode/video_encode.h"
#include "movie/movie.h"
#include "movie/video_stream.h"
#include "script/commands.h"
#include "shell/frame.h"
#include "tests/movie/movie_fixture.h"

using namespace movietest;

namespace {

// At 25 frames a second each frame lasts 40 ms, so frame k is due at k x 40 ms and the last one,
// frame 19, at 760 ms. The times in the tests below are worked out from this.
constexpr int kFrames = 20, kFps = 25;  // 0.8 s

// Red climbs by 12 and green falls by 11 with each frame, so a pixel tells which frame is showing.
// Frame 19 gives red 238 and green 31, still within a byte; beyond frame 20 the values would wrap.
Rgb ClipColour(int k) { return {uint8_t(10 + k * 12), uint8_t(240 - k * 11), 128}; }

// The top quarter is white, so a picture upside down shows.
void DrawClip(int k, uint8_t* rgb, int w, int h) {
    for (int i = 0; i < w * h; ++i) {
        // The integer division i / w is the row, counted from the top. At 120 rows, rows 0 to 29
        // are white and the rest carry the frame's colour.
        const Rgb c = i / w < h / 4 ? Rgb{255, 255, 255} : ClipColour(k);
        rgb[i * 3] = c.r, rgb[i * 3 + 1] = c.g, rgb[i * 3 + 2] = c.b;
    }
}

// A 440 Hz sine at 0.4 of full scale, one channel at 44100 samples a second. For the clip's 0.8 s
// that makes 35280 samples.
std::vector<float> ClipSound(double seconds) {
    std::vector<float> s(size_t(seconds * 44100));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.4f * float(std::sin(double(i) * 2 * M_PI * 440 / 44100));
    return s;
}

// The options come by value, so the size and rate set here override whatever the caller passed
// without touching its copy. The sound is cut to the length of the picture; the cast to double
// matters, since 20 / 25 in integers would be 0 and give a silent clip.
bool WriteClip(const std::filesystem::path& p, VideoEncodeOptions o, std::string& why) {
    o.width = 160, o.height = 120, o.fps = kFps;
    return EncodeVideo(p, o, kFrames, [&](int k, uint8_t* rgb) { DrawClip(k, rgb, o.width, o.height); },
                       ClipSound(double(kFrames) / kFps), why);
}

TEST(VideoFormats, EveryCommonFormatDecodesFrameByFrameWithItsTimes) {
    struct Case {
        const char* container;
        const char* video;
        const char* audio;
    } cases[] = {
        {"mpeg", "mpeg1video", "mp2"}, {"mpeg", "mpeg2video", "mp2"}, {"avi", "mpeg4", "mp2"},
        {"mp4", "libx264", "aac"},     {"webm", "libvpx", "libvorbis"}, {"webm", "libvpx-vp9", "libopus"},
        {"ogg", "libtheora", "libvorbis"},
    };
    // The process id keeps test processes running at the same time out of each other's folders.
    const auto dir = std::filesystem::temp_directory_path() / ("videoformats-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        // The name starts with the codec because two cases share the mpeg container and two share
        // webm; each case gets its own file.
        const auto file = dir / (std::string(c.video) + "." + c.container);
        std::string why;
        ASSERT_TRUE(WriteClip(file, {c.container, c.video, c.audio}, why)) << why;
        VideoStream s;
        ASSERT_TRUE(s.Open(file, why)) << why;
        EXPECT_TRUE(s.HasAudio());
        std::vector<uint8_t> bgr(160 * 120 * 3);
        int frames = 0;
        // Starting at -1 lets a first frame stamped 0 pass the check that times strictly rise.
        int64_t ms = 0, last = -1;
        while (s.Next(ms)) {
            EXPECT_GT(ms, last);
            last = ms;
            // The counter goes up at the end of the loop, so 10 here means the eleventh picture,
            // due at 10 x 40 = 400 ms.
            if (frames == 10) {
                ASSERT_TRUE(s.Convert(bgr.data(), 160, 120, 160 * 3));
                const size_t low = (100 * 160 + 80) * 3;  // row 100 of 120
                // The converted picture is stored blue, green, red, so the bytes are taken in
                // reverse. Its first row is the top one, which is why the very first pixel must be
                // white.
                const Rgb got{bgr[low + 2], bgr[low + 1], bgr[low]};
                EXPECT_TRUE(Near({bgr[2], bgr[1], bgr[0]}, {255, 255, 255}, 12));
                EXPECT_TRUE(Near(got, ClipColour(10), 12)) << int(got.r) << "," << int(got.g) << "," << int(got.b);
                EXPECT_NEAR(double(ms), 400.0, 1.0);
            }
            ++frames;
        }
        EXPECT_EQ(frames, kFrames);
        // The loop has run the stream to its end. Rewinding from there must yield a frame again,
        // stamped no later than one frame length after the start.
        std::vector<int16_t> sound;
        s.TakeAudio(sound);
        ASSERT_TRUE(s.Rewind());
        ASSERT_TRUE(s.Next(ms));
        EXPECT_LE(ms, 40);
    }
    std::filesystem::remove_all(dir);
}

// Damaged program streams whose sound switches between stereo and mono midway: the converter set up
// for the first frames must not be fed the later ones.
TEST(VideoFormats, SoundThatChangesItsChannelsMidwayDecodesWithoutFault) {
    const std::filesystem::path dir = std::filesystem::path(ADV_SOURCE_DIR) / "tests/movie/damaged";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        VideoStream s;
        std::string why;
        // Refusing a damaged file is an accepted outcome. The test asks only that opening,
        // decoding and rewinding get through without a fault, so results are not compared.
        if (!s.Open(entry.path(), why)) continue;
        std::vector<uint8_t> bgr(64 * 48 * 3);
        std::vector<int16_t> sound;
        int64_t ms = 0;
        // The cap of 40 frames bounds the loop whatever the damaged stream reports, and also with
        // the rewind below in play.
        for (int k = 0; k < 40 && s.Next(ms); ++k) {
            s.Convert(bgr.data(), 64, 48, 64 * 3);
            s.TakeAudio(sound);
            if (k == 5) s.Rewind();
        }
    }
    // Files are counted before they are opened, so this guards against an empty folder passing the
    // test, not against files that are refused.
    EXPECT_GE(files, 2);
}

class VideoTest : public ::testing::Test, public MovieGame {
protected:
    void SetUp() override {
        std::string why;
        std::filesystem::create_directories(dir / "snd");
        ASSERT_TRUE(WriteClip(dir / "snd" / "clip.mpg", {}, why)) << why;
        g().RenderEnabled = 1;
    }
    // Loop 0 plays once, 1 rewinds every interval and 2 is the timed mode; the tests find them as
    // flags 1, 2 and 4 on the movie layer. The first frame is on the window as soon as this
    // returns, before any tick.
    void Start(int loop, int interval, int x = 0, int y = 0, int w = 320, int h = 240) {
        Cmd_LoadMovie(g(), Cmd({}, {"clip.mpg"}));
        Cmd_StartMovie(g(), Cmd({x, y, w, h, loop, interval}));
    }
    // The clock moves after the picture is drawn, so the n-th tick after Start runs at (n - 1) x
    // 33 ms. Twelve ticks end with one drawn at 363 ms, while the clock already stands at 396.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            FrameUpdate(g());
            RenderOnce(g());
            hp->clock.Advance(33);
        }
    }
    Rgb Shown(int x, int y) {
        // The picture is read under the window's own mutex, so a pixel is not taken while a holder
        // of that lock is changing it.
        std::lock_guard<std::mutex> lock(hp->window.mutex);
        return At(hp->window.picture, x, y);
    }
    LayerRecord& Video() { return g().render.Layers[LayerMovieWindow]; }
};

TEST_F(VideoTest, FramesShowWhenTheyAreDueAndTheEndReleasesTheVideo) {
    Start(0, 0, 100, 50, 320, 240);
    EXPECT_TRUE(Near(Shown(100, 50), {255, 255, 255}, 12));  // upright
    // The rectangle's last pixel: 100 + 320 - 1 = 419 across and 50 + 240 - 1 = 289 down. The
    // checks below step one column outside on either side.
    EXPECT_TRUE(Near(Shown(419, 289), ClipColour(0), 12));
    EXPECT_FALSE(Near(Shown(99, 289), ClipColour(0), 12));  // only the rectangle
    EXPECT_FALSE(Near(Shown(420, 289), ClipColour(0), 12));
    Ticks(12);  // the last at 363 ms: frame 9 is due, 10 not yet
    EXPECT_TRUE(Near(Shown(200, 200), ClipColour(9), 12));
    EXPECT_EQ(Video().flags, 1);
    // The last of these ticks runs at 31 x 33 = 1023 ms, well past the clip's 800 ms.
    Ticks(20);
    EXPECT_EQ(Video().flags, 0);  // the completion released it
    EXPECT_EQ(g().movie.VideoOpened, 0);
    EXPECT_FALSE(hp->video.IsOpen());
    Ticks(1);
    EXPECT_FALSE(Near(Shown(200, 200), ClipColour(19), 12));  // the game's picture again
}

TEST_F(VideoTest, LoopModeRewindsEveryInterval) {
    Start(1, 300);
    EXPECT_EQ(Video().flags, 2);
    // 297 / 40 is 7.4, so frame 7 is showing, just short of the 300 ms interval.
    Ticks(10);  // the last at 297 ms
    EXPECT_TRUE(Near(Shown(10, 200), ClipColour(7), 12));
    Ticks(1);  // 330 ms, past the interval: back to the start
    EXPECT_TRUE(Near(Shown(10, 200), ClipColour(0), 12));
    // The interval counts from the moment of the rewind, not from multiples of 300: 627 - 330 =
    // 297 ms is still inside the second round. The next tick, at 660 ms, is 330 ms into it and
    // rewinds again.
    Ticks(9);  // 627 ms: frame 7 of the second round
    EXPECT_TRUE(Near(Shown(10, 200), ClipColour(7), 12));
    Ticks(1);
    EXPECT_TRUE(Near(Shown(10, 200), ClipColour(0), 12));
    // It never ends by itself, long past its length.
    Ticks(60);
    EXPECT_EQ(Video().flags, 2);
    EXPECT_TRUE(g().movie.VideoOpened);
    Cmd_StopMovie(g(), Cmd({}));
    EXPECT_EQ(Video().flags, 0);
    EXPECT_FALSE(hp->video.IsOpen());
}

TEST_F(VideoTest, TimedModeReleasesTheScriptAfterTheIntervalAndCountsClicks) {
    // Two clicks are needed before the script goes on. Once the interval has passed, each tick
    // takes one off: the tick at 231 ms leaves 1, and the one at 264 ms releases the layer and
    // sets the script running.
    g().ui.ClickCounter = 2;
    g().script.ScriptRun = 0;
    Start(2, 200);
    EXPECT_EQ(Video().flags, 4);
    Ticks(7);  // the last at 198 ms
    EXPECT_EQ(g().ui.ClickCounter, 2);
    Ticks(1);
    EXPECT_EQ(g().ui.ClickCounter, 1);
    EXPECT_EQ(g().script.ScriptRun, 0);
    Ticks(1);
    EXPECT_EQ(Video().flags, 0);
    EXPECT_EQ(g().script.ScriptRun, 1);
    // The video plays on to its end, then lets go.
    const int shown = hp->video.FramesShown();
    g().script.ScriptRun = 0;
    Ticks(3);
    EXPECT_GT(hp->video.FramesShown(), shown);
    Ticks(30);
    EXPECT_FALSE(g().movie.VideoOpened);
}

TEST_F(VideoTest, ItsSoundPlaysInTheMixerAtTheMusicLevel) {
    struct Case {
        uint8_t musicOn;
        int level;
        int32_t volume;
    } cases[] = {{1, 10, -1500}, {1, 20, 0}, {1, 0, -3000}, {0, 10, -3150}};
    for (const Case& c : cases) {
        g().sound.settings.musicOn = c.musicOn;
        g().sound.settings.musicLevel = c.level;
        Start(0, 0);
        ASSERT_TRUE(hp->video.Sound());
        EXPECT_EQ(hp->video.Sound()->Volume(), c.volume);
        Cmd_StopMovie(g(), Cmd({}));
    }
    // The last case left the music off at level 10. Only the switch is restored, so the clip is
    // mixed at -1500.
    g().sound.settings.musicOn = 1;
    Start(0, 0);
    Ticks(5);
    const auto mixed = hp->audio.MixFrames(4410);
    int peak = 0;
    for (int16_t s : mixed) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
}

TEST_F(VideoTest, AVideoThatCannotPlayLeavesTheScriptToTheTimedModeOrClicks) {
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 3);
    Write("snd/junk.mpg", junk);
    auto clip = [&] {
        std::vector<uint8_t> b(std::filesystem::file_size(dir / "snd" / "clip.mpg"));
        std::ifstream(dir / "snd" / "clip.mpg", std::ios::binary).read(reinterpret_cast<char*>(b.data()), long(b.size()));
        return b;
    }();
    Write("snd/cut.mpg", std::vector<uint8_t>(clip.begin(), clip.begin() + 100));
    // This is a complete, playable copy beside the game folder, exactly where two steps up from
    // snd lead. A refusal is therefore about the path, not about a file that cannot be found or
    // decoded.
    const auto outside = std::filesystem::path(dir.string() + "-outside.mpg");
    std::filesystem::copy_file(dir / "snd" / "clip.mpg", outside, std::filesystem::copy_options::overwrite_existing);
    const std::string escape = "..\\..\\" + outside.filename().string();
    struct Case {
        const char* name;
        bool opens;  // a file cut after its headers still gives a picture or two, then ends
    } cases[] = {{"junk.mpg", false}, {"missing.mpg", false}, {"..\\snd\\clip.mpg", false},
                 {escape.c_str(), false}, {"/tmp/x.mpg", false}, {"cut.mpg", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One click is enough: with an interval of 100 ms, the fifth tick at 132 ms lies past it,
        // so the script is let go even though no video opened.
        g().ui.ClickCounter = 1;
        g().script.ScriptRun = 0;
        Cmd_LoadMovie(g(), Cmd({}, {c.name}));
        Cmd_StartMovie(g(), Cmd({0, 0, 320, 240, 2, 100}));
        EXPECT_EQ(g().movie.VideoOpened, c.opens ? 1 : 0);
        Ticks(5);
        EXPECT_EQ(Video().flags, 0);
        EXPECT_EQ(g().movie.VideoOpened, 0);
        if (!c.opens) {
            EXPECT_EQ(g().script.ScriptRun, 1);
        }
    }
    std::filesystem::remove(outside);
    // The name is stored with the snd folder and a backslash in front; the last case tried is the
    // one that remains.
    EXPECT_EQ(std::string(g().movie.VideoFileName), "snd\\cut.mpg");
}

}  // namespace

// A published picture fills everything but the video's rectangle and the rectangle the caller
// keeps, wherever the two lie in the same rows; once the video ends its rectangle is filled too.
TEST(VideoWindow, PublishedPicturesGoAroundTheVideoAndTheKeptRectangle) {
    struct Case {
        const char* name;
        int vx, vw, kx, kw;  // both rectangles span rows 100..199
    };
    const Case cases[] = {
        {"video left of the kept part", 10, 100, 300, 50},
        {"video right of the kept part", 400, 200, 20, 30},
        {"overlapping", 100, 200, 250, 100},
        {"kept part inside the video", 0, 640, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessWindow w;
        // Three distinct byte values tell who wrote a pixel last: 1 for the old picture, 200 for
        // the new one, 77 for the video.
        const std::vector<uint8_t> old(640 * 480 * 3, 1), fresh(640 * 480 * 3, 200);
        w.Publish(old.data(), 0, 0, 0, 0);
        int step = 0;
        // The pointer is to the rectangle's top row. The picture is stored bottom row first, so
        // moving down one row means going back 640 x 3 = 1920 bytes, hence the negative step.
        uint8_t* at = w.BeginVideoFrame(c.vx, 100, c.vw, 100, step);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(step, -1920);
        for (int r = 0; r < 100; ++r) std::memset(at + std::ptrdiff_t(r) * step, 77, size_t(c.vw) * 3);
        w.EndVideoFrame();
        w.Publish(fresh.data(), c.kx, 100, c.kw, 100);
        auto px = [&](int x, int y) { return w.picture[(size_t(479 - y) * 640 + x) * 3]; };
        // The rows just outside and just inside both edges, and one in the middle.
        for (int y : {99, 100, 150, 199, 200})
            for (int x = 0; x < 640; ++x) {
                const bool rows = y >= 100 && y < 200;
                const bool video = rows && x >= c.vx && x < c.vx + c.vw;
                const bool kept = rows && x >= c.kx && x < c.kx + c.kw;
                // Where the two rectangles overlap the video wins. In the overlapping case columns
                // 250 to 299 belong to both and must read 77, while 300 to 349 keep the old 1.
                const int want = video ? 77 : kept ? 1 : 200;
                ASSERT_EQ(px(x, y), want) << "at " << x << "," << y;
            }
        w.EndVideo();
        w.Publish(fresh.data(), 0, 0, 0, 0);
        EXPECT_EQ(px(c.vx, 150), 200);
    }
    // A rectangle outside the picture lends nothing.
    HeadlessWindow w;
    int step = 0;
    // 600 + 64 = 664 passes the right edge at 640. The rectangle is refused whole rather than
    // clipped.
    EXPECT_EQ(w.BeginVideoFrame(600, 0, 64, 10, step), nullptr);
}
