/*
 * Fills the library pane with the tab strip and the container of the library pages. OnCreate makes
 * the strip, the container, and the pages and tab items from TabPageTable, then hands the strip
 * raw pointers to the items, which m_items owns. When a tab is chosen the strip sends
 * WM_SHOW_TAB_PAGE back here, and OnShowPage swaps the page shown. The strip's width lives in the
 * layout manager: OnStripResized stores the new one there and LayoutChildren reads it back.
 */
#include "app/TabPage.h"

#include "app/LibraryMessages.h"
#include "app/TabPageTitle.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "library/AdvanceLibraryWnd.h"
#include "library/AnimationLibraryWnd.h"
#include "library/AudioEffectLibraryWnd.h"
#include "library/AudioRecorderWnd.h"
#include "library/BehaviorLibraryWnd.h"
#include "library/CaptionLibraryWnd.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/MediaBinWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemContainerWnd.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/EnsureWindowClassRegistered.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

template <typename Page>
std::unique_ptr<CTabPageItemBaseWnd> MakePage() {
    return std::make_unique<Page>();
}

// The layout manager's sizes, in screen pixels.
int StripWidth() {
    return CWndLayoutManager::GetInstance()->m_tabTitleWidth;
}
int LibraryWidth() {
    return CWndLayoutManager::GetInstance()->m_libraryWidth;
}
void StoreStripWidth(int width) {
    CWndLayoutManager::GetInstance()->m_tabTitleWidth = width;
}

// Shown unless the user hid it, as the frame reads it.
int ShowTabpageContainer() {
    return ReadOptionsField(&COptions::GetGenericOptions, &CGenericOptions::showTabpageContainer,
                            1);
}

} // namespace

// Row order is tab order, and the first row is the tab the strip may select at the start. An
// item's id counts from 1 while its m_index counts from 0, so the caption page has id 2 and index
// 1. The page and icon columns are functions, and building the table calls none of them.
const std::array<TabPageRow, 10>& TabPageTable() {
    static const std::array<TabPageRow, 10> table{{
        {1, L"MEDIA", L"Media", L"Use the Media Bin to open media and add it to your project.",
         L" (M)", &MakePage<CMediaBinWnd>, 2049, &CUITheme::GetLibraryMediaImage},
        {2, L"CAPTION", L"Captions", L"Use the Captions tab to add text to your project.", L" (C)",
         &MakePage<CCaptionLibraryWnd>, 2050, &CUITheme::GetLibraryCaptionImage},
        {3, L"AUDIO_RECORDER", L"Audio Recorder",
         L"Use the Audio Recorder tab to record audio and add it to your project.", L" (R)",
         &MakePage<CAudioRecorderWnd>, 2052, &CUITheme::GetLibraryAudioRecorderImage},
        {4, L"TRANSITION", L"Transitions",
         L"Add transitions to your project to indicate beginning, ending, or changing scenes.",
         L" (T)", &MakePage<CTransitionLibraryWnd>, 2051, &CUITheme::GetLibraryTransitionImage},
        {5, L"AUDIO_EFFECT", L"Audio Effects",
         L"Use audio effects to fade in or out of scenes in your project.", L" (D)",
         &MakePage<CAudioEffectLibraryWnd>, 2053, &CUITheme::GetLibraryAudioEffectImage},
        {6, L"ANIMATION", L"Animations",
         L"Use animations to zoom in, zoom out, or pan. Add motion effects to rotate, tilt, scale, "
         L"and more.",
         L" (A)", &MakePage<CAnimationLibraryWnd>, 3027, &CUITheme::GetLibraryAnimationImage},
        {7, L"BEHAVIOR", L"Behaviors",
         L"Liven up media with animation presets. Combine for unique effects.", L" (B)",
         &MakePage<CBehaviorLibraryWnd>, 3037, &CUITheme::GetLibraryBehaviorImage},
        {8, L"FILTER", L"Filters", L"Use the Filters tab to add visual effects to your projects.",
         L" (F)", &MakePage<CImageFilterLibraryWnd>, 2089, &CUITheme::GetLibraryFilterImage},
        {9, L"OVERLAY", L"Overlays",
         L"Use the Overlays tab to add background effects to your projects.", L" (O)",
         &MakePage<COverlayLibraryWnd>, 34034, &CUITheme::GetLibraryOverlayImage},
        {10, L"ADVANCE", L"Advanced Effects",
         L"Use the Advanced Effects tab to access tools to further customize your media.", L" (E)",
         &MakePage<CAdvanceLibraryWnd>, 34036, &CUITheme::GetLibraryAdvanceImage},
    }};
    return table;
}

BEGIN_MESSAGE_MAP(CTabPage, CWnd)
ON_MESSAGE(WM_TAB_STRIP_RESIZED, OnStripResized)
ON_MESSAGE(WM_SHOW_TAB_PAGE, OnShowPage)
END_MESSAGE_MAP()

CTabPage::CTabPage() = default;

CTabPage::~CTabPage() {
    m_itemList.clear();
    // The pages are child windows of the container, so they go while it still exists. The explicit
    // loop fixes the order, first to last, which clearing the vector alone would not promise.
    for (std::unique_ptr<CTabPageItem>& item : m_items)
        item.reset();
    m_items.clear();
    m_container.reset();
    m_strip.reset();
}

