/*
 * Builds a row of image buttons and a zoom slider from one table, places them from left to right,
 * and turns their commands into calls on the current document, its clipboards and the timeline
 * scale. Undo and redo are sent up to the parent pane, and scroll requests go to the main frame.
 * Zooming by button, by slider or by wheel ends in one function, which changes the slider, the
 * scale and the stored option together. The controls are made when the window is created and
 * placed at each size message, which also sets the separator rectangles that painting reads. A
 * control that could not be made has no window handle, and the other methods pass over it by that
 * test.
 */
#include "app/EditToolbarWnd.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "editing/CommandHistory.h"
#include "editing/CopyPasteController.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

namespace {

// The layout uses the by-step scale throughout; the margins of the seek commands use the plain
// ScaleX instead.
int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

using ImageGetter = CThemeImage* (*)();

// One row of the button table. The image is kept as a getter and not as a pointer, so the theme is
// asked only when the button is created, not while static data is set up.
struct ButtonSpec {
    UINT command;
    const wchar_t* text;
    ImageGetter image;
    // The key looked up under "EditToolbar" in the language texts; the English tip in the next
    // field is handed along as the fallback.
    const wchar_t* tipId;
    const wchar_t* tip;
    // The gap after the button, unscaled; a separator follows a gap of 16.
    int gapAfter;
};

// In the toolbar's order, left to right.
const ButtonSpec kButtons[CEditToolbarWnd::kButtonCount] = {
    {kCmdEditZoomOut, L"Zoom out", &CUITheme::GetTrackZoomoutImage, L"IDS_EDIT_TOOLBAR_ZOOMOUT",
     L"Zoom out (Ctrl+Shift+Minus(-))", 0},
    {kCmdEditZoomIn, L"Zoom in", &CUITheme::GetTrackZoominImage, L"IDS_EDIT_TOOLBAR_ZOOMIN",
     L"Zoom in (Ctrl+Shift+Plus(+))", 16},
    {kCmdEditUndo, L"Undo", &CUITheme::GetTrackUndoImage, L"IDS_EDIT_TOOLBAR_UNDO",
     L"Undo (Ctrl+Z)", 8},
    {kCmdEditRedo, L"Redo", &CUITheme::GetTrackRedoImage, L"IDS_EDIT_TOOLBAR_REDO",
     L"Redo (Ctrl+Y)", 16},
    {kCmdEditSplit, L"Split", &CUITheme::GetTrackSplitImage, L"IDS_EDIT_TOOLBAR_SPLIT",
     L"Split (Ctrl+Shift+S)", 8},
    {kCmdEditCut, L"Cut", &CUITheme::GetTrackCutImage, L"IDS_EDIT_TOOLBAR_CUT", L"Cut (Ctrl+X)", 8},
    {kCmdEditCopy, L"Copy", &CUITheme::GetTrackCopyImage, L"IDS_EDIT_TOOLBAR_COPY",
     L"Copy (Ctrl+C)", 8},
    {kCmdEditPaste, L"Paste", &CUITheme::GetTrackPasteImage, L"IDS_EDIT_TOOLBAR_PASTE",
     L"Paste (Ctrl+V)", 16},
    {kCmdEditSeekSelectionStart, L"Seek to left selection slider", &CUITheme::GetTrackSeekLeftImage,
     L"IDS_EDIT_TOOLBAR_SELSTARTSLIDER", L"Seek to left selection slider", 8},
    {kCmdEditSeekSelectionEnd, L"Seek to right selection slider", &CUITheme::GetTrackSeekRightImage,
     L"IDS_EDIT_TOOLBAR_SELENDSLIDER", L"Seek to right selection slider", 8},
    {kCmdEditSeekPlayhead, L"Seek to Playhead", &CUITheme::GetTrackSeekPlayheadImage,
     L"IDS_EDIT_TOOLBAR_SELPLAYSLIDER", L"Seek to Playhead", 16},
    {kCmdEditPlayheadHome, L"Move playhead to the start of the timeline",
     &CUITheme::GetTrackFrameHomeImage, L"IDS_EDIT_TOOLBAR_FRAME_HOME",
     L"Move playhead to the start of the timeline (Ctrl+Home)", 8},
    {kCmdEditPlayheadEnd, L"Move playhead to the end of the timeline",
     &CUITheme::GetTrackFrameEndImage, L"IDS_EDIT_TOOLBAR_FRAME_END",
     L"Move playhead to the end of the timeline (Ctrl+End)", 0},
};

// A slider position is a level index of the timeline scale, so the last position is one less than
// the level count.
constexpr int kZoomMin = 0;
constexpr int kZoomMax = CTimeline::kLevelCount - 1;

// The main frame, which takes the document-changed message and the scroll requests.
CWnd* MainFrame() {
    // A frame object without a window counts as no frame, so callers have only null to test.
    CWnd* frame = AfxGetMainWnd();
    return frame && frame->GetSafeHwnd() ? frame : nullptr;
}

// Posted, not sent: the running command finishes before the frame handles the change.
void PostDocumentChanged() {
    if (CWnd* frame = MainFrame())
        frame->PostMessage(kMsgDocumentChanged);
}

} // namespace

