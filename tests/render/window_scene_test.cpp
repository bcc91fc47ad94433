// A settled scene (cross-faded background, two characters, the message window with typed text)
// played headless. The game stays in the build tree so that the same scene can be shown by the
// real program in a window and compared with the headless picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/format/writers.h"
#include "archive/format/rle.h"
#include "platform/headless/headless.h"
#include "render/render_state.h"
#include "shell/headless_run.h"
#include "text/sjis.h"

namespace {

namespace fs = std::filesystem;

// A 640x480 picture with coverage in screen coordinates, encoded as the archives store them.
struct Picture {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(640 * 480 * 4, 0);
    void Fill(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int y = std::max(0, y0); y < std::min(480, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(640, x0 + w); ++x) {
                uint8_t* p = &rgba[(size_t(y) * 640 + x) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
    }
    odn::Bytes Encode32() const { return odn::EncodeSpriteRgba(rgba.data(), 640, 480); }
    odn::Bytes Encode24() const { return odn::EncodeBackgroundRgba(rgba.data(), 640, 480); }
};

Picture Gradient(uint8_t r0, uint8_t g0, uint8_t b0, int phase) {
    Picture p;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool check = ((x + phase) / 40 + y / 40) % 2;
            p.Fill(x, y, 1, 1, uint8_t(r0 + (y * 100) / 480), uint8_t(g0 + (x * 80) / 640), uint8_t(b0 + (check ? 30 : 0)),
                   255);
        }
    return p;
}

// A figure in the sheet's left 200 columns: body, head, and a translucent edge.
Picture Figure(uint8_t r, uint8_t g, uint8_t b) {
    Picture p;
    p.Fill(50, 160, 100, 320, r, g, b, 255);
    p.Fill(70, 80, 60, 70, 240, 210, 190, 255);
    p.Fill(40, 160, 10, 320, r, g, b, 120);
    p.Fill(150, 160, 10, 320, r, g, b, 60);
    return p;
}

Picture InterfaceSheet() {
    Picture s;
    s.Fill(0, 380, 640, 100, 20, 24, 48, 190);
    s.Fill(0, 380, 640, 2, 170, 180, 220, 255);
    s.Fill(600, 479, 40, 1, 0, 0, 0, 190);
    return s;
}

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

std::string Scenario() {
    std::string s = "%SetInitialize(\"advscene\",\"v0\",\"v1\",\"v2\");\r\n";
    s += "%SetBuffer(1);\r\n%SetBackGround(1,0);\r\n%SetMode(0);\r\n";
    s += "%ChangeBackGround(2,2,0);\r\n";
    s += "%SetCharactor(2,40,0,0,0,200,480,1,0);\r\n";
    s += "%SetCharactor(3,400,0,0,0,200,480,1,1);\r\n";
    s += "%SetWindow(0,1);\r\n";
    s += "%SetMessage(255,255,255,\"" + Sjis("夕焼けの坂道で、二人は足を止めた。") + "\");\r\n";
    // A long timed wait instead of a click wait: no animated icon in the settled picture.
    s += "%SetWait(600000,0);\r\n%Game_END();\r\n";
    return s;
}

void WriteFile(const fs::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

TEST(WindowScene, SettledSceneShowsEveryLayer) {
    const fs::path dir = fs::path(ADV_BINARY_DIR) / "render_scene_game";
    fs::remove_all(dir);
    fs::create_directories(dir);
    odn::Bytes archive;
    const std::string script = Scenario();
    ASSERT_TRUE(odn::BuildScrambledArchive({odn::Bytes(script.begin(), script.end())}, archive));
    WriteFile(dir / "data02.odn", archive);
    ASSERT_TRUE(odn::BuildRelativeArchive(
        {Picture().Encode24(), Gradient(40, 60, 90, 0).Encode24(), Gradient(120, 70, 40, 20).Encode24()}, archive));
    WriteFile(dir / "Data00.odn", archive);
    ASSERT_TRUE(odn::BuildAbsoluteArchive({Picture().Encode32(), InterfaceSheet().Encode32(),
                                           Figure(200, 80, 80).Encode32(), Figure(80, 120, 210).Encode32()},
                                          archive));
    WriteFile(dir / "data01.odn", archive);

    unsetenv("ADV_FONT");
    HeadlessPlatform run(dir);
    HeadlessOptions o;
    o.frames = 200;
    std::ostringstream trace;
    ASSERT_EQ(RunHeadless(run, o, &trace), 0);
    const std::string last = trace.str().substr(trace.str().rfind("frame="));
    EXPECT_NE(last.find("mode=27 run=0"), std::string::npos) << last;

    const std::vector<uint8_t>& pic = run.window.picture;
    ASSERT_EQ(pic.size(), size_t(kFrameBytes));
    auto px = [&](int x, int y) { return &pic[size_t(PixelOffset(x, y))]; };
    // Second background (reddish), both figures in their own colours, window band, white text.
    const Picture bg = Gradient(120, 70, 40, 20);
    const uint8_t* b = &bg.rgba[(size_t(20) * 640 + 300) * 4];
    EXPECT_EQ(px(300, 20)[2], uint8_t(b[0] - 1)) << "background at level 255 is one step short";
    EXPECT_GT(px(40 + 100, 300)[2], 150);
    EXPECT_GT(px(400 + 100, 300)[0], 150);
    int white = 0;
    for (int y = 390; y < 420; ++y)
        for (int x = 59; x < 640; ++x) white += px(x, y)[0] > 200 && px(x, y)[1] > 200 && px(x, y)[2] > 200;
    EXPECT_GT(white, 300);
}