int CTabPage::OnCreate(LPCREATESTRUCT cs) {
    m_strip = std::make_unique<CTabPageTitle>();
    m_strip->Create(kTabPageTitleClass, this, CRect(), kTabPageTitleId,
                    WS_VISIBLE | WS_CLIPCHILDREN);
    m_container = std::make_unique<CTabPageItemContainerWnd>();
    EnsureWindowClassRegistered(kTabPageContainerClass);
    if (!m_container->Create(kTabPageContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                             CRect(), this, kTabPageContainerId))
        LogError("app", "tab page: the page container could not be made");
    // The pages need the container as their parent, so it is made first. SetItems comes last: it
    // may select the first tab and send WM_SHOW_TAB_PAGE to this window at once, which OnShowPage
    // answers using m_container and m_itemList.
    CreatePages();
    m_strip->SetItems(m_itemList);
    return CWnd::OnCreate(cs);
}

void CTabPage::CreatePages() {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    for (const TabPageRow& row : TabPageTable()) {
        const CString key = CString(L"IDS_TABPAGE_") + row.key;
        const CString title = language->GetString(L"TabPage", key + L"_TITLE", row.title);
        std::unique_ptr<CTabPageItemBaseWnd> page = row.makePage();
        // A page whose window fails is logged but still gets its item, so the tabs stay in step
        // with the table; OnShowPage tests the page's handle before hiding it.
        if (!page->Create(nullptr, title, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                          m_container.get(), row.controlId))
            LogError("app", "tab page: the window of library page %d could not be made", row.id);
        auto item = std::make_unique<CTabPageItem>(row.id);
        const CString tooltip = language->GetString(L"TabPage", key + L"_TOOLTIP", row.tooltip);
        item->m_owner = GetSafeHwnd();
        item->m_page = std::move(page);
        item->m_icon = row.icon();
        item->m_title = title;
        item->m_tipTitle = title + row.suffix;
        item->m_tipBody = tooltip;
        // Taken before the push_back, so it equals the item's place in m_items and m_itemList: 0
        // for the first, 9 for the tenth. The strip's LayoutItems compares it with the number of
        // tabs that fit.
        item->m_index = static_cast<int>(m_items.size());
        m_itemList.push_back(item.get());
        m_items.push_back(std::move(item));
    }
}

CTabPageItem* CTabPage::FindItem(int id) const {
    const auto it = std::find_if(m_itemList.begin(), m_itemList.end(),
                                 [id](const CTabPageItem* item) { return item->m_id == id; });
    return it == m_itemList.end() ? nullptr : *it;
}

void CTabPage::LayoutChildren(const CRect& client) {
    if (!m_strip || !m_strip->GetSafeHwnd() || !m_container || !m_container->GetSafeHwnd())
        return;
    // Both widths serve as x positions of right edges: with client.left at 0, values of 80 and 400
    // give a strip from 0 to 80 and a container from 80 to 400. A library width below the strip's
    // gives the container width 0.
    const int t = StripWidth();
    const int l = LibraryWidth();
    const UINT showContainer = ShowTabpageContainer() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    // One batch moves both windows together, so no gap or overlap shows between them during a
    // resize.
    HDWP batch = ::BeginDeferWindowPos(2);
    batch = ::DeferWindowPos(batch, m_strip->GetSafeHwnd(), HWND_TOP, client.left, client.top,
                             t - client.left, client.Height(), SWP_SHOWWINDOW);
    batch = ::DeferWindowPos(batch, m_container->GetSafeHwnd(), HWND_TOP, t, client.top,
                             std::max(0, l - t), client.Height(), showContainer);
    ::EndDeferWindowPos(batch);
}

void CTabPage::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_strip) {
        CRect client;
        GetClientRect(&client);
        LayoutChildren(client);
    }
    UpdateWindow();
}

BOOL CTabPage::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor020());
    return TRUE;
}

void CTabPage::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor020());
    paint.Flush();
}

LRESULT CTabPage::OnStripResized(WPARAM, LPARAM lParam) {
    if (!GetSafeHwnd() || !m_strip || !m_strip->GetSafeHwnd())
        return 0;
    // The pointer is to a local of the sender, CTabPageTitle::EndSplitterDrag, so it is valid only
    // during this call: the message must be sent, not posted.
    const POINT offset = lParam ? *reinterpret_cast<const POINT*>(lParam) : POINT{0, 0};
    CRect strip;
    m_strip->GetClientRect(&strip);
    // A strip 80 wide with offset.x 15 becomes 95; an offset of -15 gives 65. The width must be
    // stored before LayoutChildren, which reads it from the layout manager and not from an
    // argument.
    strip.right += offset.x;
    StoreStripWidth(strip.Width());
    CRect client;
    GetClientRect(&client);
    LayoutChildren(client);
    UpdateWindow();
    // The pane is the parent and the frame the pane's parent; the frame gets the change in width,
    // not the new width.
    if (CWnd* pane = GetParent())
        if (CWnd* frame = pane->GetParent())
            frame->SendMessage(WM_LIBRARY_WIDTH_CHANGED, 0, static_cast<LPARAM>(offset.x));
    return 1;
}

LRESULT CTabPage::OnShowPage(WPARAM, LPARAM lParam) {
    auto* item = reinterpret_cast<CTabPageItem*>(lParam);
    if (m_container) {
        CTabPageItem* shown = m_container->m_currentItem;
        if (shown && shown->m_page && shown->m_page->GetSafeHwnd())
            shown->m_page->ShowWindow(SW_HIDE);
    }
    // m_current marks the tab whose page is in the container. It differs from the strip's
    // m_selected, which a second click on the tab clears while the page stays current.
    for (CTabPageItem* each : m_itemList)
        each->m_current = 0;
    // With a null item the old page stays hidden and no tab is current.
    if (item) {
        item->m_current = 1;
        if (m_container) {
            m_container->m_currentItem = item;
            m_container->ShowCurrentPage();
        }
    }
    return 1;
}
