/*
 * Turns the current document into project text, swaps that text into the target file, and touches
 * the document's flags only after the swap succeeded, so a failed plain save still counts as
 * unsaved.
 */
#include "app/ProjectWriter.h"

#include "document/CurrentDocument.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "editing/Command.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/FileReplace.h"
#include "platform/win/Log.h"

bool WriteProjectFile(const CString& path, int isZip, int isAutoSave) {
    CTDocument* document = GetCurrentDocument();
    if (!document) {
        LogError("app", "save \"%s\": there is no current document", path.ToUtf8().c_str());
        return false;
    }
    std::string error;
    if (!ReplaceFileContents(path.GetString(), WriteProjectText(*document, isZip, isAutoSave),
                             error)) {
        LogError("app", "save \"%s\": %s", path.ToUtf8().c_str(), error.c_str());
        return false;
    }
    if (!isZip && !isAutoSave) {
        document->SetNew(0);
        document->SetModified(0);
        // Posted rather than sent, so the save returns before the window handles it; without a
        // main window the flags are still cleared.
        if (const CWnd* main = AfxGetMainWnd())
            ::PostMessage(main->GetSafeHwnd(), kMsgDocumentChanged, 0, 0);
    }
    return true;
}
