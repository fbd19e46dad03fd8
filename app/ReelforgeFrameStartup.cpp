// The main frame's start-up continuation and the private messages its title bar, panes, worker
// threads, the produce progress window and the library drags send it.
#include "app/AppShellServices.h"
#include "app/AutoSave.h"
#include "app/CommandLine.h"
#include "app/EditWnd.h"
#include "app/FrameCommands.h"
#include "app/MediaImport.h"
#include "app/ProjectFlows.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "canvas/CanvasWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TVideo.h"
#include "notices/HeraldClient.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "settings/GenericOptions.h"
#include "settings/OleDropTargetEx.h"
#include "settings/Options.h"
#include "timeline_view/LibraryDropPayload.h"

#include <memory>
#include <vector>

namespace {

// The drag-feedback window of the running drag, or null.
CWnd* DragFeedbackWindow() {
    // The manager keeps ownership; the pointer is for immediate use. An object whose window has
    // not been created counts as no window, so callers need just one null check.
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    return manager->m_pDragWnd && manager->m_pDragWnd->GetSafeHwnd() ? manager->m_pDragWnd.get()
                                                                     : nullptr;
}

} // namespace

// --- start-up continuation
// ------------------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnStartupContinue(WPARAM, LPARAM) {
    // The listener comes first, so that a recording handed over while the editor starts is
    // picked up at once.
    StartRecorderListener();
    // Points into the application object, so the flags OpenStartupFiles clears stay cleared for
    // later readers such as IsRestoredStartupProject.
    if (AppCommandLineRequest* request = GetStartupFiles())
        OpenStartupFiles(*request);
    if (!IsFirstRunForUser())
        StartSilentUpdateCheck();
    UpdateMessagesIndicator();
    SetTimer(kMessagesRefreshStartupTimerId, kMessagesRefreshStartupMs, nullptr);
    ArmMessagesTimer(this);
    // Armed after the start-up files have been dealt with.
    ArmAutoSaveTimer();
    return 1;
}

// Handles a project, media or both, with media joining a project only once that project has
// opened. The flags are cleared at the end whatever happened, so one request is served once.
void CReelforgeFrame::OpenStartupFiles(AppCommandLineRequest& request) {
    const int kinds = request.kinds;
    if (request.hasFiles && kinds != 0) {
        // kinds is a set of bits, and this is true only when both the project and the media bit
        // are set and no other.
        const bool withMedia = kinds == (kCommandLineKindProject | kCommandLineKindMedia);
        // Tested before the ordinary project case, so an old-format file goes through conversion
        // and never straight to OpenProject.
        if (CommandLineHasLegacyProject(request)) {
            // A version-2.0 project that cannot be read completely opens nothing and says
            // nothing; its media stay out with it.
            CString converted;
            // Converted before the save question, so the user is not asked about the current
            // project for a file that then cannot be opened.
            if (ConvertLegacyProjectFile(request.projectPath, converted)) {
                PromptSaveCurrentProject();
                if (OpenLegacyProject(this, request.projectPath, converted) && withMedia)
                    ImportMediaThroughShell(request.mediaPaths, 1, 0, 1);
            }
        } else if (CommandLineHasProject(request)) {
            PromptSaveCurrentProject();
            if (OpenProject(this, request.projectPath)) {
                // Fetched after the open, because opening switches the current document.
                const CTDocument* document = GetCurrentDocument();
                // A reopened auto-save file is no project of the user's list.
                if (document && !document->IsOpenedFromAutoSave()) {
                    AddToHistory(request.projectPath);
                    UpdateRecentProjectsMenu();
                }
                if (withMedia)
                    ImportMediaThroughShell(request.mediaPaths, 1, 0, 1);
            }
        }
        // Media on their own only. The mixed case was served above, so nothing is imported twice,
        // and media named with a project that failed to open stay out.
        if (kinds == kCommandLineKindMedia && !request.mediaPaths.empty())
            ImportMediaThroughShell(request.mediaPaths, 1, 0, 1);
    }
    // Must follow the OpenProject call, which reads fromRecovery from this same request to
    // recognise a recovered project.
    request.hasFiles = 0;
    request.fromRecovery = 0;
}

