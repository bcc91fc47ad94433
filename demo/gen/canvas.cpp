/*
 * Rasterises shapes given as signed distances into a float RGBA buffer and writes that buffer as
 * an 8-bit PNG. The shape builders return a closure that gives the distance at a point, plus a
 * bounding box. FillFn uses the box to limit the pixels it visits and turns each distance into
 * coverage. The painting methods share px_, which holds premultiplied colour row by row, four
 * floats per pixel, so a blend is source plus destination times one minus source alpha.
 */
#include "demo/gen/canvas.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace gen {

namespace {
float Len(float x, float y) { return std::sqrt(x * x + y * y); }
}  // namespace

Sdf Circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return Len(x - cx, y - cy) - r; }, cx - r, cy - r, cx + r, cy + r};
}

// Approximate distance: k is 1 on the edge, and (k - 1) is rescaled to pixels by the gradient.
// With rx 10, a point 20 to the right of the centre has k = 2 and g = 0.2, giving 1 * 2 / 0.2 =
// 10.
Sdf Ellipse(float cx, float cy, float rx, float ry) {
    return {[=](float x, float y) {
                float px = (x - cx) / rx, py = (y - cy) / ry;
                float k = Len(px, py);
                // Scaled by the gradient length so edges stay about one pixel soft.
                float gx = px / rx, gy = py / ry;
                float g = Len(gx, gy);
                // At the centre the gradient vanishes, so the distance to the nearest edge is
                // returned instead of dividing by zero.
                return g > 1e-6f ? (k - 1) * k / g : -std::min(rx, ry);
            },
            cx - rx, cy - ry, cx + rx, cy + ry};
}

Sdf RoundRect(float x0, float y0, float x1, float y1, float r) {
    // hx and hy are the half sizes of an inner rectangle shrunk by r; an r of at most half the
    // shorter side keeps them from going negative.
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    return {[=](float x, float y) {
                float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
                // The first term is the distance outside the inner rectangle, the second the
                // negative depth within it, and subtracting r moves the edge back out. For a 10 by
                // 10 box with r 2, the centre gives 0 - 3 - 2 = -5.
                return Len(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
            },
            x0, y0, x1, y1};
}

Sdf Polygon(std::vector<Pt> v) {
    // The box starts inverted so the first point sets both ends. With no points it stays inverted
    // and FillFn visits no pixels.
    float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
    for (auto& p : v) {
        bx0 = std::min(bx0, p.x); by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x); by1 = std::max(by1, p.y);
    }
    return {[v](float x, float y) {
                size_t n = v.size();
                float d = 1e30f, s = 1;
                // j trails i and starts at the last vertex, which closes the outline without
                // repeating the first point.
                for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
                    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
                    float wx = x - v[i].x, wy = y - v[i].y;
                    float ee = ex * ex + ey * ey;
                    // Clamping keeps the nearest point on the edge itself; a zero-length edge uses
                    // its single point.
                    float t = ee > 0 ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
                    float bx = wx - ex * t, by = wy - ey * t;
                    d = std::min(d, bx * bx + by * by);
                    // The sign flips for each edge crossed by a ray towards larger x, so an odd
                    // count means inside, whichever way the outline winds. The half-open test on y
                    // makes a vertex shared by two edges count once.
                    bool c1 = y >= v[i].y, c2 = y < v[j].y, c3 = ex * wy > ey * wx;
                    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
                }
                return s * std::sqrt(d);
            },
            bx0, by0, bx1, by1};
}

Sdf Capsule(float x0, float y0, float x1, float y1, float r) {
    return Polyline({{x0, y0}, {x1, y1}}, r);
}

// The path is open, with no edge from last point to first. r is half the stroke width, and ends
// and joints come out round. A single point has no segment and paints nothing; a dot needs the
// point twice, as Capsule gives when its ends coincide.
Sdf Polyline(std::vector<Pt> v, float r) {
    float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
    for (auto& p : v) {
        bx0 = std::min(bx0, p.x); by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x); by1 = std::max(by1, p.y);
    }
    return {[v, r](float x, float y) {
                float d = 1e30f;
                for (size_t i = 0; i + 1 < v.size(); ++i) {
                    float ex = v[i + 1].x - v[i].x, ey = v[i + 1].y - v[i].y;
                    float wx = x - v[i].x, wy = y - v[i].y;
                    float ee = ex * ex + ey * ey;
                    float t = ee > 0 ? std::clamp((wx * ex + wy * ey) / ee, 0.f, 1.f) : 0.f;
                    float bx = wx - ex * t, by = wy - ey * t;
                    d = std::min(d, bx * bx + by * by);
                }
                return std::sqrt(d) - r;
            },
            bx0 - r, by0 - r, bx1 + r, by1 + r};
}

