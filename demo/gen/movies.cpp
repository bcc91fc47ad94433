// The demo's moving pictures: the frames of the lighthouse film (a JPEG movie packed by
// odntool) and a short video with sound written through FFmpeg's encoders.
#include "demo/gen/movies.h"

#include <algorithm>
#include <cmath>

#include "demo/gen/audio.h"
#include "demo/gen/canvas.h"
#include "demo/gen/pictures.h"
#include "movie/encode/video_encode.h"

namespace gen {
namespace {

// Night sea with the lighthouse on its rock; the beam turns with `phase` (0..1 a turn).
Col LampScene(float x, float y, float w, float h, float phase, float flicker) {
    const float u = x / w, v = y / h;
    Col c = v < 0.62f ? Mix(Rgb(12, 18, 48), Rgb(58, 52, 96), v / 0.62f) : Mix(Rgb(14, 30, 58), Rgb(4, 10, 24), (v - 0.62f) / 0.38f);
    // Stars above, glints on the water below.
    const uint32_t cell = Hash(uint32_t(x / 3) * 7919u + uint32_t(y / 3));
    if (v < 0.55f && (cell & 1023) == 7) c = Add(c, Scale(Rgb(220, 220, 255), 0.8f));
    if (v > 0.64f && (cell & 255) == 3) c = Add(c, Scale(Rgb(120, 140, 190), 0.5f * (1 - v)));
    // Rock and tower.
    const float lx = 0.72f, top = 0.30f;
    if (v > 0.58f && std::abs(u - lx) < 0.16f - (v - 0.58f) * 0.1f && v < 0.68f) c = Rgb(10, 10, 14);
    if (v > top && v < 0.60f && std::abs(u - lx) < 0.025f + (v - top) * 0.04f) {
        const bool band = int((v - top) * 40) % 3 == 0;
        c = band ? Rgb(90, 30, 30) : Rgb(150, 150, 160);
    }
    // The lamp and its beam, sweeping across the sky.
    const float dx = (u - lx) * w, dy = (v - top) * h;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx) / (2 * float(M_PI));
    float diff = std::fmod(angle - phase + 2.f, 1.f);
    diff = std::min(diff, 1 - diff);
    const float beam = Smooth(0.035f, 0.0f, diff) * Smooth(w * 0.9f, 0.f, d) * (dy < h * 0.3f ? 1.f : 0.f);
    c = Add(c, Scale(Rgb(255, 236, 170), 0.75f * beam));
    c = Add(c, Scale(Rgb(255, 240, 190), Smooth(14.f, 0.f, d)));
    return Scale(c, flicker);
}

// The shore by day through an old projector: the picture drifts, breathes and gets scratched.
Col DayFilm(const Canvas& shore, float x, float y, int k) {
    // The projector's gate weaves a little: the picture sways, slightly enlarged so that no
    // edge shows.
    const float sway = 4.f * std::sin(2 * float(M_PI) * float(k) / 24.f);
    const int sx = std::clamp(int(8 + x * 0.975f + sway), 0, 639), sy = std::clamp(int(6 + y * 0.975f), 0, 479);
    Col c = shore.ColourAt(sx, sy);
    const float flicker = 0.86f + 0.1f * float(Hash(uint32_t(k) * 31u + 5u) & 255) / 255.f;
    c = Scale(Mix(c, Rgb(200, 170, 120), 0.25f), flicker);  // faded, warm stock
    const uint32_t scratch = Hash(uint32_t(k) * 977u + 11u);
    if ((scratch & 3) == 0 && std::abs(x - float(scratch % 640)) < 0.8f) c = Add(c, Rgb(60, 56, 50));
    const float dx = (x - 320) / 360, dy = (y - 240) / 280;
    return Scale(c, 1 - 0.45f * Clamp01(dx * dx + dy * dy));
}

}  // namespace

