/*
 * Passes the document's requests on to the free functions, canvas pane and main frame of the
 * application. Apart from the zoom text, which is kept for later painting, the class holds no
 * state of its own. ImportMediaThroughShell enters through the installed services and falls back
 * to the direct import.
 */
#include "app/AppShellServices.h"

#include "app/FrameCommands.h"
#include "app/MediaImport.h"
#include "app/ReelforgeFrame.h"
#include "canvas/CanvasWnd.h"
#include "document/AppServices.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"

// The leading :: picks the free function; an unqualified call would find this member again and
// recurse without end.
void CAppShellServices::ImportMediaFiles(const std::vector<CString>& paths, int itemFlag,
                                         int rememberFolder, int checkDrives) {
    ::ImportMediaFiles(paths, itemFlag, rememberFolder, checkDrives);
}

void CAppShellServices::ImportDroppedFiles(const std::vector<CString>& files) {
    ::ImportDroppedFiles(files, 0, CPoint(0, 0));
}

CString CAppShellServices::GetThemeSoundFolder() const {
    return ::GetThemeSoundFolder();
}

void CAppShellServices::RefreshCanvasDisplayArea() {
    // A pane handles the change itself, so the frame is invalidated only when there is no pane.
    if (CCanvasWnd* pane = GetCanvasPane()) {
        pane->OnDisplayAreaChanged();
        return;
    }
    if (CWnd* frame = AfxGetMainWnd())
        frame->Invalidate(FALSE);
}

void CAppShellServices::SetTitleBarZoomText(const CString& text) {
    m_zoomText = text;
    ::SetTitleBarZoomText(text);
}

void CAppShellServices::CheckCanvasFitMenuItem(bool checked) {
    // The frame has no menu bar: its zoom menu is the one the title bar's zoom box opens.
    CheckFitZoomMenuItem(checked);
}

void CAppShellServices::RefreshCaptionPane(int force) {
    // The cast gives null for a missing main window as well as for one of another class, and both
    // are skipped.
    if (auto* frame = dynamic_cast<CReelforgeFrame*>(AfxGetMainWnd()))
        frame->RefreshCaptionPane(force);
}

void ImportMediaThroughShell(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                             int checkDrives) {
    if (paths.empty())
        return;
    if (IAppShellServices* shell = GetAppShellServices())
        shell->ImportMediaFiles(paths, itemFlag, rememberFolder, checkDrives);
    else
        ImportMediaFiles(paths, itemFlag, rememberFolder, checkDrives);
}
