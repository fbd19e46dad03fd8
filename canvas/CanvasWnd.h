// CCanvasWnd: the main frame's pane that shows the canvas. It owns the timeline preview's
// playback controller and the editable layer view, keeps the view filling it, applies the
// display-area zoom (fit or a fixed level), switches the canvas tool and follows document
// notifications so that the canvas reflects edits made elsewhere. Main thread only.
#pragma once

#include "controls/CustomWnd.h"
#include "document/Observable.h"

#include <memory>

class CRFEditablePreviewController;
class CRFEditablePreviewWnd;
class CTElement;

// The view's child id inside the pane.
constexpr UINT kCanvasViewId = 59648;

class CCanvasWnd : public CCustomWnd, public CObserver {
public:
    CCanvasWnd();
    ~CCanvasWnd() override;

    std::shared_ptr<CRFEditablePreviewController> GetPreviewController() const;
    std::shared_ptr<CRFEditablePreviewWnd> GetView() const { return m_view; }

    // 0 move tool, 1 crop tool, any other kind none; pan mode off, the tool enabled while the
    // player is stopped, and the document told (kind 14).
    void SetTool(int kind);
    // Fit or the stored level; resetPan puts the display area back in the middle.
    void ApplyZoom(bool resetPan);
    // After the display area's size or settings changed.
    void OnDisplayAreaChanged();
    // Caption editing began on the element (or none).
    void OnCaptionEditStart(const std::shared_ptr<CTElement>& element);
    // The view zoom as "%.1lf" followed by "%" (10000/10000 without a view).
    CString GetZoomText() const;

    int Notify(CObservable* source, CObserverNotificationData* data) override;

protected:
    // The controller the pane makes at creation (tests give one with other sound).
    virtual std::shared_ptr<CRFEditablePreviewController> MakeController();

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnClose() override;
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeatCount, UINT flags) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnViewSelectionChanged();
    void ShowZoomText(const CString& text, bool fitChecked);

    std::shared_ptr<CRFEditablePreviewWnd> m_view;
    std::shared_ptr<CRFEditablePreviewController> m_controller;
};

// The program's canvas pane while it exists (the one created last), else null.
CCanvasWnd* GetCanvasPane();
