// A whole message page with a name plate, played by the program on the headless platform. The
// game it builds stays in the build tree, so the same page can be shown in the real window.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "archive/format/png_io.h"
#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "shell/headless_run.h"
#include "text_fixture.h"

namespace {

namespace fs = std::filesystem;

// A 640x480 picture with coverage, addressed in screen coordinates, stored as the sheets are.
struct Sheet {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(640 * 480 * 4, 0);  // top-down while drawing
    void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        if (x < 0 || x >= 640 || y < 0 || y >= 480) return;
        uint8_t* p = &rgba[(size_t(y) * 640 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    void Fill(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Put(x, y, r, g, b, a);
    }
    // Text drawn with the game's own glyphs, white, opaque where the glyph is.
    void Text(GlyphSource& font, int x, int baseline, const std::string& sjis) {
        for (size_t i = 0; i + 1 < sjis.size(); i += 2) {
            const GlyphBitmap* gl = font.Rasterise(CharacterCode(uint8_t(sjis[i]), uint8_t(sjis[i + 1])));
            for (int yy = 0; gl && yy < gl->blackBoxHeight; ++yy)
                for (int xx = 0; xx < gl->blackBoxWidth; ++xx)
                    if (const int v = gl->Level(xx, yy))
                        Put(x + gl->originX + xx, baseline - gl->originY + yy, 255, 255, 255,
                            std::max<uint8_t>(rgba[(size_t(baseline - gl->originY + yy) * 640 + x + gl->originX + xx) * 4 + 3],
                                              CoverageOfLevel(v)));
            x += gl ? gl->advanceX : 20;
        }
    }
    odn::Bytes Encode32() const { return odn::EncodeSpriteRgba(rgba.data(), 640, 480); }
    odn::Bytes Encode24() const { return odn::EncodeBackgroundRgba(rgba.data(), 640, 480); }
};

Sheet Background() {
    Sheet s;
    for (int y = 0; y < 480; ++y) {
        // Evening sky over a dark ridge.
        const double t = y / 479.0;
        for (int x = 0; x < 640; ++x) {
            const double ridge = 300 + 30 * std::sin(x / 70.0) + 12 * std::sin(x / 23.0);
            if (y > ridge) s.Put(x, y, 30, 40, 55, 255);
            else s.Put(x, y, uint8_t(70 + 150 * t), uint8_t(90 + 60 * t), uint8_t(170 - 60 * t), 255);
        }
    }
    return s;
}

Sheet InterfaceSheet(GlyphSource& font) {
    Sheet s;
    // Message window: the bottom 100 rows, translucent, with a light rim.
    s.Fill(0, 380, 640, 100, 20, 24, 48, 190);
    s.Fill(0, 380, 640, 2, 170, 180, 220, 255);
    // Row 479 from x 608 is the text shadow's colour.
    s.Fill(600, 479, 40, 1, 0, 0, 0, 190);
    // Name plate 1 at (120, 0).
    s.Fill(120, 0, 120, 30, 120, 70, 110, 230);
    s.Fill(120, 28, 120, 2, 230, 190, 220, 255);
    s.Text(font, 120 + 20, 22, Sjis("美咲"));
    // Button strip at y 166: next scene, skip, voice, hide at x 0, 28, 56, 84.
    const uint8_t colours[4][3] = {{90, 150, 220}, {220, 170, 60}, {110, 200, 120}, {200, 90, 90}};
    for (int b = 0; b < 4; ++b) {
        s.Fill(28 * b + 2, 168, 20, 20, colours[b][0], colours[b][1], colours[b][2], 230);
        s.Fill(28 * b + 8, 174, 8, 8, 255, 255, 255, 255);
    }
    // Click-wait icon, four frames at (24 f, 350): a small triangle that bobs.
    for (int f = 0; f < 4; ++f) {
        const int drop = f < 2 ? f : 3 - f;
        for (int r = 0; r < 8; ++r) s.Fill(24 * f + 4 + r, 356 + drop + r, 16 - 2 * r, 1, 250, 230, 140, 255);
    }
    return s;
}

std::string Scenario() {
    const std::string text =
        "「おはよう、先輩。今日は早いですね！」/r"
        "（……また夜更かし？　目の下、クマができてる）/r"
        "「【１限】の小テスト：範囲は第３章まで」";
    std::string s = "%SetInitialize(\"advtext\",\"v0\",\"v1\",\"v2\");\r\n";
    s += "%SetBuffer(1);\r\n%SetBackGround(1,0);\r\n%SetMode(0);\r\n%SetWindow(0,1);\r\n";
    s += "%SetNameWindow(1,0);\r\n";
    s += "%SetMessage(255,255,255,\"" + Sjis(text.c_str()) + "\");\r\n";
    s += "%MoveAll(1);\r\n%Game_END();\r\n";
    return s;
}

void WriteFile(const fs::path& p, const odn::Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

class PageTest : public TextTest {
protected:
    void SetUp() override {
        dir = fs::path(ADV_BINARY_DIR) / "text_page_game";
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        auto font = OpenFreeTypeGlyphSource(FindFontFile("IPAGothic"), 0, true, error);
        ASSERT_TRUE(font) << error;

        odn::Bytes archive;
        const std::string script = Scenario();
        ASSERT_TRUE(odn::BuildScrambledArchive({odn::Bytes(script.begin(), script.end())}, archive));
        WriteFile(dir / "data02.odn", archive);
        const odn::Bytes black = Sheet().Encode24();
        ASSERT_TRUE(odn::BuildRelativeArchive({black, Background().Encode24()}, archive));
        WriteFile(dir / "Data00.odn", archive);
        const odn::Bytes empty = Sheet().Encode32();
        ASSERT_TRUE(odn::BuildAbsoluteArchive({empty, InterfaceSheet(*font).Encode32()}, archive));
        WriteFile(dir / "data01.odn", archive);
    }
    fs::path dir;
};

TEST_F(PageTest, TypedPageWithNamePlate) {
    unsetenv("ADV_FONT");
    HeadlessPlatform run(dir);
    HeadlessOptions o;
    o.frames = 200;  // about 6.6 s: the page is typed out and waits for its click
    std::ostringstream trace;
    ASSERT_EQ(RunHeadless(run, o, &trace), 0);
    ASSERT_EQ(run.window.picture.size(), size_t(kFrameBytes));
    const std::string last = trace.str().substr(trace.str().rfind("frame="));
    EXPECT_NE(last.find("mode=0 run=0"), std::string::npos) << last;
    EXPECT_NE(last.find("effect=0"), std::string::npos) << last;

    const std::vector<uint8_t>& pic = run.window.picture;
    auto at = [&](int x, int y) { return &pic[size_t(PixelOffset(x, y))]; };
    // White glyph pixels in the first cell's rows; the plate's colour behind the plate.
    int white = 0;
    for (int y = 390; y < 462; ++y)
        for (int x = 59; x < 640; ++x) white += at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200;
    EXPECT_GT(white, 500);
    EXPECT_GT(at(5, 350)[2], at(5, 350)[1]);  // the plate is reddish purple (blue, green, red)

    fs::create_directories(fs::path(ADV_BINARY_DIR) / "text_page_dump");
    WritePng((fs::path(ADV_BINARY_DIR) / "text_page_dump" / "page.png").string(), 640, 480, 3,
             odn::FrameBufferToRgb(pic.data()).data());
    EXPECT_EQ(Fnv1a(pic), 0xb6e6cc13ab19e343ull) << std::hex << Fnv1a(pic);
}

}  // namespace
