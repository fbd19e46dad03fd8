// The develop processor's clone-heal stage: the retouch strokes of the settings, each healed
// through the repair brush or cloned from its source area, painted through a stamped mask.
#include "develop/CloneHealStage.h"

#include "develop/DevelopGeometry.h"
#include "develop/DevelopProcessor.h"
#include "develop/FeatheredDiscMask.h"
#include "develop/RepairBrush.h"
#include "develop/RepairToolInstructions.h"
#include "imaging/Composite.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterParamClasses.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kLevels = 65535;
// Stroke pixels further out than this cannot be painted and are taken as outside.
constexpr float kPixelLimit = 1 << 30;

using ChannelTables = std::vector<std::array<WORD, kLevels + 1>>;

// Callers round first, since the cast drops the fraction; the clamp must precede it because
// converting a float outside WORD's range is undefined.
WORD HeldLevel(float value) {
    return WORD(std::clamp(value, 0.0f, float(kLevels)));
}

// Four 65536-entry tables, entry i from entry(k, i), built on the row pool.
template <class Entry>
ChannelTables BuildTables(Entry&& entry) {
    ChannelTables tables(4);
    // One index runs through all four tables: n = 65537 is table 1, entry 1. The entry function
    // runs on several threads and must not change shared state.
    rfpar::ForRanges(0, 4 * (kLevels + 1), 4096, [&](int first, int last) {
        for (int n = first; n < last; ++n)
            tables[std::size_t(n / (kLevels + 1))][std::size_t(n % (kLevels + 1))] =
                entry(n / (kLevels + 1), n % (kLevels + 1));
    });
    return tables;
}

// Sample k of every pixel of a 64-bit image through table k, rows on the pool.
void ApplyTables(const CDIB& from, const CDIB& to, const ChannelTables& tables) {
    // from and to may be the same image, as each output sample depends on the input sample at its
    // own place alone.
    const int width = from.GetWidth();
    rfpar::ForRanges(0, from.GetHeight(), 16, [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            const WORD* in = reinterpret_cast<const WORD*>(from.GetRow(row));
            WORD* out = reinterpret_cast<WORD*>(to.GetRow(row));
            for (int x = 0; x < width * 4; ++x)
                out[x] = tables[std::size_t(x & 3)][in[x]];
        }
    });
}

// A stroke fraction in pixels of the develop size, then placed in the working image; false
// for a fraction too far out to be a pixel.
bool StrokePixel(POINTF fraction, SIZE developSize, CDevelopGeometry& geometry, POINT& out) {
    const float x = float(developSize.cx) * fraction.x + 0.5f;
    const float y = float(developSize.cy) * fraction.y + 0.5f;
    // x and y serve this test alone, made before the fraction becomes whole pixels; the negated
    // form also turns away NaN, which compares false.
    if (!(std::fabs(x) < kPixelLimit && std::fabs(y) < kPixelLimit))
        return false;
    const POINT pixel =
        ScaleStrokePoint(fraction.x, fraction.y, RECT{0, 0, developSize.cx, developSize.cy});
    geometry.MapPoint(pixel, out);
    return true;
}

CDIBPtr MakeGray(int width, int height, bool wide) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !IsOutputSizeAllowed(width, height, wide ? 16 : 8))
        return CDIBPtr();
    return wide ? factory->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0)
                : factory->GetGrayDIB(width, height, nullptr);
}

// One byte value serves both depths: 0xFF repeated is 255 in an 8-bit sample and 65535 in a 16-bit
// one.
void Fill(const CDIBPtr& image, int byte) {
    std::memset(image->GetBits(), byte, image->GetImageSize());
}

CDIBPtr CropOf(const CDIBPtr& image, const RECT& rect) {
    CCropParams crop;
    crop.cropRect = rect;
    return CCrop().Run(image, crop);
}

// Outcome of one stroke.
enum class Stroke { Applied, Skipped, Failed };

} // namespace

