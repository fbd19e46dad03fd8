// CReelforgeFrame: the editor's one top-level window. It is made from resource 128 under the
// window class a second instance looks for, draws its own two-row title bar, owns the panes, the
// menus the title bar opens, the shared tip and tooltip windows and the decoded-frame cache,
// routes keys (accelerators, Space for the preview, arrows for the canvas), runs the frame's
// timers, takes files handed over by a second instance and closes in a fixed order.
#pragma once

#include "app/CodejockLanguageManger.h"
#include "app/CommandLine.h"
#include "app/ProjectLoader.h"
#include "controls/RFScrollControl.h"
#include "controls/ToolTipDlg.h"
#include "document/Observable.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/TipWindow.h"
#include "produce/ProduceWindowsInterface.h"
#include "settings/OleDropTargetEx.h"
#include "timeline_view/TimelineFrame.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

class CCanvasWnd;
class CEditWnd;
class CEditToolbarWnd;
class CCaptionWnd;
class CLibraryWnd;
class CMediaFrameCacheManager;
class CTCaption;
class CTDocument;
class CRecorderHandOffListener;

inline constexpr UINT kMainFrameResource = 128;
// WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, as start-up loads the frame.
inline constexpr DWORD kMainFrameStyle = 0xCF8000;

// The frame's timers.
inline constexpr UINT_PTR kMessagesRefreshSoonTimerId = 1397;    // 1 s after the messages button
inline constexpr UINT_PTR kMessagesRefreshStartupTimerId = 1398; // 30 s after start-up
inline constexpr UINT_PTR kMessagesRefreshLaterTimerId = 1399;   // 10 s after a check command
inline constexpr UINT_PTR kSpaceHoldTimerId = 1401;
inline constexpr UINT kSpaceHoldMs = 1000;
// WM_USER + 243: the start-up continuation the frame posts itself at the end of its creation.
inline constexpr UINT WM_RF_STARTUP_CONTINUE = 0x0400 + 243;
// WM_USER + 241, sent before producing: the preview pauses.
inline constexpr UINT WM_RF_PAUSE_PREVIEW = 0x0400 + 241;
// WM_USER + 378, posted by the preview presenter after a frame was shown.
inline constexpr UINT WM_RF_PREVIEW_FRAME_PRESENTED = 0x0400 + 378;
// Timer 1398 refreshes the messages badge once, this long after start-up.
inline constexpr UINT kMessagesRefreshStartupMs = 30000;

// The panes: window classes and control ids.
inline constexpr const wchar_t* kLibraryPaneClass = L"KestraRFLibrary";
inline constexpr const wchar_t* kCanvasPaneClass = L"KestraRFCanvas";
inline constexpr const wchar_t* kEditPaneClass = L"KestraRFEdit";
inline constexpr const wchar_t* kCaptionPaneClass = L"KestraRFCaption";
inline constexpr const wchar_t* kPropertyPaneClass = L"KestraRFProperty";
inline constexpr UINT kLibraryPaneId = 2000;
inline constexpr UINT kCanvasPaneId = 1999;
inline constexpr UINT kEditPaneId = 2002;
inline constexpr UINT kCaptionPaneId = 2109;
inline constexpr UINT kPropertyPaneId = 2112;
inline constexpr UINT kTimelineScrollBarId = 2045;
// The child styles and the bit 0x100 that every pane is created with.
inline constexpr DWORD kPaneStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x100;

// What the panes send the frame (WM_USER + n).
// lParam points to a POINT whose y is how far the edit pane's splitter was dragged.
inline constexpr UINT WM_RF_EDIT_PANE_SPLITTER = 0x0400 + 203;
// lParam is how far the library pane's splitter was dragged, a signed integer.
inline constexpr UINT WM_RF_LIBRARY_SPLITTER = 0x0400 + 204;
// wParam 1 shows the library pane, 0 hides it.
inline constexpr UINT WM_RF_SHOW_LIBRARY_PANE = 0x0400 + 235;
// lParam points to a POINT whose y is how far the caption pane's splitter was dragged.
inline constexpr UINT WM_RF_CAPTION_SPLITTER = 0x0400 + 246;

