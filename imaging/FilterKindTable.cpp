/*
 * Turns an integer filter kind into a new filter object. A table of kinds and maker functions is
 * sorted and checked at compile time, so the usual lookup is a binary search that needs no lock. A
 * kind not found there is looked up in a mutex-guarded map, which CFilterKindTestRow objects fill
 * on construction and clear on destruction. The list of kinds given to callers is derived from the
 * same sorted table, so the two cannot disagree.
 */
#include "imaging/FilterKindTable.h"

#include "imaging/AddNoise.h"
#include "imaging/Colorize.h"
#include "imaging/ColourAdjustmentFilters.h"
#include "imaging/Convolution.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/DistortionEffects.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/GaussianBlur.h"
#include "imaging/HybridNoiseRemoval.h"
#include "imaging/ImageFilter.h"
#include "imaging/PerspectiveCorrection.h"
#include "imaging/PyramidNoiseRemoval.h"
#include "imaging/Resample.h"
#include "imaging/StylisingFilters.h"
#include "imaging/ToneReliefFilters.h"
#include "imaging/UnsharpMask.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace {

// A constructor has no address, so each class gets an instantiation of this function; all share
// one pointer type and fit in one table.
template <class Filter>
std::unique_ptr<CImageFilter> Make() {
    return std::make_unique<Filter>();
}

struct KindRow {
    int kind;
    std::unique_ptr<CImageFilter> (*make)();
};

// Each filter family adds its rows here as one block when it lands; kSorted orders them.
constexpr std::array kListed{
    KindRow{CResample::kKind, &Make<CResample>},
    KindRow{CGaussianBlur::kKind, &Make<CGaussianBlur>},
    KindRow{CFreeAngleRotate::kKind, &Make<CFreeAngleRotate>},
    KindRow{CAddNoise::kKind, &Make<CAddNoise>},
    KindRow{CPerspectiveCorrection::kKind, &Make<CPerspectiveCorrection>},
    // Sharpening: never banded, so the row only answers the kind.
    KindRow{CUnsharpMask::kKind, &Make<CUnsharpMask>},
    // Noise removal.
    KindRow{CHybridNoiseRemoval::kKind, &Make<CHybridNoiseRemoval>},
    KindRow{CPyramidNoiseRemoval::kKind, &Make<CPyramidNoiseRemoval>},
    // Colour and artistic filters.
    KindRow{CHSL::kKind, &Make<CHSL>},
    KindRow{CRipple::kKind, &Make<CRipple>},
    KindRow{CColorize::kKind, &Make<CColorize>},
    KindRow{CSwirl::kKind, &Make<CSwirl>},
    KindRow{CBulge::kKind, &Make<CBulge>},
    KindRow{CRadialWaves::kKind, &Make<CRadialWaves>},
    KindRow{CShear::kKind, &Make<CShear>},
    KindRow{CChannelMixer::kKind, &Make<CChannelMixer>},
    KindRow{CSaturation::kKind, &Make<CSaturation>},
    KindRow{CMedian::kKind, &Make<CMedian>},
    KindRow{CAntialiasAroundCircle::kKind, &Make<CAntialiasAroundCircle>},
    KindRow{CPosterize::kKind, &Make<CPosterize>},
    KindRow{CScatteredTiles::kKind, &Make<CScatteredTiles>},
    KindRow{CWeave::kKind, &Make<CWeave>},
    KindRow{CRGB::kKind, &Make<CRGB>},
    KindRow{CSplitTone::kKind, &Make<CSplitTone>},
    // Convolution, edges, tone and relief, lens correction.
    KindRow{CSobel::kKind, &Make<CSobel>},
    KindRow{CConvolve::kKind, &Make<CConvolve>},
    KindRow{CSolarize::kKind, &Make<CSolarize>},
    KindRow{CCrosshatch::kKind, &Make<CCrosshatch>},
    KindRow{CEmboss::kKind, &Make<CEmboss>},
    KindRow{CThreshold::kKind, &Make<CThreshold>},
    KindRow{COilPaint::kKind, &Make<COilPaint>},
    KindRow{CDistortionCorrection::kKind, &Make<CDistortionCorrection>},
};

// Ascending by kind, each kind once.
constexpr auto kRows = [] {
    // Sorts a copy because kListed is constant; the listing order therefore has no effect on
    // lookups.
    auto rows = kListed;
    std::sort(rows.begin(), rows.end(),
              [](const KindRow& a, const KindRow& b) { return a.kind < b.kind; });
    return rows;
}();
// After sorting, equal kinds are neighbours, so comparing adjacent rows finds every duplicate: 5,
// 2, 5 becomes 2, 5, 5 and the build stops. Otherwise the search would silently reach only the
// first of them.
static_assert(std::adjacent_find(kRows.begin(), kRows.end(),
                                 [](const KindRow& a, const KindRow& b) {
                                     return a.kind == b.kind;
                                 }) == kRows.end(),
              "a kind has two rows");

constexpr std::array kKinds = [] {
    std::array<int, kRows.size()> kinds{};
    for (std::size_t i = 0; i < kRows.size(); ++i)
        kinds[i] = kRows[i].kind;
    return kinds;
}();

// Guards the map below; every access to it takes this lock first.
std::mutex g_testLock;
// Built on the first call, so a test row constructed during static initialisation still finds a
// live map.
std::map<int, CFilterKindTestRow::Maker>& TestRows() {
    static std::map<int, CFilterKindTestRow::Maker> rows;
    return rows;
}

} // namespace

std::unique_ptr<CImageFilter> CreateFilterOfKind(int kind) {
    // Finds the first row whose kind is not below the one asked for, which may be a larger kind or
    // the end. With rows 3, 7 and 12, asking for 8 lands on 12, hence the equality test that
    // follows.
    const auto row = std::lower_bound(kRows.begin(), kRows.end(), kind,
                                      [](const KindRow& r, int k) { return r.kind < k; });
    if (row != kRows.end() && row->kind == kind)
        return row->make();
    // The lock stays held while the test maker runs, so its row cannot be removed meanwhile. The
    // mutex is not recursive: a maker must not create or destroy a test row, or ask for a kind
    // outside the fixed table.
    std::lock_guard<std::mutex> guard(g_testLock);
    const auto test = TestRows().find(kind);
    return test != TestRows().end() ? test->second() : nullptr;
}

// The array has static storage, so the pointer stays valid and the caller must not free it. Test
// rows are not included.
const int* FilterKindsWithRows(int& count) {
    count = int(kKinds.size());
    return kKinds.data();
}

CFilterKindTestRow::CFilterKindTestRow(int kind, Maker maker) : m_kind(kind) {
    std::lock_guard<std::mutex> guard(g_testLock);
    // Replaces an existing maker for the same kind. With two objects for one kind, the first to be
    // destroyed would remove the row for both.
    TestRows()[kind] = maker;
}

CFilterKindTestRow::~CFilterKindTestRow() {
    std::lock_guard<std::mutex> guard(g_testLock);
    TestRows().erase(m_kind);
}
