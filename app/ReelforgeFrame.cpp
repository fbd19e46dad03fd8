/*
 * Runs the editor's main window: it draws its own title bar, owns the panes, routes keys, saves on
 * a timer and opens files handed over by a second start. Windows messages enter through the
 * message map, and the handlers pass work on to the panes, the current document and the title bar
 * manager. OnNcCreate makes the title bar buttons, OnCreate builds menus, panes, tips and
 * notifications, and OnDestroy withdraws the pointers and callbacks lent to longer-lived objects.
 * DestroyPanes may be reached from OnClose, OnDestroy and the destructor, so it must stay
 * repeatable. In the title bar, OnNcCalcSize reserves the space and OnNcPaint lays it out and
 * fills it; both must use the same measures.
 */
#include "app/ReelforgeFrame.h"

#include "app/AppShellServices.h"
#include "app/AutoSave.h"
#include "app/CaptionButtons.h"
#include "app/FrameCommands.h"
#include "app/HelpLinks.h"
#include "app/LibraryWnd.h"
#include "app/MediaImport.h"
#include "app/ProjectFlows.h"
#include "app/ReelforgeApp.h"
#include "app/SingleInstance.h"
#include "app/TitleBarManager.h"
#include "canvas/CanvasWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/MainFrameCache.h"
#include "document/MediaBinLinks.h"
#include "document/TDocument.h"
#include "editing/Command.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Thread.h"
#include "playback/PlaybackRange.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "plugins/PlugInManager.h"
#include "properties/PropertyController.h"
#include "settings/DragDropWnd.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/TipWindowText.h"
#include "shell/PathHelpers.h"
#include "shell/ProductName.h"
#include "shell/RecorderHandOff.h"
#include "timeline_view/TimelineMessages.h"

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <system_error>

BEGIN_MESSAGE_MAP(CReelforgeFrame, CFrameWnd)
ON_MESSAGE(WM_RF_BRING_TO_FRONT, OnBringToFront)
ON_MESSAGE(kMsgPlugInFault, OnPlugInFault)
ON_MESSAGE(WM_CAPTION_BUTTON_CLICKED, OnCaptionButtonClicked)
ON_MESSAGE(WM_REPAINT_TITLE_BAR, OnRepaintTitleBar)
ON_MESSAGE(WM_COPYDATA, OnCopyDataMessage)
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
ON_MESSAGE(WM_RF_REFRESH_DISPLAY_AREA, OnRefreshDisplayAreaMessage)
ON_MESSAGE(WM_RF_MEDIA_PREVIEW_CLOSED, OnMediaPreviewClosed)
ON_MESSAGE(WM_RF_STARTUP_CONTINUE, OnStartupContinue)
ON_MESSAGE(WM_RF_EDIT_PANE_SPLITTER, OnEditPaneSplitter)
ON_MESSAGE(WM_RF_LIBRARY_SPLITTER, OnLibrarySplitter)
ON_MESSAGE(WM_RF_CAPTION_SPLITTER, OnCaptionSplitter)
ON_MESSAGE(WM_RF_SHOW_LIBRARY_PANE, OnShowLibraryPane)
ON_COMMAND_RANGE(kFirstLibraryTabCommand, kLastLibraryTabCommand, OnSelectLibraryTab)
ON_COMMAND(kCmdAbout, OnAbout)
ON_COMMAND(kCmdCheckForUpdates, OnCheckForUpdates)
ON_COMMAND(kCmdCheckForMessages, OnCheckForMessages)
ON_COMMAND_RANGE(kFirstHelpLinkCommand, kLastHelpLinkCommand, OnHelpLink)
ON_MESSAGE(kMsgTogglePropertyPane, OnTogglePropertyPane)
ON_MESSAGE(kMsgSetTimelineScrollX, OnSetTimelineScrollX)
ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
ON_MESSAGE(kMsgDocumentChanged, OnDocumentChanged)
ON_MESSAGE(WM_RF_PAUSE_PREVIEW, OnPausePreview)
ON_MESSAGE(kMsgFrameCached, OnFrameCached)
ON_MESSAGE(WM_PRODUCE_FINISHED, OnProduceFinished)
ON_MESSAGE(WM_RF_PREVIEW_FRAME_PRESENTED, OnPreviewFramePresented)
ON_MESSAGE(kMsgForwardedDragEnter, OnLibraryDragStart)
ON_MESSAGE(kMsgForwardedDragOver, OnLibraryDragOver)
END_MESSAGE_MAP()

namespace {

int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// The two title rows and the frame line above the client area.
int TitleBarHeight() {
    // The two parts are scaled separately, so the frame line has exactly the SY(2) that
    // OnNcCalcSize also takes off the left, right and bottom edges.
    return SY(56) + SY(2);
}

// Used by OnNcLButtonDown to choose the presses that go on to the default handling. The range test
// relies on the eight border and corner codes being consecutive, from HTLEFT (10) to HTBOTTOMRIGHT
// (17).
bool IsSizingHit(UINT hit) {
    return hit == HTCLIENT || hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT);
}

// The language command of the toolkit's language: the menu command that selects it.
UINT ToolkitLanguageCommand(LANGID language) {
    // The whole LANGID is compared, sublanguage included, so a regional variant that is not listed
    // gets 0 and not the command of its listed sibling. OnCreate passes that 0 on to
    // SetToolkitLanguage.
    switch (language) {
    case 2052:
        return 35202;
    case 1028:
        return 35203;
    case 1033:
        return 35208;
    case 1036:
        return 35211;
    case 1031:
        return 35212;
    case 1041:
        return 35217;
    default:
        return 0;
    }
}

// Every edit control keeps its keys: the program's edits and those derived from them, and any
// window of the system's edit class.
bool IsEditControl(HWND hwnd) {
    if (!hwnd)
        return false;
    // The run-time class finds derived edits whatever window class name they carry; the name test
    // below is for windows that have no such object.
    if (CWnd* wnd = CWnd::FromHandle(hwnd); wnd && wnd->IsKindOf(RUNTIME_CLASS(CEdit)))
        return true;
    // A longer class name is cut to 15 characters, which still fails the length test of 4, so
    // truncation cannot produce a false match. If the call fails, the buffer stays empty and the
    // answer is false.
    wchar_t name[16] = {};
    ::GetClassNameW(hwnd, name, 16);
    return std::wstring_view(name).size() == 4 && std::towlower(name[0]) == L'e' &&
           std::towlower(name[1]) == L'd' && std::towlower(name[2]) == L'i' &&
           std::towlower(name[3]) == L't';
}