// The menus the frame loads, in the order of its menu slots (the first slot is the
// recent-projects pop-up, which is built in code).
inline constexpr int kFileMenuId = 131;
inline constexpr int kEditMenuId = 132;
inline constexpr int kToolsMenuId = 133;
inline constexpr int kViewMenuId = 34145;
inline constexpr int kHelpMenuId = 134;
inline constexpr int kZoomMenuId = 379;
// The keys M, C, R, T, D, A, B, F, O and E: the library pages of ids 1 to 10.
inline constexpr UINT kFirstLibraryTabCommand = 34134;
inline constexpr UINT kLastLibraryTabCommand = 34143;
// The Help menu's commands of the notices client and the About box.
inline constexpr UINT kCmdAbout = 180;
inline constexpr UINT kCmdCheckForUpdates = 182;
inline constexpr UINT kCmdCheckForMessages = 183;

// What Space drives: the preview controller of the current document. The frame asks through
// this so that a stand-in can take the controller's place.
class IFramePreviewControl {
public:
    virtual ~IFramePreviewControl() = default;
    // A controller exists and the current document is not empty.
    virtual bool IsAvailable() const = 0;
    // The controller's stopped flag, read under its lock.
    virtual bool IsStopped() const = 0;
    virtual void Pause() = 0;
    virtual void StartPlayback() = 0;
};

// The preview player of GetPreviewPlayer over the current document.
class CPreviewPlayerControl : public IFramePreviewControl {
public:
    bool IsAvailable() const override;
    bool IsStopped() const override;
    void Pause() override;
    void StartPlayback() override;
};

// Keeps a timeline scroll position within [0, maximum - page] and, where a frame is wider than a
// pixel, on the nearest frame's position that stays within it (a tie goes to the lower).
void ClampTimelineScrollX(int& position, int maximum, int page);

