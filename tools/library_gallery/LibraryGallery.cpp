
// library_gallery [dpi] [pages | lists | effects [phase] | captions]: three library panes side by
// side. The left one is tall enough for every tab, with Media selected and one tab under the
// pointer's hover colour; the middle one is short, Overlays was chosen from its overflow pop-up,
// and the pop-up is open again beside "More"; the right one shows the Animations tab with the
// pointer resting on "Tilt Left", whose preview plays, and "Scale Up" highlighted. With "pages":
// the Transitions page narrowed to the movement transitions with "Slide Right" playing, the Filters
// page with "Blur" highlighted, and the Overlays page with the build's overlays, one playing; with
// "lists" the two category lists are open over them. With "effects": the Advanced Effects tab with
// "Remove Color" playing and "Mosaic" highlighted, the Behaviors tab on the phase (0 In, 1 During,
// 2 Out) with its first preset playing and its second highlighted, and the Audio Effects tab with
// "Fade Out" highlighted. With "captions": the library pane twice on its Captions tab over a
// document of captions on three tracks (styled words, a long caption over several lines, a blank
// one, one at 25 frames a second, one on a locked track, one of two paragraphs and one selected and
// being edited); the left pane is tall enough for every row, the right one short, so its bar shows
// and the edited row was brought into view, and the pointer rests on its add button, whose tip
// shows. library_gallery --caption-project FILE writes those captions as a project for the
// editor. tools/shot photographs it.
#include "app/LibraryMessages.h"
#include "app/LibraryWnd.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AdvanceLibraryStore.h"
#include "document/AnimationLibraryStore.h"
#include "document/AppServices.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/FilterItem.h"
#include "document/LibraryItems.h"
#include "document/OverlayLibraryStore.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "document/TransitionLibraryStore.h"
#include "imaging/DIBFactory.h"
#include "library/AdvanceLibraryWnd.h"
#include "library/AnimationLibraryWnd.h"
#include "library/AudioEffectLibraryWnd.h"
#include "library/BehaviorLibraryWnd.h"
#include "library/CaptionLibraryWnd.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TabPageItem.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr const wchar_t* kProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// A caption as a project gives it (neither selected nor edited), its words styled: kind 1 bold,
// 2 italic, 3 underline.
std::shared_ptr<CTCaption> AddCaption(CTDocument& document, int track, CTimeStamp from,
                                      CTimeStamp to, const std::wstring& text,
                                      std::initializer_list<std::pair<int, std::wstring>> styles) {
    auto parent = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(track));
    auto caption = std::make_shared<CTCaption>(parent.get(), &document);
    caption->SetBegin(from);
    caption->SetEnd(to);
    if (!text.empty())
        caption->GetTextInfo().SetText(CString((text + L"\r\n").c_str()));
    for (const auto& [kind, word] : styles) {
        const size_t at = text.find(word);
        if (at == std::wstring::npos)
            continue;
        int first = static_cast<int>(at) + 1;
        int last = static_cast<int>(at + word.size());
        caption->GetTextInfo().ApplyAttributeRange(kind, first, last);
    }
    caption->SetSelected(0);
    caption->SetNewMark(0);
    parent->AddChild(caption);
    return caption;
}

// The drop row and three tracks, the third locked.
void BuildCaptions(CTDocument& document) {
    InstallElementFactories();
    document.NewDocument();
    for (int i = 0; i < 2; ++i)
        document.AddChild(CreateTrackElement(&document, 0));
    document.RenumberDefaultTrackNames();
    AddCaption(document, 1, CTimeStamp(1, 0), CTimeStamp(4, 0), L"Welcome to the harbour tour",
               {{1, L"harbour"}});
    AddCaption(document, 2, CTimeStamp(0, 10, 0, 25), CTimeStamp(0, 24, 0, 25),
               L"Counted at 25 frames", {{2, L"25 frames"}});
    AddCaption(document, 1, CTimeStamp(4, 15), CTimeStamp(8, 0),
               L"Boats leave every hour from the old pier, and the last one comes back at sunset",
               {{2, L"every hour"}, {3, L"old pier"}, {1, L"sunset"}});
    AddCaption(document, 1, CTimeStamp(8, 0), CTimeStamp(10, 0), L"", {});
    const auto edited = AddCaption(document, 2, CTimeStamp(10, 0), CTimeStamp(14, 0),
                                   L"Selected and being edited", {{1, L"Selected"}});
    edited->SetSelected(1);
    edited->SetNewMark(1);
    AddCaption(document, 3, CTimeStamp(14, 0), CTimeStamp(16, 0), L"On a locked track", {});
    AddCaption(document, 2, CTimeStamp(16, 0), CTimeStamp(20, 0), L"Two paragraphs\r\nof text",
               {{3, L"Two"}});
    std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(3))->SetLocked(1);
    document.UpdateCaptionVisibility();
}

