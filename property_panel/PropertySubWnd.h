// CPropertySubWnd: the base of every page of the properties pane. It keeps the property objects
// the page edits, owns the header band (title, Close and Undo buttons) and paints the page
// double-buffered; the pane and the header buttons drive each page through its virtuals.
// Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "platform/mfc/Wnd.h"

#include <memory>
#include <vector>

class CDC;
class CObserverNotificationData;
class CPropertyBase;
class CPropertyWnd;

using PropertyList = std::vector<std::shared_ptr<CPropertyBase>>;

constexpr UINT kPropertyCloseButtonId = 315;
constexpr UINT kPropertyUndoButtonId = 34039;

class CPropertySubWnd : public CWnd {
public:
    CPropertySubWnd(CPropertyWnd* pane, int type);
    ~CPropertySubWnd() override;

    // The Close button: takes the shown property off its clip.
    virtual void RemoveProperty() {}
    // True while the shown values are the page's defaults.
    virtual bool IsDefault() { return false; }
    // The Undo button: commits and shows the defaults.
    virtual void ResetToDefaults() {}
    // Stores the list; an empty one clears the title. False when the page holds nothing.
    virtual bool SetProperties(const PropertyList& properties);
    // A document notification routed to this page's type.
    virtual void OnModelChanged(const CObserverNotificationData& data) { (void)data; }
    // The background, the header band with its separators, and the title.
    virtual void DrawHeader(CDC* dc);

    // Shows the Undo button exactly while the values differ from the defaults.
    void UpdateUndoButton();

    int GetType() const { return m_type; }
    int GetLayoutHeight() const { return m_layoutHeight; }
    int HasProperties() const { return m_hasProperties; }
    const PropertyList& GetProperties() const { return m_properties; }
    CPropertyWnd* GetPane() const { return m_pane; }
    CRFButton& GetCloseButton() { return m_closeButton; }
    CRFButton& GetUndoButton() { return m_undoButton; }

    // The header band's height.
    static int HeaderHeight();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    PropertyList m_properties;
    const int m_type;
    int m_layoutHeight = 0;
    int m_hasClose = 0;
    int m_hasUndo = 0;
    int m_hasProperties = 0;
    CRFButton m_closeButton;
    CRFButton m_undoButton;
    CPropertyWnd* m_pane; // not owned

private:
    void CreateHeaderButton(CRFButton& button, UINT id, DWORD style, const CThemeImage* image,
                            COLORREF hover, COLORREF checked, const CString& text);
};
