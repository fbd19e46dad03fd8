/*
 * Draws the vertical strip of library tabs and turns mouse input into page changes. LayoutItems
 * decides which tabs fit and leaves the rest to a "More" item, whose pop-up lists them. Choosing a
 * tab sets m_selected and sends WM_SHOW_TAB_PAGE to the item's owner, which updates m_current
 * before the send returns, so a layout can use it right afterwards. Dragging the right edge runs
 * through the base class, and the finished offset goes to the parent. The mouse hook for the
 * pop-up is shared state that must be removed when the pop-up closes.
 */
#include "app/TabPageTitle.h"

#include "app/LibraryMessages.h"
#include "app/TabPageTitlePopupWnd.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "library/TabPageItem.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

constexpr UINT kTipDelayMs = 1500;
constexpr UINT kTipShownMs = 3000;

int Sx(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Sy(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// Shown unless the user hid it, as the frame reads it.
int ShowTabpageContainer() {
    return ReadOptionsField(&COptions::GetGenericOptions, &CGenericOptions::showTabpageContainer,
                            1);
}

void HideSharedTip() {
    if (CTipWindow* tip = GetMainFrameTipWindow())
        HideTipWindowText(tip);
}

} // namespace

// --- the "More" item
// -----------------------------------------------------------------------------------------

CTabPageMoreItem::CTabPageMoreItem(HWND owner)
    : m_owner(owner), m_height(CDpiScale::ScaleYByStep(kTabPageMoreHeight)) {
    m_font.CreateFont(CDpiScale::ScaleX(15), 0, 0, 0, 400, FALSE, FALSE, FALSE, 1, 3, 2, 2, 0,
                      L"Tahoma");
}

CTabPageMoreItem::~CTabPageMoreItem() = default;

// A pressed item keeps its pressed colour under the pointer, since that test comes last. The DC
// goes on to paint the tabs, so its font, text colour and background mode are put back at the end.
void CTabPageMoreItem::Paint(CDC& dc) {
    COLORREF back = CUITheme::GetColor029();
    if (m_hover)
        back = CUITheme::GetColor031();
    if (m_pressed)
        back = CUITheme::GetColor032();
    CRect fill = m_rect;
    fill.right -= Sx(1);
    dc.FillSolidRect(&fill, back);
    const CRect line(m_rect.left, m_rect.top, m_rect.right, m_rect.top + Sy(1));
    dc.FillSolidRect(&line, CUITheme::GetColor027());
    const CString text = GetMultiLanguage()->GetString(L"TabPage", L"IDS_TABPAGE_MORE", L"More");
    CFont* old = dc.SelectObject(&m_font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc.SetTextColor(CUITheme::GetColor036());
    CRect r = m_rect;
    dc.DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    dc.SelectObject(old);
}

// --- the strip
// -----------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTabPageTitle, CCustomWnd)
ON_MESSAGE(WM_POPUP_HOOK_CLICK, OnPopupMouseDown)
ON_MESSAGE(WM_TAB_POPUP_ITEM_CHOSEN, OnPopupItemChosen)
END_MESSAGE_MAP()

CTabPageTitle::CTabPageTitle() = default;

CTabPageTitle::~CTabPageTitle() {
    ClosePopup();
}

int CTabPageTitle::OnCreate(LPCREATESTRUCT cs) {
    m_splitterEnabled = 1;
    m_splitterSide = kSideRight;
    // OnMouseMove and OnLButtonUp count on m_moreItem being there, so it is made together with the
    // window.
    m_moreItem = std::make_unique<CTabPageMoreItem>(GetSafeHwnd());
    return CCustomWnd::OnCreate(cs);
}

void CTabPageTitle::OnDestroy() {
    // A pop-up open when the library goes must not outlive it, nor the hook aimed at it.
    ClosePopup();
    HideSharedTip();
    CCustomWnd::OnDestroy();
}

// The strip keeps bare pointers, so the caller must keep the items alive as long as the strip uses
// them. With the library pages hidden, no tab is selected here and no page is asked for.
void CTabPageTitle::SetItems(const std::vector<CTabPageItem*>& items) {
    m_items = items;
    if (!ShowTabpageContainer())
        return;
    if (m_items.empty()) {
        LogError("app", "tab strip: no tabs while the library pages are shown");
        return;
    }
    CTabPageItem* first = m_items.front();
    const int was = first->m_selected;
    first->m_selected = 1;
    if (!was)
        SendShowPage(first);
}

void CTabPageTitle::SelectFirstTab() {
    if (m_items.empty())
        return;
    CTabPageItem* first = m_items.front();
    // Read before the loop clears the flags, or the first tab would look newly selected each time
    // and its page would be shown again.
    const int was = first->m_selected;
    for (CTabPageItem* item : m_items)
        item->m_selected = 0;
    first->m_selected = 1;
    if (!was)
        SendShowPage(first);
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        LayoutItems(client);
        Invalidate(FALSE);
    }
}

// False covers both an unknown id and a tab that is selected already; in neither case is a message
// sent.
bool CTabPageTitle::SelectTabById(int id) {
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [id](const CTabPageItem* item) { return item->m_id == id; });
    if (it == m_items.end() || (*it)->m_selected)
        return false;
    for (CTabPageItem* item : m_items)
        item->m_selected = 0;
    (*it)->m_selected = 1;
    SendShowPage(*it);
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return true;
}

