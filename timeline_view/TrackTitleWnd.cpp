/*
 * Paints the column of track titles beside the track view and turns the mouse and drops on it into
 * track commands and document calls. A press on a button is only remembered, and takes effect when
 * the mouse is released on the same button; a height drag issues its command on each move instead.
 * Drags from outside arrive through the callbacks set in OnCreate and are passed on as media files
 * or as library items. Titles lie in content coordinates, so the vertical scroll is subtracted for
 * drawing and added for drops.
 */
#include "timeline_view/TrackTitleWnd.h"

#include "controls/DpiScale.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/DroppedMediaFiles.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TTrackTitle.h"
#include "editing/TrackCommands.h"
#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/GlobalMemory.h"
#include "settings/DragDropWnd.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "timeline_view/LibraryDropPayload.h"
#include "timeline_view/TrackViewer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Media-bin items, an overlay or annotation items, with at least one id.
bool IsAcceptedPayload(const std::vector<std::int32_t>& words) {
    // Kind, count and one id make three words. A block such as {kind, 0, 7} is refused too, since
    // its count announces no id.
    if (words.size() < 3 || words[1] < 1)
        return false;
    switch (words[0]) {
    case kDragKindMediaThumbnails:
    case kDragKindMediaList:
    case kDragKindOverlay:
    case kDragKindAnnotation:
        return true;
    default:
        return false;
    }
}

bool HasMediaFiles(const COleDataObject* data, std::vector<CString>* files = nullptr) {
    std::vector<CString> found;
    const bool any = data && GetDroppedMediaFiles(data, found) && !found.empty();
    // The answer was taken before this move empties the local list. The caller's list is replaced
    // even when the answer is false.
    if (files)
        *files = std::move(found);
    return any;
}

CString TrackText(const wchar_t* id, const wchar_t* fallback) {
    return GetMultiLanguage()->GetString(L"TrackViewer", id, fallback);
}

DROPEFFECT PassDropOn(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    // In MFC, -1 from the extended drop handler means it was not handled there, and the plain drop
    // handler, here OnDropCallback, is called next.
    return static_cast<DROPEFFECT>(-1);
}

} // namespace

CTrackTitleWnd::~CTrackTitleWnd() {
    // Destroying the window here, while this class's members still exist, lets OnDestroy revoke
    // the drop target that is one of them.
    DestroyWindow();
}

BOOL CTrackTitleWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
    if (!RegisterSimpleWindowClass(kTrackTitleClass))
        return FALSE;
    return CWnd::Create(kTrackTitleClass, L"", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

CTDocument* CTrackTitleWnd::Document() {
    return GetCurrentDocument();
}

// The track viewer is a sibling, found through the common parent by its control id. Null without a
// parent or when that id belongs to a window of another class.
CTrackViewer* CTrackTitleWnd::Viewer() const {
    CWnd* parent = GetParent();
    return dynamic_cast<CTrackViewer*>(parent ? parent->GetDlgItem(kTrackViewerId) : nullptr);
}

// Finds the shared pointer behind a raw one from a hit test, because the enable and lock commands
// take shared ownership. Only addresses are compared; the result is empty when the track is not
// among the document's children.
std::shared_ptr<CTTrack> CTrackTitleWnd::Held(CTDocument& document, const CTTrack* track) {
    for (int i = 0; i < document.GetChildCount(); ++i)
        if (document.GetChildAt(i).get() == track)
            return std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(i));
    return {};
}

int CTrackTitleWnd::MinimumTrackHeight() {
    return CDpiScale::ScaleXByStep(55);
}

int CTrackTitleWnd::MaximumTrackHeight() {
    // Thirty scaled steps above the minimum: 205 when scaling leaves 5 and 55 unchanged. Scaling
    // the step first and multiplying afterwards keeps the limit a whole number of steps above the
    // minimum.
    return 30 * CDpiScale::ScaleYByStep(5) + CDpiScale::ScaleXByStep(55);
}

