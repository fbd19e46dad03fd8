// CHyperLink: a line of link text on a dark background. It shows the link colour, the visited
// colour once clicked and the hover colour under the mouse (underlined, with the hand cursor),
// a tip with its tooltip text while the mouse rests on it, and tells its parent of a click as a
// command (STN_CLICKED of its id). A link with an address also opens it for the user, through
// OpenForUser only (http and https addresses, existing files and folders). Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TipWindow.h"

#include <functional>
#include <string_view>

class CHyperLink : public CRFStatic {
public:
    CHyperLink();
    ~CHyperLink() override;

    // A link made by code rather than bound to a template's static: owner-drawn, notifying.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    // The text shown (the window text too).
    void SetLinkText(const CString& text);
    const CString& GetLinkText() const { return GetText(); }
    // What a click opens; empty leaves the click to the parent alone.
    void SetAddress(const CString& address) { m_address = address; }
    const CString& GetAddress() const { return m_address; }
    void SetColors(COLORREF link, COLORREF visited, COLORREF hover);
    void SetBackgroundColor(COLORREF color) { SetBkColor(color); }
    void SetTooltip(const CString& text) { m_tooltip = text; }
    const CString& GetTooltip() const { return m_tooltip; }
    void SetVisited(BOOL visited);
    BOOL IsVisited() const { return m_visited; }
    BOOL IsHot() const { return m_hot; }
    // The colour the next paint gives the text.
    COLORREF CurrentColor() const;
    const CTipWindow& TipWindow() const { return m_tip; }

    // Who opens addresses: OpenForUser unless replaced (tests record the targets); null puts
    // OpenForUser back.
    using Opener = std::function<bool(std::wstring_view address)>;
    static void SetOpener(Opener opener);

protected:
    void PreSubclassWindow() override;
    void DrawText(CDC* dc, const CString& text, CRect rect, BOOL hover) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    void ShowTooltip();

    CString m_address;
    CString m_tooltip;
    COLORREF m_linkColor = RGB(0x23, 0x70, 0xC1);
    COLORREF m_visitedColor = RGB(0x23, 0x70, 0xC1);
    COLORREF m_hoverColor = RGB(0x37, 0xA6, 0xD5);
    int m_visited = 0;
    int m_hot = 0;
    int m_tracking = 0;
    CTipWindow m_tip;
};