// Each button is created with its command as its control id, so a new button needs a table row, an
// enum entry in the same place and a line here.
BEGIN_MESSAGE_MAP(CEditToolbarWnd, CWnd)
ON_COMMAND(kCmdEditZoomOut, OnZoomOut)
ON_COMMAND(kCmdEditZoomIn, OnZoomIn)
ON_COMMAND(kCmdEditUndo, OnUndo)
ON_COMMAND(kCmdEditRedo, OnRedo)
ON_COMMAND(kCmdEditSplit, OnSplit)
ON_COMMAND(kCmdEditCut, OnCut)
ON_COMMAND(kCmdEditCopy, OnCopy)
ON_COMMAND(kCmdEditPaste, OnPaste)
ON_COMMAND(kCmdEditSeekSelectionStart, OnSeekSelectionStart)
ON_COMMAND(kCmdEditSeekSelectionEnd, OnSeekSelectionEnd)
ON_COMMAND(kCmdEditSeekPlayhead, OnSeekPlayhead)
ON_COMMAND(kCmdEditPlayheadHome, OnPlayheadHome)
ON_COMMAND(kCmdEditPlayheadEnd, OnPlayheadEnd)
ON_MESSAGE(WM_RFSLIDER_POSITION, OnZoomSliderChanged)
ON_MESSAGE(WM_HSCROLL, OnHScroll)
ON_MESSAGE(WM_RFBUTTON_HOVER, OnButtonHover)
ON_MESSAGE(WM_RFBUTTON_LEAVE, OnButtonLeave)
END_MESSAGE_MAP()

CEditToolbarWnd::CEditToolbarWnd() = default;

// The handle tests let this run for a toolbar whose window, slider or buttons were never made.
CEditToolbarWnd::~CEditToolbarWnd() {
    // The slider first, then the buttons from the last to the first.
    if (m_zoomSlider.GetSafeHwnd())
        m_zoomSlider.DestroyWindow();
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it)
        if (it->GetSafeHwnd())
            it->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

// The controls are made during this call, because creating the window runs OnCreate.
BOOL CEditToolbarWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

// An index outside the table gives 0, which is no command of this toolbar.
UINT CEditToolbarWnd::CommandOf(int index) {
    return index >= 0 && index < kButtonCount ? kButtons[index].command : 0;
}

int CEditToolbarWnd::Height() {
    return SY(38);
}

// A control that fails is only logged, so the toolbar comes up with the remaining ones; only the
// base class decides the result.
int CEditToolbarWnd::OnCreate(LPCREATESTRUCT cs) {
    CreateControls();
    return CWnd::OnCreate(cs);
}