int CTrackTitleWnd::HeightForPointer(int pointerY) const {
    // The bottom stays where it was at the press and the top edge follows the pointer. With the
    // bottom at 300 and limits of 55 and 205, a pointer at 180 gives 120, at 290 gives 55 and at
    // 20 gives 205.
    const int h = m_heightRect.bottom - pointerY;
    return std::max(MinimumTrackHeight(), std::min(h, MaximumTrackHeight()));
}

// --- window -----------------------------------------------------------------------------------

int CTrackTitleWnd::OnCreate(LPCREATESTRUCT cs) {
    // The drop target calls plain functions with a CWnd, so each callback casts it back to this
    // class, and does nothing or refuses when the cast fails.
    m_dropTarget.m_pfnDragEnter = &CTrackTitleWnd::OnDragEnterCallback;
    m_dropTarget.m_pfnDragOver = &CTrackTitleWnd::OnDragOverCallback;
    m_dropTarget.m_pfnDrop = &CTrackTitleWnd::OnDropCallback;
    m_dropTarget.m_pfnDragLeave = &CTrackTitleWnd::OnDragLeaveCallback;
    m_dropTarget.m_pfnDropEx = &PassDropOn;
    m_dropTarget.Register(this);
    return CWnd::OnCreate(cs);
}

void CTrackTitleWnd::OnDestroy() {
    // OLE registers drop targets by window handle, so this has to happen while the window still
    // exists.
    m_dropTarget.Revoke();
    CWnd::OnDestroy();
}

void CTrackTitleWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The separator line sits on the right edge and moves with the width, so the whole column is
    // repainted; UpdateWindow does it at once instead of waiting for the message queue.
    Invalidate(TRUE);
    UpdateWindow();
}

void CTrackTitleWnd::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    // Everything is drawn off screen and copied in one step, so the background fill never flickers
    // through. The empty client area has been turned away above, since it needs no buffer.
    CMemoryCanvas buffer(paint, client.Width(), client.Height());
    CDC& dc = buffer.DC();
    dc.FillSolidRect(client, CUITheme::GetColor059());
    if (const CTDocument* document = Document()) {
        const int scrollY = document->GetScrollY();
        for (int i = 0; i < document->GetChildCount(); ++i) {
            const auto* track = dynamic_cast<const CTTrack*>(document->GetChildAt(i).get());
            if (!track || track->GetType() != kElementTrack)
                continue;
            // A title wholly above or below the column changes none of its pixels.
            CRect drawn = track->GetTitle().GetDrawnBounds();
            // From content to window coordinates: at scroll 100 a title from 60 to 95 lands at -40
            // to -5 and is skipped.
            drawn.OffsetRect(0, -scrollY);
            if (drawn.bottom <= client.top || drawn.top >= client.bottom)
                continue;
            track->GetTitle().Draw(dc, scrollY, track->IsVirtual(), track->GetName());
        }
    }
    // Drawn after the titles, so that none of them covers the line.
    const int line = CDpiScale::ScaleX(1);
    dc.FillSolidRect(client.right - line, 0, line, client.Height(), CUITheme::GetColor027());
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
}

BOOL CTrackTitleWnd::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest != HTCLIENT)
        return Default() != 0;
    // The set-cursor message carries no position, so the pointer is read from the system and
    // converted for the edge test.
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(&point);
    const CTDocument* document = Document();
    const bool edge = document && document->IsOnTrackHeightEdge(point);
    ::SetCursor(::LoadCursor(nullptr, edge ? IDC_SIZENS : IDC_ARROW));
    return FALSE;
}

// --- mouse ------------------------------------------------------------------------------------