AppCommandLineRequest* CReelforgeFrame::GetStartupFiles() {
    CReelforgeApp* app = GetReelforgeApp();
    return app ? &app->m_startupFiles : nullptr;
}

bool CReelforgeFrame::IsFirstRunForUser() {
    CReelforgeApp* app = GetReelforgeApp();
    // Without an application object this answers no, and the update check goes ahead.
    return app ? app->IsFirstRun() : false;
}

void CReelforgeFrame::StartSilentUpdateCheck() {
    QorID::HeraldClient::CheckForUpdates(GetSafeHwnd(), QorID::kSilentUpdateCheck, false);
}

// --- title-bar buttons
// ----------------------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnCaptionButtonClicked(WPARAM id, LPARAM) {
    // Painted before the command runs, because several commands below open modal windows and
    // return only when those close.
    OnNcPaint();
    switch (static_cast<int>(id)) {
    case CTitleBarManager::kClose:
        // The frame may be gone when this returns; the button-up handling checks.
        m_closing = 1;
        // Nothing after this call touches a member of the frame, and that must stay so because the
        // object may be destroyed by now.
        SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case CTitleBarManager::kMaximize:
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    case CTitleBarManager::kRestore:
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
    case CTitleBarManager::kMinimize:
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case CTitleBarManager::kRecord:
        SendMessage(WM_COMMAND, FrameCmd::kNewRecording, 0);
        break;
    case CTitleBarManager::kToolEdit:
        if (CCanvasWnd* canvas = GetCanvasWnd())
            canvas->SetTool(0);
        break;
    case CTitleBarManager::kToolPan:
        // Panning is a mode of the preview view, while edit and crop are tools of the canvas. The
        // shared pointer keeps the view alive through both calls.
        if (const CCanvasWnd* canvas = GetCanvasWnd())
            if (const std::shared_ptr<CRFEditablePreviewWnd> view = canvas->GetView();
                view && view->GetSafeHwnd()) {
                view->SetPanMode(1);
                // The qualified name picks the base-class Invalidate explicitly.
                view->CWnd::Invalidate(TRUE);
            }
        break;
    case CTitleBarManager::kToolCrop:
        if (CCanvasWnd* canvas = GetCanvasWnd())
            canvas->SetTool(1);
        break;
    case CTitleBarManager::kProduce:
        StartProduce(0);
        break;
    case CTitleBarManager::kMessages:
        SendMessage(WM_COMMAND, kCmdCheckForMessages, 0);
        break;
    case CTitleBarManager::kDimension:
        SendMessage(WM_COMMAND, FrameCmd::kDisplayAreaSettings, 0);
        break;
    default:
        // The menu titles and the zoom box open their menus themselves; Properties posts
        // its own message.
        break;
    }
    return 1;
}

// --- messages of panes, workers and the produce window
// ------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnDocumentChanged(WPARAM, LPARAM) {
    RefreshEditToolbar();
    return 1;
}

LRESULT CReelforgeFrame::OnPausePreview(WPARAM, LPARAM) {
    // StartProduce sends this message too, at times when parts of the editor may not exist. Any
    // missing part means there is nothing to pause, and the answer is 1 either way.
    const CEditWnd* edit = GetEditWnd();
    if (!edit || !edit->GetPlayerToolbar() || !GetCurrentDocument() || !m_previewControl)
        return 1;
    m_previewControl->Pause();
    return 1;
}

LRESULT CReelforgeFrame::OnFrameCached(WPARAM elementId, LPARAM) {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return 1;
    // The message carries an id rather than a pointer, so an element deleted in the meantime is
    // simply not found. An id that belongs to something other than a video is ignored as well.
    const std::shared_ptr<CTVideo> video =
        std::dynamic_pointer_cast<CTVideo>(document->FindChildById(static_cast<int>(elementId)));
    if (!video)
        return 1;
    // Called for its effect, as the result is dropped, and before the invalidation so that the
    // repaint comes after it.
    video->GetCachedThumbnail();
    video->InvalidateOnTimeline();
    return 1;
}

