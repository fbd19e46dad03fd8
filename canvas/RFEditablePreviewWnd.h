// CRFEditablePreviewWnd: the canvas view of the canvas pane. The playback controller presents
// into it: its ready flag and lock keep the controller's scene rebuilds apart from painting and
// mouse handling, and a click into the canvas stops playback.
#pragma once

#include "canvas/RFLayerView.h"
#include "playback/PreviewPresenter.h"

#include <mutex>

class CRFEditablePreviewWnd : public CRFLayerView, public IPreviewPresenter {
public:
    CRFEditablePreviewWnd() = default;
    ~CRFEditablePreviewWnd() override = default;

    // --- IPreviewPresenter (any thread unless said otherwise) -----------------------------------
    void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) override;
    void SetReady(int ready) override;
    void Invalidate(bool erase) override;
    void PaintNow() override;
    void SetDisplayTimeOverride(int flag, const CTimeStamp& time) override;
    void PostToolSync() override;
    void PostLayoutView() override;

    int IsReady() const;
    std::recursive_mutex& GetLock() { return m_lock; }

protected:
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    // The tool follows the selection, then its snapping targets are rebuilt.
    void RunToolSync() override;
    // The layers' snapping points follow the scene just built.
    void RunLayoutView() override;

private:
    int m_ready = 1;
    mutable std::recursive_mutex m_lock;
};
