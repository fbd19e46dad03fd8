/*
 * Hosts the property pages and decides which of them are visible, with what data and where.
 * Creating the window makes the pages from the table; afterwards a document notification either
 * refreshes pages by type or, through Rebind, hands new property lists to them. Each rebind ends
 * in UpdateScrollBar followed by LayoutPages, in that order, because the layout reads the bar's
 * visibility and the offset the first call settles. m_pages owns the pages, while m_shownPages
 * holds raw pointers into it in display order.
 */
#include "property_panel/PropertyWnd.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/NotificationKinds.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "properties/PropertyBase.h"
#include "property_panel/PropertyAdjustmentLayerSettings.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

// Kind 8 from a playback thread, posted to the pane's own thread.
constexpr UINT kMsgRefreshAtPlayhead = WM_USER + 1408;

// Pages are created visible; the first LayoutPages hides those that hold no properties.
constexpr DWORD kPageStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}
int Xs(int value) {
    return CDpiScale::ScaleXByStep(value);
}

} // namespace

// The table is kept by reference and read when the window is created, so the caller's vector has
// to live at least until then.
CPropertyWnd::CPropertyWnd(const std::vector<PropertyPageRow>& table) : m_table(table) {}

CPropertyWnd::~CPropertyWnd() {
    // Destroying the window here, not in the base destructor, lets OnDestroy still dispatch to
    // this class while its members exist.
    DestroyWindow();
}

BOOL CPropertyWnd::Create(LPCWSTR className, CWnd* parent, const RECT& rect, UINT id, DWORD style) {
    RegisterSimpleWindowClass(className);
    // OnCreate runs inside this call, so the pages already exist when it returns.
    if (!CWnd::Create(className, L"", style, rect, parent, id)) {
        LogError("property_panel", "the properties pane was refused");
        return FALSE;
    }
    return TRUE;
}

// --- creation and destruction ------------------------------------------------------------------

int CPropertyWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_postTarget = GetSafeHwnd();
    CreatePages();
    CreateDefaultText();
    CreateScrollBar();
    return 0;
}

void CPropertyWnd::CreatePages() {
    for (const PropertyPageRow& row : m_table) {
        std::unique_ptr<CPropertySubWnd> page = row.make(this);
        auto* filterPage = dynamic_cast<CPropertyAdjustmentLayerSettings*>(page.get());
        // The row's own function wins; without one a filter page reports its content height, and
        // another page gets 0. The page receives this as its creation height, which the transition
        // page, for one, keeps as its layout height.
        const int height = row.height   ? row.height()
                           : filterPage ? filterPage->GetContentHeight()
                                        : 0;
        // A refused page is dropped and the rest go on. FindPage then returns null for its type,
        // so its properties and notifications are passed over.
        if (!page->Create(nullptr, nullptr, kPageStyle, CRect(0, 0, X(320), height), this,
                          row.id)) {
            LogError("property_panel", "the page %u of type %d was refused", row.id, row.type);
            continue;
        }
        // The controls are child windows, so the page's own window must exist first.
        if (filterPage)
            filterPage->CreateControls();
        m_pages.push_back(std::move(page));
    }
}

void CPropertyWnd::CreateDefaultText() {
    if (!m_defaultText.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                              kPropertyDefaultTextId)) {
        LogError("property_panel", "the pane's help text was refused");
        return;
    }
    m_defaultText.SetText(GetMultiLanguage()->GetString(
        L"PropertyWindow", L"IDS_PROPERTY_WINDOW_DEFAULT_TEXT",
        L"Click media or effects on the Timeline or Display Area to show their properties."));
    m_defaultText.SetBkColor(CUITheme::GetColor093());
    m_defaultText.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
    m_defaultText.SetFont(CUITheme::FontTahoma16);
}

void CPropertyWnd::CreateScrollBar() {
    if (!m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, CRect(0, 0, 0, 0),
                            this, kPropertyScrollBarId)) {
        LogError("property_panel", "the pane's scroll bar was refused");
        return;
    }
    // A range of 100 with a page of 100 leaves nothing to scroll until UpdateScrollBar sets real
    // numbers.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 100, 0, 0};
    m_scrollBar.SetScrollInfo(&info, FALSE);
    m_scrollBar.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    m_scrollBar.ShowWindow(SW_HIDE);
}

void CPropertyWnd::OnDestroy() {
    // Cleared before the pages go, so that playback threads stop posting refreshes to a window
    // being torn down.
    m_postTarget = nullptr;
    CWnd::OnDestroy();
    DestroyPages();
}

