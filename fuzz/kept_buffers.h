#pragma once
// The picture buffers of one game, kept between fuzz inputs: allocating some 20 MB for every
// input made the targets that run game code slow. They are zeroed again for each input, so runs
// repeat. Give() hands them to a fresh game; Take() keeps them before that game goes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/render.h"
#include "shell/game.h"

class KeptBuffers {
public:
    void Give(Game& g) {
        if (!made_) {
            StartRenderer(g);  // a headless platform: buffers only, no thread
            made_ = true;
            return;
        }
        Exchange(g.render, kept_);
        for (auto* plane : Planes(g.render)) std::fill(plane->begin(), plane->end(), uint8_t(0));
    }
    void Take(Game& g) { Exchange(g.render, kept_); }

private:
    static std::vector<std::vector<uint8_t>*> Planes(RenderState& r) {
        return {&r.ComposeBuffer, &r.BackgroundBuffer, &r.NextBackgroundBuffer, &r.MaskBuffer,
                &r.CharacterColour[0], &r.CharacterColour[1], &r.CharacterAlpha[0], &r.CharacterAlpha[1],
                &r.SystemSheetColour, &r.SystemSheetAlpha, &r.TextColour, &r.TextCoverage,
                &r.ThumbnailSheet, &r.ThumbnailAlpha, &r.SpriteScratch};
    }
    static void Exchange(RenderState& a, RenderState& b) {
        auto pa = Planes(a), pb = Planes(b);
        for (size_t i = 0; i < pa.size(); ++i) pa[i]->swap(*pb[i]);
    }
    bool made_ = false;
    RenderState kept_;
};
