// filter_gallery <out.png>: every CPU filter of the kind table, with a few of its settings, and
// every filter that other code builds directly, run through the filter framework on one
// generated test card, laid out as labelled tiles on one sheet. Kind-table-only filters have
// no page in the editor, so this is where a person sees them.
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"
#include "imaging/AddNoise.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterKindTable.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/Gamma.h"
#include "imaging/GaussianBlur.h"
#include "imaging/ImageGeometry.h"
#include "imaging/PerspectiveCorrection.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/Resample.h"
#include "imaging/WhiteBalanceTintTemp.h"
#include "tools/filter_gallery/ColourAndArtisticTiles.h"
#include "tools/filter_gallery/DevelopTiles.h"
#include "tools/filter_gallery/RenderColorTiles.h"
#include "tools/filter_gallery/LensAndEdgeTiles.h"
#include "tools/filter_gallery/NoiseRemovalTiles.h"
#include "tools/filter_gallery/RetouchTiles.h"
#include "tools/filter_gallery/SharpeningTiles.h"
#include "tools/filter_gallery/ToneColorTiles.h"
#include "tools/filter_gallery/TuningBlurTiles.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The side length is chosen to divide evenly: 1/6 is 32, 1/3 is 64, 1/4 is 48, and 16 checker
// squares of 12 fill it. It must stay even, since the mosaic's pattern word is built for an even
// height.
constexpr int kCard = 192;
constexpr int kLabel = 34;
constexpr int kColumns = 4;

// Colour bars above, a gray ramp and a hue sweep below, a circle whose alpha fades outwards.
CDIBPtr MakeTestCard() {
    CDIBPtr card = GetDIBFactory()->GetDIB(kCard, kCard, 32, 0, nullptr, nullptr, FALSE, 0);
    // Bytes are in blue, green, red order, so the bars read white, yellow, cyan, green, magenta,
    // red, blue from the left.
    static const BYTE bars[7][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                    {255, 0, 255},   {0, 0, 255},   {255, 0, 0}};
    for (int y = 0; y < kCard; ++y) {
        const int top = kCard - 1 - y; // picture rows from the top
        BYTE* row = card->GetRow(y);
        for (int x = 0; x < kCard; ++x) {
            BYTE* p = row + 4 * x;
            if (top < kCard / 2) {
                // Since x stays below kCard, the index stays below 7. Bars are 27 or 28 pixels
                // wide: x = 27 gives 189 / 192 = 0 and x = 28 gives 196 / 192 = 1.
                const BYTE* bar = bars[x * 7 / kCard];
                p[0] = bar[0], p[1] = bar[1], p[2] = bar[2];
            } else if (top < kCard * 3 / 4) {
                // Dividing by kCard - 1 makes the ramp reach both ends, 0 at x = 0 and 255 at x =
                // 191.
                p[0] = p[1] = p[2] = BYTE(x * 255 / (kCard - 1));
            } else {
                const double h = 6.0 * x / kCard;
                // One channel of a full hue circle: 255 where h + offset is near 0 or 6, 0 between
                // 2 and 4, with straight slopes between. The three offsets shift the same curve,
                // giving pure red at x = 0, green at x = 64 and blue at x = 128.
                const auto ch = [&](double offset) {
                    const double d = std::fabs(std::fmod(h + offset, 6.0) - 3.0);
                    return BYTE(std::clamp(d - 1.0, 0.0, 1.0) * 255.0);
                };
                p[0] = ch(2.0), p[1] = ch(4.0), p[2] = ch(0.0);
            }
            // r is 0 at the centre and 1 in the middle of an edge. Alpha is full up to r = 0.3,
            // about 76 in the middle of an edge and 0 from r = 1.3, which takes in the corners.
            const double r = std::hypot(x - kCard / 2.0, top - kCard / 2.0) / (kCard / 2.0);
            p[3] = BYTE(std::clamp(1.3 - r, 0.0, 1.0) * 255.0);
        }
    }
    return card;
}

// The image must not be empty, as its size is read at once; the caller tests for that.
QImage ToQImage(const CDIBPtr& image) {
    QImage out(image->GetWidth(), image->GetHeight(), QImage::Format_ARGB32);
    const CDIBPtr bgra = ConvertDIB(image, PF_BGRA32);
    for (int y = 0; y < image->GetHeight(); ++y) {
        // QImage counts rows from the top and the source from the bottom, so the rows are turned
        // round here.
        const BYTE* row = bgra->GetRow(image->GetHeight() - 1 - y);
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image->GetWidth(); ++x)
            line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    }
    return out;
}