void CPropertyWnd::DestroyPages() {
    // These raw pointers would dangle once m_pages is cleared, so they go first.
    m_shownPages.clear();
    for (std::unique_ptr<CPropertySubWnd>& page : m_pages)
        if (page->GetSafeHwnd())
            page->DestroyWindow();
    m_pages.clear();
}

CPropertySubWnd* CPropertyWnd::FindPage(int type) const {
    for (const std::unique_ptr<CPropertySubWnd>& page : m_pages)
        if (page->GetType() == type)
            return page.get();
    return nullptr;
}

// --- notifications -----------------------------------------------------------------------------

int CPropertyWnd::OnModelChanged(CObservable*, CObserverNotificationData* data) {
    if (!data)
        return 0;
    // Only this kind is rerouted, and the posted message carries no payload. On the main thread
    // the same kind falls through to the switch and refreshes at once.
    if (data->kind == kNotifyRefreshAtPlayhead && !IsMainThread()) {
        // A playback thread: the refresh runs on the pane's thread, and this one touches no window.
        if (const HWND target = m_postTarget.load())
            ::PostMessage(target, kMsgRefreshAtPlayhead, 0, 0);
        return 0;
    }
    // The copy shares ownership of the listed objects, keeping them alive until the switch is
    // done, even if the sender's record changes meanwhile.
    const CObserverNotificationData copy = *data;
    switch (copy.kind) {
    case kNotifyImagePropertyChanged:
    case kNotifyRefreshAtPlayhead:
    case kNotifyCanvasToolChanged:
        RefreshPage(kImagePropertyType, copy);
        break;
    case kNotifyImageBlendChanged:
        RefreshPage(kAnnotationPropertyType, copy);
        break;
    case kNotifyDocumentReplaced:
    case kNotifySelectionProperties:
        Rebind(copy);
        break;
    case kNotifyClipSpeedChanged:
        RefreshPage(kClipSpeedType, copy);
        break;
    case kNotifyEasingChanged:
        RefreshPage(kAnimationPropertyType, copy);
        break;
    case kNotifyBehaviorDataChanged:
        RefreshPage(kBehaviorPropertyType, copy);
        break;
    case kNotifyTransitionPropertyChanged:
        RefreshPage(kTransitionPropertyType, copy);
        RefreshPage(kClipSpeedType, copy);
        break;
    case kNotifyFilterSettingChanged:
        // Here the record's value is itself the type of the page to refresh.
        RefreshPage(copy.value, copy);
        break;
    default:
        break;
    }
    return 0;
}

void CPropertyWnd::RefreshPage(int type, const CObserverNotificationData& data) {
    // The search covers hidden pages too, so a page must cope with a notification while it holds
    // no properties, as the transition page does with its null test.
    if (CPropertySubWnd* page = FindPage(type))
        page->OnModelChanged(data);
}

// With the flag set the pages are rebuilt unconditionally. Without it, an unchanged selection
// keeps its pages and scroll position, and an empty one switches to the help text only if a clip
// or properties were recorded before. Objects that are not properties are left out of the list.
void CPropertyWnd::Rebind(const CObserverNotificationData& data) {
    PropertyList properties;
    for (const std::shared_ptr<CTObject>& object : data.objects)
        if (auto property = std::dynamic_pointer_cast<CPropertyBase>(object))
            properties.push_back(std::move(property));
    if (data.flag) {
        m_currentClip = data.subject;
        m_shownProperties = std::move(properties);
        if (m_shownProperties.empty())
            ShowDefaultText();
        else
            BuildPages();
        return;
    }
    if (properties.empty()) {
        if (m_currentClip || !m_shownProperties.empty()) {
            m_currentClip = data.subject;
            m_shownProperties.clear();
            ShowDefaultText();
        }
        return;
    }
    m_currentClip = data.subject;
    if (SelectionDiffers(properties)) {
        m_shownProperties = std::move(properties);
        BuildPages();
    }
}

// Compares IDs position by position, so the same properties in another order count as a new
// selection.
bool CPropertyWnd::SelectionDiffers(const PropertyList& properties) const {
    if (properties.size() != m_shownProperties.size())
        return true;
    for (size_t i = 0; i < properties.size(); ++i)
        if (properties[i]->GetID() != m_shownProperties[i]->GetID())
            return true;
    return false;
}

