/*
 * Turns a sensor mosaic held in a 64-bit image into full colour. Apply sends X-Trans patterns to
 * DemosaicXTrans, records with a reduction above 1 to CDemosaikDuplicateRows and the rest through
 * RunPipeline, a list of stages run one after another. The pipeline and the X-Trans path write
 * into the image passed in and return it. The pipeline's stages share that image and two planes of
 * colour differences, and spread their rows over the worker pool with RunDemosaicRows. A stage
 * that returns false ends the run with an empty result.
 */
#include "develop/Demosaik.h"

#include "develop/DemosaicRowLoop.h"
#include "develop/DemosaikDuplicateRows.h"
#include "develop/XTransDemosaic.h"
#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "shell/DebugTrace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

bool IsDemosaicRecordAccepted(const CDemosaikParams& p) {
    if (p.cfaPattern != 0 && p.layoutFlag == 0 && p.colorCount == 3 && p.interpolation >= 0 &&
        p.interpolation <= 2)
        return true;
    LogWarning("develop",
               "demosaic refused: pattern %08x, unsupported layout %d, %d colours, level %d",
               unsigned(p.cfaPattern), p.layoutFlag, p.colorCount, p.interpolation);
    return false;
}

CDemosaik::CDemosaik() {
    supportedFormats = {PF_RGBA64};
    alphaMode = 1;
}

CDemosaik::~CDemosaik() = default;

int CDemosaik::UseAccelerated(const CFilterParams& params) const {
    const auto* record = dynamic_cast<const CDemosaikParams*>(&params);
    return record && record->cfaPattern != kXTransPattern ? 1 : 0;
}

CDIBPtr CDemosaik::Apply(const CDIBPtr& in, CFilterParams& base) {
    const DeltaTimer timer(L"CDemosaik::Run");
    auto* params = dynamic_cast<CDemosaikParams*>(&base);
    if (!in || !params || in->GetPixelFormat() != PF_RGBA64) {
        LogWarning("develop", "demosaic: no 64-bit RGBA image or no demosaic record");
        return CDIBPtr();
    }
    m_params = params;
    m_height = in->GetHeight();
    m_width = in->GetWidth();
    m_working = in;
    m_bits = reinterpret_cast<WORD*>(in->GetBits());
    m_pattern = DWORD(params->cfaPattern);

    // Tested before the reductions, so those have no effect on an X-Trans record.
    if (params->cfaPattern == kXTransPattern) {
        if (DemosaicXTrans())
            return m_working;
        m_working.DropRef();
        return CDIBPtr();
    }
    if (params->reductionA > 1 || params->reductionB > 1) {
        CDemosaikDuplicateRows driver;
        if (driver.Apply(m_working, *params))
            return m_working;
        m_working.DropRef();
        return CDIBPtr();
    }
    if (params->cfaPattern == 0) {
        LogWarning("develop", "demosaic: the image holds no mosaic (pattern 0)");
        return CDIBPtr();
    }

    // Multiplied as size_t, since the int product could overflow for a large image. At 6000 x 4000
    // the two planes take 2 * 24,000,000 ints, which is 192,000,000 bytes with 4-byte ints.
    const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
    bool zeroed = false;
    m_planes.reset(AllocatePixelMemory(2 * count * sizeof(int), zeroed));
    if (m_planes) {
        // One block holds both planes: m_planes owns it, and greenMinusBlue is merely a pointer to
        // its second half.
        greenMinusRed = reinterpret_cast<int*>(m_planes.get());
        greenMinusBlue = greenMinusRed + count;
        // A reused block is cleared in bands, on every thread; fresh pages are zero already,
        // and their first touch falls to the banded stages.
        if (!zeroed)
            rfpar::ForRanges(std::size_t(0), 2 * count, std::size_t(1) << 20,
                             [&](std::size_t first, std::size_t last) {
                                 std::fill(greenMinusRed + first, greenMinusRed + last, 0);
                             });
    }
    if (!m_planes) {
        LogError("develop", "demosaic: no memory for the difference planes of %d x %d", m_width,
                 m_height);
        FreePlanes();
        m_working.DropRef();
        return CDIBPtr();
    }
    const bool done = RunPipeline();
    // Done before the result is looked at, so the planes go after a failed run as well.
    FreePlanes();
    if (done)
        return m_working;
    m_working.DropRef();
    return CDIBPtr();
}

void CDemosaik::FreePlanes() {
    m_planes.reset();
    greenMinusRed = nullptr;
    greenMinusBlue = nullptr;
}

