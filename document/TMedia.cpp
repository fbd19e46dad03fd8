/*
 * Gives a clip that plays a media file its edge trimming, its engine and project data, and the
 * parts of its picture that clip kinds can share. Two spans are kept in step: m_begin to m_end on
 * the timeline, and m_inPoint to m_internalEnd inside the file, with ScaleBySpeed converting
 * lengths between them. Trimming changes both spans, and the engine cell and the visible media
 * range are worked out from them. The media item may be null, so the methods that read it test for
 * that and fall back on a default or on the stored name.
 */
#include "document/TMedia.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/EngineCell.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "document/Timeline.h"
#include "document/TrackViewerLink.h"
#include "drawing/GdiplusHelpers.h"
#include "engine_api/Cell.h"
#include "platform/mfc/DC.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cmath>

CTMedia::CTMedia(CTContainer* parent, CTDocument* document, CMediaInfo* item)
    : CTElement(parent, document), m_mediaInfo(item) {
    if (item) {
        m_name = item->GetPath();
        m_displayName = item->GetFileName();
    }
}

CTMedia::~CTMedia() = default;

CTimeStamp CTMedia::MediaDurationToTime(double seconds) {
    // The negated test also catches NaN, for which the comparison is false, so zero, negative and
    // NaN lengths give the zero time.
    if (!(seconds > 0.0))
        return CTimeStamp();
    // Beyond the range of a frame count the file is as long as a time can be. The frames come
    // from the fraction of the true length, taken before the seconds are capped.
    constexpr std::int32_t kMaxWholeSeconds = (2147483647 - 29) / 30;
    // Only positive infinity is left to catch here; converting it to an integer below would be
    // undefined.
    if (!std::isfinite(seconds))
        return CTimeStamp(kMaxWholeSeconds, 0);
    const double whole = std::floor(seconds);
    // 12.5 seconds gives 12 whole seconds and 0.5 * 30 = 15 frames. The cap keeps the frame number
    // below the rate of 30.
    const int frames = std::min(static_cast<int>((seconds - whole) * 30.0), 29);
    return CTimeStamp(static_cast<std::int32_t>(std::min(whole, double{kMaxWholeSeconds})), frames);
}

void CTMedia::TrimTo(int atBegin, const CTimeStamp& t) {
    const CTimeStamp one = CTimeStamp::OneFrame();
    // With free duration there is no file length to respect, so the media point on the dragged
    // side is reset to zero and only the timeline edge is clamped. For a clip from 10 s to 20 s,
    // dragging the begin to 25 s leaves it one frame before 20 s.
    if (HasFreeDuration()) {
        if (atBegin) {
            const CTimeStamp b = t.IsBefore(m_end) ? t : m_end.Minus(one);
            SetInPoint(CTimeStamp());
            SetBegin(b);
        } else {
            const CTimeStamp e = t.IsAfter(m_begin) ? t : m_begin.Plus(one);
            SetInternalEnd(CTimeStamp());
            SetEnd(e);
        }
        return;
    }
    if (!atBegin) {
        CTimeStamp e;
        // Moving the end inward, or leaving it, recomputes the internal end from the in-point and
        // the new length. The flag 1 turns a timeline length into a media length, and 0 turns it
        // back.
        if (!t.IsAfter(m_end)) {
            e = t.IsAfter(m_begin) ? t : m_begin.Plus(one);
            SetInternalEnd(m_inPoint.Plus(ScaleBySpeed(e.Minus(m_begin), 1)));
        } else {
            const CTimeStamp d =
                MediaDurationToTime(m_mediaInfo ? m_mediaInfo->GetDuration() : 0.0);
            // The room is the unused tail of the file, measured in timeline time so that it
            // compares with the wanted growth. If the media runs at twice timeline speed and 6 s
            // of file are left, the room is 3 s, and a drag of 5 s moves the end by 3 s.
            CTimeStamp room = ScaleBySpeed(d.Minus(m_internalEnd), 0);
            // The internal end can already lie past the known duration. Without this the end edge
            // would jump back when dragged outward.
            if (room.IsBefore(CTimeStamp()))
                room = CTimeStamp();
            const CTimeStamp wanted = t.Minus(m_end);
            if (!wanted.IsAfter(room)) {
                SetInternalEnd(m_internalEnd.Plus(ScaleBySpeed(wanted, 1)));
                e = t;
            } else {
                e = m_end.Plus(room);
                // The exact duration is stored rather than a scaled sum, so rounding in the speed
                // conversion cannot leave the media end beside the end of the file.
                SetInternalEnd(d);
            }
        }
        SetEnd(e);
        return;
    }
    CTimeStamp b;
    if (!t.IsBefore(m_begin)) {
        b = t.IsBefore(m_end) ? t : m_end.Minus(one);
        // Counted back from the internal end, which stays fixed while the begin moves, just as the
        // in-point stays fixed while the end moves.
        SetInPoint(m_internalEnd.Minus(ScaleBySpeed(m_end.Minus(b), 1)));
    } else {
        // What can be won at the front is the media before the in-point. With an in-point of zero
        // there is none and the begin stays where it is.
        const CTimeStamp room = ScaleBySpeed(m_inPoint, 0);
        const CTimeStamp wanted = m_begin.Minus(t);
        if (!wanted.IsAfter(room)) {
            SetInPoint(m_inPoint.Minus(ScaleBySpeed(wanted, 1)));
            b = t;
        } else {
            SetInPoint(CTimeStamp());
            b = m_begin.Minus(room);
        }
    }
    SetBegin(b);
}