// The owner is the CTabPage window. SendMessage returns after OnShowPage has run, so callers may
// rely on m_current being up to date when they lay the tabs out.
void CTabPageTitle::SendShowPage(CTabPageItem* item) const {
    if (item && item->m_owner)
        ::SendMessage(item->m_owner, WM_SHOW_TAB_PAGE, 0, reinterpret_cast<LPARAM>(item));
}

void CTabPageTitle::SendShowLibraryPages(int show) const {
    if (CWnd* frame = GetTopLevelParent())
        frame->SendMessage(WM_SHOW_LIBRARY_PAGES, static_cast<WPARAM>(show), 0);
}

// Places each tab or hides it. Example with ten tabs 60 high, "More" 30 high and a client height
// of 400: 6 tabs fit, fewer than 10, so "More" takes the bottom 30 and (400 - 30) / 60 leaves 6
// places. If the current tab has index 8, it takes the lowest place, 310 to 370, and tabs 0 to 4
// fill 0 to 300; tabs 5, 6, 7 and 9 go to the pop-up.
void CTabPageTitle::LayoutItems(const CRect& client) {
    const int n = static_cast<int>(m_items.size());
    if (n == 0)
        return;
    const int tab = Sy(kTabPageItemHeight);
    const int capacity = client.Height() / tab;
    auto place = [&](CTabPageItem* item, int i) {
        item->SetRect(CRect(client.left, i * tab, client.right, i * tab + tab));
        item->m_visible = 1;
    };
    if (capacity >= n) {
        for (int i = 0; i < n; ++i)
            place(m_items[static_cast<size_t>(i)], i);
        if (m_moreItem) {
            m_moreItem->m_visible = 0;
            m_moreItem->m_rect.SetRectEmpty();
        }
        return;
    }
    const int more = m_moreItem ? m_moreItem->m_height : Sy(kTabPageMoreHeight);
    if (m_moreItem) {
        CRect strip;
        GetClientRect(&strip);
        strip.top = strip.bottom - more;
        m_moreItem->m_visible = 1;
        m_moreItem->m_rect = strip;
    }
    CTabPageItem* cur = nullptr;
    // The test is on m_current and not m_selected: after a click that hides the library no tab is
    // selected, yet the tab of the page last shown keeps its place.
    for (CTabPageItem* item : m_items)
        if (item->m_current) {
            cur = item;
            break;
        }
    int count = std::min(std::max(0, (client.Height() - Sy(kTabPageMoreHeight)) / tab), n - 1);
    if (cur && cur->m_index >= count) {
        cur->SetRect(CRect(client.left, client.bottom - Sy(kTabPageMoreHeight) - tab, client.right,
                           client.bottom - Sy(kTabPageMoreHeight)));
        cur->m_visible = 1;
        // The current tab uses up one of the places. When there was none, count becomes -1 and the
        // loop below places no other tab.
        --count;
    }
    for (int i = 0; i < n; ++i) {
        CTabPageItem* item = m_items[static_cast<size_t>(i)];
        if (i < count) {
            place(item, i);
        } else if (item != cur) {
            item->SetRect(CRect());
            item->m_visible = 0;
        }
    }
}