CString CCloneHealCacheMgr::GetStroke(int index) const {
    if (index < 0 || index >= GetStrokeCount())
        return CString();
    return m_strokes[std::size_t(index)];
}

// Leaves the input alone and writes a new image. The gained level is rounded before the power:
// with gain 0.5 and power 1/1.8, level 65535 becomes 32768 and then about 44590.
CDIBPtr ApplyGainAndPower(const CDIBPtr& input, const std::array<double, 4>& gains, double power) {
    if (!input || input->GetBitCount() != 64) {
        LogError("develop", "clone-heal: the gain and power conversion takes 64-bit images only");
        return CDIBPtr();
    }
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    CDIBPtr result = factory ? factory->GetDIB(input->GetWidth(), input->GetHeight(), 64, 0,
                                               nullptr, nullptr, FALSE, input->GetProcessingFlags())
                             : CDIBPtr();
    if (!result) {
        LogError("develop", "clone-heal: no image for the working copy");
        return CDIBPtr();
    }
    const ChannelTables tables = BuildTables([&](int k, int i) {
        const float gained = std::nearbyint(float(i * gains[std::size_t(k)]));
        return HeldLevel(std::nearbyint(float(std::pow(gained / kLevels, power) * kLevels)));
    });
    ApplyTables(*input.Get(), *result.Get(), tables);
    return result;
}

// Works in place and in reverse order, power before gain, so inverse gains and the inverse power
// undo ApplyGainAndPower apart from rounding and clipped levels: 44590 with power 1.8 and gain 2
// returns close to 65535. HeldLevel catches results that a gain above 1 pushes past the top.
bool ApplyPowerAndGain(const CDIBPtr& image, const std::array<double, 4>& gains, double power) {
    if (!image || image->GetBitCount() != 64)
        return false;
    const ChannelTables tables = BuildTables([&](int k, int i) {
        return HeldLevel(std::nearbyint(
            float(std::pow(double(i) / kLevels, power) * kLevels * gains[std::size_t(k)])));
    });
    ApplyTables(*image.Get(), *image.Get(), tables);
    return true;
}

// Moves box by source minus target and cuts it to the image. A box 10..50 across with source x 5
// and target x 30 moves to -15..25, so out runs 0..25 and cutOff.x is 15, the column of the box
// where the copy starts. cutOff is written just for a cut left or top side, so the caller must
// zero it first.
bool ClipMovedRect(const RECT& box, POINT source, POINT target, int width, int height, RECT& out,
                   POINT& cutOff) {
    out = box;
    OffsetRect(&out, source.x - target.x, source.y - target.y);
    if (out.bottom <= 0 || out.top >= height || out.right <= 0 || out.left >= width)
        return false;
    if (out.left < 0) {
        cutOff.x = -out.left;
        out.left = 0;
    }
    if (out.top < 0) {
        cutOff.y = -out.top;
        out.top = 0;
    }
    out.bottom = std::min<LONG>(out.bottom, height);
    out.right = std::min<LONG>(out.right, width);
    return true;
}

