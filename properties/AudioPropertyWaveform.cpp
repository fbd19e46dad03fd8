// The waveform of a clip with sound: peaks delivered while the sound decodes, the outline of the
// visible part scaled by the volume envelope, and its fill on the track view.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TrackViewerLink.h"
#include "drawing/GdiplusHelpers.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "properties/AudioProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <cmath>

namespace {

// Holds a CSemaphoreLock for a scope; a failed wait leaves nothing to release.
class SemaphoreHold {
public:
    explicit SemaphoreHold(CSemaphoreLock& lock) : m_lock(lock), m_held(lock.Lock()) {}
    ~SemaphoreHold() {
        // Unlocking after a failed wait would release a count this object does not own.
        if (m_held)
            m_lock.Unlock();
    }
    // A copy would unlock the same semaphore a second time.
    SemaphoreHold(const SemaphoreHold&) = delete;
    SemaphoreHold& operator=(const SemaphoreHold&) = delete;

private:
    CSemaphoreLock& m_lock;
    bool m_held;
};

// A freeze in media time. BuildScreenPoints treats both of its ends as frozen.
struct MediaSpan {
    CTimeStamp begin;
    CTimeStamp end;
};

// The polygon's y for a column: the peak scaled by the envelope's percent, up from the bottom.
int ColumnY(int height, int percent, int peak, double pixelsPerUnit) {
    // With a height of 100, 50 %, a peak of 40 and one pixel per unit, the column is 20 high and y
    // is 80. Nothing is clamped: at 500 % the same peak gives y -100.
    return height - static_cast<int>(percent * (peak * pixelsPerUnit) * 0.01);
}

} // namespace

// Takes one delivery of decoded peaks. The store may be shared, so m_waveformCount records how
// many of its samples this clip may read; the other methods read up to that count.
void CAudioProperty::AppendWaveformSamples(const std::vector<std::int32_t>& samples, double scale,
                                           int cap, std::int32_t& counter) {
    SemaphoreHold hold(m_waveformLock);
    // A shared store of other peaks' scale is left for a list of this clip's own.
    if (!m_waveformStore || !m_waveformStore->Takes(scale, cap)) {
        m_waveformStore = std::make_shared<CWaveformSampleStore>(scale, cap);
        m_waveformCount = 0;
    }
    m_waveformCount = m_waveformStore->Append(samples, m_waveformCount, counter);
    // Advanced after Append, which needs the position where this delivery begins.
    counter += static_cast<std::int32_t>(samples.size());
}

void CAudioProperty::ShareWaveformSamples(std::shared_ptr<CWaveformSampleStore> store) {
    SemaphoreHold hold(m_waveformLock);
    // A clip that already counts samples keeps its own store, as its count would not fit another
    // one.
    if (m_waveformCount == 0 && store)
        m_waveformStore = std::move(store);
}

