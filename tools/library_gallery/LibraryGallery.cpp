// library_gallery [dpi]: three library panes side by side. The left one is tall enough for every
// tab, with Media selected and one tab under the pointer's hover colour; the middle one is short,
// Overlays was chosen from its overflow pop-up, and the pop-up is open again beside "More"; the
// right one shows the Animations tab with the pointer resting on "Tilt Left", whose preview
// plays, and "Scale Up" highlighted. With "pages" after the DPI it shows the Transitions page
// narrowed to the movement transitions with its category list open and "Slide Right" playing,
// the Filters page with "Blur" highlighted, and the Overlays page with the build's overlays,
// one playing; with "lists" the two category lists are open over them. tools/shot photographs
// it.
#include "app/LibraryMessages.h"
#include "app/LibraryWnd.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AnimationLibraryStore.h"
#include "document/FilterItem.h"
#include "document/LibraryItems.h"
#include "document/OverlayLibraryStore.h"
#include "document/TransitionLibraryStore.h"
#include "imaging/DIBFactory.h"
#include "library/AnimationLibraryWnd.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TabPageItem.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "plugins/PlugInManager.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const wchar_t* kProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CGalleryFrame : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(0x2B, 0x2B, 0x2B));
    }
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnNcDestroy() override {
        CWnd::OnNcDestroy();
        PostQuitMessage(0);
    }
};

