// CModeSwitchBar: a row of equally wide mode buttons, one of them current, each with a callback
// that a click on it runs. The behaviour library and the behaviour page of the properties pane
// switch between their In, During and Out lists with it. Main thread only.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <functional>
#include <memory>
#include <vector>

// The callback of a button: the bar's parent window and the button's id.
using ModeButtonCallback = std::function<void(CWnd* parent, unsigned id)>;

struct ModeButton {
    int id = 0;
    CString text;
    // Required: the bar calls it unchecked.
    ModeButtonCallback callback;
    // Set by the layout; empty until the bar's first WM_SIZE.
    CRect rect;
};

class CModeSwitchBar;

// The In, During and Out buttons of the behaviour phases (ids kBehaviorIn to kBehaviorOut),
// texts of section "PropertyBehavior", each running the callback.
void AddBehaviorPhaseButtons(CModeSwitchBar& bar, const ModeButtonCallback& callback);

class CModeSwitchBar : public CWnd {
public:
    // The font and the three colours are taken from the theme here.
    CModeSwitchBar();
    ~CModeSwitchBar() override;

    // Appends a button with an empty rectangle; it is laid out at the next WM_SIZE.
    void AddButton(int id, const CString& text, ModeButtonCallback callback);
    // Makes the first button with the id current and repaints when that changed; an id that no
    // button has changes nothing.
    void SetCurrentButton(int id);
    void SelectMode(int id) { SetCurrentButton(id); }
    // Equal cells over rect, shrunk by one pixel at the top and at the bottom.
    void LayoutButtons(const CRect& rect);

    const std::vector<std::shared_ptr<ModeButton>>& GetButtons() const { return m_buttons; }
    unsigned GetCurrentIndex() const { return m_currentIndex; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    // The first button under the point becomes current and its callback runs; a click on the
    // current button or beside every button does nothing.
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    std::vector<std::shared_ptr<ModeButton>> m_buttons;
    unsigned m_currentIndex = 0;
    CFont m_font;
    COLORREF m_backgroundColor;
    COLORREF m_separatorColor;
    COLORREF m_underlineColor;
};
