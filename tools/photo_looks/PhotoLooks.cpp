// photo_looks: draws the look-up pictures of the built-in photo looks into a folder, one
// "PhotoLook<id>.png" per look: 512 x 512, an 8 x 8 grid of 64 x 64 tiles, tile t for blue level
// t, red level across and green level down inside a tile, each pixel the look's colour for
// that input colour.
// Usage: photo_looks <folder>
#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Rgb {
    double r, g, b;
};

double Clamp(double v) {
    return std::clamp(v, 0.0, 1.0);
}
double Luma(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}
// An S-shaped contrast curve of strength k around the middle.
double Contrast(double v, double k) {
    return Clamp(0.5 + (v - 0.5) * (1 + k) - k * 4 * (v - 0.5) * (v - 0.5) * (v - 0.5) * 2);
}
Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Saturate(const Rgb& c, double s) {
    const double y = Luma(c);
    return {Clamp(y + (c.r - y) * s), Clamp(y + (c.g - y) * s), Clamp(y + (c.b - y) * s)};
}
Rgb Lift(const Rgb& c, double black, double white) {
    auto f = [&](double v) { return black + v * (white - black); };
    return {f(c.r), f(c.g), f(c.b)};
}
Rgb Grey(double v) {
    return {Clamp(v), Clamp(v), Clamp(v)};
}
// Shadows toward one colour, highlights toward another.
Rgb SplitTone(const Rgb& c, const Rgb& shadow, const Rgb& light, double amount) {
    const double y = Luma(c);
    const Rgb tone = Mix(shadow, light, y);
    return {Clamp(c.r + (tone.r - 0.5) * amount), Clamp(c.g + (tone.g - 0.5) * amount),
            Clamp(c.b + (tone.b - 0.5) * amount)};
}

struct Look {
    int id;
    bool alpha;
    Rgb (*apply)(const Rgb&);
};

const Look kLooks[] = {
    {8844, false, [](const Rgb& c) { return Grey(Luma(c)); }},                               // mono
    {8845, false, [](const Rgb& c) { return Grey(Contrast(Luma(c), 0.25) * 0.95 + 0.03); }}, // tone
    {8846, true, [](const Rgb& c) { return Grey(Contrast(std::pow(Luma(c), 1.2), 0.7)); }},  // noir
    {8847, false, [](const Rgb& c) { return Lift(Saturate(c, 0.7), 0.12, 0.92); }},          // fade
    {8848, false,
     [](const Rgb& c) { // chrome
         const Rgb s = Saturate(c, 1.25);
         return Rgb{Contrast(s.r, 0.3), Contrast(s.g, 0.3), Contrast(s.b, 0.35)};
     }},
    {8849, true,
     [](const Rgb& c) { // process: cross-processed
         return Rgb{Contrast(c.r, 0.4), Clamp(c.g * 1.05 + 0.02), Clamp(c.b * 0.75 + 0.15)};
     }},
    {8850, false,
     [](const Rgb& c) { // transfer: warm, soft
         return Rgb{Clamp(c.r * 0.95 + 0.06), Clamp(c.g * 0.9 + 0.05), Clamp(c.b * 0.8 + 0.04)};
     }},
    {8851, true,
     [](const Rgb& c) { // instant
         const Rgb f = Lift(c, 0.08, 0.95);
         return Rgb{Clamp(f.r * 1.04), Clamp(f.g * 1.0), Clamp(f.b * 0.9 + 0.05)};
     }},
    {8852, true,
     [](const Rgb& c) { // Sophia: soft pink highlights
         return SplitTone(Saturate(c, 0.9), {0.45, 0.5, 0.55}, {0.62, 0.5, 0.52}, 0.5);
     }},
    {8853, true,
     [](const Rgb& c) { // Madison: warm contrast
         const Rgb s = Saturate(c, 1.1);
         return Rgb{Contrast(Clamp(s.r * 1.05), 0.2), Contrast(s.g, 0.2), Contrast(s.b * 0.9, 0.2)};
     }},
    {8854, true,
     [](const Rgb& c) { // Avery: cool, bright
         return Lift(Rgb{c.r * 0.92, c.g, Clamp(c.b * 1.08 + 0.03)}, 0.04, 1.0);
     }},
    {8855, true,
     [](const Rgb& c) { // Chloe: teal shadows, orange lights
         return SplitTone(c, {0.35, 0.55, 0.6}, {0.65, 0.55, 0.4}, 0.4);
     }},
    {8856, true,
     [](const Rgb& c) { // Evelyn: golden
         return SplitTone(Lift(c, 0.05, 0.97), {0.5, 0.48, 0.45}, {0.6, 0.55, 0.38}, 0.45);
     }},
    {8857, true,
     [](const Rgb& c) { // Mila: pastel
         return Lift(Saturate(c, 0.8), 0.1, 1.0);
     }},
    {8858, true,
     [](const Rgb& c) { // Riley: vivid
         const Rgb s = Saturate(c, 1.35);
         return Rgb{Contrast(s.r, 0.15), Contrast(s.g, 0.15), Contrast(s.b, 0.15)};
     }},
    {8859, true,
     [](const Rgb& c) { // sepia
         const double y = Luma(c);
         return Rgb{Clamp(y * 1.07 + 0.05), Clamp(y * 0.88 + 0.03), Clamp(y * 0.62)};
     }},
    {8860, true,
     [](const Rgb& c) { // blue steel
         const double y = Contrast(Luma(c), 0.3);
         return Rgb{Clamp(y * 0.85), Clamp(y * 0.95 + 0.02), Clamp(y * 1.05 + 0.08)};
     }},
    {8861, true,
     [](const Rgb& c) { // haze
         return Mix(Saturate(c, 0.75), Rgb{0.85, 0.86, 0.9}, 0.22);
     }},
    {8862, true,
     [](const Rgb& c) { // seventies
         const Rgb f = Lift(Saturate(c, 0.85), 0.06, 0.94);
         return Rgb{Clamp(f.r * 1.08 + 0.03), Clamp(f.g * 1.0 + 0.02), Clamp(f.b * 0.72 + 0.02)};
     }},
    {8863, true,
     [](const Rgb& c) { // muted
         return Lift(Saturate(c, 0.5), 0.05, 0.9);
     }},
    {8864, false,
     [](const Rgb& c) { // mono pro: red-filtered mono with contrast
         return Grey(Contrast(0.5 * c.r + 0.4 * c.g + 0.1 * c.b, 0.35));
     }},
};

int Byte(double v) {
    return int(std::lround(Clamp(v) * 255));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: photo_looks <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "photo_looks: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const Look& look : kLooks) {
        QImage image(512, 512, look.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const int tile = (y / 64) * 8 + x / 64;
                const Rgb in{(x % 64) / 63.0, (y % 64) / 63.0, tile / 63.0};
                const Rgb out = look.apply(in);
                image.setPixel(x, y, qRgba(Byte(out.r), Byte(out.g), Byte(out.b), 255));
            }
        const QString file = folder + QStringLiteral("/PhotoLook%1.png").arg(look.id);
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "photo_looks: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