// Strokes are painted into a working copy, and the manager gets the result only at the end, so a
// failure returns empty and leaves its image as it was.
CDIBPtr CDevelopProcessor::ApplyCloneHeal(const CDevelopParams& params, CCloneHealHolder holder,
                                          SIZE developSize, const DevelopCrop* cropOverride) {
    CCloneHealCacheMgr* manager = holder.get();
    const CDIBPtr image = manager ? manager->GetImage() : CDIBPtr();
    if (!image) {
        LogError("develop", "clone-heal: no image to retouch");
        return CDIBPtr();
    }
    const DevelopCloneHeal& strokes = *params.CloneHeal;
    if (strokes.Active == 0 || strokes.Strokes.empty()) {
        // Clearing the image tells this case apart from a later failure, which also returns empty
        // but leaves the manager's image set.
        manager->SetImage(CDIBPtr());
        return CDIBPtr();
    }
    const bool raw = RenderRequest.IsRaw != 0;
    CDevelopGeometry geometry(&params, developSize, raw ? RenderRequest.RawInfo.SensorRotation : 0,
                              raw ? RenderRequest.RawInfo.SensorFlip : 0, 0, cropOverride);
    if (m_makeLensObject)
        geometry.SetLensModifierFactory([this](const AutoLensCorrectionParams& lens) {
            return std::shared_ptr<CLensFunModWrapper>(m_makeLensObject(lens));
        });
    geometry.ComputeSizes();
    const SIZE working = image->GetSize();

    const std::array<double, 4>& m = RenderRequest.RawInfo.DemosaicFactors;
    // Dividing by the largest of the first three keeps their gains at or below 1, so
    // ApplyGainAndPower does not clip them: factors 2, 1, 1.5 give gains 1, 0.5, 0.75.
    const double largest = std::max({m[0], m[1], m[2]});
    std::array<double, 4> gains{1, 1, 1, 1};
    std::array<double, 4> inverse{1, 1, 1, 1};
    // Without factors (none handed over) the channels keep their levels.
    if (largest > 0 && std::isfinite(largest))
        for (std::size_t k = 0; k < 4; ++k)
            if (m[k] > 0 && std::isfinite(m[k])) {
                gains[k] = m[k] / largest;
                inverse[k] = 1 / gains[k];
            }
    CDIBPtr work;
    // Strokes on raw input work on balanced, power-encoded levels; ApplyPowerAndGain after the
    // stroke loop reverses this with the inverse values, so both calls must change together.
    if (raw) {
        work = ApplyGainAndPower(image, gains, 1 / 1.8);
    } else {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        work = factory ? factory->Duplicate(image) : CDIBPtr();
    }
    if (!work) {
        LogError("develop", "clone-heal: no working copy of the image");
        return CDIBPtr();
    }

    const bool wide = image->Is16BitPerChannel();
    // Every Skipped return comes before anything is painted into work, so the loop can go on with
    // the next stroke; Failed ends the stage.
    const auto applyStroke = [&](const CString& text) {
        CRepairToolInstructions stroke;
        if (!stroke.FromText(text))
            return Stroke::Skipped;
        // Size is a fraction of width plus height, Feather a fraction of the diameter: on 3000 x
        // 2000, 0.01 and 0.2 give 50 and 10 pixels.
        const int diameter = int(float(developSize.cx + developSize.cy) * stroke.Size + 0.5f);
        const int feather = int(float(diameter) * stroke.Feather + 0.5f);
        POINT source{}, target{};
        if (!StrokePixel(stroke.SourcePoint, developSize, geometry, source) ||
            !StrokePixel(stroke.TargetPoint, developSize, geometry, target))
            return Stroke::Skipped;
        CDIBPtr mask = MakeGray(working.cx, working.cy, wide);
        if (!mask) {
            LogError("develop", "clone-heal: no %ldx%ld stroke mask", long(working.cx),
                     long(working.cy));
            return Stroke::Failed;
        }
        Fill(mask, 0);
        std::vector<POINT> kept;
        // Starts inside out, so the first kept point sets all four sides.
        RECT box{working.cx, working.cy, 0, 0};
        for (const POINTF& fraction : stroke.Points) {
            POINT p{};
            // A point counts by its centre: outside the working image it is dropped, even if its
            // disc would reach in.
            if (!StrokePixel(fraction, developSize, geometry, p) || p.x < 0 || p.y < 0 ||
                p.x >= working.cx || p.y >= working.cy)
                continue;
            kept.push_back(p);
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        if (kept.empty())
            return Stroke::Skipped;
        // Grows by the full diameter plus feather, more than a stamp reaches: diameter 50 and
        // feather 10 give 60, while the stamp reaches 35. The box therefore holds all the paint in
        // the mask.
        const LONG grow = LONG(diameter) + feather;
        box = RECT{std::max<LONG>(box.left - grow, 0), std::max<LONG>(box.top - grow, 0),
                   std::min<LONG>(box.right + grow, working.cx),
                   std::min<LONG>(box.bottom + grow, working.cy)};

        const int shorter = std::min(working.cx, working.cy);
        const int d2 = std::min(shorter, diameter), f2 = std::min(shorter, feather);
        FeatheredDiscMask stamps;
        const CDIBPtr stamp = stamps.GetStamp(d2, f2, wide ? 16 : 8);
        const CDIBPtr white = MakeGray(d2 + 2 * f2, d2 + 2 * f2, wide);
        if (!stamp || !white) {
            LogError("develop", "clone-heal: no brush stamp of %d and %d", d2, f2);
            return Stroke::Failed;
        }
        Fill(white, 0xFF);
        // Distance from the stamp's corner to its centre: 50 and 10 make a stamp 70 wide, and off
        // = 10 + 25 = 35.
        const int off = f2 + int((d2 + 1) * 0.5);
        for (const POINT& p : kept) {
            CompositeParams at;
            at.x = p.x - off;
            at.y = p.y - off;
            CompositeDIBInto(mask, CDIBPtr(), white, stamp, at, nullptr, nullptr);
        }

        const POINT offset{source.x - target.x, source.y - target.y};
        if (stroke.ToolMode == CRepairToolInstructions::kHealMode) {
            CRepairBrushParams heal;
            heal.strokeMask = mask;
            heal.strokePoints = std::move(kept);
            heal.strokeRect = box;
            heal.sourceOffset = SIZE{offset.x, offset.y};
            heal.brushSize = diameter;
            heal.featherRadius = feather;
            heal.progress = params.progress;
            heal.progressUser = params.progressUser;
            heal.allowFormatConversion = 1;
            heal.inPlace = 1;
            CRepairBrush brush;
            RECT healed{}, from{};
            // This call serves as a test: its two rectangles are not read here, and a false result
            // skips the stroke, whereas an empty result from Run ends the stage.
            if (!brush.PrepareAreas(heal, *work.Get(), healed, from))
                return Stroke::Skipped;
            work = brush.Run(work, heal);
            if (!work) {
                LogError("develop", "clone-heal: the heal of a stroke failed");
                return Stroke::Failed;
            }
        } else {
            // Modes other than heal clone. area begins as the target's own pixels, so where the
            // source lies outside the image they stay after the copy is laid over them.
            const CDIBPtr area = CropOf(work, box);
            RECT sourceRect{};
            POINT cutOff{0, 0};
            if (!area)
                return Stroke::Failed;
            if (!ClipMovedRect(box, source, target, working.cx, working.cy, sourceRect, cutOff))
                return Stroke::Skipped;
            const CDIBPtr copied = CropOf(work, sourceRect);
            if (!copied)
                return Stroke::Failed;
            CompositeParams into;
            into.x = cutOff.x;
            into.y = cutOff.y;
            CompositeDIBInto(area, CDIBPtr(), copied, CDIBPtr(), into, nullptr, nullptr);
            CompositeParams back;
            back.x = box.left;
            back.y = box.top;
            CompositeDIBInto(work, mask, area, CDIBPtr(), back, nullptr, nullptr);
        }
        return Stroke::Applied;
    };
    // Strokes run in list order and each one reads what earlier ones painted, so the order affects
    // the result.
    for (const CString& text : strokes.Strokes) {
        const Stroke outcome = applyStroke(text);
        if (outcome == Stroke::Failed)
            return CDIBPtr();
        if (outcome == Stroke::Applied)
            manager->AddStroke(text);
    }
    // Needed even when no stroke was applied, because work still holds the converted levels.
    if (raw)
        ApplyPowerAndGain(work, inverse, 1.8);
    manager->SetImage(work);
    // work and the manager share one image, so the flag shows through both.
    work->AddProcessingFlags(kCloneHealApplied);
    return work;
}