void CTrackTitleWnd::OnMouseMove(UINT flags, CPoint point) {
    CTDocument* document = Document();
    if (!document)
        return CWnd::OnMouseMove(flags, point);
    const bool captured = GetCapture() == this;
    // During a height drag the move ends here, without hover or tips. The command is issued on
    // each move, so the track grows under the pointer, and the column is redrawn immediately to
    // keep up.
    if (captured && m_pressMode == kPressHeight) {
        if (m_heightTrack) {
            IssueAdjustTrackHeightCommand(m_heightTrack, HeightForPointer(point.y));
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        return;
    }
    // Windows reports a leave only once per request, so OnMouseLeave clears the flag and the next
    // move asks again. A failed request leaves it at 0 and is retried on the next move.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        m_trackingLeave = TrackMouseEvent(&track) ? 1 : 0;
    }
    CTTrack* track = nullptr;
    if (document->HitTestTrackEnableButton(track, point)) {
        // Only entering the button repaints and shows a tip; further moves over it change nothing,
        // so the tip is not restarted with each pixel.
        if (!track->IsEnableToggleHovered()) {
            track->SetEnableToggleHovered(1);
            Invalidate(TRUE);
            // With the button held down the hover look still changes, but no tip appears.
            if (!captured) {
                // The tip names what a click would do, so an enabled track gets the text for
                // disabling it.
                if (track->IsEnabled())
                    ShowButtonTip(track->GetTitle().GetEnableToggleRect(),
                                  TrackText(L"IDS_TRACK_VIEWER_DISABLE_TRACK", L"Disable track"),
                                  TrackText(L"IDS_TRACK_VIEWER_MEDIA_LOCK",
                                            L"Media on this track will be locked and will not "
                                            L"show up") +
                                      L"\n" +
                                      TrackText(L"IDS_TRACK_VIEWER_MEDIA_OUTPUT",
                                                L"in the final output or preview."));
                else
                    ShowButtonTip(track->GetTitle().GetEnableToggleRect(),
                                  TrackText(L"IDS_TRACK_VIEWER_ENABLE_TRACK", L"Enable track"),
                                  TrackText(L"IDS_TRACK_VIEWER_MEDIA_EDITABLE",
                                            L"Media on this track will be editable and will show "
                                            L"up") +
                                      L"\n" +
                                      TrackText(L"IDS_TRACK_VIEWER_MEDIA_OUTPUT",
                                                L"in the final output or preview."));
            }
        }
    } else if (document->HitTestTrackLockButton(track, point)) {
        if (!track->IsLockToggleHovered()) {
            track->SetLockToggleHovered(1);
            Invalidate(TRUE);
            if (!captured) {
                if (track->IsLocked())
                    ShowButtonTip(track->GetTitle().GetLockToggleRect(),
                                  TrackText(L"IDS_TRACK_VIEWER_UNLOCK_TRACK", L"Unlock track"),
                                  TrackText(L"IDS_TRACK_VIEWER_UNLOCK_TRACK_FOR_EDITING",
                                            L"Media on this track will be unlocked for editing."));
                else
                    ShowButtonTip(track->GetTitle().GetLockToggleRect(),
                                  TrackText(L"IDS_TRACK_VIEWER_LOCK_TRACK", L"Lock track"),
                                  TrackText(L"IDS_TRACK_VIEWER_LOCK_TRACK_FOR_EDITING",
                                            L"Media on this track will be locked for editing."));
            }
        }
    } else {
        // Clearing the hover marks here is what lets a tip appear again the next time the pointer
        // enters a button.
        document->ClearTrackButtonHover();
        HideTip();
        Invalidate(TRUE);
    }
}

void CTrackTitleWnd::OnLButtonDown(UINT, CPoint point) {
    // The capture brings the release to this window even when the pointer has left it. It is taken
    // before the document check, and OnLButtonUp gives it back without a document too.
    SetCapture();
    HideTip();
    CTDocument* document = Document();
    if (!document)
        return;
    CTTrack* track = nullptr;
    if (document->HitTestTrackEnableButton(track, point)) {
        m_pressedTrack = track;
        m_pressMode = kPressEnable;
    }
    track = nullptr;
    if (document->HitTestTrackLockButton(track, point)) {
        m_pressedTrack = track;
        m_pressMode = kPressLock;
    }
    // The edge test is judged by the pointer alone, so it must start from null: a track left from
    // the button tests would begin a height drag. A hit on the edge replaces a button press found
    // above.
    track = nullptr;
    document->TrackHeightEdgeAt(track, point);
    if (track) {
        m_heightTrack = track;
        m_pressedTrack = track;
        // The rectangle is kept from the press and not read again, because HeightForPointer needs
        // a bottom that stays put while the height changes. Taking off the ruler's height makes
        // that bottom comparable with the pointer's y.
        m_heightRect = track->GetClientRect();
        m_heightRect.OffsetRect(0, -CTrackViewer::RulerHeight());
        m_pressMode = kPressHeight;
    }
}

