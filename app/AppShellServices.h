// The application shell's own answers to what the document asks of it (IAppShellServices).
#pragma once

#include "editing/AppShellServices.h"
#include "platform/win/String.h"

#include <vector>

// The application's own: imports go through the media import, the sound folder is the
// program folder's.
class CAppShellServices : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override;
    void ImportDroppedFiles(const std::vector<CString>& files) override;
    CString GetThemeSoundFolder() const override;
    // Through the canvas pane when there is one; otherwise the frame is painted again.
    void RefreshCanvasDisplayArea() override;
    // Kept for the title bar's zoom box, which reads it when it paints.
    void SetTitleBarZoomText(const CString& text) override;
    void CheckCanvasFitMenuItem(bool checked) override;
    // The main frame's, when there is one.
    void RefreshCaptionPane(int force) override;
    const CString& GetTitleBarZoomText() const { return m_zoomText; }

private:
    CString m_zoomText = L"100%";
};

// Imports through the installed shell services, or straight into the media bin without them;
// an empty list imports nothing.
void ImportMediaThroughShell(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                             int checkDrives);
