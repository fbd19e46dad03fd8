/*
 * Draws a text link and opens its address on a click. The first mouse move over it arms leave
 * tracking and sets m_hot, which selects the hover colour and the underlined font; leaving clears
 * both flags. Releasing the button marks the link visited and passes the address to the opener
 * shared by all links, or to OpenForUser when none is set.
 */
#include "controls/HyperLink.h"

#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "platform/win/Process.h"

#include <utility>

namespace {

// A function-local static is built on first use, so the slot works whatever the order of static
// initialisation.
CHyperLink::Opener& OpenerSlot() {
    static CHyperLink::Opener opener;
    return opener;
}

} // namespace

CHyperLink::CHyperLink() {
    SetHandCursor(TRUE);
    SetLeftAligned(TRUE);
}

CHyperLink::~CHyperLink() {
    if (m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
}

BOOL CHyperLink::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CRFStatic::Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, rect, parent,
                             id);
}

void CHyperLink::SetOpener(Opener opener) {
    OpenerSlot() = std::move(opener);
}

void CHyperLink::SetLinkText(const CString& text) {
    SetText(text);
}

void CHyperLink::SetColors(COLORREF link, COLORREF visited, COLORREF hover) {
    m_linkColor = link;
    m_visitedColor = visited;
    m_hoverColor = hover;
    Invalidate();
}

void CHyperLink::SetVisited(BOOL visited) {
    m_visited = visited ? 1 : 0;
    Invalidate();
}

COLORREF CHyperLink::CurrentColor() const {
    if (m_hot)
        return m_hoverColor;
    return m_visited ? m_visitedColor : m_linkColor;
}

void CHyperLink::PreSubclassWindow() {
    CRFStatic::PreSubclassWindow();
    // Without SS_NOTIFY a static control is transparent to the mouse and gets no hover or click
    // messages. Create sets it already; this covers a control made elsewhere and then subclassed.
    ModifyStyle(0, SS_NOTIFY);
}

// The underlined font is a local copy of the base font's description, so it must be deselected
// before it goes out of scope. If it cannot be made, the base font is used.
void CHyperLink::DrawText(CDC* dc, const CString& text, CRect rect, BOOL) {
    CFont* base = GetTextFont() ? GetTextFont() : CUITheme::FontArial14;
    CFont underlined;
    CFont* font = base;
    LOGFONTW look{};
    if (m_hot && base && base->GetLogFont(&look)) {
        look.lfUnderline = TRUE;
        if (underlined.CreateFontIndirect(&look))
            font = &underlined;
    }
    dc->SetBkMode(TRANSPARENT);
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    dc->SetTextColor(CurrentColor());
    dc->DrawText(text, &rect, TextFormat() | DT_NOPREFIX);
    if (old)
        dc->SelectObject(old);
}

void CHyperLink::OnMouseMove(UINT flags, CPoint point) {
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        // When tracking cannot be armed the flag stays 0 and the next move tries again.
        m_tracking = ::TrackMouseEvent(&tme);
        m_hot = 1;
        Invalidate(FALSE);
        ShowTooltip();
    }
    CRFStatic::OnMouseMove(flags, point);
}

void CHyperLink::OnMouseLeave() {
    // Windows drops the tracking request once it has reported the leave, so clearing the flag lets
    // the next move arm it anew.
    m_tracking = 0;
    m_hot = 0;
    if (m_tip.GetSafeHwnd())
        m_tip.HideTipWindow();
    Invalidate(FALSE);
    CRFStatic::OnMouseLeave();
}

void CHyperLink::OnLButtonUp(UINT flags, CPoint point) {
    CRFStatic::OnLButtonUp(flags, point);
    if (m_tip.GetSafeHwnd())
        m_tip.HideTipWindow();
    // The link counts as visited even when it has no address or the opening fails.
    SetVisited(TRUE);
    if (m_address.IsEmpty())
        return;
    const Opener& opener = OpenerSlot();
    const bool opened = opener ? opener(m_address.view()) : OpenForUser(m_address.view());
    if (!opened)
        LogWarning("controls", "link: %s was not opened", m_address.ToUtf8().c_str());
}

// A missing tip is only logged; the link works without it.
void CHyperLink::ShowTooltip() {
    if (!ShowTipBelow(m_tip, *this, m_tooltip))
        LogWarning("controls", "link: no tip window for its tooltip");
}