// May run again: a control that already has its window is left as it is, and only the missing ones
// are made.
void CEditToolbarWnd::CreateControls() {
    if (!m_zoomSlider.GetSafeHwnd()) {
        const StripImage filled = StripImage::Of(CUITheme::GetTrackSliderChannelLeftImage());
        const StripImage empty = StripImage::Of(CUITheme::GetTrackSliderChannelRightImage());
        const StripImage thumb = StripImage::Of(CUITheme::GetTrackSliderButtonImage());
        // The skin is given before the window is created, so the slider has its images from the
        // first paint on.
        m_zoomSlider.SetSkin(CUITheme::GetColor026(), filled.bitmap, empty.bitmap, thumb.bitmap,
                             thumb.size, filled.size, TRUE);
        if (m_zoomSlider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, CRect(0, 0, SX(110), SX(24)),
                                this, kEditZoomSliderId)) {
            // The range goes in before the position; the stored level was clamped to the scale and
            // so falls inside it.
            m_zoomSlider.SetRange(kZoomMin, kZoomMax);
            m_zoomSlider.SetPosition(StoredZoomLevel());
        } else {
            LogError("app", "edit toolbar: the zoom slider could not be made");
        }
    }
    const auto language = GetMultiLanguage();
    for (int i = 0; i < kButtonCount; ++i) {
        CRFButton& button = m_buttons[static_cast<size_t>(i)];
        if (button.GetSafeHwnd())
            continue;
        const ButtonSpec& spec = kButtons[i];
        // The button draws itself, which the platform's buttons learn from BS_OWNERDRAW.
        if (!button.Create(spec.text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                           spec.command)) {
            // The button stays in the array without a window, which is what the layout, the looks
            // and the tips test for.
            LogError("app", "edit toolbar: the button %u could not be made", spec.command);
            continue;
        }
        // Kept in the member array because the hover handler shows the text later; without a
        // language object the table's English text is used.
        m_tips[static_cast<size_t>(i)] =
            language ? language->GetString(L"EditToolbar", spec.tipId, spec.tip)
                     : CString(spec.tip);
        // The strip carries the number of states and their direction, which tell the button where
        // each state's picture lies in the one bitmap.
        const StripImage strip = StripImage::Of(spec.image());
        button.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                        CUITheme::GetColor026(), CUITheme::GetColor049(), CUITheme::GetColor050(),
                        CUITheme::GetColor051(), CUITheme::GetColor052(),
                        m_tips[static_cast<size_t>(i)]);
    }
    // New buttons get their proper look at once instead of waiting for the next change of document
    // or history.
    UpdateButtonStates();
}

// Walks from left to right with x as the running edge. At scale 1, with a button picture 14 high
// and a slider 110 wide: a button's side is 14 + 2 * 6 = 26 and y is (38 - 26) / 2 = 6. Zoom out
// takes 16 to 42, the slider 42 to 152, Zoom in 152 to 178. The gap of 16 leads to 194, the
// separator takes 194 to 195, and Undo starts at 211.
void CEditToolbarWnd::LayoutControls() {
    const int bandHeight = Height();
    const CRFButton& zoomOut = m_buttons[kZoomOut];
    // Buttons are square, so the horizontal scale serves for both directions: the picture's height
    // plus a margin of 6 on either side.
    auto side = [](const CRFButton& button) { return button.GetFrameHeight() + 2 * SX(6); };
    // One vertical place for every control, from the Zoom out button.
    const int y = zoomOut.GetSafeHwnd() ? (bandHeight - side(zoomOut)) / 2 : 0;
    int x = SX(16);
    // The next free entry of m_separatorRects. The table has four gaps of 16 for its four entries,
    // so another such gap needs kSeparatorCount raised with it.
    int separator = 0;
    auto placeSeparator = [&] {
        m_separatorRects[static_cast<size_t>(separator++)] =
            CRect(x, SX(4), x + SX(1), bandHeight - SX(4));
        // The space before the line was already added with the button's gap; this adds the line
        // itself and an equal space after it.
        x += SX(1) + SX(16);
    };
    for (int i = 0; i < kButtonCount; ++i) {
        CRFButton& button = m_buttons[static_cast<size_t>(i)];
        // A missing button takes neither width nor gap, so the following ones move up.
        if (button.GetSafeHwnd()) {
            const int s = side(button);
            button.MoveWindow(x, y, s, s, TRUE);
            x += s + SX(kButtons[i].gapAfter);
        }
        // The slider follows Zoom out directly, since that button's gap is 0. It keeps the size it
        // was created with, and only its place changes.
        if (i == kZoomOut && m_zoomSlider.GetSafeHwnd()) {
            CRect slider;
            m_zoomSlider.GetClientRect(&slider);
            m_zoomSlider.MoveWindow(x, y, slider.Width(), slider.Height(), TRUE);
            x += slider.Width();
        }
        // Compares the unscaled table value, and stands outside the window test, so each separator
        // gets its rectangle even when the button before it is missing.
        if (kButtons[i].gapAfter == 16)
            placeSeparator();
    }
}