bool IsArrowKey(WPARAM key) {
    return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

// A handed-over path the editor may open: absolute and an existing regular file.
bool IsUsableHandedOverFile(const CString& path) {
    // A relative path is refused because it would be resolved against this process's current
    // directory, not the sender's. On Windows a path such as "\clip.mp4", without a drive, is not
    // absolute either. Passing the error code makes a failed file query give false instead of
    // throwing.
    const std::filesystem::path p = NativePath(path.GetString());
    std::error_code error;
    return p.is_absolute() && std::filesystem::is_regular_file(p, error);
}

} // namespace

// --- Space's preview control
// -----------------------------------------------------------------------------------

bool CPreviewPlayerControl::IsAvailable() const {
    // Both a player and a document with content are needed; otherwise RouteKeyDown and RouteKeyUp
    // leave Space to ordinary handling.
    const CTDocument* document = GetCurrentDocument();
    return GetPreviewPlayer() && document && !document->IsEmpty();
}

bool CPreviewPlayerControl::IsStopped() const {
    const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer();
    // Having no player counts as stopped, so the auto-save in OnTimer is not held back when there
    // is no preview.
    return !player || player->IsStopped() != 0;
}

void CPreviewPlayerControl::Pause() {
    PausePreviewPlayer();
}

void CPreviewPlayerControl::StartPlayback() {
    if (CTDocument* document = GetCurrentDocument())
        document->StartPlayback();
}

// --- creation and destruction
// ----------------------------------------------------------------------------------

CReelforgeFrame::CReelforgeFrame() : m_previewControl(std::make_unique<CPreviewPlayerControl>()) {
    // Read this early because OnCreate asks for the current language before it loads and localizes
    // the menus.
    m_toolkitLanguage.ScanDefault();
}

// Releases what outlives the window itself. OnDestroy has normally withdrawn the shared pointers
// by now; the handle tests let this run as well for a frame whose windows were never created.
CReelforgeFrame::~CReelforgeFrame() {
    CGlobalMemoryDCManager::DeleteInstance();
    CDragDropWndManager::DestroyInstance();
    DeleteTitleBarManager();
    if (m_scrollControl.GetSafeHwnd())
        m_scrollControl.DestroyWindow();
    for (CMenu& menu : m_menus)
        menu.DestroyMenu();
    if (m_frameCache) {
        // The global slot is released only if it still holds this frame's cache; a cache that
        // someone else has put there since is left alone. The frame's own reference is dropped in
        // either case.
        if (GetMainFrameCache() == m_frameCache)
            ReleaseMainFrameCache();
        m_frameCache.reset();
    }
    for (CToolTipDlg& tip : m_toolTips)
        if (tip.GetSafeHwnd())
            tip.DestroyWindow();
    if (m_tipWindow.GetSafeHwnd())
        m_tipWindow.DestroyWindow();
    m_dropTarget.Revoke();
    // Panes a close did not take down (the window went without WM_CLOSE).
    DestroyPanes();
}

BOOL CReelforgeFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    if (cs.hInstance) {
        // A copy of the frame class under the name a second instance looks for.
        WNDCLASS wc{};
        if (GetClassInfo(cs.hInstance, cs.lpszClass, &wc)) {
            // The lookup under the new name makes the registration happen once: a second frame in
            // the same process finds the class and skips RegisterClass, which would fail on a
            // duplicate.
            WNDCLASS existing{};
            wc.lpszClassName = kMainWindowClassName;
            if (!GetClassInfo(cs.hInstance, kMainWindowClassName, &existing) && !RegisterClass(&wc))
                LogError("app", "the main window class cannot be registered");
            cs.lpszClass = kMainWindowClassName;
        }
    }
    cs.lpszName = kProductName;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    // FWS_ADDTOTITLE would let the framework compose the caption from the document title; without
    // it the text is left to this frame, which OnNcPaint reads back through GetWindowText.
    cs.style &= ~static_cast<LONG>(WS_BORDER | FWS_ADDTOTITLE);
    // Clipping the children keeps the frame's background fill in OnEraseBkgnd from painting over
    // the panes.
    cs.style |= static_cast<LONG>(WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    return TRUE;
}

int CReelforgeFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The title bar's menu titles stand in for a menu bar.
    SetMenu(nullptr);
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kMainFrameResource))) {
        SetWindowIcon(GetSafeHwnd(), icon);
        ::DestroyIcon(icon);
    }
    // The toolkit's style modules have no counterpart here: the theme draws every control.
    const LONG_PTR classStyle = GetClassLongPtr(GetSafeHwnd(), GCL_STYLE);
    // Without these class styles a size change no longer invalidates the whole client area by
    // itself; OnSize asks for its own redraw instead. The setting belongs to the window class, so
    // it holds for every window of that class.
    SetClassLongPtr(GetSafeHwnd(), GCL_STYLE,
                    classStyle & ~static_cast<LONG_PTR>(CS_HREDRAW | CS_VREDRAW));
    SetToolkitLanguage(ToolkitLanguageCommand(m_toolkitLanguage.GetCurrentLanguage()));
    LoadMenus();
    CreateRecentProjectsMenu();
    LocalizeMenus();
    UpdateRecentProjectsMenu();
    {
        // The inner block releases the window DC as soon as the shared memory DCs have been set up
        // from it.
        CWindowDC dc(this);
        CGlobalMemoryDCManager::GetInstance()->Initialize(&dc);
    }
    m_dropTargetEnabled = 1;
    m_dropTarget.m_bForwardAsMessages = m_dropTargetEnabled;
    if (!m_dropTarget.Register(this))
        LogWarning("app", "the main window takes no drops: its drop target cannot be registered");
    // Sizes are read before the panes are made, so that CreatePanes can already use them. OnClose
    // writes them back while the panes still exist.
    CWndLayoutManager::GetInstance()->LoadPaneSizes();
    CreatePanes();

    m_tipWindow.SetMargins(
        CSize(std::max(0, CDpiScale::ScaleX(4)), std::max(0, CDpiScale::ScaleY(4))));
    m_tipWindow.SetLineSpace(std::max(0, CDpiScale::ScaleY(4)));
    // The tip window is a member of the frame, and its address is lent to the title bar manager
    // and to a global slot. OnDestroy must take both back before the member goes away. If creation
    // fails nothing is lent, and the frame runs without these tips.
    if (m_tipWindow.Create(this)) {
        m_tipWindow.ShowWindow(SW_HIDE);
        GetTitleBarManager()->m_tipWindow = &m_tipWindow;
        SetMainFrameTipWindow(&m_tipWindow);
    } else {
        LogWarning("app", "the title bar's tips cannot be shown: no tip window");
    }
    for (CToolTipDlg& tip : m_toolTips)
        if (!tip.GetSafeHwnd() && !tip.Create(CToolTipDlg::IDD, nullptr))
            LogWarning("app", "a tooltip window of the main frame cannot be made");
    // Just the first tooltip window is published for others to use; OnDestroy clears the slot if
    // it still points here.
    if (m_toolTips[0].GetSafeHwnd())
        SetMainFrameToolTip(&m_toolTips[0]);
    UpdateTitle();
    CreateFrameCache();

    DEV_BROADCAST_DEVICEINTERFACE filter{};
    // The size of the wide-character structure: three DWORDs (12), a GUID (16) and one wide
    // character (2) make 30, padded to 32.
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // With all interface classes requested, Windows ignores the class GUID in the filter, so it
    // can stay zero. The handle is kept because OnDestroy has to unregister it.
    m_deviceNotify = ::RegisterDeviceNotification(
        GetSafeHwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    if (!m_deviceNotify)
        LogWarning("app", "drives that come and go will not be noticed");

    SetDocumentSwitchTarget(this);
    // A document that was current before this window existed has had no chance to inform it. It
    // gets its observers now and is then announced as if it had just been switched in, which needs
    // the panes made above.
    if (CTDocument* document = GetCurrentDocument()) {
        RegisterDocumentObservers(*document);
        document->NotifyDocumentReplaced();
    }
    if (!m_otherInstances.Start(GetSafeHwnd()))
        LogWarning("app", "second starts cannot reach this editor");
    GetPlugInManager().SetFaultNotice(GetSafeHwnd(), kMsgPlugInFault);
    // Posted, not sent: the rest of the start-up runs from the message loop, after window creation
    // has returned.
    PostMessage(WM_RF_STARTUP_CONTINUE, 0, 0);
    return 0;
}

// Takes the preview's engine if there is one and otherwise the application's. With neither, the
// cache is created with a null engine.
void CReelforgeFrame::CreateFrameCache() {
    CPreviewEngine* preview = GetPreviewEngine();
    QorVE::IQorVideoEngine* engine = preview ? preview->GetEngine() : nullptr;
    if (!engine)
        if (CReelforgeApp* app = GetReelforgeApp())
            engine = app->m_engine;
    m_frameCache = CreateMainFrameCache(engine);
    // The callback captures the window handle and not the frame, because a request may still be
    // queued for the main thread when the frame is gone. IsWindow rejects a dead handle, and the
    // permanent-map lookup with dynamic_cast rejects a handle that Windows has since given to
    // another window.
    const HWND self = GetSafeHwnd();
    // The cache asks from its workers: the repaint itself runs on the main thread.
    SetCanvasRepaintCallback([self] {
        CallOnMainThread([self] {
            if (!::IsWindow(self))
                return;
            if (auto* frame = dynamic_cast<CReelforgeFrame*>(CWnd::FromHandlePermanent(self)))
                frame->RepaintCanvas();
        });
    });
}

void CReelforgeFrame::OnDestroy() {
    StopRecorderListener();
    // The repaint callback goes before the panes do, so that no new canvas repaints are requested
    // while they are being destroyed.
    SetCanvasRepaintCallback(nullptr);
    if (m_deviceNotify)
        ::UnregisterDeviceNotification(m_deviceNotify);
    m_deviceNotify = nullptr;
    // Shared slots are cleared only if they still point to this frame's objects, so whatever has
    // replaced them stays in force.
    if (GetDocumentSwitchTarget() == this)
        SetDocumentSwitchTarget(nullptr);
    if (GetMainFrameToolTip() == &m_toolTips[0])
        SetMainFrameToolTip(nullptr);
    if (GetMainFrameTipWindow() == &m_tipWindow)
        SetMainFrameTipWindow(nullptr);
    GetTitleBarManager()->m_tipWindow = nullptr;
    // The menu lookup set in LoadMenus captures this frame's pointer, so it must not stay behind
    // in the manager.
    GetTitleBarManager()->m_loadedMenu = nullptr;
    GetPlugInManager().SetFaultNotice(nullptr, 0);
    m_otherInstances.Stop();
    // A frame destroyed without WM_CLOSE takes its panes down while their windows still exist.
    DestroyPanes();
    CFrameWnd::OnDestroy();
}

// The order matters: the question about unsaved work comes first and can still cancel, sizes are
// stored while the windows exist, and the panes go before the base class destroys the frame.
void CReelforgeFrame::OnClose() {
    // Taking the focus makes a child field that had it receive WM_KILLFOCUS before the project is
    // checked and saved.
    SetFocus();
    if (!PromptSaveCurrentProject()) {
        // The frame stays: a later click on Close must run in full again.
        m_closing = 0;
        return;
    }
    // Once the user has agreed to close, no timed save may start while the panes are being taken
    // down.
    KillTimer(kAutoSaveTimerId);
    if (CLibraryWnd* library = GetLibraryWnd())
        library->StopAudioRecording();
    // Both saves must come before DestroyPanes, after which there are no panes left to measure.
    CWndLayoutManager::GetInstance()->SaveFramePlacement(this);
    CWndLayoutManager::GetInstance()->SavePaneSizes();
    DestroyPanes();
    CFrameWnd::OnClose();
}