// Splits the list into runs of neighbours with equal type and gives each run to that type's page.
// For types 2, 2, 5, 2 the type 2 page first gets two properties, the type 5 page one, and then
// the type 2 page is given the last one alone, while staying on top.
void CPropertyWnd::BuildPages() {
    m_shownPages.clear();
    size_t first = 0;
    while (first < m_shownProperties.size()) {
        const int type = m_shownProperties[first]->GetType();
        size_t end = first + 1;
        while (end < m_shownProperties.size() && m_shownProperties[end]->GetType() == type)
            ++end;
        if (CPropertySubWnd* page = FindPage(type)) {
            page->SetProperties(
                PropertyList(m_shownProperties.begin() + first, m_shownProperties.begin() + end));
            // A type met again keeps its first place and takes the later run's list.
            if (std::find(m_shownPages.begin(), m_shownPages.end(), page) == m_shownPages.end())
                m_shownPages.push_back(page);
        }
        first = end;
    }
    // Pages left out of this selection must let go of their old lists, because the scroll height
    // and the hiding of pages both go by HasProperties.
    for (const std::unique_ptr<CPropertySubWnd>& page : m_pages)
        if (std::find(m_shownPages.begin(), m_shownPages.end(), page.get()) == m_shownPages.end())
            page->SetProperties({});
    // A new selection starts at the top. UpdateScrollBar resets the offset itself only when the
    // content fits, so a tall new stack would otherwise open part-way down.
    m_scrollOffset = 0;
    UpdateScrollBar();
    LayoutPages();
    if (m_defaultText.GetSafeHwnd())
        m_defaultText.ShowWindow(SW_HIDE);
}

void CPropertyWnd::ShowDefaultText() {
    for (const std::unique_ptr<CPropertySubWnd>& page : m_pages)
        page->SetProperties({});
    m_shownPages.clear();
    // With each page emptied the content height is 0, which hides the bar and resets the offset.
    UpdateScrollBar();
    LayoutPages();
    if (m_defaultText.GetSafeHwnd())
        m_defaultText.ShowWindow(SW_SHOW);
}

// --- layout and scrolling ----------------------------------------------------------------------

bool CPropertyWnd::ScrollBarShown() const {
    // Reads the bar's own style bit, so the answer holds even while the pane or a parent is
    // hidden.
    return m_scrollBar.GetSafeHwnd() && (m_scrollBar.GetStyle() & WS_VISIBLE);
}

void CPropertyWnd::UpdateScrollBar() {
    if (!GetSafeHwnd() || !m_scrollBar.GetSafeHwnd())
        return;
    int content = 0;
    for (const std::unique_ptr<CPropertySubWnd>& page : m_pages)
        if (page->HasProperties())
            content += page->GetLayoutHeight();
    CRect client;
    GetClientRect(&client);
    const int clientHeight = client.Height();
    if (content > clientHeight) {
        m_scrollBar.EnableWindow(TRUE);
        m_scrollBar.ShowWindow(SW_SHOW);
    } else {
        m_scrollBar.EnableWindow(FALSE);
        m_scrollBar.ShowWindow(SW_HIDE);
        m_scrollOffset = 0;
    }
    if (!ScrollBarShown())
        return;
    // Keeps the last page from scrolling above the bottom edge: content 500 in a client of 300
    // allows offsets 0 to 200, so 260 becomes 200. Growing the pane to 350 lowers the limit to
    // 150.
    m_scrollOffset = std::max(std::min(m_scrollOffset, content - clientHeight), 0);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scrollBar.GetScrollInfo(&info, SIF_ALL);
    // Nothing changed, so the bar is spared a redraw.
    if (info.nMin == 0 && info.nMax == content && static_cast<int>(info.nPage) == clientHeight &&
        info.nPos == m_scrollOffset)
        return;
    SCROLLINFO wanted{sizeof(SCROLLINFO),
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      content,
                      static_cast<UINT>(clientHeight),
                      m_scrollOffset,
                      0};
    m_scrollBar.SetScrollInfo(&wanted, TRUE);
}

