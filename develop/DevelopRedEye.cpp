/*
 * Finds the red-eye circles in the developed picture and, inside them, desaturates and darkens
 * pixels according to how red they are. SetInput must come first, since Apply takes its sizes,
 * region and geometry from there. Apply picks the output image and the sample maximum, then
 * CorrectEyes builds the lookup tables and eye rectangles before it spreads the rows over threads.
 * For each candidate pixel GetEyeWeights gives two weights, which the 8- or 16-bit routine carries
 * through HSL into CorrectHSL. The row threads share the tables and rectangles and just read them,
 * so both must be complete before the loop starts.
 */
#include "develop/DevelopRedEye.h"

#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

namespace {

// Not-a-number clamps to the low end.
double Clamp01(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// Truncation toward zero that stays defined for values no int holds.
LONG TruncLong(double v) {
    // The negated test also catches a NaN, because comparing with one yields false; v != v then
    // tells it from a value that is too low.
    if (!(v > double(INT_MIN)))
        return v != v ? 0 : INT_MIN;
    return v < double(INT_MAX) ? LONG(std::trunc(v)) : INT_MAX;
}

// Maps 0..1 to a table index by truncation: with maximum 255, 0.5 gives 127 and 1.0 gives 255.
// Negative values and a NaN fail the test and give 0.
int TableIndex(float value, int maximum) {
    const float scaled = float(maximum) * value;
    return scaled > 0.0f ? std::min(int(scaled), maximum) : 0;
}

} // namespace

CDevelopRedEye::CDevelopRedEye() {
    // CorrectEyes knows just these two layouts: four WORDs with red first, and three BYTEs with
    // blue first.
    supportedFormats = {PF_RGBA64, PF_BGR24};
}

CDevelopRedEye::~CDevelopRedEye() = default;

void CDevelopRedEye::SetInput(const RECT& region, SIZE referenceSize, SIZE targetSize,
                              const RedEyeGeometryRecord* geometry, CDevelopParams* settings) {
    m_region = region;
    m_referenceSize = referenceSize;
    m_targetSize = targetSize;
    // Both pointers are kept, not copied, so what they point to must outlive the Apply call.
    m_geometryRecord = geometry;
    m_settings = settings;
    // Null settings leave the flag as it was, which is why Apply tests the pointer as well.
    if (settings)
        m_hasDevelopSettings = 1;
}

CDIBPtr CDevelopRedEye::Apply(const CDIBPtr& in, CFilterParams& params) {
    m_params = dynamic_cast<const CRedEyeParams*>(&params);
    if (!m_params || !in) {
        LogWarning("develop", "red eye: no input or not its parameter record");
        return CDIBPtr();
    }
    // A geometry left from an earlier run would send BuildEyeRects down the mapping path even when
    // this run has no settings.
    m_geometry.reset();
    if (m_settings && m_hasDevelopSettings == 1) {
        // Without a record the geometry gets no extra turn and no mirroring.
        const RedEyeGeometryRecord record =
            m_geometryRecord ? *m_geometryRecord : RedEyeGeometryRecord{};
        m_geometry =
            std::make_unique<CDevelopGeometry>(m_settings, m_referenceSize, record.extraRotation,
                                               record.mirrorHorizontally, 0, nullptr);
        m_geometry->ComputeSizes();
        if (m_targetSize.cx == 0 && m_targetSize.cy == 0)
            m_targetSize = m_geometry->OutputSize;
    }
    CDIBPtr output = in;
    if (!params.inPlace) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        output = factory ? factory->Duplicate(in) : CDIBPtr();
    }
    // The maximum sets the table size, 256 or 65536 entries, and must be known before CorrectEyes
    // builds the tables.
    if (in->GetBitCount() == 24)
        m_maximum = 255;
    else if (in->GetBitCount() == 64)
        m_maximum = 65535;
    if (!output) {
        LogError("develop", "red eye: no copy of the %dx%d input", in->GetWidth(), in->GetHeight());
        return output;
    }
    // After a cancel the image is partly corrected, so it is dropped. In place, the rows already
    // done stay changed in the caller's image.
    if (!CorrectEyes(in, output))
        output.Reset();
    return output;
}