// Turns samples into one point per column, in two lists that run in step: the raw peaks, and the
// same columns scaled by the envelope. UpdateLinePoints can then follow the envelope without
// reading the samples again.
void CAudioProperty::BuildScreenPoints(double samplesPerPixel, double pixelsPerUnit) {
    const auto* clip = dynamic_cast<const CTMedia*>(GetClip());
    if (!clip)
        return;
    CTimeStamp v0;
    CTimeStamp v1;
    if (!clip->GetVisibleMediaRange(v0, v1))
        return;
    const double k = clip->GetSpeedFactor();
    const CTimelineUnit& zoom = rfpanel::Zoom();
    const int x0 = zoom.TimeToPixel(v0);
    const int width = zoom.TimeToPixel(v1) - x0;
    const int h = clip->GetBodyRect().Height();
    const double s = samplesPerPixel;

    std::vector<POINT> peaks;
    std::vector<POINT> polygon;
    int lastX = 0;
    {
        SemaphoreHold hold(m_waveformLock);
        // Without samples the outline from an earlier call stays as it is.
        if (m_waveformCount == 0)
            return;
        // The shared store is read in place: its lock is held while the columns are built.
        m_waveformStore->ReadFirst(m_waveformCount, [&](const CWaveformSample* samples,
                                                        std::size_t count) {
            const auto n = static_cast<long long>(count);
            std::vector<MediaSpan> freezes;
            if (const CPropertyController* controller = GetOwner();
                controller && controller->m_freezeFrameController)
                for (const auto& freeze : controller->m_freezeFrameController->GetFreezeFrames())
                    freezes.push_back(
                        {ToMediaTime(freeze->GetBegin()), ToMediaTime(freeze->GetEnd())});

            peaks.reserve(static_cast<size_t>(std::max(width, 0)));
            polygon.reserve(peaks.capacity());
            for (int i = 0; i < width; ++i) {
                // The columns are walked at the media's own pace and then placed by the speed: at
                // factor 2, columns 0 to 199 land on 0 to 99, two on each.
                const int column = static_cast<int>(i / k);
                int skip = 0;
                bool frozen = false;
                // The column's time only places it among the freezes.
                const CTimeStamp t =
                    freezes.empty() ? CTimeStamp() : v0.Plus(rfpanel::TimeOfPixels(i));
                // The early break relies on the freezes being in ascending order. Each freeze that
                // has passed adds its width to skip, because its columns used up no samples.
                for (const MediaSpan& freeze : freezes) {
                    if (t.IsBefore(freeze.begin))
                        break;
                    if (!t.IsAfter(freeze.end)) {
                        frozen = true;
                        break;
                    }
                    skip += zoom.TimeToPixel(freeze.end.Minus(freeze.begin));
                }
                if (frozen) {
                    peaks.push_back({column, h});
                    polygon.push_back({column, h});
                    continue;
                }
                // With 10 samples per pixel, x0 at 50, column 20 and 5 columns skipped, j is 15 *
                // 10 + 500 = 650, and the loudest of samples 640 to 650 becomes the peak.
                const auto j = static_cast<long long>((i - skip) * s + x0 * s);
                if (j >= n)
                    break; // the decode has not reached this column yet
                if (j < 0)
                    continue;
                const auto first = std::max<long long>(0, static_cast<long long>(j - s));
                int peak = 0;
                for (long long q = first; q <= j; ++q)
                    peak = std::max(peak, samples[q].amplitude);
                peaks.push_back({column, peak});
                // Finds the column's media time to look up the envelope there. The published copy
                // of the envelope is read, the one kept for other threads, while UpdateLinePoints
                // reads the points directly.
                const CTimeStamp tE = clip->ScaleBySpeed(rfpanel::TimeOfPixels(column), 1).Plus(v0);
                polygon.push_back(
                    {column, ColumnY(h, GetPublishedValueAt(tE), peak, pixelsPerUnit)});
                lastX = column;
            }
        });
    }
    // Called after the sample lock is released, so that lock and the screen points' mutex are not
    // held together here.
    SetScreenPoints(std::move(peaks), std::move(polygon), lastX, h);
}

// Recomputes the heights alone, from the stored peaks, so it is cheap enough to run on every mouse
// move of an envelope drag.
void CAudioProperty::UpdateLinePoints(double pixelsPerUnit) {
    const auto* clip = dynamic_cast<const CTMedia*>(GetClip());
    if (!clip)
        return;
    std::lock_guard<std::mutex> hold(m_screenPointsMutex);
    if (m_peakPoints.empty() || m_polygonPoints.empty())
        return;
    CTimeStamp v0;
    CTimeStamp v1;
    if (!clip->GetVisibleMediaRange(v0, v1))
        return;
    const int h = clip->GetBodyRect().Height();
    // The revision rises whenever a stored y really changes, here for the two closing points and
    // below for each column.
    m_screenPointsRevision += m_polygonPoints.front().y != h || m_polygonPoints.back().y != h;
    m_polygonPoints.front().y = h;
    m_polygonPoints.back().y = h;
    const size_t count = std::min(m_peakPoints.size(), m_polygonPoints.size());
    // The first and last entries are the closing points SetScreenPoints added on the bottom edge;
    // they carry no peak.
    for (size_t i = 1; i + 1 < count; ++i) {
        const POINT peak = m_peakPoints[i];
        const CTimeStamp tE = clip->ScaleBySpeed(rfpanel::TimeOfPixels(peak.x), 1).Plus(v0);
        const LONG y = ColumnY(h, GetValueAt(tE), peak.y, pixelsPerUnit);
        m_screenPointsRevision += m_polygonPoints[i].y != y ? 1 : 0;
        m_polygonPoints[i].y = y;
    }
}

double CAudioProperty::GetPixelsPerPercent() const {
    const CTElement* clip = GetClip();
    if (!clip)
        return 0.0;
    const CRect body = clip->GetBodyRect();
    // Pixels for one unit of amplitude: if ScaleY(100) yields 100, a body 60 pixels high gives
    // 0.6.
    return static_cast<double>(body.bottom - body.top) / CDpiScale::ScaleY(100);
}