int WriteCaptionProject(const char* file) {
    CTDocument document;
    BuildCaptions(document);
    // A project read back leaves every caption unselected.
    document.SetSelected(0);
    std::ofstream(file, std::ios::binary) << WriteProjectText(document, 0, 0);
    return 0;
}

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
    CLibraryGalleryApp(int dpi, bool pages, bool lists, bool effects, int phase, bool captions)
        : CWinApp(L"library_gallery"), m_dpi(dpi), m_pages(pages || lists), m_lists(lists),
          m_effects(effects), m_phase(phase), m_captions(captions) {}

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
                               m_captions ? CDpiScale::ScaleYByStep(640) : CDpiScale::ScaleY(500),
                               nullptr, nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();

        if (m_captions)
            return ShowCaptionPanes(paneWidth, gap);

        if (m_effects)
            return ShowEffectPanes(paneWidth, gap);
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

    BOOL ShowPages(int paneWidth, int gap) {
        const int height = CDpiScale::ScaleYByStep(440);
        m_tall->MoveWindow(gap, gap, paneWidth, height, TRUE);
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, height, TRUE);
        m_animations->MoveWindow(3 * gap + 2 * paneWidth, gap, paneWidth, height, TRUE);
        auto* transitions = ShowTab<CTransitionLibraryWnd>(m_tall, 4);
        auto* filters = ShowTab<CImageFilterLibraryWnd>(m_short, 8);
        auto* overlays = ShowTab<COverlayLibraryWnd>(m_animations, 9);
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        if (!transitions || !filters || !overlays)
            return FALSE;
        // Each pane made a transition grid; the items play into the one shown here.
        CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
        store->Build(transitions->GetGrid());
        transitions->GetCategoryBar()->ChooseCategory(TRANSITION_CATEGORY_MOVEMENT);
        if (CRFMiniVideoPreviewCtrl* slide = store->GetVisibleItem(1))
            HoverOver(transitions->GetGrid(), slide->GetItemRect());
        if (CRFMiniVideoPreviewCtrl* insert = store->GetVisibleItem(2))
            insert->SetHighlighted(1);
        transitions->GetGrid()->Invalidate(FALSE);

        CImageFilterLibrarySubWnd* filterGrid = filters->GetItemsWnd();
        const CRect blur = filterGrid->GetFilterList()->items[4].rect;
        filterGrid->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(blur.left + 20, blur.top + 20));

        COverlayLibraryStore* overlayStore = COverlayLibraryStore::Instance();
        if (CRFMiniVideoPreviewCtrl* snow = overlayStore->GetVisibleItem(2))
            HoverOver(overlays->GetGrid(), snow->GetItemRect());
        if (m_lists) {
            overlays->GetCategoryBar()->GetComboBox().ShowDropDown(TRUE);
            transitions->GetCategoryBar()->GetComboBox().ShowDropDown(TRUE);
        }
        return TRUE;
    }

    int ExitInstance() override {
        SetMainFrameTipWindow(nullptr);
        delete m_tall;
        delete m_short;
        delete m_animations;
        CAnimationLibraryStore::DestroyInstance();
        CTransitionLibraryStore::DestroyInstance();
        COverlayLibraryStore::DestroyInstance();
        CAdvanceLibraryStore::DestroyInstance();
        CBehaviorPresetManager::DestroyInstance();
        SetCurrentDocument(nullptr);
        CGlobalMemoryDCManager::DeleteInstance();
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    // The page of the tab on the pane, selected.
    template <class Page>
    static Page* ShowTab(CLibraryWnd* pane, int tabId) {
        pane->SelectTab(tabId);
        CTabPageItem* tab = pane->FindItem(tabId);
        return tab ? dynamic_cast<Page*>(tab->m_page.get()) : nullptr;
    }
    static void HoverOver(CWnd* items, const CRect& tile) {
        items->SendMessage(WM_MOUSEHOVER, 0,
                           MAKELPARAM(tile.left + tile.Width() / 2, tile.top + 20));
    }

    BOOL ShowEffectPanes(int paneWidth, int gap) {
        // The presets the build installs beside the program.
        const std::string share = WideToUtf8(GetProgramFolder()) + "/../share";
        setenv("XDG_DATA_DIRS", share.c_str(), 1);
        // The preset thumbnails decode through the image plug-ins, as in the editor.
        StartImagePlugIns(GetPlugInManager(), AfxGetResourceHandle());
        m_tall = CreateLibraryPane(m_frame.get());
        m_short = CreateLibraryPane(m_frame.get());
        m_animations = CreateLibraryPane(m_frame.get());
        if (!m_tall || !m_short || !m_animations)
            return FALSE;
        const int height = CDpiScale::ScaleYByStep(440);
        m_tall->MoveWindow(gap, gap, paneWidth, height, TRUE);
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, height, TRUE);
        m_animations->MoveWindow(3 * gap + 2 * paneWidth, gap, paneWidth, height, TRUE);
        m_frame->ShowWindow(SW_SHOW);

        if (auto* page = ShowTab<CAdvanceLibraryWnd>(m_tall, 10)) {
            CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
            // Every pane made an items window; the one photographed plays the clips.
            store->AttachItemsToWindow(page->GetItemsWnd());
            page->GetItemsWnd()->Relayout();
            HoverOver(page->GetItemsWnd(), store->GetItem(0)->GetItemRect());
            store->GetItem(0)->SetHighlighted(0);
            store->GetItem(3)->SetHighlighted(1);
            page->GetItemsWnd()->Invalidate(FALSE);
        }
        if (auto* page = ShowTab<CBehaviorLibraryWnd>(m_short, 7)) {
            page->SendMessage(kMsgSelectBehaviorPhase, static_cast<WPARAM>(m_phase), 0);
            page->GetModeBar().SetCurrentButton(m_phase);
            CBehaviorPresetManager& presets = CBehaviorPresetManager::Instance();
            presets.AttachItemsToWindow(page->GetItemsWnd());
            page->GetItemsWnd()->Relayout();
            if (presets.GetItemCount() > 1) {
                HoverOver(page->GetItemsWnd(), presets.GetItem(0)->GetItemRect());
                presets.GetItem(0)->SetHighlighted(0);
                presets.GetItem(1)->SetHighlighted(1);
            }
            page->GetItemsWnd()->Invalidate(FALSE);
        }
        if (auto* page = ShowTab<CAudioEffectLibraryWnd>(m_animations, 5)) {
            CAudioEffectLibrarySubWnd* items = page->GetItemsWnd();
            const CRect fadeOut = items->GetItems().at(1)->GetItemRect();
            items->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(fadeOut.left + 20, fadeOut.top + 20));
        }
        m_frame->UpdateWindow();
        return TRUE;
    }

    BOOL ShowCaptionPanes(int paneWidth, int gap) {
        m_document = std::make_unique<CTDocument>();
        BuildCaptions(*m_document);
        SetCurrentDocument(m_document.get());
        m_tip = std::make_unique<CTipWindow>();
        if (m_tip->Create(m_frame.get()))
            SetMainFrameTipWindow(m_tip.get());
        m_tall = CreateLibraryPane(m_frame.get());
        m_short = CreateLibraryPane(m_frame.get());
        if (!m_tall || !m_short)
            return FALSE;
        m_tall->MoveWindow(gap, gap, paneWidth, CDpiScale::ScaleYByStep(590), TRUE);
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, CDpiScale::ScaleYByStep(300),
                            TRUE);
        m_frame->ShowWindow(SW_SHOW);
        auto* tall = ShowTab<CCaptionLibraryWnd>(m_tall, kCaptionsPageId);
        auto* low = ShowTab<CCaptionLibraryWnd>(m_short, kCaptionsPageId);
        if (!tall || !low)
            return FALSE;
        tall->ReloadContent();
        low->ReloadContent();
        m_frame->UpdateWindow();
        low->SendMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(&low->GetAddButton()), 0);
        return TRUE;
    }

    int m_dpi;
    bool m_pages;
    bool m_lists;
    bool m_effects;
    int m_phase;
    bool m_captions;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CGalleryFrame> m_frame;
    std::unique_ptr<CTDocument> m_document;
    std::unique_ptr<CTipWindow> m_tip;
    CLibraryWnd* m_tall = nullptr;
    CLibraryWnd* m_short = nullptr;
    CLibraryWnd* m_animations = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--caption-project") == 0)
        return WriteCaptionProject(argv[2]);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    const std::string mode = argc > 2 ? argv[2] : "";
    const int phase = argc > 3 ? std::atoi(argv[3]) : 0;
    CLibraryGalleryApp app(dpi > 0 ? dpi : 96, mode == "pages", mode == "lists", mode == "effects",
                           phase, mode == "captions");
    return AfxWinMain(argc, argv);
}