// What one cell of the sheet needs. The image may have any size, as it is scaled to the cell when
// drawn.
struct Tile {
    std::string label;
    CDIBPtr image; // empty: the filter refused
};

// The result is stored without a check, so an empty one travels on to the drawing loop, which
// marks it.
Tile RunTile(const std::string& label, CImageFilter& filter, CFilterParams& params,
             const CDIBPtr& card) {
    return Tile{label, filter.Run(card, params)};
}

// Every method of the resample filter: the card reduced to 1/6 and enlarged back with it, so
// that each kernel shows its softness and ringing; the edge-aware method at two sharpnesses.
void AddResampleTiles(std::vector<Tile>& tiles, CImageFilter& filter, const std::string& kind,
                      const CDIBPtr& card) {
    // The position in this list is the method number, so the order has to follow the filter's
    // numbering.
    static const char* const kNames[] = {
        "box",      "triangle", "Hermite",    "bell",           "B-spline",
        "Lanczos3", "Mitchell", "edge-aware", "nearest (gray)", "drawn cubic"};
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    const CDIBPtr gray = ConvertDIB(card, PF_GRAY8);
    for (int method = 0; method <= 9; ++method) {
        // Method 8 gets the gray card and method 7 the 24-bit one; the others get the card with
        // its alpha. All three are lvalues of the same const type, so the reference binds without
        // a copy.
        const CDIBPtr& source = method == 8 ? gray : method == 7 ? card24 : card;
        CResampleParams p;
        p.method = method;
        p.detailAmount = 1.0f;
        p.targetWidth = p.targetHeight = kCard / 6;
        const CDIBPtr small = filter.Run(source, p);
        // The same parameters serve both ways and only the target size changes: 192 to 32 and back
        // to 192.
        p.targetWidth = p.targetHeight = kCard;
        tiles.push_back(RunTile(kind + " resample " + std::to_string(method) + " " +
                                    kNames[method] + ", 1/6 and back",
                                filter, p, small));
    }
    CResampleParams edge;
    edge.method = 7;
    edge.targetWidth = edge.targetHeight = kCard / 3;
    // The reduction runs once, before detailAmount and edgeValue are set. Both tiles below
    // therefore enlarge the same 64 x 64 picture and differ only in sharpness.
    const CDIBPtr third = filter.Run(card24, edge);
    edge.targetWidth = edge.targetHeight = kCard;
    for (const float sharpness : {0.0f, 1.5f}) {
        edge.detailAmount = sharpness;
        edge.edgeValue = 1;
        // to_string writes six decimals, so the first three characters are enough for a label such
        // as 1.5.
        tiles.push_back(RunTile(kind + " resample 7 x 3, sharpness " +
                                    std::to_string(sharpness).substr(0, 3) + ", skin",
                                filter, edge, third));
    }
}

// The tent on colour and gray at small to large radii, the whole-number tent, and the drawing
// engine's blur of the card with its alpha.
void AddBlurTiles(std::vector<Tile>& tiles, CImageFilter& blur, const std::string& kind,
                  const CDIBPtr& card) {
    const CDIBPtr colour = ConvertDIB(card, PF_BGR24), gray = ConvertDIB(colour, PF_GRAY8);
    // One object serves all the runs below, so each switch is put back before the next tile; a new
    // tile has to mind what the ones above it left set.
    CGaussianBlurParams p;
    for (const float radius : {2.0f, 8.0f, 30.0f}) {
        p.radius = radius;
        tiles.push_back(
            RunTile(kind + " Gaussian blur " + std::to_string(int(radius)) + " (24-bit tent)", blur,
                    p, colour));
    }
    p.radius = 8.0f;
    tiles.push_back(RunTile(kind + " Gaussian blur 8 (8-bit gray tent)", blur, p, gray));
    p.integerKernel = 1;
    tiles.push_back(RunTile(kind + " Gaussian blur 8 (whole-number tent)", blur, p, colour));
    p.integerKernel = 0;
    // The radius of 30 repeats the third tile of the loop, which shows what this switch does at
    // the edges.
    p.renormalizeEdges = 0;
    p.radius = 30.0f;
    tiles.push_back(RunTile(kind + " Gaussian blur 30, edges repeated", blur, p, colour));
    p.renormalizeEdges = 1;
    p.radius = 8.0f;
    // Only this tile blurs the card with its alpha; the others take the 24-bit or gray copy.
    tiles.push_back(RunTile(kind + " Gaussian blur 8 (32-bit, drawing engine)", blur, p, card));
}