void CAudioProperty::SetScreenPoints(std::vector<POINT> peaks, std::vector<POINT> polygon,
                                     int lastX, int height) {
    const auto close = [&](std::vector<POINT>& list) {
        // An empty list stays empty, which DrawWaveform and UpdateLinePoints take as nothing to
        // show.
        if (list.empty())
            return;
        // Two points on the bottom edge close the outline, so that the fill reaches down to it.
        list.insert(list.begin(), POINT{0, height});
        list.push_back({lastX, height});
    };
    close(peaks);
    close(polygon);
    const auto same = [](const std::vector<POINT>& a, const std::vector<POINT>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](POINT p, POINT q) { return p.x == q.x && p.y == q.y; });
    };
    std::lock_guard<std::mutex> hold(m_screenPointsMutex);
    // Equal points leave the revision alone, so a changed number means a changed picture.
    if (same(m_peakPoints, peaks) && same(m_polygonPoints, polygon))
        return;
    m_peakPoints = std::move(peaks);
    m_polygonPoints = std::move(polygon);
    ++m_screenPointsRevision;
}

std::uint64_t CAudioProperty::GetScreenPointsRevision() const {
    std::lock_guard<std::mutex> hold(m_screenPointsMutex);
    return m_screenPointsRevision;
}

void CAudioProperty::DrawWaveform(CDC& dc, POINT origin) {
    const CTElement* clip = GetClip();
    if (!clip)
        return;
    CRect paint = clip->ContentToClient(clip->GetBodyRect());
    paint.OffsetRect(-origin.x, -origin.y);
    CRect visible = paint;
    const CTDocument* document = clip->GetDocument();
    // An empty client window sets no limit; then the whole body is drawn.
    if (CRect client = document ? document->GetClientDrawWindow() : CRect();
        !client.IsRectEmpty()) {
        client.OffsetRect(-origin.x, -origin.y);
        visible.IntersectRect(&paint, &client);
    }
    if (visible.IsRectEmpty())
        return;
    {
        std::lock_guard<std::mutex> hold(m_screenPointsMutex);
        if (m_polygonPoints.empty())
            return; // nothing decoded yet
    }

    CDC canvas;
    CBitmap bitmap;
    // The bitmap is as wide as the visible part but as high as the whole body, because the
    // outline's columns start with the visible media range while its heights refer to the full
    // body.
    if (!canvas.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, visible.Width(), paint.Height()))
        return;
    CBitmap* previous = canvas.SelectObject(&bitmap);
    {
        std::lock_guard<std::mutex> hold(m_screenPointsMutex);
        // Checked again because the mutex was released in between and the list may have been
        // replaced.
        if (!m_polygonPoints.empty())
            FillPolygonInRoundRect(canvas, CRect(0, 0, visible.Width(), paint.Height()),
                                   CUITheme::GetColor106(), m_polygonPoints.data(),
                                   static_cast<int>(m_polygonPoints.size()), 255, /*fillMode=*/1);
    }
    // Skips the rows cut off at the top: with paint.top at -20 and visible.top at 0, copying
    // starts at row 20 of the bitmap.
    dc.AlphaBlend(visible.left, visible.top, visible.Width(), visible.Height(), &canvas, 0,
                  visible.top - paint.top, visible.Width(), visible.Height(),
                  *CUITheme::GetAlphaBlendFunction(255));
    // GDI does not delete a bitmap that is still selected, so the old one goes back in before both
    // objects are destroyed.
    canvas.SelectObject(previous);
}

// Returns a copy, so the caller can use the points after the mutex is released.
std::vector<POINT> CAudioProperty::GetPeakPoints() const {
    std::lock_guard<std::mutex> hold(m_screenPointsMutex);
    return m_peakPoints;
}

std::vector<POINT> CAudioProperty::GetPolygonPoints() const {
    std::lock_guard<std::mutex> hold(m_screenPointsMutex);
    return m_polygonPoints;
}

std::vector<CWaveformSample> CAudioProperty::GetWaveformSamples() {
    // Copies just the samples counted for this clip, even if the shared store holds more; without
    // a store the result is empty.
    SemaphoreHold hold(m_waveformLock);
    std::vector<CWaveformSample> copy;
    if (m_waveformStore)
        m_waveformStore->ReadFirst(m_waveformCount,
                                   [&](const CWaveformSample* samples, std::size_t n) {
                                       copy.assign(samples, samples + n);
                                   });
    return copy;
}