void CTrackTitleWnd::OnLButtonUp(UINT, CPoint point) {
    HideTip();
    m_heightTrack = nullptr;
    m_heightRect.SetRectEmpty();
    CTDocument* document = Document();
    // If another window has taken the capture meanwhile, the press is dropped without a command.
    if (GetCapture() == this) {
        ReleaseCapture();
        CTTrack* enable = nullptr;
        CTTrack* lock = nullptr;
        // Without a document both answers are 0, so the branches below that dereference it are not
        // reached.
        const int onEnable = document ? document->HitTestTrackEnableButton(enable, point) : 0;
        const int onLock = document ? document->HitTestTrackLockButton(lock, point) : 0;
        // The release must hit the same button of the same track as the press, so sliding off
        // before letting go cancels the click.
        if (onEnable && m_pressMode == kPressEnable && enable == m_pressedTrack) {
            if (const std::shared_ptr<CTTrack> held = Held(*document, enable))
                IssueSetTrackEnableCommand(held, !held->IsEnabled());
        } else if (onLock && m_pressMode == kPressLock && lock == m_pressedTrack) {
            if (const std::shared_ptr<CTTrack> held = Held(*document, lock))
                IssueSetTrackLockCommand(held, !held->IsLocked());
        }
    }
    // Cleared on either path, so no raw track pointer from this press outlives the release.
    m_pressedTrack = nullptr;
    m_pressMode = kPressNone;
}

void CTrackTitleWnd::OnRButtonUp(UINT, CPoint point) {
    if (CTrackViewer* viewer = Viewer())
        viewer->PopupTrackMenu(0, point);
}

void CTrackTitleWnd::OnMouseLeave() {
    m_trackingLeave = 0;
    if (CTDocument* document = Document())
        document->ClearTrackButtonHover();
    HideTip();
    Invalidate(TRUE);
}

// --- tips -------------------------------------------------------------------------------------

void CTrackTitleWnd::ShowButtonTip(const CRect& button, const CString& title, const CString& body) {
    CTipWindow* tip = GetMainFrameTipWindow();
    if (!tip)
        return;
    const CTDocument* document = Document();
    // The button's rectangle is in content coordinates: a bottom of 340 at scroll 300 is y 40 in
    // the window, which is then converted to the screen.
    POINT corner{button.right, button.bottom - (document ? document->GetScrollY() : 0)};
    ClientToScreen(&corner);
    // The body goes before the title here, the reverse of this method's own parameters.
    ShowTipWindowText(tip, corner, body, title, 1000, 5000, 0);
}

void CTrackTitleWnd::HideTip() {
    HideTipWindowText(GetMainFrameTipWindow());
}

// --- drops ------------------------------------------------------------------------------------

DROPEFFECT CTrackTitleWnd::OnDragEnterCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                               CPoint point) {
    auto* self = dynamic_cast<CTrackTitleWnd*>(wnd);
    return self ? self->DragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CTrackTitleWnd::OnDragOverCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                              CPoint point) {
    auto* self = dynamic_cast<CTrackTitleWnd*>(wnd);
    return self ? self->DragOver(data, keyState, point) : DROPEFFECT_NONE;
}

BOOL CTrackTitleWnd::OnDropCallback(CWnd* wnd, COleDataObject* data, DROPEFFECT, CPoint point) {
    auto* self = dynamic_cast<CTrackTitleWnd*>(wnd);
    return self ? self->Drop(data, point) : FALSE;
}

