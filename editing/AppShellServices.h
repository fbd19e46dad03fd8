// What the document and the library ask of the application shell: importing files into the
// media bin, the theme's sound folder, the canvas refresh after a change of the project's canvas
// size and the caption editing catching up with the selection. The shell installs its
// implementation at start-up.
#pragma once

#include "platform/win/String.h"

#include <vector>

class IAppShellServices {
public:
    virtual ~IAppShellServices() = default;
    // Adds the files to the current project's media bin: itemFlag goes to the media list,
    // rememberFolder 1 stores the first file's folder, checkDrives 1 asks first about files on
    // removable or network drives.
    virtual void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag,
                                  int rememberFolder, int checkDrives) = 0;
    // Files dropped on the media bin: those it does not hold yet are imported, without folder
    // memory and with the drive question.
    virtual void ImportDroppedFiles(const std::vector<CString>& files) { (void)files; }
    // The current theme's sound folder, without a trailing separator.
    virtual CString GetThemeSoundFolder() const = 0;
    // The canvas window takes the current document's canvas size as its display area, and the
    // caption editor, when shown, lays itself out again.
    virtual void RefreshCanvasDisplayArea() = 0;
    // The canvas zoom as the title bar's zoom box shows it ("100%", "47.0%").
    virtual void SetTitleBarZoomText(const CString& text) { (void)text; }
    // The check mark of the main menu's fit-to-window zoom item (command 10007).
    virtual void CheckCanvasFitMenuItem(bool checked) { (void)checked; }
    // The preview's caption editing follows the selected caption under the playhead (with force
    // also while the editor shows), then the Captions page rebuilds its rows.
    virtual void RefreshCaptionPane(int force) { (void)force; }
    void SyncCaptionEditing(int force) { RefreshCaptionPane(force); }
};

// Not owned; null until the shell installs one, and after it uninstalls it. Main thread only.
IAppShellServices* GetAppShellServices();
void SetAppShellServices(IAppShellServices* services);