void CReelforgeFrame::DestroyPanes() {
    // The waveform watchers read the track viewer, which goes with the timeline pane.
    if (CTDocument* document = GetCurrentDocument())
        document->StopWaveformWatchers();
    // Each pane pointer is set to null as its object is deleted, so a second call finds nothing to
    // do. That lets OnClose, OnDestroy and the destructor all call this.
    if (m_canvasPane) {
        const CCanvasWnd* canvas = GetCanvasWnd();
        // The shared pointer is copied out while the canvas still exists; it keeps the controller
        // alive past the pane's deletion until Shutdown has been called.
        const std::shared_ptr<CRFEditablePreviewController> controller =
            canvas ? canvas->GetPreviewController() : nullptr;
        // Sent rather than posted, so the pane has handled its close before the object is deleted
        // on the next step.
        if (m_canvasPane->GetSafeHwnd())
            m_canvasPane->SendMessage(WM_CLOSE, 0, 0);
        delete std::exchange(m_canvasPane, nullptr);
        // The preview's threads end with the pane, not at the end of the process.
        if (controller) {
            controller->Shutdown();
            // The global player is withdrawn only if it is this very controller, not one set by
            // someone else.
            if (GetPreviewPlayer() == controller)
                SetPreviewPlayer(nullptr);
        }
    }
    for (CWnd** pane : {&m_libraryPane, &m_timelinePane}) {
        if (!*pane)
            continue;
        if ((*pane)->GetSafeHwnd())
            (*pane)->DestroyWindow();
        delete std::exchange(*pane, nullptr);
    }
    delete std::exchange(m_captionPane, nullptr);
    // PreTranslateMessage compares against this pointer, so it must not outlast the caption pane.
    m_captionEditor = nullptr;
    if (m_propertiesPane) {
        if (m_propertiesPane->GetSafeHwnd())
            m_propertiesPane->DestroyWindow();
        delete std::exchange(m_propertiesPane, nullptr);
    }
}

// --- size and background
// --------------------------------------------------------------------------------------

void CReelforgeFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    if (!info)
        return;
    // The smallest size the user can drag the window to, 1024 by 768 before DPI scaling. It limits
    // the whole window, title bar included.
    info->ptMinTrackSize.x = CDpiScale::ScaleXByStep(1024);
    info->ptMinTrackSize.y = CDpiScale::ScaleYByStep(768);
}

void CReelforgeFrame::OnSize(UINT type, int cx, int cy) {
    CFrameWnd::OnSize(type, cx, cy);
    CRect w;
    GetWindowRect(&w);
    // Window regions count from the window's own top left corner, so the screen rectangle is moved
    // to the origin first.
    w.MoveToXY(0, 0);
    if (IsZoomed()) {
        // What hangs over the work area, as the title bar measures it; nothing here.
        const CRect over = MaximizedOverhang();
        w.left += over.left;
        w.right -= over.right;
        w.bottom -= over.bottom;
    }
    // After a successful call the system owns the region, so it is not deleted here. A new one is
    // needed for each size, since the old one would cut off a window that has grown.
    SetWindowRgn(GetSafeHwnd(), ::CreateRectRgn(w.left, w.top, w.right + 2, w.bottom), TRUE);
    // WM_SIZE also arrives while the window is being created, before CreatePanes has run; there is
    // nothing to lay out then.
    if (m_libraryPane) {
        CRect client;
        GetClientRect(&client);
        LayoutPanes(type, client);
    }
    // RDW_UPDATENOW paints before this handler returns, so a drag of the border shows the new size
    // at once.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CReelforgeFrame::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor025());
    CRect band = client;
    // A line one scaled pixel high along the top of the client area gets its own colour, over the
    // fill just made. Returning TRUE tells Windows that the background is done.
    band.bottom = band.top + CDpiScale::ScaleY(1);
    dc->FillSolidRect(&band, CUITheme::GetColor027());
    return TRUE;
}

// --- commands, keys and timers
// --------------------------------------------------------------------------------

BOOL CReelforgeFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The system menu of the title bar answers with WM_COMMAND.
    switch (static_cast<UINT>(LOWORD(wParam))) {
    case SC_SIZE:
    case SC_MOVE:
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_CLOSE:
    case SC_RESTORE:
        // The SC_ codes fit in the low word, so LOWORD recovers the command unchanged. Sending it
        // on as WM_SYSCOMMAND gives the same result as a click in a standard system menu,
        // including WM_CLOSE and thus OnClose for SC_CLOSE.
        SendMessage(WM_SYSCOMMAND, LOWORD(wParam), 0);
        return TRUE;
    default:
        return CFrameWnd::OnCommand(wParam, lParam);
    }
}