class CReelforgeFrame : public CFrameWnd,
                        public IDocumentSwitchTarget,
                        public CObserver,
                        public ITimelineFrame {
public:
    // The pane rectangles, in frame client coordinates, in this order.
    enum PaneRect : int {
        kCanvasRect = 0,
        kLibraryRect = 1,
        kEditRect = 2,
        kCaptionRect = 3,
        kPropertyRect = 4,
    };

    CReelforgeFrame();
    ~CReelforgeFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Message 1262 from a second instance: restore, raise and activate the frame; nothing
    // while a production runs with the frame hidden. The window manager may still keep the
    // focus where it was.
    LRESULT OnBringToFront(WPARAM wParam, LPARAM lParam);
    // The image plug-in host caught a plug-in fault: the project is auto-saved at once.
    LRESULT OnPlugInFault(WPARAM wParam, LPARAM lParam);
    // Message 1226 from a caption button: Close, Maximize, Restore and Minimize run here.
    LRESULT OnCaptionButtonClicked(WPARAM id, LPARAM);
    // Message 1225: the title bar is painted again.
    LRESULT OnRepaintTitleBar(WPARAM, LPARAM);
    // Files handed over by a second instance (records of the instance channel). True when
    // they were taken.
    BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data);
    // The mounts changed: the media bin follows the drives that came or went, the drive list is
    // read again, and the audio recorder page hears of the event. Answers TRUE.
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    LRESULT OnStartupContinue(WPARAM, LPARAM);

    // The loaded menu of a resource id (131, 132, 133, 34145, 134, 379), or null.
    CMenu* GetLoadedMenu(int menuId);
    std::shared_ptr<CMediaFrameCacheManager> GetFrameCache() const { return m_frameCache; }
    CToolTipDlg* GetToolTip(int index) override {
        return &m_toolTips.at(static_cast<size_t>(index));
    }
    // Space goes to this control from now on (the preview player's by default).
    void SetPreviewControl(std::unique_ptr<IFramePreviewControl> control);
    // The clip-speed conflict question, modal over the frame (ReelforgeFrameDialogs.cpp). On IDOK
    // the chosen option (1 push back, 0 new track) is written through choice; the dialog's
    // result (IDOK or IDCANCEL).
    INT_PTR ShowClipSpeedConflictDlg(int* choice) override;
    void SetPropertiesButtonHighlighted(int highlighted) override;
    // 1 while that dialog is open: the clip-speed page ignores its edit notifications then.
    int IsClipSpeedDialogOpen() const override { return m_clipSpeedDialogOpen; }

    // --- the document switch
    // The preview's scene, the caption list and the frame cache are emptied and the document
    // that goes lets its observers go.
    void BeforeDocumentSwitch(CTDocument& document) override;
    // The frame, then the player toolbar, canvas, properties, caption and library panes that
    // exist and observe, each once per document.
    void RegisterDocumentObservers(CTDocument& document) override;
    // Title, panes and notifications follow the project just loaded; a project written for a
    // zip package whose media are missing says so once.
    void AfterProjectLoaded() override;

    // --- the document's notifications
    int Notify(CObservable* source, CObserverNotificationData* data) override;
    // Keeps the timeline view, the title column, the preview and the edit toolbar in step with
    // the model; returns 0.
    int OnDocumentNotify(CObservable* source, CObserverNotificationData* data);

    // --- the panes and their layout
    // Each pane not made yet, then the timeline scroll bar.
    void CreatePanes();
    void CreateTimelineScrollBar();
    // type 0 restored, any other maximised (the minimised frame lays nothing out).
    void LayoutPanes(UINT type, const CRect& client);
    void TogglePropertyPane();
    // The command: the title bar's Properties button highlighted as the pane will be, then
    // the pane shown or hidden.
    void TogglePropertiesPane();
    // Opens or closes the caption pane for the selected caption under the playhead; nothing
    // while the preview plays, nor while its editor is open unless forced.
    void RefreshCaptionPane(int force);
    void ShowCaptionEditor(CTCaption* caption, int force);
    LRESULT OnEditPaneSplitter(WPARAM wParam, LPARAM lParam);
    LRESULT OnLibrarySplitter(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptionSplitter(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowLibraryPane(WPARAM wParam, LPARAM lParam);
    LRESULT OnTogglePropertyPane(WPARAM wParam, LPARAM lParam);
    // Message 1249: wParam the offset, lParam 1 while a drag may grow the content; a change
    // has the track viewer repaint (1255).
    LRESULT OnSetTimelineScrollX(WPARAM wParam, LPARAM lParam);
    void OnHScroll(UINT code, UINT thumbPosition, CScrollBar* bar);
    // The document's horizontal offset and the scroll bar at the clamped position; true when
    // the bar changed.
    bool SetTimelineScrollX(int position, int drag);
    // The document's offset and what follows it: the handles and, past the drawing window's
    // cell, the waveform outlines.
    static void ScrollDocumentTo(CTDocument& document, int position, bool relayout);
    const CRect& GetPaneRect(PaneRect which) const { return m_paneRects[which]; }
    // The canvas and edit panes as their classes, or null.
    CCanvasWnd* GetCanvasWnd() const;
    CEditWnd* GetEditWnd() const;
    // The caption pane as its class, or null.
    CCaptionWnd* GetCaptionWnd() const;
    // The library pane as its class, or null.
    CLibraryWnd* GetLibraryWnd() const;
    // Commands 34134 to 34143: the library tab whose page id is the command minus 34133 is
    // selected and the library expands; nothing when that tab is already selected.
    void OnSelectLibraryTab(UINT id);
    // What the panes of other subsystems answer, where the frame's steps call them; each does
    // nothing until its pane is wired in.
    // The library's Captions page is chosen and one of its captions selected.
    virtual bool IsLibraryCaptionEditingOpen();
    // The library pane reloads the page of the index.
    virtual void RefreshLibraryPage(int index);
    // The caption pane's editor takes the caption.
    virtual void SetEditorCaption(CTCaption* caption, int force);
    // The caption pane's editor lays its text out again and repaints.
    virtual void RelayoutCaptionEditor();
    // The edit pane's toolbar re-evaluates its buttons.
    virtual void RefreshEditToolbar();
    void LoadMenus();
    // An empty Recent Projects pop-up put into the File menu after Open Project.
    void CreateRecentProjectsMenu();
    void LocalizeMenus();
    // The Recent Projects pop-up rebuilt from "HistoryOpenedFiles": one item 2900 + i per usable
    // entry i of the first ten; the File menu's item grayed while the history is empty.
    void UpdateRecentProjectsMenu();
    void RebuildRecentProjectsMenu() { UpdateRecentProjectsMenu(); }
    CMenu& GetRecentProjectsMenu() { return m_menus[0]; }
    void SetToolkitLanguage(UINT command);
    // "Kestra Reelforge 4 - " and the project's name, then the title bar painted again.
    void UpdateTitle();
    // The canvas pane (the frame while there is none) and its view are painted again without
    // erasing.
    void RepaintCanvas();
    // Asked when the project has changes or is a restored auto-save: Yes saves, No discards
    // (its auto-save file goes), Cancel answers false and the caller stops.
    virtual bool PromptSaveCurrentProject();
    // Saves the current project, asking for a file when it has none of its own (untitled,
    // restored, converted or of the older format) or when saveAs is set. False when the dialog
    // was cancelled or the write failed (shown; flags and auto-save file kept).
    virtual bool SaveProject(int saveAs);
    // Loads the ".rfpjx" file behind the progress dialog over parent and makes it current. False,
    // with the current project kept and the cause shown, when the file cannot be read or loaded.
    virtual bool OpenProject(CWnd* parent, const CString& path);
    // The same for a version-2.0 project and its converted copy; an empty convertedPath has the
    // converter make the copy first.
    virtual bool OpenLegacyProject(CWnd* parent, const CString& legacyPath,
                                   const CString& convertedPath);
    // The produce wizard over the whole timeline (0) or its selection (1), then the render with
    // the frame hidden; a warning when there is nothing to produce.
    void StartProduce(int selection) override;
    // The badge of the messages button follows the notices client's unread count.
    virtual void UpdateMessagesIndicator();
    // 1 while the notices client reports unread messages.
    int m_newMessages = 0;
    // Timers 1397 and 1399: the badge is read again after 1 s and after 10 s.
    void StartNoticeTimers();
    // The toolkit's texts of a language command; true when the language table has its entry
    // (no code is loaded for it).
    bool LoadToolkitLanguage(UINT command);
    // The Help menu: About (180), Check for Updates (182), Check for Messages (183) and the
    // web links (188 to 193, http and https addresses only).
    void OnAbout();
    void OnCheckForUpdates();
    void OnCheckForMessages();
    void OnHelpLink(UINT id);
    // The canvas pane's layer view, which takes the arrow keys; null while there is none.
    virtual CWnd* GetLayerView() const;

    // --- the frame's commands (ReelforgeFrameCommands.cpp)
    // The command table's ids run their handlers here, before the message map; the ids with an
    // enabled test answer their update requests.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    // 2900 + i: entry i of "HistoryOpenedFiles", only from the frame's own menu.
    void OnRecentProject(UINT id);
    void OnProduce();
    void OnProduceSelection();
    void OnImportMedia();
    void OnExportToZip();
    void OnImportZippedProject();
    void OnFileExit();
    void OnNewRecording();
    void OnEditUndo();
    void OnEditRedo();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditSplit();
    void OnEditDelete();
    void OnEditForwardDelete();
    void OnSelectAll();
    void OnDeselectAll();
    void OnCopyProperties();
    void OnPasteProperties();
    void OnSelectPrecedingMedia();
    void OnSelectSucceedingMedia();
    void OnAddCaption();
    void OnRemoveAllFromTimeline();
    void OnRemoveAllFromMediaBin();
    void OnRemoveAllCaptions();
    void OnPlayheadHome();
    void OnPlayheadEnd();
    void OnOptions();
    void OnSnapshot();
    void OnToggleMute();
    void OnEditTool();
    void OnPanTool();
    void OnCropTool();
    void OnTogglePropertiesPane();
    void OnToggleLibraryPane();
    void OnCanvasZoomIn();
    void OnCanvasZoomOut();
    void OnTimelineZoomIn();
    void OnTimelineZoomOut();
    void OnIncreaseTrackHeights();
    void OnDecreaseTrackHeights();
    void OnHelpContents();
    // 404 to 407: the player toolbar's frame and snap-point steps.
    void OnPlayerKey(UINT id);
    void OnZoomFit();
    // 10008 to 10013: 25, 50, 75, 100, 200 and 300 %.
    void OnZoomPreset(UINT id);
    void OnDisplayAreaSettings();
    // The canvas takes the project's display area again and a shown caption editor re-lays out.
    void RefreshDisplayArea();
    // The player toolbar's buttons follow the document again; nothing without the toolbar.
    void RefreshPlayerToolbar();
    // Message 1125: wParam not 0 refreshes the display area, 0 repaints the canvas. Answers 0.
    LRESULT OnRefreshDisplayAreaMessage(WPARAM kind, LPARAM);
    // Message 1266: a media preview dialog closed; the player toolbar's buttons follow.
    LRESULT OnMediaPreviewClosed(WPARAM, LPARAM);
    CEditToolbarWnd* GetEditToolbarWnd() const;

    // --- the recorder hand-off (FrameRecorderHandOff.cpp)
    // The block, the events and the listener thread; a failure leaves a listener that never
    // receives a hand-off.
    void StartRecorderListener();
    // Ends the thread (a hand-off it is passing on finishes first) and closes the objects.
    void StopRecorderListener();
    // The listener thread's procedure: 0 when it ends normally, -1 at once without a frame. It
    // posts each path it reads to the frame, in the order read.
    static DWORD RecorderListenerThread(CReelforgeFrame* frame);
    // A path the recorder handed over, on the main thread: imported once when it is an
    // absolute path of at most 1023 characters to an existing regular file of a media kind.
    virtual void ImportRecorderHandOff(const CString& path);

    // --- the start-up continuation and private messages (ReelforgeFrameStartup.cpp)
    // Opens the project and imports the media the request names, then clears its files-given
    // and restored flags.
    void OpenStartupFiles(AppCommandLineRequest& request);
    // The application's command-line request; null without the application object.
    virtual AppCommandLineRequest* GetStartupFiles();
    virtual bool IsFirstRunForUser();
    // The notices client's silent update check with the frame as parent.
    virtual void StartSilentUpdateCheck();
    LRESULT OnDocumentChanged(WPARAM, LPARAM);
    LRESULT OnPausePreview(WPARAM, LPARAM);
    LRESULT OnFrameCached(WPARAM elementId, LPARAM);
    LRESULT OnProduceFinished(WPARAM, LPARAM);
    LRESULT OnPreviewFramePresented(WPARAM, LPARAM);
    // The library's drag entered (32769) or moves over (32771) the frame: the feedback window.
    LRESULT OnLibraryDragStart(WPARAM dataObject, LPARAM);
    LRESULT OnLibraryDragOver(WPARAM dataObject, LPARAM record);

    // 1 while a production runs with the frame hidden.
    int m_producing = 0;
    // 1 while the clip-speed conflict dialog is open.
    int m_clipSpeedDialogOpen = 0;
    // The title bar lays its buttons out again on the next non-client paint.
    int m_layoutNeeded = 1;
    // Set by the Close button before the frame goes.
    int m_closing = 0;
    int m_ncMouseTracking = 0;
    int m_ncButtonPressed = 0;

    // The panes, owned; made by CreatePanes.
    CWnd* m_libraryPane = nullptr;
    CWnd* m_canvasPane = nullptr;
    CWnd* m_timelinePane = nullptr;
    CWnd* m_captionPane = nullptr;
    CWnd* m_propertiesPane = nullptr;
    // The caption pane's text editor, which gets every key while the caption pane shows.
    CWnd* m_captionEditor = nullptr;
    std::array<CRect, 5> m_paneRects{};

    COleDropTargetEx m_dropTarget;
    int m_dropTargetEnabled = 0;
    // The hover tip the caption buttons and other windows share.
    CTipWindow m_tipWindow;
    // The first is the shared tooltip other windows reach through GetMainFrameToolTip.
    std::array<CToolTipDlg, 3> m_toolTips;
    CCodejockLanguageManger m_toolkitLanguage;
    // 1 when a Space release must not start playback.
    int m_spaceHeld = 0;
    // The virtual key of the last key press seen; -1 after any key release.
    long long m_lastKey = -1;
    // Recent projects, File, Edit, Tools, View, Help, display-area zoom.
    std::array<CMenu, 7> m_menus;
    CRFScrollControl m_scrollControl;
    // The produce progress window, made on the first production.
    std::unique_ptr<IProduceProcessWindow> m_produceProcess;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNcCreate(LPCREATESTRUCT cs) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;
    void OnNcPaint() override;
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void OnNcLButtonDown(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonUp(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonDblClk(UINT hitTest, CPoint screenPoint) override;
    void OnNcRButtonDown(UINT hitTest, CPoint screenPoint) override;
    void OnNcRButtonUp(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseMove(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseHover(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseLeave() override;
    // A caption button pressed with the capture gets its release as a non-client one.
    void OnLButtonUp(UINT flags, CPoint point) override;

    // The canvas pane the frame makes (tests give one with other sound).
    virtual CCanvasWnd* MakeCanvasPane();

    DECLARE_MESSAGE_MAP()

private:
    // The commands' shared steps.
    bool IsOwnMenuCommand(UINT id) const;
    void SaveAndRemember(int saveAs);
    void RepaintTracks();
    void SelectAllElements(int selected);
    void SelectNeighbour(int preceding);
    void PressToolButton(int buttonId);
    void StepCanvasZoom(bool zoomIn);
    void PostTrackHeightLevel(int grow);
    void ClearTitleBarHover();
    LRESULT OnCopyDataMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
    // Space and the arrows of PreTranslateMessage; true when the key was used.
    bool RouteKeyDown(const MSG& msg);
    bool RouteKeyUp(const MSG& msg);
    // The focus is in the timeline pane (or a direct child of it), the canvas or the properties.
    bool FocusTakesArrows() const;
    // A screen point in window coordinates: (0, 0) is the window's top-left corner.
    CPoint ToWindowPoint(CPoint screenPoint) const;
    // How far a maximised frame hangs over its monitor's work area on each side.
    CRect MaximizedOverhang() const;
    void HideTip();
    // The system menu with Restore, Maximize, Size and Move set for the window's state.
    void TrackSystemMenu(CPoint screenPoint);
    void CreateFrameCache();
    void DestroyPanes();
    // A child of the class (registered when missing) and id with the panes' styles and an empty
    // rectangle; null, logged, when the window is refused.
    template <typename Pane>
    Pane* CreatePane(Pane* pane, LPCWSTR className, UINT id);
    // Moves the panes to their rectangles, showing or hiding each, in one batch or one by one.
    struct PaneMove {
        CWnd* pane;
        CRect rect;
        bool show;
    };
    void MovePanes(std::initializer_list<PaneMove> moves, bool oneByOne = false);
    PaneMove Place(CWnd* pane, PaneRect which, bool show) const;
    // The rectangle of the scroll bar below the edit pane for the client rectangle.
    CRect TimelineScrollBarRect(const CRect& client) const;

    CInstanceWindowListener m_otherInstances;
    std::shared_ptr<CMediaFrameCacheManager> m_frameCache;
    std::unique_ptr<IFramePreviewControl> m_previewControl;
    HDEVNOTIFY m_deviceNotify = nullptr;
    std::unique_ptr<CRecorderHandOffListener> m_recorderListener;
};