CTabPageItem* CTabPageTitle::ItemAt(CPoint point) const {
    for (CTabPageItem* item : m_items)
        if (item->m_visible && item->m_rect.PtInRect(point))
            return item;
    return nullptr;
}

bool CTabPageTitle::InSplitterBand(CPoint point) const {
    return m_splitterEnabled && m_splitterRect.PtInRect(point);
}

bool CTabPageTitle::OnMore(CPoint point) const {
    return m_moreItem && m_moreItem->m_visible && m_moreItem->m_rect.PtInRect(point);
}

BOOL CTabPageTitle::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor029());
    return TRUE;
}

void CTabPageTitle::OnSize(UINT type, int cx, int cy) {
    CCustomWnd::OnSize(type, cx, cy);
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        LayoutItems(client);
    }
    Invalidate(TRUE);
    UpdateWindow();
}

void CTabPageTitle::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor029());
    const CRect border(client.right - Sx(1), client.top, client.right, client.bottom);
    dc.FillSolidRect(&border, CUITheme::GetColor027());
    if (m_moreItem && m_moreItem->m_visible)
        m_moreItem->Paint(dc);
    for (const CTabPageItem* item : m_items) {
        if (!item->m_visible)
            continue;
        item->PaintBackground(dc);
        item->PaintContent(dc);
    }
    paint.Flush();
}

void CTabPageTitle::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    // A press only arms an item; the choice is made in OnLButtonUp. m_pressing set with
    // m_pressedItem null means the press began on "More". A press in the splitter band arms
    // nothing and is left to the base class.
    if (!m_pressing && !InSplitterBand(point)) {
        m_pressedItem = ItemAt(point);
        if (m_pressedItem) {
            m_pressing = 1;
            // Capture brings the release here even when the button comes up outside the strip;
            // without it m_pressing could stay set and block the next press.
            SetCapture();
            m_pressedItem->m_pressed = 1;
        } else if (OnMore(point)) {
            m_pressing = 1;
            SetCapture();
            m_moreItem->m_pressed = 1;
        }
        Invalidate(FALSE);
    }
    CCustomWnd::OnLButtonDown(flags, point);
}

void CTabPageTitle::OnMouseMove(UINT flags, CPoint point) {
    CTabPageItem* at = ItemAt(point);
    // After OnMouseHover clears m_hoverTracking, moving on within the same tab does not bring the
    // tip again, while moving to another tab asks for a new hover.
    if (!m_hoverTracking && at != m_lastHoverItem) {
        m_lastHoverItem = at;
        StartHoverTracking(GetSafeHwnd(), m_hoverTracking);
    }
    if (!m_pressing && !m_dragging) {
        for (CTabPageItem* item : m_items)
            item->m_hover = 0;
        if (!InSplitterBand(point)) {
            if (at) {
                m_moreItem->m_hover = 0;
                at->m_hover = 1;
            } else {
                m_moreItem->m_hover = OnMore(point) ? 1 : 0;
            }
        }
    }
    // While the button is held the pressed look follows the pointer: it goes when the pointer
    // leaves the item pressed and comes back on return. No other item takes it over.
    if (m_pressing && !m_dragging) {
        if (at) {
            if (at == m_pressedItem)
                at->m_pressed = 1;
            else
                for (CTabPageItem* item : m_items)
                    item->m_pressed = 0;
            // A tab is never on "More": a press begun there must not stay drawn.
            m_moreItem->m_pressed = 0;
        } else {
            for (CTabPageItem* item : m_items)
                item->m_pressed = 0;
            if (OnMore(point)) {
                if (!m_pressedItem)
                    m_moreItem->m_pressed = 1;
            } else {
                m_moreItem->m_pressed = 0;
            }
        }
    }
    Invalidate(FALSE);
    CCustomWnd::OnMouseMove(flags, point);
}