// The tests run from the most specific claim to the most general: text input, accelerators, the
// Space and arrow routing, then the framework. Calling CWnd's version for text input bypasses the
// accelerator handling of CFrameWnd.
BOOL CReelforgeFrame::PreTranslateMessage(MSG* msg) {
    if (!msg)
        return FALSE;
    // The caption editor and every edit field take their keys as typed.
    if (m_captionPane && m_captionPane->GetSafeHwnd() && m_captionPane->IsWindowVisible() &&
        m_captionEditor && msg->hwnd == m_captionEditor->GetSafeHwnd())
        return CWnd::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN && IsEditControl(msg->hwnd))
        return CWnd::PreTranslateMessage(msg);
    if (m_hAccelTable && ::TranslateAccelerator(GetSafeHwnd(), m_hAccelTable, msg))
        return TRUE;
    // With Ctrl or Shift down, Space and the arrows are not routed, so such combinations reach the
    // focused window as ordinary keys.
    const bool modifier =
        (::GetKeyState(VK_CONTROL) & 0x8000) != 0 || (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (!modifier) {
        if (msg->message == WM_KEYDOWN && RouteKeyDown(*msg))
            return TRUE;
        if (msg->message == WM_KEYUP && RouteKeyUp(*msg))
            return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

// A press of Space during playback pauses at once. A press while stopped only starts the hold
// timer, and RouteKeyUp starts playback if the key comes up before the timer fires. True means the
// message is used up; false lets it travel on.
bool CReelforgeFrame::RouteKeyDown(const MSG& msg) {
    if (msg.wParam == VK_SPACE) {
        // An auto-repeated press changes nothing.
        if (m_lastKey == VK_SPACE)
            return false;
        // Remembered even if no preview is available, so the repeats of this press are recognized
        // too. RouteKeyUp resets it on the release of any key that gets there.
        m_lastKey = VK_SPACE;
        if (!m_previewControl || !m_previewControl->IsAvailable())
            return false;
        if (!m_previewControl->IsStopped()) {
            m_previewControl->Pause();
            // Marks this press as used. The preview is stopped by the time the key comes up, and
            // without the mark RouteKeyUp would start it again straight away.
            m_spaceHeld = 1;
        } else {
            SetTimer(kSpaceHoldTimerId, kSpaceHoldMs, nullptr);
            m_spaceHeld = 0;
        }
        return true;
    }
    if (!IsArrowKey(msg.wParam) || !FocusTakesArrows())
        return false;
    // Only the top byte of lParam is kept: the extended-key, previous-state and transition flags.
    // A first press of the right arrow, 0x014D0001, arrives as 0x01000000, without repeat count or
    // scan code. With no layer view the key is still used up.
    if (CWnd* view = GetLayerView(); view && view->GetSafeHwnd())
        view->SendMessage(WM_KEYDOWN, msg.wParam, msg.lParam & static_cast<LPARAM>(0xFF000000));
    return true;
}

bool CReelforgeFrame::RouteKeyUp(const MSG& msg) {
    m_lastKey = -1;
    if (msg.wParam == VK_SPACE) {
        // A release starts playback only after a short press on a stopped preview. m_spaceHeld is
        // 1 when the press paused playback or the hold timer has already fired.
        if (!m_previewControl || !m_previewControl->IsAvailable() ||
            !m_previewControl->IsStopped() || m_spaceHeld)
            return false;
        m_previewControl->StartPlayback();
        return true;
    }
    if (!IsArrowKey(msg.wParam) || !FocusTakesArrows())
        return false;
    if (CWnd* view = GetLayerView(); view && view->GetSafeHwnd())
        view->SendMessage(WM_KEYUP, msg.wParam, msg.lParam & static_cast<LPARAM>(0xFF000000));
    return true;
}

// Arrows belong to the layer view while the timeline, canvas or properties pane itself has the
// focus. For the timeline a direct child counts too; children of the other two panes keep their
// arrows.
bool CReelforgeFrame::FocusTakesArrows() const {
    const HWND focus = ::GetFocus();
    if (!focus)
        return false;
    const auto is = [focus](const CWnd* pane) { return pane && pane->GetSafeHwnd() == focus; };
    if (is(m_timelinePane) || is(m_canvasPane) || is(m_propertiesPane))
        return true;
    return m_timelinePane && m_timelinePane->GetSafeHwnd() &&
           ::GetParent(focus) == m_timelinePane->GetSafeHwnd();
}

// Takes ownership and drops the previous control. Null is allowed: Space is then not handled here,
// and the timed save runs without asking about playback.
void CReelforgeFrame::SetPreviewControl(std::unique_ptr<IFramePreviewControl> control) {
    m_previewControl = std::move(control);
}

void CReelforgeFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    // This timer is left running and ticks again; the three below are killed on their first tick
    // and so act once.
    case kMessagesTimerId:
        UpdateMessagesIndicator();
        return;
    case kMessagesRefreshSoonTimerId:
    case kMessagesRefreshStartupTimerId:
    case kMessagesRefreshLaterTimerId:
        KillTimer(id);
        UpdateMessagesIndicator();
        return;
    case kAutoSaveTimerId:
        // Stopped first and armed again after the save, so a slow save cannot pile up ticks and
        // the next wait starts when it has ended. If the preview is playing, this turn is skipped
        // and the save waits a full interval more.
        KillTimer(id);
        // A playing preview is not interrupted by a save.
        if (!m_previewControl || m_previewControl->IsStopped())
            AutoSaveProject(0);
        ArmAutoSaveTimer();
        return;
    case kSpaceHoldTimerId:
        KillTimer(id);
        // The key has been down for kSpaceHoldMs, so its release no longer counts as a tap and
        // RouteKeyUp leaves the preview stopped.
        m_spaceHeld = 1;
        return;
    default:
        CFrameWnd::OnTimer(id);
    }
}

// --- files from a second instance
// -----------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnCopyDataMessage(WPARAM wParam, LPARAM lParam) {
    return OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                      reinterpret_cast<COPYDATASTRUCT*>(lParam));
}

// The kind of the first record decides: a project is opened and the remaining files are imported
// into it; otherwise all the files are imported as media into the current project. The result goes
// back to the sender, and FALSE means the hand-over was not carried out.
BOOL CReelforgeFrame::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
    if (m_producing) {
        LogInfo("app", "files of a second start refused: a production is running");
        return FALSE;
    }
    if (!data || !data->lpData)
        return FALSE;
    const std::vector<InstanceFile> files = ReadInstanceFileRecords(data->lpData, data->cbData);
    if (files.empty())
        return FALSE;
    // Only existing regular files named by absolute paths are opened or imported.
    const auto usable = [](const InstanceFile& f) {
        if (IsUsableHandedOverFile(f.path))
            return true;
        LogWarning("app", "a handed-over file is left out: not an existing file: %ls",
                   f.path.GetString());
        return false;
    };
    std::vector<CString> media;
    if (files.front().kind != kInstanceFileProject) {
        for (const InstanceFile& f : files)
            if (usable(f))
                media.push_back(f.path);
        ImportMediaThroughShell(media, 1, 0, 1);
        return TRUE;
    }
    const CString& project = files.front().path;
    // An unusable project refuses the whole hand-over, since the media after it would otherwise
    // land in whatever project is open now.
    if (!usable(files.front()))
        return FALSE;
    // LowerExtension makes the test independent of case. The conversion comes first in the chain,
    // so a file that cannot be converted never leads to the question about saving the current
    // project.
    if (LowerExtension(project) == L".rfpj") {
        CString converted;
        if (!ConvertLegacyProjectFile(project, converted) || !PromptSaveCurrentProject() ||
            !OpenLegacyProject(this, project, converted))
            return FALSE;
    } else {
        // If the user cancels the save prompt, the short circuit keeps the new project from being
        // opened. The recent list is updated only after a successful open.
        if (!PromptSaveCurrentProject() || !OpenProject(this, project))
            return FALSE;
        AddToHistory(project);
        UpdateRecentProjectsMenu();
    }
    // Starts at 1 because record 0 was the project. Unusable media files are left out one by one
    // and do not stop the rest.
    for (size_t i = 1; i < files.size(); ++i)
        if (usable(files[i]))
            media.push_back(files[i].path);
    ImportMediaThroughShell(media, 1, 0, 1);
    return TRUE;
}

