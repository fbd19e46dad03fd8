/*
 * Keeps the waveform and the drawing of a sound file. A probe's duration fixes how many peaks to
 * ask for, the decode service later calls DecodeWaveform on its worker, and readers take the
 * result through CopyPeaks. The order matters, since the decode reads the peak count that OnProbed
 * stored. The peaks and the sample store share m_peakMutex, while the decode state has its own
 * lock and wakes the waiting watchers at each change.
 */
#include "controls/UITheme.h"
#include "document/AudioInfoDecodeService.h"
#include "document/MediaInfo.h"
#include "document/TMedia.h"
#include "document/ThemePainting.h"
#include "document/Timeline.h"
#include "document/WaveformWatchers.h"
#include "engine_api/Engine.h"
#include "engine_api/StreamInfo.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "properties/WaveformSampleStore.h"

// A null format name becomes an empty string, so out.format can be used without a null test.
void FillFromStream(const QorVE::codecs::QorVEAudioStreamInfo& description, CSoundFacts& out) {
    out.duration = description.GetDuration();
    out.bitRate = description.GetBitRate();
    const LPCWSTR format = description.GetFormatName();
    out.format = format ? CString(format) : CString();
    out.channels = description.GetChannels();
    out.sampleRate = description.GetSampleRate();
}

CAudioInfo::CAudioInfo(const CString& path) : CMediaInfo(path, kMediaKindAudio) {
    m_lock.InitLocked();
    m_lock.Unlock();
}

void CAudioInfo::OnProbed(CMediaProbeResult& result) {
    SetPeakCountFromDuration(result.duration);
}

// A unit's detail is its minor pixels divided by its minor frames, compared by cross-multiplying
// to stay in integers. With a best of 10 pixels per 5 frames and a unit of 10 pixels per 1 frame,
// 10 * 5 = 50 beats 10 * 1 = 10, so the unit wins. On a tie the earlier unit stays. The table
// needs at least one unit, because unit 0 is the starting best.
void CAudioInfo::SetPeakCountFromDuration(double seconds) {
    // The zoom table runs from the most detailed level to the coarsest here, so the finest
    // unit is the one with the most pixels per frame rather than the table's last.
    const CTimeline& timeline = CTimeline::GetInstance();
    int finest = 0;
    for (int i = 1; i < timeline.GetUnitCount(); ++i) {
        const CTimelineUnit& unit = timeline.GetUnit(i);
        const CTimelineUnit& best = timeline.GetUnit(finest);
        if (static_cast<long long>(unit.GetMinorPixels()) * best.GetMinorFrames() >
            static_cast<long long>(best.GetMinorPixels()) * unit.GetMinorFrames())
            finest = i;
    }
    m_peakCount.store(timeline.GetUnit(finest).TimeToPixel(CTMedia::MediaDurationToTime(seconds)));
}

// The state is stored and the lock released before the wake, so a watcher that reads the state on
// waking finds the new value and m_lock free.
void CAudioInfo::SetDecodeState(int state) {
    m_lock.Lock();
    m_decodeState.store(state);
    m_lock.Unlock();
    // The watches of its clips that wait for the decode go on.
    CWaveformWatchers::Instance().Wake(static_cast<const CAudioInfo*>(this));
}

void CAudioInfo::DecodeWaveform(QorVE::IQorVideoEngine& engine,
                                QorVE::QorVETranscoderCallback* callback) {
    // An item queued again after its decode finished returns here, which keeps its peaks as they
    // are.
    if (GetDecodeState() == kAudioDecoded)
        return;
    SetDecodeState(kAudioDecoding);
    // A decode the engine abandons keeps what it delivered: the waveform simply ends there.
    if (!engine.DecodeAudioPeaks(GetPath().GetString(), GetPeakCount(), callback, &m_peakMutex,
                                 &m_peaks))
        LogWarning("document", "waveform decode of %s (item %d, %d peaks) ended early",
                   GetPath().ToUtf8().c_str(), GetId(), GetPeakCount());
    // Set after an early end too: the watchers are woken in either case, and a later call won't
    // decode the item again.
    SetDecodeState(kAudioDecoded);
}

bool CAudioInfo::QueueWaveformDecode(CAudioInfoDecodeService& service) {
    // weak_from_this gives an expired pointer when no shared_ptr owns the item. The service holds
    // items weakly, so it could never reach such an item when its turn came.
    std::weak_ptr<CAudioInfo> weak = weak_from_this();
    if (weak.expired()) {
        LogError("document", "waveform of %s: the item is not shared, no decode queued",
                 GetPath().ToUtf8().c_str());
        return false;
    }
    return service.QueueDecode(std::move(weak), GetId());
}

// Appends the peaks from index start to the end and leaves what out already holds. With 100 peaks,
// start 40 adds 60 of them, and start 100 or a negative start adds nothing. The engine gets the
// same mutex together with the vector, so a call during a decode returns the peaks delivered so
// far.
void CAudioInfo::CopyPeaks(std::int32_t start, std::vector<std::int32_t>& out) const {
    std::lock_guard<std::mutex> hold(m_peakMutex);
    if (start < 0 || static_cast<size_t>(start) >= m_peaks.size())
        return;
    out.insert(out.end(), m_peaks.begin() + start, m_peaks.end());
}

std::shared_ptr<CWaveformSampleStore> CAudioInfo::GetWaveformSampleStore(double scale, int cap) {
    std::lock_guard<std::mutex> hold(m_peakMutex);
    // A store that doesn't take this scale and cap is replaced, not changed. Whoever still holds
    // the old one keeps it alive through its own shared_ptr.
    if (!m_waveformStore || !m_waveformStore->Takes(scale, cap))
        m_waveformStore = std::make_shared<CWaveformSampleStore>(scale, cap);
    return m_waveformStore;
}

bool CAudioInfo::RefreshFileState() {
    return RefreshThrough(ListProber());
}

bool CAudioInfo::Load(int refresh) {
    return LoadThrough(ListProber(), refresh);
}

CString CAudioInfo::GetTooltipText() const {
    return TooltipFor({NameRow(), SizeRow(), DurationRow()});
}

void CAudioInfo::DrawThumbnail(CDC& dc, const CRect& imageRect) const {
    const CThemeImage* picture = CUITheme::GetAudioThumnailDefaultImage();
    if (!picture)
        return;
    const CSize size = picture->GetSize();
    // Centres the picture: 60 pixels wide in a 100 pixel rectangle, it starts (100 - 60) / 2 = 20
    // from the left. A picture larger than the rectangle gets a negative offset and extends past
    // both sides.
    BlendThemeFrame(dc, *picture, 0, imageRect.left + (imageRect.Width() - size.cx) / 2,
                    imageRect.top + (imageRect.Height() - size.cy) / 2, 255);
}

void CAudioInfo::DrawThumbnailItem(CDC& dc, int scroll) const {
    DrawThumbnailInOrder(dc, scroll, CUITheme::GetThumbnailAudioImage());
}

void CAudioInfo::DrawListItem(CDC& dc, int scroll) const {
    DrawListInOrder(dc, scroll, CUITheme::GetThumbnailAudioImage());
}

void CAudioInfo::DrawDragImage(CDC* dc, BOOL single, int count) {
    if (dc)
        DrawDragImageOfKind(*dc, single, count, CUITheme::GetThumbnailAudioImage(), 1);
}