// The layout comes before the repaint, because OnPaint draws the separators from the rectangles
// computed there.
void CEditToolbarWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    LayoutControls();
    Invalidate(TRUE);
    UpdateWindow();
}

// Everything is drawn into an off-screen canvas and copied in one step; as OnEraseBkgnd does
// nothing, no bare background flashes in between.
void CEditToolbarWnd::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // An empty client area leaves before a canvas of no size is asked for.
    if (client.IsRectEmpty())
        return;
    CMemoryCanvas buffer(paint, client.Width(), client.Height());
    CDC& dc = buffer.DC();
    dc.FillSolidRect(client, CUITheme::GetColor026());
    const int line = SY(1);
    dc.FillSolidRect(0, 0, client.Width(), line, CUITheme::GetColor027());
    dc.FillSolidRect(0, client.bottom - line, client.Width(), line, CUITheme::GetColor027());
    // These rectangles are all zero until the first layout and then fill nothing.
    for (const CRect& separator : m_separatorRects)
        dc.FillSolidRect(separator, CUITheme::GetColor053());
    paint.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
}

// A press on the bare strip takes the keyboard focus; a press on a button or the slider goes to
// that control's own window.
void CEditToolbarWnd::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
}

// --- enabled looks ---------------------------------------------------------------------------

void CEditToolbarWnd::UpdateButtonStates() {
    const CTDocument* document = GetCurrentDocument();
    const CCommandHistory& history = CCommandHistory::Instance();
    // The document test stands first in a row, so a null document is never dereferenced and its
    // four buttons look disabled. Undo and redo depend on the history alone.
    const struct {
        int button;
        bool enabled;
    } looks[] = {
        {kCopy, document && CCopyPasteController::CanCopy()},
        {kCut, document && CCopyPasteController::CanCut()},
        {kSplit, document && document->HasElementsAtPlayhead()},
        {kPaste, document && CCopyPasteController::CanPaste(*document)},
        {kUndo, history.GetUndoCount() > 0},
        {kRedo, history.GetRedoCount() > 0},
    };
    for (const auto& look : looks) {
        CRFButton& button = m_buttons[static_cast<size_t>(look.button)];
        if (!button.GetSafeHwnd())
            continue;
        if ((button.IsEnabledLook() != 0) != look.enabled)
            button.SetEnabledLook(look.enabled ? TRUE : FALSE);
    }
}

// --- zoom ------------------------------------------------------------------------------------

int CEditToolbarWnd::StoredZoomLevel() {
    // The default level stands if the options callback does not run. A stored value outside the
    // scale is clamped for the caller but not written back.
    int level = CTimeline::kDefaultLevel;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        level = CTimeline::ClampLevel(generic.timeLineZoomFactor);
    });
    return level;
}

void CEditToolbarWnd::StoreZoomLevel(int level) {
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.timeLineZoomFactor = level;
    });
}

// Tests nothing itself: both callers have checked that the level lies in the slider's range and
// differs from the stored one.
void CEditToolbarWnd::ApplyZoomLevel(int level) {
    m_zoomSlider.SetPosition(level);
    CTimeline::GetInstance().SetZoomLevel(level);
    StoreZoomLevel(level);
}

void CEditToolbarWnd::StepZoom(int step) {
    if (!m_zoomSlider.GetSafeHwnd())
        return;
    int minimum = kZoomMin;
    int maximum = kZoomMax;
    // The constants are only starting values; the range the slider reports is the one that counts.
    m_zoomSlider.GetRange(minimum, maximum);
    const int level = m_zoomSlider.GetPos() + step;
    // A step past an end is dropped, not clamped: zooming out at position 0 gives -1 and changes
    // nothing.
    if (level < minimum || level > maximum)
        return;
    if (level != StoredZoomLevel())
        ApplyZoomLevel(level);
}

