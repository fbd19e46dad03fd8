// media_bin_shot MODE [files...]: the editor as `reelforge [files...]` starts it, and once the
// project is open its Media tab is shown one way: "thumbnails" as it starts, "list" in the list
// view, "menu" with the first item selected and its context menu open, "band" with a rubber
// band being drawn over the items, "timeline" with every item added to the timeline at the
// playhead (so the canvas shows the first). tools/shot photographs it.
#include "app/LibraryWnd.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "document/CurrentDocument.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "library/MediaBinSubWnd.h"
#include "library/MediaBinWnd.h"
#include "library/TabPageItem.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_mode;

// Waits for the project, then puts the Media tab in the chosen state.
class CShotTimer : public CWnd {
protected:
    void OnTimer(UINT_PTR id) override {
        KillTimer(id);
        auto* frame = dynamic_cast<CReelforgeFrame*>(AfxGetMainWnd());
        CLibraryWnd* library = frame ? frame->GetLibraryWnd() : nullptr;
        CTabPageItem* tab = library ? library->FindItem(kMediaPageId) : nullptr;
        auto* page = tab ? dynamic_cast<CMediaBinWnd*>(tab->m_page.get()) : nullptr;
        if (!page)
            return;
        CMediaInfoManager* bin = GetCurrentDocument()->GetMediaInfoManager();
        if (g_mode == "list")
            page->SetViewMode(0);
        CMediaBinSubWnd* view = page->GetCurrentView();
        if (g_mode == "menu" && bin->GetCount() > 0) {
            const CRect cell = bin->GetAt(0)->m_cellRect;
            view->PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(cell.left + 40, cell.top + 40));
        }
        if (g_mode == "timeline" && bin->GetCount() > 0) {
            view->SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kSelectAll, 0), 0);
            view->SendMessage(WM_COMMAND, MAKEWPARAM(MediaBinCmd::kAddToTimeline, 0), 0);
        }
        if (g_mode == "band") {
            CRect client;
            view->GetClientRect(&client);
            view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, client.bottom - 10));
            view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 60));
        }
        page->Refresh();
    }
};

class CShotApp : public CReelforgeApp {
public:
    BOOL InitInstance() override {
        if (!CReelforgeApp::InitInstance())
            return FALSE;
        m_timer.CreateEx(0, AfxRegisterWndClass(0), L"shot", WS_POPUP, CRect(0, 0, 1, 1), nullptr,
                         0);
        m_timer.SetTimer(1, 3000, nullptr);
        return TRUE;
    }

private:
    CShotTimer m_timer;
};

CShotApp theApp;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    g_mode = argv[1];
    std::vector<char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i)
        rest.push_back(argv[i]);
    return AfxWinMain(static_cast<int>(rest.size()), rest.data());
}
