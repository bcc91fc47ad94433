// Layer records, menu tables and the choice timer can come from save files and menu scripts.
// Whatever they hold, composing and advancing effects stays inside the buffers and terminates
// (the sanitizer build of this test is what catches a stray access).
#include "render_fixture.h"

namespace {

class DamagedState : public RenderTest {
protected:
    uint32_t seed = 20240601;
    uint32_t Next() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }
    // Mostly extreme values, sometimes plausible ones.
    int32_t Value() {
        static const int32_t kEdges[] = {0, 1, -1, 2, 24, 32, 104, 255, 256, 479, 480, 639, 640, 641, 0xFFFFFF0,
                                         INT32_MAX, INT32_MIN, INT32_MAX - 1, -640, 0x20000, 0x10000000};
        const uint32_t r = Next();
        if (r % 3 == 0) return kEdges[(r >> 8) % (sizeof kEdges / sizeof kEdges[0])];
        if (r % 3 == 1) return int32_t(Next() % 1300) - 300;
        return int32_t(Next());
    }
};

TEST_F(DamagedState, ComposeAndUpdateStayInBounds) {
    Fill(R().SystemSheetColour, 200);
    Fill(R().SystemSheetAlpha, 255);
    static const int32_t kModes[] = {0, 1, 2, 3, 4, 5, 9, 12, 17, 20, 21, 25, 30, 31, 40, 41, 50};
    for (int round = 0; round < 400; ++round) {
        for (auto& l : R().Layers) {
            int32_t* f = &l.x;
            for (int i = 0; i < 10; ++i) f[i] = Value();
            if (Next() % 2) l.flags = int32_t(1u << (Next() % 32));  // one kind at a time, as in play
        }
        for (auto& m : g->ui.MenuItem) {
            int32_t* f = &m.x;
            for (int i = 0; i < 12; ++i) f[i] = Value();
        }
        for (auto& v : g->ui.ValueItem) {
            int32_t* f = &v.x;
            for (int i = 0; i < 12; ++i) f[i] = Value();
        }
        g->script.ChoiceTimer = {uint32_t(Value()), Value(), Value(), Value()};
        g->ui.BacklogIndex = Value();
        g->GameMode = kModes[Next() % (sizeof kModes / sizeof kModes[0])];
        R().ActiveEffect = int32_t(Next() % 22) - 1;
        R().EffectStartTime = Next();
        Compose();
        for (int i = 0; i < 3; ++i) {
            UpdateEffect(*g);
            CompleteEffectNow(*g);
            QuickenEffect(*g);
        }
        Compose();
        // Nothing may land in the spare bytes after the pictures.
        for (auto* b : {&R().ComposeBuffer, &R().MaskBuffer})
            for (size_t i = kFrameBytes; i < b->size(); ++i) ASSERT_EQ(0, (*b)[i]) << "round " << round;
    }
}

}  // namespace