void CEditToolbarWnd::OnZoomOut() {
    StepZoom(-1);
}

void CEditToolbarWnd::OnZoomIn() {
    StepZoom(+1);
}

// The message's arguments are ignored; the slider has moved already, so its position is read back
// from it.
LRESULT CEditToolbarWnd::OnZoomSliderChanged(WPARAM, LPARAM) {
    if (!m_zoomSlider.GetSafeHwnd())
        return 0;
    int minimum = kZoomMin;
    int maximum = kZoomMax;
    m_zoomSlider.GetRange(minimum, maximum);
    const int position = m_zoomSlider.GetPos();
    if (position < minimum || position > maximum)
        return 0;
    // An unchanged position is still a valid one, hence 1 and not 0.
    if (position == StoredZoomLevel())
        return 1;
    ApplyZoomLevel(position);
    return 1;
}

// CEditWnd::OnViewerWheel sends this message while Ctrl is held, so wheel steps reach the zoom
// through here.
LRESULT CEditToolbarWnd::OnHScroll(WPARAM wParam, LPARAM lParam) {
    const auto source = reinterpret_cast<HWND>(lParam);
    // FromHandle finds the live object of a window, and the cast then tells a slider of this
    // program from a plain scroll bar, whose message gets only the default handling.
    if (source && dynamic_cast<CRFSlider*>(CWnd::FromHandle(source))) {
        switch (LOWORD(wParam)) {
        case 0:
            OnZoomIn();
            break;
        case 1:
            OnZoomOut();
            break;
        default:
            break;
        }
    }
    return Default();
}

// --- history and clipboard -------------------------------------------------------------------

void CEditToolbarWnd::OnUndo() {
    if (CWnd* pane = GetParent())
        pane->SendMessage(kMsgEditPaneUndo);
    PostDocumentChanged();
}

void CEditToolbarWnd::OnRedo() {
    if (CWnd* pane = GetParent())
        pane->SendMessage(kMsgEditPaneRedo);
    PostDocumentChanged();
}

void CEditToolbarWnd::OnSplit() {
    if (CTDocument* document = GetCurrentDocument())
        document->SplitAtPlayhead();
}

void CEditToolbarWnd::OnCut() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // A time selection wins over selected animations: animations are cut only when no time range
    // is selected.
    if (!document->HasTimeSelection() && document->HasSelectedAnimations()) {
        document->CutAnimations();
        return;
    }
    // OnPaste prefers the animation clipboard whenever it holds something. It is therefore emptied
    // once a cut has succeeded, or the next paste would bring back older animations; a failed cut
    // leaves it alone.
    if (CCopyPasteController* clipboard = document->GetCopyPasteController())
        if (clipboard->Cut())
            document->ClearAnimationClipboard();
}

void CEditToolbarWnd::CopySelection(CTDocument& document) {
    // The reverse of the test in OnCut, with the same precedence. With nothing selected at all,
    // the element clipboard is still asked, and its result decides whether the animation clipboard
    // is emptied.
    if (document.HasTimeSelection() || !document.HasSelectedAnimations()) {
        if (CCopyPasteController* clipboard = document.GetCopyPasteController())
            if (clipboard->Copy())
                document.ClearAnimationClipboard();
    } else {
        document.CopyAnimations();
    }
}

void CEditToolbarWnd::OnCopy() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    CopySelection(*document);
    PostDocumentChanged();
}

void CEditToolbarWnd::OnPaste() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // The animation clipboard alone decides which paste runs, which is why cutting or copying
    // elements has to empty it.
    if (document->GetAnimationClipboard().empty())
        document->PasteElements(0, nullptr, 0);
    else
        document->PasteAnimations();
}

// --- seeking ---------------------------------------------------------------------------------