void CPropertyWnd::LayoutPages() {
    if (!GetSafeHwnd())
        return;
    const bool withBar = ScrollBarShown();
    // Scrolling is done by shifting the whole stack up: with offset 40 and pages 65 and 200 high,
    // the first stands at -40 and the second at 25.
    int y = withBar ? -m_scrollOffset : 0;
    const int x = X(1);
    const int width = withBar ? X(320) - X(1) - Xs(17) : X(320) - X(1);
    for (const std::unique_ptr<CPropertySubWnd>& page : m_pages)
        if (!page->HasProperties() && page->GetSafeHwnd())
            page->ShowWindow(SW_HIDE);
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_shownPages.size()));
    // The stack follows m_shownPages, which is the order of the selection's runs and not that of
    // the page table.
    for (CPropertySubWnd* page : m_shownPages) {
        // DeferWindowPos returns null on failure, and such a batch must be neither extended nor
        // ended.
        if (batch)
            batch = ::DeferWindowPos(batch, page->GetSafeHwnd(), nullptr, x, y, width,
                                     page->GetLayoutHeight(),
                                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        y += page->GetLayoutHeight();
    }
    if (batch)
        ::EndDeferWindowPos(batch);
    Invalidate(TRUE);
    UpdateWindow();
}

// Works from the bar's stored position, moves it by the scroll code, clamps it, and writes the
// result to both the bar and m_scrollOffset so that they agree when UpdateScrollBar compares them.
// SB_ENDSCROLL takes the default branch and lays the pages out again at the same place.
LRESULT CPropertyWnd::OnVScroll(UINT code, int position) {
    SetFocus();
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    m_scrollBar.GetScrollInfo(&info, SIF_ALL);
    const int page = static_cast<int>(info.nPage);
    int offset = info.nPos;
    switch (code) {
    case SB_LINEUP:
        offset -= Y(20);
        break;
    case SB_LINEDOWN:
        offset += Y(20);
        break;
    case SB_PAGEUP:
        offset -= page;
        break;
    case SB_PAGEDOWN:
        offset += page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        offset = position;
        break;
    case SB_TOP:
        offset = 0;
        break;
    case SB_BOTTOM:
        offset = info.nMax - page;
        break;
    default:
        break;
    }
    // The same limit as in UpdateScrollBar: with range 500 and page 300, a page down from 0 asks
    // for 300 and stops at 200.
    offset = std::min(std::max(offset, 0), info.nMax - page);
    // SIF_POS alone leaves the bar's range and page as UpdateScrollBar set them.
    SCROLLINFO moved{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, offset, 0};
    m_scrollBar.SetScrollInfo(&moved, TRUE);
    m_scrollOffset = offset;
    LayoutPages();
    return 0;
}

BOOL CPropertyWnd::OnMouseWheel(UINT, short delta, CPoint) {
    // Movement of less than a full notch is dropped, not accumulated.
    if (delta > -WHEEL_DELTA && delta < WHEEL_DELTA)
        return FALSE;
    const LPARAM bar = reinterpret_cast<LPARAM>(m_scrollBar.GetSafeHwnd());
    const WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    // Each notch is one line step sent to this window, so a delta of -240 scrolls down twice.
    // SendMessage returns after OnVScroll has run, so the second step starts from the position the
    // first one stored.
    for (int notches = std::abs(delta) / WHEEL_DELTA; notches > 0; --notches)
        SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), bar);
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), bar);
    return FALSE;
}

LRESULT CPropertyWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case kMsgRefreshAtPlayhead: {
        // The message brought no data, so the page gets a fresh record in which only the kind is
        // filled in.
        CObserverNotificationData data;
        data.kind = kNotifyRefreshAtPlayhead;
        RefreshPage(kImagePropertyType, data);
        return 0;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- size, paint, focus ------------------------------------------------------------------------

void CPropertyWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    if (m_defaultText.GetSafeHwnd())
        m_defaultText.MoveWindow(X(30), (client.Height() - Y(50)) / 2, client.Width() - 2 * X(30),
                                 Y(50), TRUE);
    if (m_scrollBar.GetSafeHwnd()) {
        m_scrollBar.MoveWindow(client.right - Xs(17), client.top, Xs(17), client.Height(), TRUE);
        // Must precede the layout: a new height can show or hide the bar, which changes the pages'
        // width and the allowed offset.
        UpdateScrollBar();
        LayoutPages();
    }
}

void CPropertyWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // OnEraseBkgnd paints nothing, so the whole client area is filled here.
    dc.FillSolidRect(&client, CUITheme::GetColor093());
    // The pages start at X(1), which leaves this strip uncovered as the pane's left border.
    dc.FillSolidRect(0, 0, X(1), client.Height(), CUITheme::GetColor027());
}

void CPropertyWnd::OnLButtonDown(UINT flags, CPoint point) {
    // Win32 sends wheel messages to the window with the focus, so a click on the pane lets the
    // wheel scroll it.
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
}
