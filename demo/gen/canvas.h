#pragma once
// A small floating-point painter for the demo's pictures: anti-aliased shapes from signed
// distances, gradients, value noise, and PNG output. Colours are premultiplied internally so
// soft edges composite correctly; they are un-premultiplied when written out.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gen {

struct Col {
    float r = 0, g = 0, b = 0;
};
inline Col Rgb(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f}; }
inline Col Mix(Col a, Col b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Col Scale(Col a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Col Add(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Smooth(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Pt {
    float x, y;
};

// Signed distance of a point to a shape (negative inside) and the box it can touch.
struct Sdf {
    std::function<float(float, float)> fn;
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
    float operator()(float x, float y) const { return fn(x, y); }
};

Sdf Circle(float cx, float cy, float r);
Sdf Ellipse(float cx, float cy, float rx, float ry);
Sdf RoundRect(float x0, float y0, float x1, float y1, float radius);
Sdf Polygon(std::vector<Pt> pts);
Sdf Capsule(float x0, float y0, float x1, float y1, float r);
Sdf Polyline(std::vector<Pt> pts, float r);
Sdf Union(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
// Quadratic and cubic curves flattened into points, for outlines of hair and cloth.
void AppendQuad(std::vector<Pt>& pts, Pt p0, Pt c, Pt p1, int steps = 12);
void AppendCubic(std::vector<Pt>& pts, Pt p0, Pt c0, Pt c1, Pt p1, int steps = 16);

float Noise2(float x, float y, uint32_t seed);           // smooth value noise 0..1
float Fbm(float x, float y, uint32_t seed, int octaves);  // fractal sum 0..1
uint32_t Hash(uint32_t v);
float Rand01(uint32_t& state);

struct Box {
    int x0, y0, x1, y1;  // inclusive-exclusive pixel bounds
};

class Canvas {
public:
    Canvas(int w, int h);
    int Width() const { return w_; }
    int Height() const { return h_; }

    // Paints colour c (or a colour per pixel) through the shape, soft by `feather` pixels,
    // at opacity `alpha`, within the box (the whole canvas when empty).
    void Fill(const Sdf& shape, Col c, float alpha = 1, float feather = 1, Box box = {0, 0, 0, 0});
    void FillFn(const Sdf& shape, const std::function<Col(float, float)>& colour, float alpha = 1,
                float feather = 1, Box box = {0, 0, 0, 0});
    // Paints an arbitrary per-pixel colour and opacity over the box.
    void Paint(const std::function<void(float x, float y, Col& c, float& a)>& fn, Box box = {0, 0, 0, 0});
    void Clear(Col c, float a);
    // Box blur of the whole canvas, premultiplied, `radius` pixels, `passes` times.
    void Blur(int radius, int passes);
    // Draws another canvas over this one at an offset.
    void Over(const Canvas& src, int dx, int dy, float alpha = 1);
    // Multiplies the coverage (keeps colour) inside the box.
    void ScaleAlpha(float s);

    Col ColourAt(int x, int y) const;  // un-premultiplied
    float AlphaAt(int x, int y) const;
    void Set(int x, int y, Col c, float a);

    bool WritePng(const std::string& path, bool withAlpha) const;

private:
    Box Clip(Box b) const;
    int w_, h_;
    std::vector<float> px_;  // premultiplied r, g, b, a
};

}  // namespace gen