CTrackViewer* CEditToolbarWnd::Viewer() const {
    // Looked up by its id at each use and not stored, since the pane owns the viewer and decides
    // when it goes. A window of another type under that id gives null.
    CWnd* pane = GetParent();
    if (!pane)
        return nullptr;
    return dynamic_cast<CTrackViewer*>(pane->GetDlgItem(static_cast<int>(kTrackViewerId)));
}

void CEditToolbarWnd::SeekTo(int x, int newOffset) {
    const CTDocument* document = GetCurrentDocument();
    CTrackViewer* viewer = Viewer();
    if (!document || !viewer)
        return;
    const int s = document->GetScrollX();
    const int w = viewer->GetViewRect().Width();
    // Both ends count as visible. With a scroll of 1000 and a view 800 wide, an x from 1000 to
    // 1800 leaves the timeline where it is, and 1801 scrolls it.
    if (s <= x && x <= s + w)
        return;
    // Sent, so the scroll is done before the viewer is invalidated. The offset leaves here
    // unclamped: an x of 5 less a margin of 20 goes out as -15.
    if (CWnd* frame = MainFrame())
        frame->SendMessage(kMsgSetTimelineScrollX, static_cast<WPARAM>(newOffset));
    viewer->Invalidate(CRect(0, 0, 0, 0), TRUE);
}

void CEditToolbarWnd::OnSeekSelectionStart() {
    const CTDocument* document = GetCurrentDocument();
    // SeekTo tests the viewer; the next two commands must test it themselves because they read its
    // width first.
    if (!document || !document->GetLeftHandle())
        return;
    const int x = document->GetLeftHandle()->GetX();
    // Leaves the handle 20 scaled pixels inside the left edge.
    SeekTo(x, x - CDpiScale::ScaleX(20));
}

void CEditToolbarWnd::OnSeekSelectionEnd() {
    const CTDocument* document = GetCurrentDocument();
    CTrackViewer* viewer = Viewer();
    if (!document || !document->GetRightHandle() || !viewer)
        return;
    const int x = document->GetRightHandle()->GetX();
    // Leaves the handle 20 scaled pixels inside the right edge: x 3000 in a view 800 wide gives
    // the offset 2220, so the handle shows at 780.
    SeekTo(x, x + CDpiScale::ScaleX(20) - viewer->GetViewRect().Width());
}

void CEditToolbarWnd::OnSeekPlayhead() {
    const CTDocument* document = GetCurrentDocument();
    CTrackViewer* viewer = Viewer();
    if (!document || !document->GetPlayhead() || !viewer)
        return;
    const int x = document->GetPlayhead()->GetX();
    // Puts the playhead in the middle: x 3000 in a view 800 wide gives the offset 2600, so it
    // shows at 400.
    SeekTo(x, x - viewer->GetViewRect().Width() / 2);
}

void CEditToolbarWnd::OnPlayheadHome() {
    if (CTDocument* document = GetCurrentDocument())
        document->MovePlayheadToStart();
}

void CEditToolbarWnd::OnPlayheadEnd() {
    if (CTDocument* document = GetCurrentDocument())
        document->MovePlayheadToEnd();
}

// --- tips ------------------------------------------------------------------------------------

LRESULT CEditToolbarWnd::OnButtonHover(WPARAM button, LPARAM) {
    // The address is only a key: it must be one of this toolbar's live buttons.
    const auto* sender = reinterpret_cast<const CWnd*>(button);
    if (!sender)
        return 1;
    for (int i = 0; i < kButtonCount; ++i) {
        const CRFButton& candidate = m_buttons[static_cast<size_t>(i)];
        if (sender != &candidate || !candidate.GetSafeHwnd())
            continue;
        // Screen coordinates, as the tip is placed at the button's lower right corner on the
        // screen and not inside the toolbar.
        CRect rect;
        candidate.GetWindowRect(&rect);
        if (CTipWindow* tip = GetMainFrameTipWindow())
            ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, m_tips[static_cast<size_t>(i)],
                              L"", 500, 5000, 0);
        break;
    }
    return 1;
}

LRESULT CEditToolbarWnd::OnButtonLeave(WPARAM, LPARAM) {
    HideTipWindowText(GetMainFrameTipWindow());
    return 1;
}
