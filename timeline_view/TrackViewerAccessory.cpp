/*
 * Builds the strip's slider, flag icon and button, lays them out from left to right and paints the
 * background and borders behind them. A slider move arrives as a message, and its handler stores
 * the factor in the current document and has the document apply it. Creation runs the other way:
 * it takes the document's factor into the slider. The controls exist only once OnCreate has run,
 * and Layout works from the sizes they have at that moment, so each size message places them
 * again. Hover and leave messages from the button show and hide a tip in the main frame's tip
 * window.
 */
#include "timeline_view/TrackViewerAccessory.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "editing/TrackCommands.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/win/Log.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}

} // namespace

BEGIN_MESSAGE_MAP(CTrackViewerAccessory, CWnd)
ON_MESSAGE(WM_RFSLIDER_POSITION, OnTrackHeightChanged)
ON_MESSAGE(WM_ROUNDBUTTON_HOVER, OnButtonHover)
ON_MESSAGE(WM_ROUNDBUTTON_LEAVE, OnButtonLeave)
ON_COMMAND(kAddTrackButtonId, OnAddTrack)
END_MESSAGE_MAP()

CTrackViewerAccessory::~CTrackViewerAccessory() {
    // The window goes down while the slider and button members still exist. Left to the base class
    // destructor, it would be destroyed after these members are gone.
    DestroyWindow();
}

BOOL CTrackViewerAccessory::Create(CWnd* parent, const RECT& rect, UINT id) {
    if (!RegisterSimpleWindowClass(kTrackViewerAccessoryClass))
        return FALSE;
    return CWnd::Create(kTrackViewerAccessoryClass, L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CTrackViewerAccessory::TrackHeightForFactor(int factor) {
    // The height falls as the factor rises: at 100 % factor 20 gives 55 + 5 * (30 - 20) = 105. The
    // step of 5 is scaled before it is multiplied, so neighbouring factors always differ by the
    // same number of pixels.
    factor = std::clamp(factor, 0, 30);
    return CDpiScale::ScaleXByStep(55) + CDpiScale::ScaleYByStep(5) * (30 - factor);
}

int CTrackViewerAccessory::OnCreate(LPCREATESTRUCT cs) {
    if (!m_slider.GetSafeHwnd()) {
        // Upright: the flag icon and the button sit beside it in the narrow strip.
        const StripImage filled = StripImage::Of(CUITheme::GetTrackSliderChannelTopImage());
        const StripImage empty = StripImage::Of(CUITheme::GetTrackSliderChannelBottomImage());
        const StripImage thumb = StripImage::Of(CUITheme::GetTrackSliderButtonSmallImage());
        m_slider.SetSkin(CUITheme::GetColor056(), filled.bitmap, empty.bitmap, thumb.bitmap,
                         thumb.size, filled.size, FALSE);
        if (!m_slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, CRect(0, 0, SX(20), SX(42)),
                             this, kTrackHeightSliderId))
            LogError("timeline", "the track-height slider could not be made");
        m_slider.SetRange(0, 30, FALSE);
        // Without a document the slider shows the member's own value, 30 on a fresh object, which
        // stands for the lowest track height.
        if (const CTDocument* document = GetCurrentDocument())
            m_heightFactor = std::clamp(document->GetTrackHeightFactor(), 0, 30);
        m_slider.SetPosition(m_heightFactor);
    }
    m_icon = CUITheme::GetSliderFlagImage();
    m_button = CUITheme::GetTrackAddImage();
    if (!m_addTrack.GetSafeHwnd()) {
        // Created with an empty rectangle; Layout gives the button its place and its frame size.
        if (!m_addTrack.Create(L"Add Track", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                               CRect(0, 0, 0, 0), this, kAddTrackButtonId))
            LogError("timeline", "the Add Track button could not be made");
        m_addTrackTip = GetMultiLanguage()->GetString(L"TrackViewer", L"IDS_TRACK_VIEWER_ADD_TRACK",
                                                      L"Add a track");
        const StripImage strip = StripImage::Of(m_button);
        m_addTrack.SetImage(FALSE, strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                            CUITheme::GetColor056(), m_addTrackTip, 0);
    }
    return CWnd::OnCreate(cs);
}

void CTrackViewerAccessory::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Layout has to run before the repaint, because OnPaint draws the icon at the rectangle
    // computed there.
    Layout();
    Invalidate(TRUE);
    UpdateWindow();
}