void CTrackTitleWnd::OnDragLeaveCallback(CWnd* wnd) {
    if (auto* self = dynamic_cast<CTrackTitleWnd*>(wnd))
        self->DragLeave();
}

DROPEFFECT CTrackTitleWnd::DragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
    // Set before the data is examined, so it is 1 for refused data as well. It returns to 0 with a
    // drop, or when the drag leaves for somewhere other than the track viewer.
    m_externalDrag = 1;
    CDragDropWndManager* feedback = CDragDropWndManager::GetInstance();
    if (feedback && feedback->m_pDragWnd && feedback->m_pDragWnd->GetSafeHwnd())
        feedback->m_pDragWnd->ShowWindow(SW_HIDE);
    // Files need no drag state in the document; they are only read out again at the drop.
    if (HasMediaFiles(data))
        return DROPEFFECT_COPY;
    const std::vector<std::int32_t> payload = ReadLibraryPayload(data);
    CTDocument* document = Document();
    if (!document || !IsAcceptedPayload(payload))
        return DROPEFFECT_NONE;
    // The document must know the items before DragOver asks it to move them, so the drag is begun
    // first.
    document->BeginLibraryDrag(payload);
    return DragOver(data, keyState, point);
}

DROPEFFECT CTrackTitleWnd::DragOver(COleDataObject* data, DWORD keyState, CPoint point) {
    if (HasMediaFiles(data))
        return DROPEFFECT_COPY;
    CTDocument* document = Document();
    if (!document || !IsAcceptedPayload(ReadLibraryPayload(data)))
        return DROPEFFECT_NONE;
    // The pointer's x within this column stands for no time, so the left edge of the visible
    // content is used instead. The y is the content's: 50 in the window at scroll 120 is 170.
    document->DragLibraryOver(keyState,
                              POINT{document->GetScrollX(), point.y + document->GetScrollY()});
    return DROPEFFECT_COPY;
}

BOOL CTrackTitleWnd::Drop(COleDataObject* data, CPoint point) {
    CTDocument* document = Document();
    std::vector<CString> files;
    // Files are tried before library items, in the same order as in DragEnter and DragOver. They
    // go to x 0, the start of the content, on the row under the pointer.
    if (document && HasMediaFiles(data, &files)) {
        document->DropMediaOnTimeline(files, POINT{0, point.y + document->GetScrollY()});
    } else if (document && IsAcceptedPayload(ReadLibraryPayload(data))) {
        // The payload is read here only to decide; the items and their place come from the earlier
        // BeginLibraryDrag and DragLibraryOver calls.
        document->DropLibraryDrag();
    }
    m_externalDrag = 0;
    // The answer is TRUE even when neither kind of data was taken.
    return TRUE;
}

void CTrackTitleWnd::DragLeave() {
    CTrackViewer* viewer = Viewer();
    POINT cursor{};
    GetCursorPos(&cursor);
    // A drag that passes straight into the track viewer goes on there, so the document's drag
    // state and the flag are kept. Both the cursor and the window rectangle are in screen
    // coordinates.
    if (viewer && viewer->GetSafeHwnd()) {
        CRect area;
        viewer->GetWindowRect(&area);
        if (area.PtInRect(cursor))
            return;
    }
    m_externalDrag = 0;
    CTDocument* document = Document();
    if (!document)
        return;
    // The library drag is ended first, so that the layout and scroll range that follow are worked
    // out without it.
    document->LeaveLibraryDrag();
    document->NotifyTimelineLayoutChanged();
    if (viewer) {
        viewer->LayoutDocument();
        // The offset itself is unchanged; the 0 in lParam tells the frame that no drag may extend
        // the content any longer.
        if (CWnd* frame = AfxGetMainWnd())
            frame->SendMessage(kMsgSetTimelineScrollX, static_cast<WPARAM>(document->GetScrollX()),
                               0);
        viewer->Invalidate(CRect(0, 0, 0, 0), TRUE);
    }
}
