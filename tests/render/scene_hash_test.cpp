// A whole scene through the commands, the effect engine and one render pass, checked by hash so
// that any change to what a reader would see shows up. Pictures are drawn here, not decoded.
#include "render_fixture.h"
#include "script/command_line.h"
#include "script/commands.h"

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
    return h;
}

class SceneHash : public RenderTest {
protected:
    void Run(void (*cmd)(Game&, const CommandLine&), std::initializer_list<int32_t> ints) {
        CommandLine c;
        int i = 0;
        for (int32_t v : ints) c.ints[i++] = v;
        g->script.ScriptRun = 1;
        cmd(*g, c);
    }
    void Settle() {
        for (int i = 0; i < 200 && R().ActiveEffect != 0; ++i) {
            hp.clock.Advance(33);
            UpdateEffect(*g);
        }
    }
    static void Paint(std::vector<uint8_t>& colour, std::vector<uint8_t>* alpha, int seed) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t* p = &colour[PixelOffset(x, y)];
                p[0] = uint8_t(x + seed);
                p[1] = uint8_t(y * 2 + seed);
                p[2] = uint8_t((x ^ y) + seed);
                if (alpha) {
                    const int dx = x - 160, dy = y - 240, d2 = dx * dx + dy * dy;
                    std::memset(&(*alpha)[PixelOffset(x, y)], d2 < 150 * 150 ? 255 : d2 < 170 * 170 ? 128 : 0, 3);
                }
            }
    }
};

TEST_F(SceneHash, BackgroundTwoCharactersWindowAndCrossFade) {
    Run(Cmd_SetBackGround, {1, 0});
    Paint(R().BackgroundBuffer, nullptr, 0);
    // One effect runs at a time: each command waits for its fade, as the script would.
    Run(Cmd_SetCharactor, {2, 0, 0, 0, 0, 320, 480, 1, 0});
    Paint(R().CharacterColour[0], &R().CharacterAlpha[0], 60);
    Settle();
    Run(Cmd_SetCharactor, {3, 320, 0, 0, 0, 320, 480, 1, 1});
    Paint(R().CharacterColour[1], &R().CharacterAlpha[1], 120);
    Settle();
    Paint(R().SystemSheetColour, nullptr, 200);
    std::memset(R().SystemSheetAlpha.data(), 200, 100 * 1920);  // the window: bottom 100 rows
    L(LayerMessageWindow) = {0, 0, 0, 0, 0, 0, 255, 0, 1, 0};
    Run(Cmd_ChangeBackGround, {4, 2, 0});
    Paint(R().NextBackgroundBuffer, nullptr, 90);
    hp.clock.Advance(400);
    EXPECT_EQ(1, UpdateEffect(*g));
    EXPECT_EQ(111, L(LayerNextBackground).level);  // 400 ms at 2800, less the constant's shortfall
    RenderOnce(*g);
    ASSERT_EQ(1, hp.window.published);
    EXPECT_EQ(0x180ccfd9d6b7aacdull, Fnv1a(hp.window.picture)) << std::hex << Fnv1a(hp.window.picture);
    // Where nothing but the two backgrounds shows, the cross-fade is plain arithmetic.
    const uint8_t bg = Level(0, 639 % 256, 255);
    EXPECT_EQ(Level(bg, (639 + 90) % 256, 111), Shown(639, 0));
}

}  // namespace