bool CDemosaik::RunPipeline() {
    if (!IsDemosaicRecordAccepted(*m_params))
        return false;
    // The band rows, held inside the image.
    m_first = std::clamp(m_params->firstRow, 0, m_height);
    // The lower limit is m_first, so an end row before the first gives an empty band: 80 and 60 in
    // a 100-row image become 80 and 80.
    m_end = std::clamp(m_params->endRow, m_first, m_height);
    m_factors = bayer::BalanceFactors::From(m_params->channelGains);
    const int level = m_params->interpolation;
    m_total = (level == 0 ? 6 : 11) * m_height;

    using Stage = bool (CDemosaik::*)(int);
    // The order matters: the balance goes first and is undone last, so the stages between work on
    // balanced values, and the border comes after the interior stages, which leave out the band's
    // outer rows.
    static constexpr Stage kPlain[] = {
        &CDemosaik::ColorBalance,
        &CDemosaik::InterpolateGreen,
        &CDemosaik::InterpolateInterpolateRedAtBlueBlueAtRed,
        &CDemosaik::InterpolateRedAndBlueAtGreen,
        &CDemosaik::InterpolateBorder,
        &CDemosaik::UndoColorBalance,
    };
    // The red and blue stages run a second time after EnhanceGreen, so that both colours follow
    // the reworked green before the median.
    static constexpr Stage kRefined[] = {
        &CDemosaik::ColorBalance,
        &CDemosaik::InterpolateGreen,
        &CDemosaik::InterpolateInterpolateRedAtBlueBlueAtRed,
        &CDemosaik::InterpolateRedAndBlueAtGreen,
        &CDemosaik::EnhanceGreen,
        &CDemosaik::InterpolateInterpolateRedAtBlueBlueAtRed,
        &CDemosaik::InterpolateRedAndBlueAtGreen,
        &CDemosaik::Median,
        &CDemosaik::InterpolateBorder,
        &CDemosaik::UndoColorBalance,
    };
    const Stage* stages = level == 0 ? kPlain : kRefined;
    const int count = level == 0 ? int(std::size(kPlain)) : int(std::size(kRefined));
    // Each stage gets the rows allotted to the stages before it as its progress base. In the plain
    // list with 2000 rows, the third stage starts at 2 * 2000 of 12000, a third of the range.
    for (int k = 0; k < count; ++k)
        if (!(this->*stages[k])(k * m_height))
            return false;
    return true;
}

int CDemosaik::DemosaicXTrans() {
    // An image already marked as demosaiced is left untouched and counts as success.
    if (m_working->GetProcessingFlags() & kDemosaicedFlag)
        return 1;
    if (m_height < xtrans::kMinHeight) {
        LogWarning("develop", "X-Trans demosaic: %d rows are too few (at least %d)", m_height,
                   xtrans::kMinHeight);
        return 0;
    }
    m_first = std::clamp(m_params->firstRow, 0, m_height);
    m_end = std::clamp(m_params->endRow, m_first, m_height);
    m_factors = bayer::BalanceFactors::From(m_params->channelGains);
    m_total = m_height;
    if (!ColorBalance(0))
        return 0;

    // The image's own bits when its rows follow each other exactly, else a copy.
    const std::size_t rowWords = std::size_t(m_width) * 4;
    // The job carries a bare pointer with a width and height but no stride, so the rows must lie
    // end to end from GetBits; padding or another row order calls for the copy.
    const bool ownBits = m_working->GetStride() == int(rowWords * sizeof(WORD)) &&
                         m_working->GetRow(0) == m_working->GetBits();
    std::vector<WORD> copy;
    if (!ownBits) {
        try {
            copy.resize(rowWords * std::size_t(m_height));
        } catch (const std::bad_alloc&) {
            LogError("develop", "X-Trans demosaic: no memory for a copy of %d x %d", m_width,
                     m_height);
            return 0;
        }
        for (int r = 0; r < m_height; ++r) {
            const WORD* row = reinterpret_cast<const WORD*>(m_working->GetRow(r));
            WORD* to = copy.data() + rowWords * std::size_t(r);
            for (int c = 0; c < m_width; ++c) {
                std::copy_n(row + 4 * c, 3, to + 4 * c);
                // The copy's fourth word is cleared, while the image keeps its own, because only
                // three words per pixel are copied back.
                to[4 * c + 3] = 0;
            }
        }
    }
    std::atomic<int> cancel{0};
    xtrans::Job job;
    job.height = m_height;
    job.width = m_width;
    job.pixels = ownBits ? m_bits : copy.data();
    job.cancel = &cancel;
    if (!xtrans::LmmseDemosaic(job, m_params->progress, m_params->progressUser))
        return 0;
    // Has to come before UndoColorBalance, which works on the image and not on the copy.
    if (!ownBits)
        for (int r = 0; r < m_height; ++r) {
            WORD* row = reinterpret_cast<WORD*>(m_working->GetRow(r));
            const WORD* from = copy.data() + rowWords * std::size_t(r);
            for (int c = 0; c < m_width; ++c)
                std::copy_n(from + 4 * c, 3, row + 4 * c);
        }
    return UndoColorBalance(0) ? 1 : 0;
}