void CDevelopRedEye::BuildEyeRects(bool& ok) {
    const CRedEyeParams& p = *m_params;
    m_eyeRects.clear();
    // The number of darkening amounts is not tested here; GetEyeWeights does that and then reports
    // no pixel as inside.
    ok = p.eyePositions.size() == p.eyeSizes.size();
    if (!ok) {
        LogWarning("develop", "red eye: %zu eye centres but %zu eye sizes", p.eyePositions.size(),
                   p.eyeSizes.size());
        return;
    }
    const double W = m_referenceSize.cx, H = m_referenceSize.cy;
    const double Wt = m_targetSize.cx, Ht = m_targetSize.cy;
    const bool rescale =
        m_referenceSize.cx != m_targetSize.cx || m_referenceSize.cy != m_targetSize.cy;
    for (std::size_t i = 0; i < p.eyePositions.size(); ++i) {
        const DoublePoint& c = p.eyePositions[i];
        RECT rect{};
        if (m_geometry) {
            RelativeEyeRect relative;
            m_geometry->MapEyeRect(c, p.eyeSizes[i], m_targetSize, relative, rect);
        } else {
            // The eye size is a fraction of the reference diagonal. For 4000x3000 the diagonal is
            // 5000, so size 0.01 gives r = 50, and a centre of (0.5, 0.5) gives the square 1950,
            // 1450, 2050, 1550.
            const double r = TruncLong(std::sqrt(W * W + H * H) * p.eyeSizes[i]);
            rect = {TruncLong(W * c.x - r), TruncLong(H * c.y - r), TruncLong(W * c.x + r),
                    TruncLong(H * c.y + r)};
            // Each edge is scaled on its own and truncated again, so the result need not stay an
            // exact square.
            if (rescale)
                rect = {TruncLong(Wt * (rect.left * (1.0 / W))),
                        TruncLong(Ht * (rect.top * (1.0 / H))),
                        TruncLong(Wt * (rect.right * (1.0 / W))),
                        TruncLong(Ht * (rect.bottom * (1.0 / H)))};
        }
        // The rectangles keep the order of the eye lists, because GetEyeWeights pairs them with
        // the darkening amounts by index.
        m_eyeRects.push_back(rect);
    }
}

bool CDevelopRedEye::CorrectEyes(const CDIBPtr& input, const CDIBPtr& output) {
    BuildLookupTables();
    bool ok = false;
    BuildEyeRects(ok);
    if (!ok)
        return false;
    const CDIB& src = input.Deref();
    CDIB& dst = output.Deref();
    const int width = m_region.right - m_region.left, height = m_region.bottom - m_region.top;
    // The loop derives row and column indexes from the region alone, so both images must match its
    // size or the pointers would run outside them.
    if (src.GetWidth() != width || src.GetHeight() != height || !dst.HasSameSize(input)) {
        LogWarning("develop", "red eye: the %dx%d input is not the region's %dx%d", src.GetWidth(),
                   src.GetHeight(), width, height);
        return false;
    }
    const bool wide = src.GetBitCount() == 64;
    std::atomic<int> proceed{1};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, height, 8, [&](int r) {
        if (!proceed.load(std::memory_order_relaxed))
            return;
        // Storage row r lies r rows above the region's bottom row.
        const int y = m_region.bottom - 1 - r;
        const BYTE* in = src.GetRow(r);
        BYTE* out = dst.GetRow(r);
        // A circle reaches at most one pixel past its square (its centre is rounded toward
        // zero), so only the columns of the squares on this row can be inside.
        long long first = LLONG_MAX, last = LLONG_MIN;
        for (const RECT& e : m_eyeRects)
            if (y >= e.top - 1LL && y <= e.bottom + 1LL) {
                first = std::min(first, e.left - 1LL);
                last = std::max(last, e.right + 1LL);
            }
        // On a row that no square reaches, last stays at LLONG_MIN and the loop does not run. With
        // two eyes the span also covers the columns between them, which GetEyeWeights rejects.
        first = std::max(first, (long long)m_region.left);
        last = std::min(last, m_region.right - 1LL);
        for (int x = int(first); x <= last; ++x) {
            double feather = 0.0, core = 0.0;
            if (!GetEyeWeights(x, y, feather, core))
                continue;
            const int column = x - m_region.left;
            if (wide) {
                const auto* s = reinterpret_cast<const WORD*>(in) + 4 * column;
                auto* o = reinterpret_cast<WORD*>(out) + 4 * column;
                // The samples are read into locals before the write, so the same image can serve
                // as input and output. The fourth WORD is left alone.
                WORD red = s[0], green = s[1], blue = s[2];
                CorrectPixel16(red, green, blue, core, feather);
                o[0] = red, o[1] = green, o[2] = blue;
            } else {
                const BYTE* s = in + 3 * column;
                BYTE* o = out + 3 * column;
                BYTE red = s[2], green = s[1], blue = s[0];
                CorrectPixel8(red, green, blue, core, feather);
                o[2] = red, o[1] = green, o[0] = blue;
            }
        }
        // Rows finish in no fixed order, so a count is reported instead of r. The callback runs on
        // the calling thread alone and need not be thread-safe. A refusal makes later rows return
        // at once.
        const int done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (m_params->progress && std::this_thread::get_id() == caller &&
            !m_params->progress(m_params->progressUser, UINT(done), UINT(height)))
            proceed.store(0, std::memory_order_relaxed);
    });
    return proceed.load() != 0;
}