void CTabPageTitle::OnLButtonUp(UINT flags, CPoint point) {
    if (m_pressing) {
        for (CTabPageItem* item : m_items)
            item->m_pressed = 0;
        CRect client;
        GetClientRect(&client);
        CTabPageItem* at = ItemAt(point);
        if (!client.PtInRect(point)) {
            m_moreItem->m_hover = 0;
            m_moreItem->m_pressed = 0;
        } else if (at && at == m_pressedItem) {
            // Clicking the selected tab again hides the library pages. Clicking another tab first
            // makes its page current and then shows the pages, so a hidden library does not open
            // on the old page.
            if (at->m_selected) {
                at->m_selected = 0;
                SendShowLibraryPages(0);
            } else {
                for (CTabPageItem* item : m_items)
                    item->m_selected = 0;
                at->m_selected = 1;
                SendShowPage(at);
                SendShowLibraryPages(1);
            }
            if (GetSafeHwnd()) {
                // Read again, because the messages above have been handled in the meantime and may
                // have led to a resize of the strip.
                GetClientRect(&client);
                LayoutItems(client);
            }
        } else if (!at && OnMore(point) && m_moreItem->m_pressed) {
            m_moreItem->m_pressed = 0;
            TogglePopup();
        }
        m_pressing = 0;
        ::ReleaseCapture();
        Invalidate(FALSE);
    }
    CCustomWnd::OnLButtonUp(flags, point);
}

void CTabPageTitle::OnMouseHover(UINT, CPoint point) {
    // Windows stops hover tracking once it has reported a hover, so the flag is cleared to let
    // OnMouseMove ask again.
    m_hoverTracking = 0;
    Invalidate(FALSE);
    CTabPageItem* at = ItemAt(point);
    if (!at) {
        HideSharedTip();
        return;
    }
    CTipWindow* tip = GetMainFrameTipWindow();
    if (!tip)
        return;
    CRect window;
    GetWindowRect(&window);
    ShowTipWindowText(tip, POINT{window.right, window.top + at->m_rect.top}, at->m_tipBody,
                      at->m_tipTitle, static_cast<int>(kTipDelayMs), static_cast<int>(kTipShownMs),
                      0);
}

void CTabPageTitle::OnMouseLeave() {
    m_hoverTracking = 0;
    for (CTabPageItem* item : m_items)
        item->m_hover = 0;
    if (m_moreItem)
        m_moreItem->m_hover = 0;
    if (m_pressing)
        for (CTabPageItem* item : m_items)
            item->m_pressed = 0;
    Invalidate(FALSE);
    // Forgotten so that coming back to the same tab starts a new hover and shows its tip again.
    m_lastHoverItem = nullptr;
    HideSharedTip();
}

BOOL CTabPageTitle::PreTranslateMessage(MSG* msg) {
    // The class has double clicks on; the second click of one is no second press here.
    if (msg && msg->message == WM_LBUTTONDBLCLK && msg->hwnd == GetSafeHwnd())
        return TRUE;
    return CCustomWnd::PreTranslateMessage(msg);
}

void CTabPageTitle::BeginSplitterDrag() {
    CCustomWnd::BeginSplitterDrag();
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    CRect band = m_splitterRect;
    ClientToScreen(&band);
    // The limits bound the band's screen position so that the strip stays between its least and
    // greatest width. With a strip 100 wide, a scaled minimum of 60 and band.left at 500, the left
    // limit is 460: 40 to the left, which leaves 60.
    m_trackLimits.left = band.left + Sx(kTabPageTitleMinWidth) - w;
    m_trackLimits.right = band.right + Sx(kTabPageTitleMaxWidth) - w;
}

void CTabPageTitle::EndSplitterDrag(UINT flags, CPoint point) {
    // Taken before the base class ends the drag. The parent gets a pointer to this local, so the
    // message has to be sent; posted, it would be read after the local is gone.
    CPoint offset = TrackOffset();
    CCustomWnd::EndSplitterDrag(flags, point);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TAB_STRIP_RESIZED, 0, reinterpret_cast<LPARAM>(&offset));
}

CRect CTabPageTitle::PopupRect(int count) const {
    CRect more = m_moreItem ? m_moreItem->m_rect : CRect();
    ClientToScreen(&more);
    const int x = more.right;
    const int y = more.top - Sy(10);
    return CRect(x, y, x + Sx(kTabPagePopupWidth), y + count * Sy(kTabPageItemHeight));
}