Canvas DrawBeamFrame(int k) {
    constexpr float kLampX = 588, kLampY = 138;
    const float turn = 2 * float(M_PI) * float(k) / float(kBeamFrames) + 2.4f;
    const float dirX = std::cos(turn), dirY = std::sin(turn);
    // Facing us, the lamp flares; facing away, only its glass glows.
    const float facing = Clamp01(dirY);
    Canvas cv(640, 480);
    cv.Paint([&](float x, float y, Col& c, float& a) {
        const float dx = x - kLampX, dy = y - kLampY;
        const float dist = std::sqrt(dx * dx + dy * dy);
        const float along = dx * dirX + dy * dirY, across = std::fabs(dx * dirY - dy * dirX);
        float v = 0;
        if (along > 0) v = Smooth(0.2f * along + 8, 0.f, across) * std::exp(-dist / 800) * 0.6f;
        v += Smooth(90 + 120 * facing, 0.f, dist) * (0.25f + 0.45f * facing);
        // The message window stays readable under the light.
        v *= Smooth(372, 320, y);
        c = Rgb(255, 255, 255);
        c = Scale(c, Clamp01(v));
        a = 1;
    });
    return cv;
}

bool WriteFilmFrames(const std::filesystem::path& root, int frames) {
    // Entry 1: the shore by day, as the film room's second reel.
    const std::filesystem::path day = root / "0001";
    std::filesystem::create_directories(day);
    const Canvas shore = DrawBackground(BgShoreDay);
    for (int k = 0; k < frames; ++k) {
        Canvas cv(640, 480);
        cv.Paint([&](float x, float y, Col& c, float& a) {
            c = DayFilm(shore, x, y, k);
            a = 1;
        });
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", k);
        if (!cv.WritePng((day / name).string(), false)) return false;
    }
    // Entry 0: the lighthouse at night, the film of the story.
    const std::filesystem::path dir = root / "0000";
    std::filesystem::create_directories(dir);
    for (int k = 0; k < frames; ++k) {
        Canvas cv(640, 480);
        const float phase = float(k) / float(frames);
        // An old film: the brightness breathes a little from frame to frame.
        const float flicker = 0.92f + 0.08f * float(Hash(uint32_t(k) + 17u) & 255) / 255.f;
        cv.Paint([&](float x, float y, Col& c, float& a) {
            c = LampScene(x, y, 640, 480, phase, flicker);
            a = 1;
        });
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", k);
        if (!cv.WritePng((dir / name).string(), false)) return false;
    }
    return true;
}

bool WriteLampVideo(const std::filesystem::path& file, std::string& why) {
    constexpr int kFps = 25, kFrames = 100;  // four seconds
    VideoEncodeOptions o;
    o.width = 320;
    o.height = 240;
    o.fps = kFps;
    // The bell over the waves, as the film's sound.
    Samples waves = MakeEffect(SeWavesLoop), bell = MakeEffect(SeBell);
    Samples sound(size_t(kRate) * kFrames / kFps, 0.f);
    for (size_t i = 0; i < sound.size(); ++i) {
        float s = waves.empty() ? 0.f : 0.6f * waves[i % waves.size()];
        if (i >= size_t(kRate / 2) && i - kRate / 2 < bell.size()) s += 0.8f * bell[i - kRate / 2];
        sound[i] = std::max(-1.f, std::min(1.f, s));
    }
    return EncodeVideo(file, o, kFrames,
                       [&](int k, uint8_t* rgb) {
                           const float phase = float(k) / 50.f;
                           for (int y = 0; y < o.height; ++y)
                               for (int x = 0; x < o.width; ++x) {
                                   const Col c = LampScene(float(x), float(y), float(o.width), float(o.height), phase, 1.f);
                                   uint8_t* p = rgb + (size_t(y) * o.width + x) * 3;
                                   p[0] = uint8_t(255 * Clamp01(c.r));
                                   p[1] = uint8_t(255 * Clamp01(c.g));
                                   p[2] = uint8_t(255 * Clamp01(c.b));
                               }
                       },
                       sound, why);
}

}  // namespace gen