void CTMedia::FillEngineCell(QorVE::layer::QorVECell& cell) {
    if (QorVE::layer::QorVECellMedia* media = cell.GetCellMedia()) {
        media->SetPath(m_name.GetString());
        media->SetInPoint(ToEngineTime(m_inPoint));
        // This is the stretch of file used, which differs from the clip's timeline length when a
        // speed change is in force.
        media->SetDuration(ToEngineTime(m_internalEnd.Minus(m_inPoint)));
    }
    CTElement::FillEngineCell(cell);
}

void CTMedia::WriteJson(Json::Value& object, int fileNamesOnly) const {
    CTElement::WriteJson(object, fileNamesOnly);
    Json::Value file(Json::objectValue);
    if (m_mediaInfo) {
        file["filename"] =
            (fileNamesOnly ? m_mediaInfo->GetFileName() : m_mediaInfo->GetPath()).ToUtf8();
        file["size"] = Json::UInt64(m_mediaInfo->GetFileSize());
        file["lastmodification"] = FormatModifiedTime(m_mediaInfo->GetModificationTime()).ToUtf8();
    } else {
        // Without an item the stored path still names the file, and the size and date are written
        // as 0 and an empty string so that the object has the same keys in both cases.
        file["filename"] = (fileNamesOnly ? GetFileNamePart(m_name) : m_name).ToUtf8();
        file["size"] = Json::UInt64(0);
        file["lastmodification"] = "";
    }
    object["attributesMediaFile"] = std::move(file);
}

void CTMedia::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                       const CString& projectPath) {
    CTElement::ReadJson(object, reporter, context, projectPath);
}

void CTMedia::ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                         const CString& projectPath) {
    const CString path = projectPath;
    CTElement::ReadJsonV3(object, reporter, context, path);
}

int CTMedia::GetMediaId() const {
    return m_mediaInfo ? m_mediaInfo->GetId() : -1;
}

CString CTMedia::GetTooltipText() const {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    CString labels[4] = {
        language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_NAME", L"Name:"),
        language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_START_TIME", L"Start time:"),
        language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:"),
        language->GetString(L"MediaElement", L"IDS_MEDIA_ELEMENT_MEDIA_TYPE", L"Media type:"),
    };
    // The padding width is taken from the translated labels, not fixed. With the English fallbacks
    // the longest has 11 characters, so "Name:" gets six spaces before the two that separate the
    // columns.
    int width = 0;
    for (const CString& label : labels)
        width = std::max(width, label.GetLength());
    const CString values[4] = {m_displayName, FormatTimeCode(m_begin),
                               FormatTimeCode(m_end.Minus(m_begin)), GetTypeDisplayName()};
    CString text;
    for (int i = 0; i < 4; ++i) {
        if (i)
            text += L"\n";
        text += PadRightWithSpaces(width, labels[i]) + L"  " + values[i];
    }
    return text;
}

void CTMedia::LayoutThumbnailRect() {
    if (!m_mediaInfo || m_mediaInfo->GetLoadState() != MediaLoadState::Loaded) {
        m_thumbnailRect.SetRectEmpty();
        return;
    }
    const int boxH = CDpiScale::ScaleXByStep(55) - CDpiScale::ScaleYByStep(15);
    const int boxW = boxH * 16 / 9;
    const int w = m_mediaInfo->GetThumbnailWidth();
    const int h = m_mediaInfo->GetThumbnailHeight();
    if (w <= 0 || h <= 0) {
        m_thumbnailRect.SetRectEmpty();
        return;
    }
    // The smaller ratio keeps the picture's proportions and fits both sides. In a 71 by 40 box, a
    // thumbnail of 142 by 40 gives min(0.5, 1.0) and becomes 71 by 20. The sizes were tested
    // above, so neither division is by zero.
    const double scale = std::min(static_cast<double>(boxW) / w, static_cast<double>(boxH) / h);
    const int thumbW = static_cast<int>(w * scale);
    const int thumbH = static_cast<int>(h * scale);
    int available = m_height;
    if (!m_layerStripRect.IsRectEmpty())
        available -= m_layerStripRect.Height();
    if (!m_propertyRowsRect.IsRectEmpty())
        available -= m_propertyRowsRect.Height();
    const int left = m_x + CDpiScale::ScaleXByStep(6);
    const int top = m_y + (available - thumbH) / 2;
    m_thumbnailRect = CRect(left, top, left + thumbW, top + thumbH);
}