namespace {

// The two histograms of one part of the 5 x 5 median's loop.
struct MedianHistograms {
    // Made once for each part of the loop and reused for its rows, so no two parts share a pair. A
    // failed allocation is caught in RunDemosaicRows, which then cancels the stage.
    std::vector<int> a = std::vector<int>(bayer::kHistogramInts);
    std::vector<int> b = std::vector<int>(bayer::kHistogramInts);
};

} // namespace

bayer::Mosaic CDemosaik::Frame() const {
    return bayer::Mosaic{m_bits, m_width, m_height, m_pattern};
}

bayer::Differences CDemosaik::Planes() const {
    return bayer::Differences{greenMinusRed, greenMinusBlue, 1, m_width};
}

bool CDemosaik::ColorBalance(int base) {
    // UndoColorBalance makes the same test and uses the same m_factors, so the two stay paired.
    if (!m_params->applyGains)
        return true;
    const bayer::Mosaic m = Frame();
    return RunDemosaicRows(*m_params, m_first, m_end, base, m_total, [&](int r) {
        bayer::ColorBalance(m, r, m_factors, bayer::kPipelineRules);
    });
}

bool CDemosaik::UndoColorBalance(int base) {
    if (!m_params->applyGains)
        return true;
    const bayer::Mosaic m = Frame();
    return RunDemosaicRows(*m_params, m_first, m_end, base, m_total,
                           [&](int r) { bayer::UndoColorBalance(m, r, m_factors); });
}

// Leaves out two rows at each end of the band, as the red and blue stages and EnhanceGreen do: for
// a band of 0 to 100 it runs rows 2 to 97.
bool CDemosaik::InterpolateGreen(int base) {
    const bayer::Mosaic m = Frame();
    const bayer::Differences d = Planes();
    return RunDemosaicRows(*m_params, m_first + 2, m_end - 2, base, m_total,
                           [&](int r) { bayer::InterpolateGreen(m, d, r, bayer::kPipelineRules); });
}

bool CDemosaik::InterpolateInterpolateRedAtBlueBlueAtRed(int base) {
    const bayer::Mosaic m = Frame();
    const bayer::Differences d = Planes();
    return RunDemosaicRows(*m_params, m_first + 2, m_end - 2, base, m_total, [&](int r) {
        bayer::InterpolateInterpolateRedAtBlueBlueAtRed(m, d, r);
    });
}

bool CDemosaik::InterpolateRedAndBlueAtGreen(int base) {
    const bayer::Mosaic m = Frame();
    const bayer::Differences d = Planes();
    return RunDemosaicRows(*m_params, m_first + 2, m_end - 2, base, m_total, [&](int r) {
        bayer::InterpolateRedAndBlueAtGreen(m, d, r, bayer::kPipelineRules);
    });
}

bool CDemosaik::EnhanceGreen(int base) {
    const bayer::Mosaic m = Frame();
    const bayer::Differences d = Planes();
    return RunDemosaicRows(*m_params, m_first + 2, m_end - 2, base, m_total,
                           [&](int r) { bayer::EnhanceGreen(m, d, r); });
}

bool CDemosaik::Median(int base) {
    const bayer::Mosaic m = Frame();
    const bayer::Differences d = Planes();
    // The plain list has no median, so the pipeline arrives here with level 1 or 2. Level 2 takes
    // the 5 x 5 filter, which needs the histograms and a wider margin: rows 7 to 92 of a band of
    // 100, against 5 to 94 for the 3 x 3 one.
    if (m_params->interpolation == 1)
        return RunDemosaicRows(*m_params, m_first + 5, m_end - 5, base, m_total,
                               [&](int r) { bayer::Median3x3(m, d, r); });
    return RunDemosaicRows<MedianHistograms>(
        *m_params, m_first + 7, m_end - 7, base, m_total,
        [&](int r, MedianHistograms& h) { bayer::Median5x5(m, d, r, h.a.data(), h.b.data()); });
}

// Visits every row of the band, including those the interior stages leave out, and is given the
// image without the difference planes.
bool CDemosaik::InterpolateBorder(int base) {
    const bayer::Mosaic m = Frame();
    return RunDemosaicRows(*m_params, m_first, m_end, base, m_total, [&](int r) {
        bayer::InterpolateBorder(m, r, m_end, 3, bayer::kPipelineRules);
    });
}
