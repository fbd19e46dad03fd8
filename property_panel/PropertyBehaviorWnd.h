// CPropertyBehaviorWnd: the page of a clip's behaviour in the properties pane: a mode bar of In,
// During and Out under the header and one tab page per phase below it, one of them shown.
// Binding a behaviour shows the tab whose page changed, Close removes the behaviours of the
// whole selection. Main thread only.
#pragma once

#include "library/ModeSwitchBar.h"
#include "property_panel/PropertyBehaviorDuringWnd.h"
#include "property_panel/PropertyBehaviorInOutWnd.h"
#include "property_panel/PropertySubWnd.h"

class CBehaviorProperty;

class CPropertyBehaviorWnd : public CPropertySubWnd {
public:
    static constexpr int kType = 34;
    static constexpr UINT kWindowId = 33914;
    static constexpr UINT kModeBarId = 34081;

    explicit CPropertyBehaviorWnd(CPropertyWnd* pane);

    static int Height();

    bool SetProperties(const PropertyList& properties) override;
    // Kind 11: every behaviour among the notification's items is bound, in order.
    void OnModelChanged(const CObserverNotificationData& data) override;
    // The Close button: the behaviours of every selected clip go, in one command.
    void RemoveProperty() override;
    // The header runs into the mode bar without a separator.
    void DrawHeader(CDC* dc) override;

    // The three pages take the phases; the tab of the page that changed is shown, Out before
    // During before In.
    void BindBehavior(const std::shared_ptr<CBehaviorProperty>& behavior);
    // Shows the page of phase 0, 1 or 2 and hides the others; another value changes nothing.
    void ShowPhasePage(int phase);
    // Every page forgets what it shows, without repainting.
    void ClearPhasePages();

    CModeSwitchBar& GetModeBar() { return m_modeBar; }
    CPropertyBehaviorInWnd& GetInPage() { return m_inPage; }
    CPropertyBehaviorDuringWnd& GetDuringPage() { return m_duringPage; }
    CPropertyBehaviorOutWnd& GetOutPage() { return m_outPage; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CModeSwitchBar m_modeBar;
    CPropertyBehaviorInWnd m_inPage;
    CPropertyBehaviorDuringWnd m_duringPage;
    CPropertyBehaviorOutWnd m_outPage;
};