void CTrackViewerAccessory::Layout() {
    CRect client;
    GetClientRect(&client);
    const int h = client.Height();
    // x runs from left to right. With a slider 20 wide at 100 % the icon starts at 12 + 20 + 4 =
    // 36.
    int x = SX(12);
    if (m_slider.GetSafeHwnd()) {
        CRect slider;
        m_slider.GetWindowRect(&slider);
        m_slider.MoveWindow(x, (h - slider.Height()) / 2, slider.Width(), slider.Height());
        x += slider.Width() + SX(4);
    }
    // Without an icon the rectangle is empty: OnPaint skips it and the button moves up to where
    // the icon would begin, plus its gap.
    const CSize icon = m_icon ? m_icon->GetSize() : CSize(0, 0);
    const int top = (h - icon.cy) / 2;
    m_iconRect = CRect(x, top, x + icon.cx, top + icon.cy);
    if (m_addTrack.GetSafeHwnd()) {
        const int w = m_addTrack.GetFrameWidth();
        const int bh = m_addTrack.GetFrameHeight();
        m_addTrack.MoveWindow(m_iconRect.right + SX(12), (h - bh) / 2, w, bh);
    }
}

void CTrackViewerAccessory::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    // OnEraseBkgnd clears nothing, so the whole client area is filled here off-screen and copied
    // in one go, which avoids flicker.
    CMemoryCanvas buffer(paint, client.Width(), client.Height());
    CDC& dc = buffer.DC();
    dc.FillSolidRect(client, CUITheme::GetColor056());
    const int line = CDpiScale::ScaleX(1);
    dc.FillSolidRect(0, client.bottom - line, client.Width(), line, CUITheme::GetColor027());
    dc.FillSolidRect(client.right - line, 0, line, client.Height(), CUITheme::GetColor027());
    if (m_icon && m_icon->GetBitmap() && !m_iconRect.IsRectEmpty())
        StripImage::Of(m_icon).DrawFrame(dc, 0, m_iconRect.left, m_iconRect.top,
                                         *CUITheme::GetAlphaBlendFunction(255));
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
}

LRESULT CTrackViewerAccessory::OnTrackHeightChanged(WPARAM factor, LPARAM updateSlider) {
    // The cast to int comes before the clamp, so a negative number passed through the unsigned
    // WPARAM ends up as 0 and not as 30.
    const int level = std::clamp(static_cast<int>(factor), 0, 30);
    if (CTDocument* document = GetCurrentDocument()) {
        document->SetTrackHeightFactor(level);
        document->ApplyTrackHeightFactor();
    }
    if (updateSlider) {
        m_heightFactor = level;
        m_slider.SetPosition(level);
    }
    return 1;
}

LRESULT CTrackViewerAccessory::OnButtonHover(WPARAM control, LPARAM) {
    // The pointer from the message is only compared with the button's address, never read through.
    auto* button = reinterpret_cast<CWnd*>(control);
    if (button != &m_addTrack || !m_addTrack.GetSafeHwnd())
        return 1;
    CRect rect;
    m_addTrack.GetWindowRect(&rect);
    if (CTipWindow* tip = GetMainFrameTipWindow())
        ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, m_addTrackTip, L"", 500, 5000, 0);
    return 1;
}

LRESULT CTrackViewerAccessory::OnButtonLeave(WPARAM, LPARAM) {
    HideTipWindowText(GetMainFrameTipWindow());
    return 1;
}

void CTrackViewerAccessory::OnAddTrack() {
    if (CTDocument* document = GetCurrentDocument())
        document->AddNewTrack();
}
