/*
 * Renders one blurred copy of a card through the caller's unsharp mask again and again, changing a
 * single settings object between the runs, and collects each result under a label. The order of
 * the runs matters: what one run sets stays set until it is put back, so the amount of 500 from
 * the second run holds to the last tile. The brush settings are a local of the tile function, lent
 * to the filter by pointer for two runs and then taken away.
 */
#include "tools/filter_gallery/SharpeningTiles.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMask.h"

#include <cstring>

namespace {

using Tiles = std::vector<std::pair<std::string, CDIBPtr>>;

CDIBPtr Softened(const CDIBPtr& card) {
    CGaussianBlur blur;
    CGaussianBlurParams p;
    p.radius = 3.0f;
    return blur.Run(ConvertDIB(card, PF_BGR24), p);
}

// Left half raised, right half lowered, both with one brush mask each.
void AddHalfBrushes(CDevelopParams& develop, int width, int height) {
    const auto half = [&](bool left) {
        CDIBPtr mask = GetDIBFactory()->GetGrayDIB(width, height, nullptr);
        for (int y = 0; y < height; ++y) {
            BYTE* row = mask->GetRow(y);
            // The second fill takes width - width / 2, so an odd width leaves no column unset: 101
            // pixels split into 50 and 51.
            std::memset(row, left ? 255 : 0, std::size_t(width / 2));
            std::memset(row + width / 2, left ? 0 : 255, std::size_t(width - width / 2));
        }
        return mask;
    };
    LocalAdjustmentList& list = develop.DetailBrushes;
    list.Active = 1;
    list.OverlayColor = OverlayColorRGB{255, 40, 40, 0};
    for (int i = 0; i < 2; ++i) {
        LocalAdjustmentEntry& entry = list.Entries[std::size_t(i)];
        entry.Mask = half(i == 0);
        entry.Active = entry.Enabled = 1;
        entry.Sharpness = i == 0 ? 100 : -60;
    }
}

} // namespace

Tiles SharpeningTiles(int kind, CImageFilter& filter, const CDIBPtr& card) {
    // Guards the cast to CUnsharpMask in run below.
    if (kind != CUnsharpMask::kKind)
        return {};
    Tiles tiles;
    const CDIBPtr soft = Softened(card);
    tiles.emplace_back("softened card (blur 3), the sharpening input", soft);
    const auto run = [&](const std::string& label, CUnsharpMaskParams& p, const CDIBPtr& in) {
        // The same picture goes in with changed settings, so nothing kept from the run before may
        // be reused.
        static_cast<CUnsharpMask&>(filter).ReleaseCache();
        tiles.emplace_back(label, filter.Run(in, p));
    };
    CUnsharpMaskParams p;
    p.radius = 3.0f;
    run("unsharp 200, radius 3", p, soft);
    p.amount = 500;
    p.detail = 100;
    run("unsharp 500, detail 100 (wide halo limit)", p, soft);
    p.detail = 0;
    run("unsharp 500, detail 0 (strong edges spared)", p, soft);
    p.detail = 50;
    p.threshold = 12;
    run("unsharp 500, threshold 12", p, soft);
    p.threshold = 0;
    p.maskAmount = 60;
    run("unsharp 500, edge masking 60", p, soft);
    p.showMask = 1;
    run("edge masking 60: the weight shown", p, soft);
    p.showMask = p.maskAmount = 0;

    CDevelopParams develop;
    AddHalfBrushes(develop, soft->GetWidth(), soft->GetHeight());
    p.developSettings = &develop;
    run("local sharpness: left +100, right -60", p, soft);
    // Reaches the filter through the pointer p already holds; entry 0 is the raised left half.
    develop.DetailBrushes.Entries[0].ShowMask = 1;
    p.maskOverlay = 1;
    run("local sharpness with the left mask shown", p, soft);
    p.developSettings = nullptr;
    p.maskOverlay = 0;

    p.allowStreaming = 1;
    run("streaming 64-bit path, 500, radius 3", p, ConvertDIB(soft, PF_RGBA64));
    return tiles;
}