// Collects all tiles in the order they appear on the sheet: the card, the filters of the kind
// table, then those built directly and the families with tiles of their own.
std::vector<Tile> BuildTiles(const CDIBPtr& card) {
    std::vector<Tile> tiles;
    tiles.push_back({"test card (32-bit, alpha circle)", card});

    int count = 0;
    // The call returns the kinds and writes their number into count, which has to be read after
    // it.
    const int* kinds = FilterKindsWithRows(count);
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kinds[i]);
        const std::string kind = "kind " + std::to_string(kinds[i]);
        if (kinds[i] == CAddNoise::kKind) {
            CAddNoiseParams p;
            p.density = 600;
            p.range = 60;
            tiles.push_back(RunTile(kind + " add noise: colour", *filter, p, card));
            p.monochrome = 1;
            tiles.push_back(RunTile(kind + " add noise: monochrome", *filter, p, card));
            // The parameters carry over from tile to tile, so the switch of the last one is
            // cleared before the next is set.
            p.monochrome = 0;
            p.useTint = 1;
            p.tint = RGB(120, 0, 0);
            tiles.push_back(RunTile(kind + " add noise: red tint", *filter, p, card));
            p.useTint = 0;
            p.limitToColor = 1;
            p.density = 1000;
            p.referenceColor = RGB(0, 255, 0);
            tiles.push_back(RunTile(kind + " add noise: near green", *filter, p, card));
        } else if (kinds[i] == CFreeAngleRotate::kKind) {
            CFreeAngleRotateParams p;
            p.angle = 30;
            p.backgroundColor = RGB(40, 60, 120);
            tiles.push_back(RunTile(kind + " rotate 30, bicubic", *filter, p, card));
            p.angle = -12;
            p.interpolation = 0;
            p.transparentBackground = 1;
            tiles.push_back(RunTile(kind + " rotate -12, nearest, clear", *filter, p, card));
            p.angle = 45;
            p.interpolation = 2;
            // Undoes the clear background of the tile before; the background colour from the first
            // rotation then counts again for the blended edges.
            p.transparentBackground = 0;
            p.blendEdgesWithBackground = 1;
            tiles.push_back(RunTile(kind + " rotate 45, blended edges", *filter, p, card));
        } else if (kinds[i] == CPerspectiveCorrection::kKind) {
            CPerspectiveCorrectionParams p;
            p.referenceRect = RECT{0, 0, kCard, kCard};
            // Corner points run round the square in the same order both times. Here the side at y
            // = 10 shrinks to 162 - 30 = 132 while the one at y = 192 keeps its full length.
            p.cornerPoints = {{30, 10}, {kCard - 30, 10}, {kCard, kCard}, {0, kCard}};
            p.backgroundColor = RGB(40, 60, 120);
            tiles.push_back(RunTile(kind + " perspective: keystone", *filter, p, card));
            p.cornerPoints = {{0, 0}, {kCard, 40}, {kCard - 20, kCard - 30}, {10, kCard}};
            p.smoothEdges = 1;
            tiles.push_back(RunTile(kind + " perspective: skew, smooth edges", *filter, p, card));
        } else if (kinds[i] == CResample::kKind) {
            AddResampleTiles(tiles, *filter, kind, card);
        } else if (kinds[i] == CGaussianBlur::kKind) {
            AddBlurTiles(tiles, *filter, kind, card);
        } else if (auto sharp = SharpeningTiles(kinds[i], *filter, card); !sharp.empty()) {
            for (auto& [label, image] : sharp)
                tiles.push_back({kind + " " + label, image});
        } else if (auto noise = NoiseRemovalTiles(kinds[i], *filter, card); !noise.empty()) {
            for (auto& [label, image] : noise)
                tiles.push_back({kind + " " + label, image});
        } else if (auto family = ColourAndArtisticTiles(kinds[i], *filter, card); !family.empty()) {
            for (auto& [label, image] : family)
                tiles.push_back({kind + " " + label, image});
        } else if (auto lens = LensAndEdgeTiles(kinds[i], *filter, card); !lens.empty()) {
            for (auto& [label, image] : lens)
                tiles.push_back({kind + " " + label, image});
        } else {
            // A kind that no branch handles still gets a cell, so it cannot drop out of the sheet
            // unnoticed when the table grows.
            tiles.push_back({kind + ": no gallery settings", CDIBPtr()});
        }
    }

    for (auto& [label, image] : PyramidTiles(card))
        tiles.push_back({label, image});

    CGamma gamma;
    CGammaParams g;
    g.gamma = 1.8;
    const CDIBPtr card24 = ConvertDIB(card, PF_BGR24);
    tiles.push_back(RunTile("gamma 1.8 (24-bit)", gamma, g, card24));
    CCrop crop;
    CCropParams c;
    // The rectangle is 48, 24, 144, 96, so the result is 96 x 72 and shows only the colour bars.
    // The sheet stretches it to a square.
    c.cropRect = RECT{kCard / 4, kCard / 8, kCard * 3 / 4, kCard / 2}; // rows from the top
    tiles.push_back(RunTile("crop (kind 55, built directly)", crop, c, card));
    tiles.push_back({"turn 90 clockwise", RotateDIBByRightAngle(card, 90, nullptr, nullptr, 0, 1)});
    tiles.push_back({"mirror and upside down", FlipDIB(card, 1, 1, nullptr, nullptr, 0, 1)});
    // The 48 x 48 result is drawn at four times its size, which makes single pixels easy to see.
    tiles.push_back({"streaming reduction 1/4, sharpened",
                     ResizeDIB(card24, SIZE{kCard / 4, kCard / 4}, 1, nullptr, nullptr, 5, 1)});
    CWhiteBalanceTintTemp balance;
    CWhiteBalanceTintTempParams w;
    w.temperature = 0.5f;
    w.strength = 1.0f;
    tiles.push_back(RunTile("white balance warmer", balance, w, card));
    // These families have no kind number, so their labels go in unchanged.
    for (auto& [label, image] : DevelopTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : DevelopProcessorTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : RenderColorTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : ToneColorTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : FinalLookTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : TuningBlurTiles(card))
        tiles.push_back({label, image});
    for (auto& [label, image] : RetouchTiles())
        tiles.push_back({label, image});
    return tiles;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_gallery <out.png>\n");
        return 2;
    }
    // Qt needs the application object before fonts and text can be used, even though no window
    // opens.
    QGuiApplication app(argc, argv);
    // The factory has to exist before the test card, whose pixels it provides.
    CreateDIBFactory();
    // The filters draw images with alpha through the drawing engine, as in the editor.
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    int status = 0;
    {
        // The inner block ends before the shutdown below, so the card and all tiles are released
        // while the factory and the drawing engine still exist.
        const CDIBPtr card = MakeTestCard();
        const std::vector<Tile> tiles = BuildTiles(card);
        // Rounds up, so that a last row that is not full still gets its space: 10 tiles in 4
        // columns give 13 / 4 = 3 rows.
        const int rows = int(tiles.size() + kColumns - 1) / kColumns;
        const int cell = kCard + 16;
        QImage sheet(kColumns * cell, rows * (cell + kLabel), QImage::Format_ARGB32);
        sheet.fill(QColor(40, 40, 44));
        QPainter painter(&sheet);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            // The 8 pixels are half of the 16 added to each cell, which centres the tile. Tile 5
            // is in column 1 of row 1 and starts at x = 216, y = 250.
            const int x = int(i % kColumns) * cell + 8;
            const int y = int(i / kColumns) * (cell + kLabel) + 8;
            // a checkerboard shows what the alpha lets through
            for (int cy = 0; cy < kCard; cy += 12)
                for (int cx = 0; cx < kCard; cx += 12)
                    painter.fillRect(x + cx, y + cy, 12, 12,
                                     ((cx + cy) / 12) % 2 ? QColor(90, 90, 90)
                                                          : QColor(150, 150, 150));
            // Results of any size are scaled to the square cell, so pictures that are not square,
            // such as the curve plots, look stretched. An empty image gives a dark red square.
            if (tiles[i].image)
                painter.drawImage(QRect(x, y, kCard, kCard), ToQImage(tiles[i].image));
            else
                painter.fillRect(x, y, kCard, kCard, QColor(110, 30, 30));
            painter.setPen(QColor(230, 230, 230));
            // The label has a box 30 pixels high under the tile, which leaves the text room to
            // wrap.
            painter.drawText(
                QRect(x, y + kCard + 2, kCard, kLabel - 4), Qt::AlignLeft | Qt::TextWordWrap,
                QString::fromStdString(tiles[i].label + (tiles[i].image ? "" : " (refused)")));
        }
        // Painting ends before the image is written to the file.
        painter.end();
        // Only a failed save changes the exit code, to 1. Refused tiles leave it at 0 and can be
        // seen on the sheet alone.
        if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "filter_gallery: cannot write %s\n", argv[1]);
            status = 1;
        }
    }
    // Takes things down in the reverse order of the setup: the runner first, then the Direct2D
    // manager, and the image factory last.
    SetFilterGpuRunner(nullptr);
    CDirect2DManager::ReleaseInstance();
    DestroyDIBFactory();
    return status;
}
