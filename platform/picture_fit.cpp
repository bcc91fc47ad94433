#include "platform/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kW = 640;
constexpr int kH = 480;
// A whole factor is preferred while it keeps at least this share of the exact fit.
constexpr double kWholeFactorShare = 0.9;
}  // namespace

bool PictureRect::WholeFactor() const { return w > 0 && w % kW == 0 && h == w / kW * kH; }

PictureRect FitPicture(int areaX, int areaY, int areaW, int areaH) {
    if (areaW <= 0 || areaH <= 0) return {areaX, areaY, 0, 0};
    const double fill = std::min(double(areaW) / kW, double(areaH) / kH);
    const double whole = std::floor(fill);
    int w, h;
    if (whole >= 1.0 && whole / fill >= kWholeFactorShare) {
        w = int(whole) * kW;
        h = int(whole) * kH;
    } else {
        // Keep the aspect exact from the limiting side; rounding must never overflow the area.
        if (double(areaW) / kW <= double(areaH) / kH) {
            w = areaW;
            h = std::min(areaH, int(std::lround(double(areaW) * kH / kW)));
        } else {
            h = areaH;
            w = std::min(areaW, int(std::lround(double(areaH) * kW / kH)));
        }
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    return {areaX + (areaW - w) / 2, areaY + (areaH - h) / 2, w, h};
}

void MapToPicture(const PictureRect& r, double px, double py, int& x, int& y) {
    if (r.w <= 0 || r.h <= 0) {
        x = y = -1;
        return;
    }
    x = int(std::floor((px - r.x) * kW / r.w));
    y = int(std::floor((py - r.y) * kH / r.h));
}

void MapFromPicture(const PictureRect& r, int x, int y, double& px, double& py) {
    px = r.x + (x + 0.5) * r.w / kW;
    py = r.y + (y + 0.5) * r.h / kH;
}