LRESULT CReelforgeFrame::OnProduceFinished(WPARAM, LPARAM) {
    // The frame appears before the progress window goes, so there is no moment with neither on
    // screen. The progress object is only hidden, ready for the next StartProduce.
    ShowWindow(SW_SHOW);
    if (m_produceProcess)
        if (const HWND progress = m_produceProcess->GetWindowHandle())
            ::ShowWindow(progress, SW_HIDE);
    m_producing = 0;
    return 1;
}

LRESULT CReelforgeFrame::OnPreviewFramePresented(WPARAM, LPARAM) {
    CTDocument* document = GetCurrentDocument();
    // The cast gives null both for a missing pane and for one that does not observe, so one test
    // covers both.
    auto* observer = dynamic_cast<CObserver*>(m_propertiesPane);
    if (!document || !observer)
        return 1;
    // The image page follows the presented frame as if the document had told it.
    CObserverNotificationData data;
    // Lives on the stack for this one call, so an observer must not keep the pointer.
    data.kind = 4;
    observer->Notify(document, &data);
    return 1;
}

// --- library drags over the frame
// -----------------------------------------------------------------------------

LRESULT CReelforgeFrame::OnLibraryDragStart(WPARAM dataObject, LPARAM) {
    const std::vector<std::int32_t> payload =
        ReadLibraryPayload(reinterpret_cast<const COleDataObject*>(dataObject));
    // The payload starts with the kind and the item count, and OnLibraryDragOver reads the first
    // id from the third place. Fewer than two values, or a kind of 0, shows no drag window.
    if (payload.size() < 2 || payload[0] == 0)
        return 0;
    const int kind = payload[0];
    const int count = payload[1];
    if (kind == kDragKindMediaThumbnails || kind == kDragKindMediaList) {
        // The dragged items are probed first, so that the drop finds them ready.
        if (CTDocument* document = GetCurrentDocument())
            if (CMediaInfoManager* bin = document->GetMediaInfoManager()) {
                // The payload is not used for this: the items come from the selection flags in the
                // media bin.
                CMediaInfoManager::ItemList selected;
                for (const auto& item : bin->GetItems())
                    if (item && item->m_selected)
                        selected.push_back(item);
                bin->GetProbeQueue().Prioritize(selected);
            }
    }
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    // Shown without activation, so the window the drag started in keeps the focus.
    if (manager->ShowDragWindow(this, kind, count))
        if (CWnd* feedback = DragFeedbackWindow())
            feedback->ShowWindow(SW_SHOWNOACTIVATE);
    return 0;
}

LRESULT CReelforgeFrame::OnLibraryDragOver(WPARAM dataObject, LPARAM record) {
    const std::vector<std::int32_t> payload =
        ReadLibraryPayload(reinterpret_cast<const COleDataObject*>(dataObject));
    const auto* where = reinterpret_cast<const DropTargetMessageData*>(record);
    if (payload.size() < 2 || !where)
        return 0;
    const int kind = payload[0];
    // A payload without ids is still valid and tests with an id of 0.
    const int firstId = payload.size() > 2 ? payload[2] : 0;
    CPoint screen(where->x, where->y);
    // The record holds client coordinates of the frame, while the drop test and the feedback
    // window work in screen coordinates.
    ClientToScreen(&screen);
    // Only a test: the drop itself is the track viewer's.
    const CEditWnd* edit = GetEditWnd();
    // The range test relies on the drag kinds being numbered without foreign values between media
    // thumbnails and annotation. Over a place that accepts the drop the feedback window is hidden;
    // elsewhere it follows the pointer.
    if (kind >= kDragKindMediaThumbnails && kind <= kDragKindAnnotation && edit &&
        edit->IsDropTarget(kind, screen, firstId)) {
        if (CWnd* feedback = DragFeedbackWindow())
            feedback->ShowWindow(SW_HIDE);
        return 0;
    }
    CDragDropWndManager::GetInstance()->MoveDragWindow(screen);
    return 0;
}