class CLibraryGalleryApp : public CWinApp {
public:
    CLibraryGalleryApp(int dpi, bool pages, bool lists)
        : CWinApp(L"library_gallery"), m_dpi(dpi), m_pages(pages || lists), m_lists(lists) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        InitPopupHookConfig();
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [](CGenericOptions& o) { o.showTabpageContainer = 1; });

        CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        sizes->m_tabTitleWidth = CDpiScale::ScaleXByStep(160);
        sizes->m_libraryWidth = sizes->m_tabTitleWidth + CDpiScale::ScaleXByStep(296);
        const int paneWidth = sizes->m_libraryWidth + 1;
        const int gap = CDpiScale::ScaleX(24);
        CreateDIBFactory();
        if (m_pages) {
            // The overlay thumbnails are pictures the image plug-ins read.
            StartImagePlugIns(GetPlugInManager(), AfxGetResourceHandle());
            COverlayLibraryStore::Instance()->LoadDescriptors(
                CString(GetProgramFolder().c_str()) +
                L"/../share/Qor Systems/Kestra Reelforge/40/Overlay");
        }
        m_frame = std::make_unique<CGalleryFrame>();
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Library",
                               WS_POPUP | WS_VISIBLE, 20, 20, 3 * paneWidth + 4 * gap,
                               CDpiScale::ScaleY(500), nullptr, nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();

        m_tall = CreateLibraryPane(m_frame.get());
        m_short = CreateLibraryPane(m_frame.get());
        m_animations = CreateLibraryPane(m_frame.get());
        if (!m_tall || !m_short || !m_animations)
            return FALSE;
        if (m_pages)
            return ShowPages(paneWidth, gap);
        m_animations->MoveWindow(3 * gap + 2 * paneWidth, gap, paneWidth,
                                 CDpiScale::ScaleYByStep(440), TRUE);
        m_tall->MoveWindow(gap, gap, paneWidth, CDpiScale::ScaleYByStep(440), TRUE);
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, CDpiScale::ScaleYByStep(300),
                            TRUE);

        // The left pane: the pointer rests on Transitions.
        CTabPageTitle* tallStrip = m_tall->GetTabPage()->GetStrip();
        tallStrip->GetItems().at(3)->m_hover = 1;
        tallStrip->Invalidate(FALSE);

        // The right pane: Overlays chosen in the pop-up, then the pop-up opened again.
        CTabPageTitle* strip = m_short->GetTabPage()->GetStrip();
        strip->SendMessage(WM_TAB_POPUP_ITEM_CHOSEN, 8, 0);
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        strip->TogglePopup();

        // The right pane: the Animations tab, one tile playing and another highlighted.
        m_animations->SelectTab(6);
        if (CTabPageItem* tab = m_animations->FindItem(6))
            if (auto* page = dynamic_cast<CAnimationLibraryWnd*>(tab->m_page.get())) {
                CAnimationLibrarySubWnd* items = page->GetItemsWnd();
                CLibraryItemStore* store = CAnimationLibraryStore::Instance();
                const CRect tilt = store->GetItem(4)->GetItemRect();
                items->SendMessage(WM_MOUSEHOVER, 0,
                                   MAKELPARAM(tilt.left + tilt.Width() / 2, tilt.top + 20));
                store->GetItem(6)->SetHighlighted(1);
                store->GetItem(4)->SetHighlighted(0);
                items->Invalidate(FALSE);
            }
        return TRUE;
    }

    // Hovers the tile's centre as the mouse resting there would.
    static void Hover(CWnd& grid, const CRect& tile) {
        grid.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(tile.CenterPoint().x, tile.top + 20));
    }

    BOOL ShowPages(int paneWidth, int gap) {
        const int height = CDpiScale::ScaleYByStep(440);
        m_tall->MoveWindow(gap, gap, paneWidth, height, TRUE);
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, height, TRUE);
        m_animations->MoveWindow(3 * gap + 2 * paneWidth, gap, paneWidth, height, TRUE);
        m_tall->SelectTab(4);
        m_short->SelectTab(8);
        m_animations->SelectTab(9);
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();

        auto* transitions = PageOf<CTransitionLibraryWnd>(m_tall, 4);
        auto* filters = PageOf<CImageFilterLibraryWnd>(m_short, 8);
        auto* overlays = PageOf<COverlayLibraryWnd>(m_animations, 9);
        if (!transitions || !filters || !overlays)
            return FALSE;
        // Each pane made a transition grid; the items play into the one shown here.
        CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
        store->Build(transitions->GetGrid());
        transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_MOVEMENT);
        if (CRFMiniVideoPreviewCtrl* slide = store->GetVisibleItem(1))
            Hover(*transitions->GetGrid(), slide->GetItemRect());
        if (CRFMiniVideoPreviewCtrl* insert = store->GetVisibleItem(2))
            insert->SetHighlighted(1);
        transitions->GetGrid()->Invalidate(FALSE);

        CImageFilterLibrarySubWnd* filterGrid = filters->GetItemsWnd();
        const CRect blur = filterGrid->GetFilterList()->items[4].rect;
        filterGrid->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(blur.left + 20, blur.top + 20));

        COverlayLibraryStore* overlayStore = COverlayLibraryStore::Instance();
        if (CRFMiniVideoPreviewCtrl* snow = overlayStore->GetVisibleItem(2))
            Hover(*overlays->GetGrid(), snow->GetItemRect());
        if (m_lists) {
            overlays->GetCategoryBar()->GetComboBox().ShowDropDown(TRUE);
            transitions->GetCategoryBar()->GetComboBox().ShowDropDown(TRUE);
        }
        return TRUE;
    }

    template <class Page>
    static Page* PageOf(CLibraryWnd* pane, int tabId) {
        CTabPageItem* tab = pane->FindItem(tabId);
        return tab ? dynamic_cast<Page*>(tab->m_page.get()) : nullptr;
    }

    int ExitInstance() override {
        delete m_tall;
        delete m_short;
        delete m_animations;
        CAnimationLibraryStore::DestroyInstance();
        CTransitionLibraryStore::DestroyInstance();
        COverlayLibraryStore::DestroyInstance();
        CGlobalMemoryDCManager::DeleteInstance();
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    bool m_pages;
    bool m_lists;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CGalleryFrame> m_frame;
    CLibraryWnd* m_tall = nullptr;
    CLibraryWnd* m_short = nullptr;
    CLibraryWnd* m_animations = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    const bool pages = argc > 2 && std::strcmp(argv[2], "pages") == 0;
    const bool lists = argc > 2 && std::strcmp(argv[2], "lists") == 0;
    CLibraryGalleryApp app(dpi > 0 ? dpi : 96, pages, lists);
    return AfxWinMain(argc, argv);
}