// --- menus, document switch and the operations the panes and flows fill
// ------------------------------------------------

void CReelforgeFrame::LoadMenus() {
    static constexpr int kIds[] = {kFileMenuId, kEditMenuId, kToolsMenuId,
                                   kViewMenuId, kHelpMenuId, kZoomMenuId};
    // The menu with index i in kIds sits in m_menus[i + 1], so the file menu is in slot 1.
    // GetLoadedMenu repeats the same list and offset; change both together. Menus already loaded
    // are skipped, and a failed one leaves its slot empty.
    for (size_t i = 0; i < std::size(kIds); ++i) {
        CMenu& menu = m_menus[i + 1];
        if (!menu.GetSafeHmenu() && !menu.LoadMenu(static_cast<UINT>(kIds[i])))
            LogError("app", "menu %d cannot be loaded", kIds[i]);
    }
    GetTitleBarManager()->m_loadedMenu = [this](int menuId) { return GetLoadedMenu(menuId); };
}

CMenu* CReelforgeFrame::GetLoadedMenu(int menuId) {
    static constexpr int kIds[] = {kFileMenuId, kEditMenuId, kToolsMenuId,
                                   kViewMenuId, kHelpMenuId, kZoomMenuId};
    // Null is the answer both for an unknown id and for a menu that failed to load, so callers
    // have to test for it.
    for (size_t i = 0; i < std::size(kIds); ++i)
        if (kIds[i] == menuId)
            return m_menus[i + 1].GetSafeHmenu() ? &m_menus[i + 1] : nullptr;
    return nullptr;
}

void CReelforgeFrame::RepaintCanvas() {
    // Before the canvas pane has a window the frame itself is invalidated instead. FALSE leaves
    // the background unerased, which avoids a flash between frames.
    CWnd* target = m_canvasPane && m_canvasPane->GetSafeHwnd() ? m_canvasPane : this;
    target->Invalidate(FALSE);
    if (CWnd* view = GetLayerView(); view && view->GetSafeHwnd())
        view->Invalidate(FALSE);
}

// --- other instances and plug-ins
// ------------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnPlugInFault(WPARAM, LPARAM) {
    // Unlike the timed save in OnTimer, this one runs at once, even while the preview is playing.
    AutoSaveProject(1);
    return 0;
}

LRESULT CReelforgeFrame::OnBringToFront(WPARAM, LPARAM) {
    // During a production the window is left as it is, but the answer is still 1, so the sender
    // cannot tell the two cases apart.
    if (m_producing)
        return 1;
    const DWORD self = GetCurrentThreadId();
    const DWORD foreground = GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    // Windows normally refuses SetForegroundWindow to a process that is not in the foreground.
    // Sharing the input state of the thread that owns the foreground window gets round this, and
    // the two are separated again below.
    AttachThreadInput(self, foreground, TRUE);
    CWnd* main = AfxGetMainWnd() ? AfxGetMainWnd() : this;
    // The window comes back maximized even if it was at its normal size before. The two calls that
    // follow lift it above the others as topmost and then drop that status, so it does not stay
    // pinned there.
    main->ShowWindow(SW_SHOWMAXIMIZED);
    ::SetWindowPos(main->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(main->GetSafeHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(main->GetSafeHwnd());
    AttachThreadInput(self, foreground, FALSE);
    return 1;
}

// --- title bar and non-client area
// ----------------------------------------------------------------

BOOL CReelforgeFrame::OnNcCreate(LPCREATESTRUCT cs) {
    if (!CFrameWnd::OnNcCreate(cs))
        return FALSE;
    // At creation WM_NCCREATE comes before WM_NCCALCSIZE, so the buttons exist when OnNcCalcSize
    // first sets their visibility.
    GetTitleBarManager()->CreateButtons(this);
    return TRUE;
}

// The result counts from the window's outer corner, not from the client area, as the title bar's
// rectangles do. With the window at (100, 50), the screen point (130, 60) becomes (30, 10).
CPoint CReelforgeFrame::ToWindowPoint(CPoint screenPoint) const {
    CRect w;
    GetWindowRect(&w);
    return CPoint(screenPoint.x - w.left, screenPoint.y - w.top);
}

CRect CReelforgeFrame::MaximizedOverhang() const {
    if (!GetSafeHwnd() || !IsZoomed())
        return CRect(0, 0, 0, 0);
    CRect w;
    GetWindowRect(&w);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfo(::MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info))
        return CRect(0, 0, 0, 0);
    // The result holds four margins, not a position. A maximized window at (-8, -8) on a work area
    // starting at (0, 0) gives (8, 8, 8, 8). The left edge decides: if it does not hang over, all
    // four are 0.
    const int l = w.left - info.rcWork.left;
    const int t = w.top - info.rcWork.top;
    return l < 0 ? CRect(-l, -t, -l, -t) : CRect(0, 0, 0, 0);
}

// On entry rgrc[0] is the proposed window rectangle, and on return it must be the client
// rectangle. The base class is not called, so no standard caption or border is set aside; what is
// cut off here is what OnNcPaint has to fill.
void CReelforgeFrame::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) {
    if (!calcValidRects || !params)
        return;
    RECT& rc = params->rgrc[0];
    CTitleBarManager* manager = GetTitleBarManager();
    const bool zoomed = GetSafeHwnd() && IsZoomed();
    if (zoomed) {
        // The overhang over the screen edge comes from the work area, never a fixed amount.
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        int o = 0;
        // Measured from the proposed rectangle, since the window may not have moved yet. With rc
        // from -8 to 1928 and a work area starting at 0, o is 8 and the client area runs from 0 to
        // 1920. If the monitor query fails, o stays 0.
        if (::GetMonitorInfo(::MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info))
            o = std::abs(static_cast<int>(rc.left - info.rcWork.left));
        rc.left += o;
        rc.right -= o;
        rc.bottom -= o;
        rc.top += TitleBarHeight() + o;
    } else {
        rc.top += TitleBarHeight();
        rc.left += SY(2);
        rc.right -= SY(2);
        rc.bottom -= SY(2);
    }
    if (CCaptionButton* b = manager->FindButton(CTitleBarManager::kMaximize))
        b->SetVisible(zoomed ? 0 : 1);
    if (CCaptionButton* b = manager->FindButton(CTitleBarManager::kRestore))
        b->SetVisible(zoomed ? 1 : 0);
    // The layout needs a device context, so it is put off until OnNcPaint, which clears this mark.
    m_layoutNeeded = 1;
}