Sdf Union(Sdf a, Sdf b) {
    return {[a, b](float x, float y) { return std::min(a(x, y), b(x, y)); }, std::min(a.x0, b.x0),
            std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Sdf Intersect(Sdf a, Sdf b) {
    return {[a, b](float x, float y) { return std::max(a(x, y), b(x, y)); }, std::max(a.x0, b.x0),
            std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// Negating b turns it inside out. Cutting can only remove area, so a's box still encloses the
// result.
Sdf Subtract(Sdf a, Sdf b) {
    return {[a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); }, a.x0, a.y0, a.x1, a.y1};
}

// The start point is added only to an empty list, so chained curves don't repeat their joint; p0
// should equal the last point already there. steps is a divisor and must be at least 1.
void AppendQuad(std::vector<Pt>& pts, Pt p0, Pt c, Pt p1, int steps) {
    for (int i = pts.empty() ? 0 : 1; i <= steps; ++i) {
        float t = float(i) / steps, u = 1 - t;
        pts.push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
    }
}

void AppendCubic(std::vector<Pt>& pts, Pt p0, Pt c0, Pt c1, Pt p1, int steps) {
    for (int i = pts.empty() ? 0 : 1; i <= steps; ++i) {
        float t = float(i) / steps, u = 1 - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        pts.push_back({a * p0.x + b * c0.x + c * c1.x + d * p1.x, a * p0.y + b * c0.y + c * c1.y + d * p1.y});
    }
}

uint32_t Hash(uint32_t v) {
    v ^= v >> 16; v *= 0x7feb352dU; v ^= v >> 15; v *= 0x846ca68bU; v ^= v >> 16;
    return v;
}

// Advances the caller's state in place. The low 24 bits fit a float exactly, so the result can be
// 0 but never reaches 1.
float Rand01(uint32_t& s) {
    s = Hash(s + 0x9e3779b9U);
    return (s & 0xffffff) / float(0x1000000);
}

float Noise2(float x, float y, uint32_t seed) {
    // Floor, not truncation, keeps cells continuous below zero: -0.25 falls in cell -1 with
    // fraction 0.75.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - xi, fy = y - yi;
    auto h = [&](int a, int b) {
        return (Hash(uint32_t(a) * 73856093U ^ uint32_t(b) * 19349663U ^ seed) & 0xffff) / 65535.f;
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = h(xi, yi), b = h(xi + 1, yi), c = h(xi, yi + 1), d = h(xi + 1, yi + 1);
    // Bilinear blend multiplied out; with sx and sy both 1 everything cancels except d.
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

float Fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise2(x, y, seed + uint32_t(i) * 1013U);
        norm += amp;
        x *= 2.03f; y *= 2.03f; amp *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the range at 0..1; three octaves sum to 0.875. At
    // least one octave is needed, or this is 0 / 0.
    return sum / norm;
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h * 4, 0.f) {}

// An all-zero box stands for the whole canvas. A box wholly off the canvas comes back inverted or
// empty, and the callers' loops then do nothing.
Box Canvas::Clip(Box b) const {
    if (b.x0 == 0 && b.y0 == 0 && b.x1 == 0 && b.y1 == 0) return {0, 0, w_, h_};
    return {std::max(0, b.x0), std::max(0, b.y0), std::min(w_, b.x1), std::min(h_, b.y1)};
}

void Canvas::Fill(const Sdf& shape, Col c, float alpha, float feather, Box box) {
    FillFn(shape, [c](float, float) { return c; }, alpha, feather, box);
}

void Canvas::FillFn(const Sdf& shape, const std::function<Col(float, float)>& colour, float alpha,
                    float feather, Box box) {
    Box b = Clip(box);
    // The soft edge reaches feather / 2 beyond the shape, so the box is widened before pixels are
    // skipped.
    int pad = int(feather) + 2;
    b.x0 = std::max(b.x0, int(std::floor(shape.x0)) - pad);
    b.y0 = std::max(b.y0, int(std::floor(shape.y0)) - pad);
    b.x1 = std::min(b.x1, int(std::ceil(shape.x1)) + pad);
    b.y1 = std::min(b.y1, int(std::ceil(shape.y1)) + pad);
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float d = shape(fx, fy);
            // Coverage is one half on the edge. With feather 1 it runs from 1 at d = -0.5 to 0 at
            // d = 0.5; feather must be above zero.
            float cov = Clamp01(0.5f - d / feather) * alpha;
            if (cov <= 0) continue;
            Col c = colour(fx, fy);
            float* p = &px_[(size_t(y) * w_ + x) * 4];
            p[0] = c.r * cov + p[0] * (1 - cov);
            p[1] = c.g * cov + p[1] * (1 - cov);
            p[2] = c.b * cov + p[2] * (1 - cov);
            p[3] = cov + p[3] * (1 - cov);
        }
    }
}

void Canvas::Paint(const std::function<void(float, float, Col&, float&)>& fn, Box box) {
    Box b = Clip(box);
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x) {
            // A callback that leaves the opacity alone leaves the pixel unchanged.
            Col c{};
            float a = 0;
            fn(x + 0.5f, y + 0.5f, c, a);
            a = Clamp01(a);
            if (a <= 0) continue;
            float* p = &px_[(size_t(y) * w_ + x) * 4];
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Canvas::Clear(Col c, float a) {
    for (size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = c.r * a; px_[i + 1] = c.g * a; px_[i + 2] = c.b * a; px_[i + 3] = a;
    }
}

// Each pass blurs rows, then columns, with a running sum, so the cost per pixel does not grow with
// the radius.
void Canvas::Blur(int radius, int passes) {
    std::vector<float> tmp(px_.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            int n = dir == 0 ? w_ : h_, m = dir == 0 ? h_ : w_;
            for (int j = 0; j < m; ++j) {
                for (int ch = 0; ch < 4; ++ch) {
                    auto at = [&](int i) -> float& {
                        int x = dir == 0 ? i : j, y = dir == 0 ? j : i;
                        return px_[(size_t(y) * w_ + x) * 4 + ch];
                    };
                    float sum = 0;
                    int cnt = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        // Only samples on the canvas are counted, so borders average fewer pixels
                        // instead of darkening. With radius 1, pixel 0 averages two samples and
                        // pixel 1 three.
                        if (i >= 0 && i < n) { sum += at(i); ++cnt; }
                    }
                    for (int i = 0; i < n; ++i) {
                        int x = dir == 0 ? i : j, y = dir == 0 ? j : i;
                        tmp[(size_t(y) * w_ + x) * 4 + ch] = sum / float(cnt);
                        int out = i - radius, in = i + radius + 1;
                        if (out >= 0) { sum -= at(out); --cnt; }
                        if (in < n) { sum += at(in); ++cnt; }
                    }
                }
            }
            // Results go to tmp because the running sum still reads unblurred values from px_; the
            // swap feeds them to the next direction.
            px_.swap(tmp);
        }
    }
}

void Canvas::Over(const Canvas& src, int dx, int dy, float alpha) {
    for (int y = 0; y < src.h_; ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= h_) continue;
        for (int x = 0; x < src.w_; ++x) {
            int tx = x + dx;
            if (tx < 0 || tx >= w_) continue;
            const float* s = &src.px_[(size_t(y) * src.w_ + x) * 4];
            float* p = &px_[(size_t(ty) * w_ + tx) * 4];
            float a = s[3] * alpha;
            // The source colour already contains its own alpha, so it is scaled by the extra
            // opacity only, not by a.
            for (int c = 0; c < 3; ++c) p[c] = s[c] * alpha + p[c] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

// Scales all four channels of the whole canvas; colour must shrink with alpha for ColourAt to
// return the same colour.
void Canvas::ScaleAlpha(float s) {
    for (auto& v : px_) v *= s;
}

// Coordinates are not checked here or in AlphaAt, unlike in Set, so the caller must keep them on
// the canvas.
Col Canvas::ColourAt(int x, int y) const {
    const float* p = &px_[(size_t(y) * w_ + x) * 4];
    if (p[3] <= 1e-6f) return {0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

float Canvas::AlphaAt(int x, int y) const { return px_[(size_t(y) * w_ + x) * 4 + 3]; }

// Replaces the pixel without blending.
void Canvas::Set(int x, int y, Col c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float* p = &px_[(size_t(y) * w_ + x) * 4];
    p[0] = c.r * a; p[1] = c.g * a; p[2] = c.b * a; p[3] = a;
}

bool Canvas::WritePng(const std::string& path, bool withAlpha) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so later write failures also clean up
    // here and return false.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    int ch = withAlpha ? 4 : 3;
    png_set_IHDR(png, info, w_, h_, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w_) * ch);
    // Small ordered dither keeps the long gradients of skies and walls free of bands.
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            const float* p = &px_[(size_t(y) * w_ + x) * 4];
            float a = p[3];
            float d = (kBayer[y & 3][x & 3] + 0.5f) / 16.f;
            // Without alpha the premultiplied values are written as they are, which looks like the
            // picture laid over black.
            Col c = withAlpha ? ColourAt(x, y) : Col{p[0], p[1], p[2]};
            float v[3] = {c.r, c.g, c.b};
            // The offset d lies between 1/32 and 31/32 before truncation. A level of 100.25
            // becomes 101 on 4 of every 16 pixels and 100 on the rest, while whole levels stay
            // unchanged.
            for (int k = 0; k < 3; ++k) row[size_t(x) * ch + k] = uint8_t(std::clamp(int(v[k] * 255.f + d), 0, 255));
            if (withAlpha) row[size_t(x) * ch + 3] = uint8_t(std::clamp(int(a * 255.f + 0.5f), 0, 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a late write error shows up only in this result.
    return std::fclose(f) == 0;
}

}  // namespace gen