bool CTMedia::GetVisibleMediaRange(CTimeStamp& from, CTimeStamp& to) const {
    const CTDocument* document = OwningDocument();
    const CRect window = document ? document->GetDrawWindow() : CRect();
    if (window.IsRectEmpty())
        return false;
    const CTimelineUnit& unit = CTimeline::GetInstance().GetCurrentUnit();
    CTimeStamp windowStart;
    CTimeStamp windowEnd;
    unit.PixelToTime(windowStart, window.left, 1);
    unit.PixelToTime(windowEnd, window.right, 1);
    if ((m_begin.IsBefore(windowStart) && m_end.IsBefore(windowStart)) ||
        (m_begin.IsAfter(windowEnd) && m_end.IsAfter(windowEnd)))
        return false;
    const CTimeStamp first = m_begin.IsAfter(windowStart) ? m_begin : windowStart;
    const CTimeStamp last = m_end.IsBefore(windowEnd) ? m_end : windowEnd;
    // The offset into the clip is scaled to media time and added to the in-point. At normal speed,
    // a clip beginning at 10 s with an in-point of 4 s, seen from 12 s on, starts at media time 6
    // s.
    from = m_inPoint.Plus(ScaleBySpeed(first.Minus(m_begin), 1));
    to = m_inPoint.Plus(ScaleBySpeed(last.Minus(m_begin), 1));
    return true;
}

void CTMedia::AddLook(CClipLook& look) const {
    look.Add(m_missing);
    look.Add(m_thumbnailRect);
    look.Add(m_nameRect);
    look.AddText(m_displayName);
}

void CTMedia::Draw(CDC& dc, POINT origin) {
    DrawSelectionBorder(dc, origin);
}

void CTMedia::DrawName(CDC& dc, POINT origin) {
    CRect rect = ContentToClient(m_nameRect);
    rect.OffsetRect(-origin.x, -origin.y);
    // A null theme font leaves the DC's own font in use, and then there is nothing to select back
    // at the end. The colour and background mode are put back too, because the DC belongs to the
    // caller.
    CFont* previousFont = CUITheme::FontArial13 ? dc.SelectObject(CUITheme::FontArial13) : nullptr;
    const COLORREF previousColor = dc.SetTextColor(RGB(200, 200, 200));
    const int previousMode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_displayName, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColor);
    if (previousFont)
        dc.SelectObject(previousFont);
}

void CTMedia::DrawMissingMedia(CDC& dc, POINT origin) {
    const CThemeImage* image = CUITheme::GetMissingMediaEffectImage();
    if (!image || !image->GetBitmap())
        return;
    const CSize tile = image->GetSize();
    const CTDocument* document = OwningDocument();
    const CRect client = GetClientRect();
    const CRect window = document ? document->GetClientDrawWindow() : CRect();
    const CRect viewRect = window.IsRectEmpty() ? client : window;
    const int corner = 2 * CDpiScale::ScaleXByStep(3);

    CRect fill = client;
    if (client.left < viewRect.left && tile.cx > 0) {
        // Start on a tile boundary of the timeline, far enough left that the rounded corner
        // lies outside the window.
        const int scrollX = document ? document->GetScrollX() : 0;
        const int start = viewRect.left + scrollX;
        const int a = ((start % tile.cx) + tile.cx) % tile.cx;
        // With 64 pixel tiles, a corner of 6, a view left of 0 and a scroll of 100, a is 36 and
        // the fill starts at -36, which is timeline pixel 64. At a scroll of 130, a is 2, less
        // than the corner, so one more tile is taken and the fill starts at -66, again timeline
        // pixel 64. The double modulo above keeps a from going negative.
        fill.left = start - a - (a < corner ? tile.cx : 0) - scrollX;
    }
    // Cutting the fill just beyond the view also keeps the bitmap below near the size of the
    // window, however long the clip is.
    if (client.right > viewRect.right)
        fill.right = viewRect.right + corner;
    fill.OffsetRect(-origin.x, -origin.y);
    if (fill.IsRectEmpty())
        return;

    CDC pattern;
    CBitmap bitmap;
    if (!pattern.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, fill.Width(), fill.Height()))
        return;
    CBitmap* previous = pattern.SelectObject(&bitmap);
    GdiplusFillTextureRounded(pattern, CRect(0, 0, fill.Width(), fill.Height()),
                              image->GetBitmap());
    dc.AlphaBlend(fill.left, fill.top, fill.Width(), fill.Height(), &pattern, 0, 0, fill.Width(),
                  fill.Height(), *CUITheme::GetAlphaBlendFunction(100));
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // before the two objects are destroyed.
    pattern.SelectObject(previous);
}