void CDevelopRedEye::BuildLookupTables() {
    // Tables made for another maximum have the wrong length and step, so they are emptied to force
    // a rebuild below.
    if (m_maximum != m_tablesMaximum) {
        m_hueTable.clear();
        m_saturationTable.clear();
        m_lightnessTable.clear();
    }
    if (!m_hueTable.empty() && !m_saturationTable.empty() && !m_lightnessTable.empty())
        return;
    const std::size_t count = std::size_t(m_maximum) + 1;
    m_hueTable.resize(count);
    m_saturationTable.resize(count);
    m_lightnessTable.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double d = double(i) / m_maximum;
        // Two Gaussians in hue: sigma 0.2 about 1 (the magenta side of red), 0.05 about 0.
        m_hueTable[i] = std::max(std::exp(-12.499999999999998 * (d - 1) * (d - 1)),
                                 std::exp(-199.99999999999997 * d * d));
        m_saturationTable[i] = d;
        // Dark pixels take the full effect and the lightest none: d = 0 gives 1, d = 0.5 gives
        // 0.75 and d = 1 gives 0.
        m_lightnessTable[i] = 1 - d * d;
    }
    m_tablesMaximum = m_maximum;
}

bool CDevelopRedEye::GetEyeWeights(int x, int y, double& feather, double& core) const {
    const std::vector<double>& amounts = m_params->darkeningAmounts;
    // amounts[i] is read below for each rectangle, so unequal counts must stop here.
    if (m_eyeRects.size() != amounts.size() || m_eyeRects.empty())
        return false;
    feather = 0.0;
    core = 0.0;
    bool inside = false;
    for (std::size_t i = 0; i < m_eyeRects.size(); ++i) {
        const RECT& e = m_eyeRects[i];
        const double dx = x - (e.left + e.right) / 2, dy = y - (e.top + e.bottom) / 2;
        const double R = (double(e.right) - e.left) * 0.5;
        // This also skips an empty rectangle: with R = 0 the distance is always at least R, so 1 /
        // R is not reached.
        if (std::sqrt(dx * dx + dy * dy) >= R)
            continue;
        const double u =
            std::sqrt((dy * (1 / R)) * (dy * (1 / R)) + (dx * (1 / R)) * (dx * (1 / R)));
        // u runs from 0 at the centre to 1 at the rim. The feather is 1 up to half the radius and
        // falls to 0 at the rim, so u = 0.75 gives 0.5.
        feather = Clamp01(feather + Clamp01(2 * (1 - u)));
        // The core fades out at u = 0.7 and is clamped before the amount scales it: u = 0.6 gives
        // about 0.286, and an amount of 0.5 halves that.
        core = Clamp01(core + Clamp01((0.7 - u) * 2.857) * amounts[i]);
        inside = true;
    }
    return inside;
}

void CDevelopRedEye::CorrectHSL(float& saturation, float& lightness, float hue, double core,
                                double feather) const {
    const int hi = TableIndex(hue, m_maximum);
    const int si = TableIndex(saturation, m_maximum);
    const int li = TableIndex(lightness, m_maximum);
    // The factor 3.5 lets moderate saturation count as fully red: at a hue entry of 1, saturation
    // 0.3 gives 1.05, clamped to 1.
    const double redness =
        Clamp01(3.5 * m_hueTable[std::size_t(hi)] * m_saturationTable[std::size_t(si)]);
    saturation = saturation * (1 - float(redness * feather));
    const float m = float(redness * m_lightnessTable[std::size_t(li)] * feather);
    const float rest = (1 - m) * lightness;
    // This equals lightness * (1 - core * m). With lightness 0.4, core 0.5 and m = 0.8 it is 0.16
    // + 0.08 = 0.24. Where core is 0 the pixel loses saturation but keeps its lightness.
    lightness = float((1 - core) * lightness * m + double(rest));
}

// BuildLookupTables must have run before, because CorrectHSL indexes the tables without a size
// check. The hue passes through unchanged.
void CDevelopRedEye::CorrectPixel8(BYTE& red, BYTE& green, BYTE& blue, double core,
                                   double feather) const {
    float h = 0, s = 0, l = 0;
    RGBToHSL8(red, green, blue, h, s, l);
    CorrectHSL(s, l, h, core, feather);
    HSLToRGB8(h, s, l, red, green, blue);
}

void CDevelopRedEye::CorrectPixel16(WORD& red, WORD& green, WORD& blue, double core,
                                    double feather) const {
    float h = 0, s = 0, l = 0;
    RGBToHSL16(red, green, blue, h, s, l);
    CorrectHSL(s, l, h, core, feather);
    HSLToRGB16(h, s, l, red, green, blue);
}