void CReelforgeFrame::OnNcPaint() {
    if (!GetSafeHwnd())
        return;
    CWindowDC dc(this);
    CRect w;
    GetWindowRect(&w);
    const int width = w.Width();
    const int height = w.Height();
    const CRect over = MaximizedOverhang();
    const bool zoomed = IsZoomed() != 0;
    CRect title(0, 0, width, height);
    if (zoomed)
        title.DeflateRect(over.left, over.top);
    CTitleBarManager* manager = GetTitleBarManager();
    if (m_layoutNeeded) {
        manager->Layout(&dc, title);
        m_layoutNeeded = 0;
    }
    CRect client;
    GetClientRect(&client);
    // GetClientRect starts at (0, 0), so the rectangle is shifted into window coordinates. The
    // offsets must match what OnNcCalcSize took off, or the copied bands would overlap the panes
    // or leave gaps.
    if (zoomed)
        client.OffsetRect(over.left, over.top + TitleBarHeight());
    else
        client.OffsetRect(SY(2), TitleBarHeight());
    // Keeps the copying below out of the panes, even where a band might touch them.
    dc.ExcludeClipRect(&client);

    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, width, height)) {
        LogError("app", "paint the title bar: no memory picture");
        return;
    }
    // The title bar is composed in memory and copied in one go, so no half-drawn state is seen.
    // The previous bitmap is selected back at the end because GDI cannot delete a bitmap that is
    // still selected.
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, width, height, CUITheme::GetColor003());
    const int s1 = SY(1);
    const int s2 = SY(2);
    const COLORREF outer = CUITheme::GetColor001();
    // Two nested lines: the outer one on the window's edge, the inner one a step inside it. With
    // SY(1) = 1 and SY(2) = 2, the left lines lie at x = 0 and x = 1, which fills the two-pixel
    // border of a window that is not maximized.
    memory.FillSolidRect(0, 0, width, s1, outer);
    memory.FillSolidRect(0, height - s1, width, s1, outer);
    memory.FillSolidRect(0, 0, s1, height, outer);
    memory.FillSolidRect(width - s1, 0, s1, height, outer);
    const COLORREF inner = CUITheme::GetColor002();
    memory.FillSolidRect(s2 - s1, s2 - s1, width, s1, inner);
    memory.FillSolidRect(s2 - s1, height - s2, width - 2 * s1, s1, inner);
    memory.FillSolidRect(s2 - s1, s1, s1, height - 2 * s1, inner);
    memory.FillSolidRect(width - s2, s1, s1, height - 2 * s1, inner);

    CRect clip;
    dc.GetClipBox(&clip);
    for (const auto& b : manager->Buttons())
        b->Draw(&memory, clip);
    CString text;
    GetWindowText(text);
    manager->DrawTitleTexts(&memory, clip, text);
    // The client area is clipped away: only the bands around it are copied.
    for (const CRect& band : NonClientBands(CRect(0, 0, width, height), client))
        if (!band.IsRectEmpty())
            dc.BitBlt(band.left, band.top, band.Width(), band.Height(), &memory, band.left,
                      band.top, SRCCOPY);
    memory.SelectObject(previous);
}

LRESULT CReelforgeFrame::OnNcHitTest(CPoint screenPoint) {
    switch (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint))) {
    case CTitleBarManager::kClose:
        return HTCLOSE;
    case CTitleBarManager::kMaximize:
    case CTitleBarManager::kRestore:
        // Maximize and restore share one place in the title bar, with only one of them visible at
        // a time, and so share one hit code.
        return HTMAXBUTTON;
    case CTitleBarManager::kMinimize:
        return HTMINBUTTON;
    default:
        return CFrameWnd::OnNcHitTest(screenPoint);
    }
}

void CReelforgeFrame::OnNcLButtonDown(UINT hitTest, CPoint screenPoint) {
    CTitleBarManager* manager = GetTitleBarManager();
    manager->ClearHot();
    const int id = manager->HitTest(ToWindowPoint(screenPoint));
    if (id == CTitleBarManager::kNone) {
        // The press missed the title bar's items. For the caption and borders the default handling
        // runs the move or size loop and returns when that ends, so the menu state is reset after
        // the drag.
        if (!IsSizingHit(hitTest))
            return;
        CFrameWnd::OnNcLButtonDown(hitTest, screenPoint);
        manager->m_systemMenuOpen = 0;
        manager->SetActiveMenuButton(nullptr);
        manager->ClearHot();
        return;
    }
    m_ncButtonPressed = 1;
    // The handle is copied to a local variable because members cannot be read once the frame has
    // been deleted.
    const HWND self = GetSafeHwnd();
    manager->FindButton(id)->OnLButtonDown();
    // A menu or the system menu ran in between; the frame may be gone.
    if (!::IsWindow(self))
        return;
    // Set after OnLButtonDown and before painting, so that OnNcLButtonUp can match the release
    // against this item.
    manager->m_hotId = id;
    OnNcPaint();
}

