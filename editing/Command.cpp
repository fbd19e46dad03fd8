/*
 * Marks the current document modified and queues the change message, which the window handles once
 * its message loop runs again.
 */
#include "editing/Command.h"

#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"

void RunCommandEpilogue() {
    if (CTDocument* document = GetCurrentDocument())
        document->SetModified(1);
    const CWnd* main = AfxGetMainWnd();
    ::PostMessage(main ? main->GetSafeHwnd() : nullptr, kMsgDocumentChanged, 0, 0);
}