void CTabPageTitle::ClosePopup() {
    if (m_popup) {
        if (m_popup->GetSafeHwnd())
            m_popup->DestroyWindow();
        m_popup.reset();
    }
    // The hook settings are shared, so the hook is removed only when it is aimed at this window;
    // otherwise another window's pop-up would lose it.
    const PopupHookConfig& hook = GetPopupHookConfig();
    if (hook.installed && hook.target == GetSafeHwnd())
        UninstallPopupMouseHook();
}

void CTabPageTitle::TogglePopup() {
    if (!m_moreItem || !m_moreItem->m_visible)
        return;
    if (m_popup && m_popup->GetSafeHwnd() && m_popup->IsWindowVisible()) {
        ClosePopup();
        return;
    }
    // One whose window could not be made counts as closed and is replaced.
    if (m_popup) {
        if (m_popup->GetSafeHwnd())
            m_popup->DestroyWindow();
        m_popup.reset();
    }
    std::vector<CTabPageItem*> hidden;
    for (CTabPageItem* item : m_items)
        if (!item->m_visible)
            hidden.push_back(item);
    PopupHookConfig& hook = GetPopupHookConfig();
    hook.target = GetSafeHwnd();
    if (hook.enabled && !hook.installed)
        InstallPopupMouseHook();
    // The size must be taken before the move below empties hidden.
    const CRect rect = PopupRect(static_cast<int>(hidden.size()));
    m_popup = std::make_unique<CTabPageTitlePopupWnd>(std::move(hidden));
    if (!m_popup->CreatePopup(rect, this))
        LogError("app", "tab strip: the pop-up of hidden tabs could not be made");
}

LRESULT CTabPageTitle::OnPopupMouseDown(WPARAM, LPARAM lParam) {
    if (m_popup && m_popup->GetSafeHwnd()) {
        const POINT screen = lParam ? *reinterpret_cast<const POINT*>(lParam) : kFocusLostPoint;
        CPoint client = screen;
        ScreenToClient(&client);
        CRect popupRect;
        m_popup->GetWindowRect(&popupRect);
        // A press on "More" must not close the pop-up here: its release reaches TogglePopup, which
        // would find the pop-up closed and open it again. A press inside the pop-up is left to the
        // pop-up.
        if (OnMore(client) || popupRect.PtInRect(screen))
            return 1;
        ClosePopup();
        return 1;
    }
    // No pop-up (or one without a window): nothing is open, so the hook goes.
    m_popup.reset();
    if (GetPopupHookConfig().installed)
        UninstallPopupMouseHook();
    return 1;
}

LRESULT CTabPageTitle::OnPopupItemChosen(WPARAM wParam, LPARAM) {
    if (m_popup) {
        if (m_popup->GetSafeHwnd())
            m_popup->DestroyWindow();
        m_popup.reset();
    }
    if (GetPopupHookConfig().installed)
        UninstallPopupMouseHook();
    // wParam is an index into m_items, not a page id. It is unsigned, so a negative index arrives
    // as a huge value and fails this test too. The pop-up is already closed by then.
    if (wParam >= m_items.size()) {
        LogError("app", "tab strip: the pop-up chose tab %u of %u", static_cast<unsigned>(wParam),
                 static_cast<unsigned>(m_items.size()));
        return 0;
    }
    for (CTabPageItem* item : m_items) {
        item->m_hover = 0;
        item->m_pressed = 0;
        item->m_selected = 0;
    }
    CTabPageItem* chosen = m_items[wParam];
    chosen->m_selected = 1;
    SendShowPage(chosen);
    CRect client;
    GetClientRect(&client);
    // SendShowPage has made the chosen tab current, so this layout brings it out of the pop-up's
    // set into the lowest place of the strip when its index is beyond those that fit.
    LayoutItems(client);
    Invalidate(FALSE);
    UpdateWindow();
    // A tab can be chosen here while the pages are hidden. The request is posted, so the frame
    // acts on it from a later message.
    if (!ShowTabpageContainer())
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_SHOW_LIBRARY_PAGES, 1, 0);
    return 1;
}