void CReelforgeFrame::OnNcLButtonUp(UINT hitTest, CPoint screenPoint) {
    m_ncButtonPressed = 0;
    CTitleBarManager* manager = GetTitleBarManager();
    const int id = manager->HitTest(ToWindowPoint(screenPoint));
    // A release counts as a click only over the item that is hot at that moment; elsewhere the
    // default handling gets it.
    if (id == CTitleBarManager::kNone || id != manager->m_hotId) {
        CFrameWnd::OnNcLButtonUp(hitTest, screenPoint);
        return;
    }
    const HWND self = GetSafeHwnd();
    manager->FindButton(id)->OnLButtonUp();
    // Close may have destroyed and deleted the frame: touch nothing of it then.
    if (!::IsWindow(self) || m_closing)
        return;
    manager->ClearHot();
    OnNcPaint();
}

void CReelforgeFrame::OnNcLButtonDblClk(UINT, CPoint screenPoint) {
    // A double click on an item does not resize the window; elsewhere it switches between
    // maximized and normal size.
    if (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint)) != CTitleBarManager::kNone)
        return;
    SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void CReelforgeFrame::OnNcRButtonDown(UINT, CPoint) {
    CTitleBarManager* manager = GetTitleBarManager();
    manager->SetActiveMenuButton(nullptr);
    manager->m_systemMenuOpen = 0;
    manager->ClearHot();
    OnNcPaint();
}

void CReelforgeFrame::OnNcRButtonUp(UINT hitTest, CPoint screenPoint) {
    // Right clicks on the title bar's own items open no system menu.
    if (GetTitleBarManager()->HitTest(ToWindowPoint(screenPoint)) > 0)
        return;
    if (hitTest == HTCAPTION || hitTest == HTSYSMENU)
        TrackSystemMenu(screenPoint);
}

void CReelforgeFrame::TrackSystemMenu(CPoint screenPoint) {
    // FALSE asks for the window's own copy of the menu, which can be changed without affecting
    // other windows. Its entries are set anew on each opening, because the window state may have
    // changed since. The choice comes back to OnCommand.
    CMenu* menu = GetSystemMenu(FALSE);
    if (!menu)
        return;
    const bool zoomed = IsZoomed() != 0;
    menu->EnableMenuItem(SC_RESTORE, MF_BYCOMMAND | (zoomed ? MF_ENABLED : MF_GRAYED));
    for (UINT item : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
        menu->EnableMenuItem(item, MF_BYCOMMAND | (zoomed ? MF_GRAYED : MF_ENABLED));
    menu->TrackPopupMenu(0, screenPoint.x, screenPoint.y, this);
}

void CReelforgeFrame::OnNcMouseMove(UINT hitTest, CPoint screenPoint) {
    CFrameWnd::OnNcMouseMove(hitTest, screenPoint);
    // One request to Windows yields one leave message, so the flag prevents asking again on each
    // move, and the leave handler clears it for the next entry. If the request fails, the flag
    // stays 0 and the next move tries again.
    if (!m_ncMouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, GetSafeHwnd(), 1};
        m_ncMouseTracking = ::TrackMouseEvent(&track) ? 1 : 0;
    }
    CTitleBarManager* manager = GetTitleBarManager();
    const CPoint p = ToWindowPoint(screenPoint);
    if (manager->m_menuTracking) {
        // Within the open title or off the menu bar nothing changes.
        CCaptionMenuButton* active = manager->m_activeMenuButton;
        if (!active)
            return;
        bool onOtherTitle = false;
        for (const CRect& r : manager->MenuRects())
            onOtherTitle = onOtherTitle || r.PtInRect(p);
        // With a menu open, only a move onto a different title passes, which lets the pointer
        // switch from one open menu to the next.
        if (!onOtherTitle || active->GetRect().PtInRect(p))
            return;
    }
    if (!manager->m_hoverTracking)
        return;
    const int id = manager->HitTest(p);
    // Without this exit each mouse move over the same item would repaint the whole title bar.
    if (id == manager->m_hotId)
        return;
    manager->ClearHot();
    manager->m_hotId = id;
    const HWND self = GetSafeHwnd();
    if (id == CTitleBarManager::kNone)
        HideTip();
    else
        manager->FindButton(id)->OnMouseEnter();
    if (::IsWindow(self))
        OnNcPaint();
}

void CReelforgeFrame::OnNcMouseHover(UINT, CPoint) {
    m_ncMouseTracking = 0;
}

void CReelforgeFrame::OnNcMouseLeave() {
    m_ncMouseTracking = 0;
    // While a button is held the hot item is kept, so that a release back over it is still
    // recognized in OnNcLButtonUp.
    if (m_ncButtonPressed)
        return;
    GetTitleBarManager()->ClearHot();
    OnNcPaint();
    HideTip();
}

void CReelforgeFrame::HideTip() {
    if (m_tipWindow.GetSafeHwnd())
        HideTipWindowText(&m_tipWindow);
}

void CReelforgeFrame::OnLButtonUp(UINT flags, CPoint point) {
    ::ReleaseCapture();
    // WM_NCLBUTTONUP carries screen coordinates, while this message brings client ones. The hit
    // code is sent as 0 because OnNcLButtonUp finds the item from the point itself.
    CPoint screen = point;
    ClientToScreen(&screen);
    // Signed halves, so that a point left of or above the screen's origin survives the packing.
    const LPARAM packed = static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(static_cast<SHORT>(screen.y))) << 16 |
        static_cast<WORD>(static_cast<SHORT>(screen.x)));
    PostMessage(WM_NCLBUTTONUP, 0, packed);
    CFrameWnd::OnLButtonUp(flags, point);
}

LRESULT CReelforgeFrame::OnRepaintTitleBar(WPARAM, LPARAM) {
    OnNcPaint();
    return 0;
}
