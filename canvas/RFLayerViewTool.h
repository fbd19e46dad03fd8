// CRFLayerViewTool: the base of the canvas tools (move, crop). The canvas view routes its mouse,
// wheel, key, cursor and paint events to the active tool; every base answer is "not handled",
// so a tool overrides only what it acts on. UI thread only.
#pragma once

#include "platform/mfc/WinUser.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CDirect2DContextWrapper;
class CRFImageAlignee;
class CRFLayerView;
class CWnd;
class CObservable;
class CObserverNotificationData;

// What draws on top of the view's frame.
class IRFViewToolDrawer {
public:
    virtual ~IRFViewToolDrawer() = default;
    // Inside the view's drawing (between BeginDraw and EndDraw of the context).
    virtual void Draw(const std::shared_ptr<CDirect2DContextWrapper>& context) = 0;
};

class CRFLayerViewTool : public IRFViewToolDrawer {
public:
    enum Kind : int { kMoveTool = 0, kCropTool = 1 };

    explicit CRFLayerViewTool(int kind) : m_kind(kind) {}
    ~CRFLayerViewTool() override = default;
    CRFLayerViewTool(const CRFLayerViewTool&) = delete;
    CRFLayerViewTool& operator=(const CRFLayerViewTool&) = delete;

    // Forwards to DrawOverlay.
    void Draw(const std::shared_ptr<CDirect2DContextWrapper>& context) override;

    // Once, right after the controller installed the tool on the view.
    virtual void Attach(CRFLayerView* view);
    // Points are view-client pixels. Non-zero answers mean the event was consumed.
    virtual int OnLButtonDown(UINT flags, CPoint point);
    virtual int OnLButtonUp(UINT flags, CPoint point);
    // Not routed by the view.
    virtual int OnLButtonDblClk(UINT flags, CPoint point);
    virtual int OnRButtonDown(UINT flags, CPoint point);
    virtual int OnRButtonUp(UINT flags, CPoint point);
    virtual int OnRButtonDblClk(UINT flags, CPoint point);
    // Moves while a usable layer is selected.
    virtual int OnMouseMove(UINT flags, CPoint point);
    // Ctrl+wheel while a usable layer is selected; delta as the wheel message gives it.
    virtual int OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual int OnMouseLeave();
    // Arrow keys while a usable layer is selected.
    virtual int OnKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual int OnKeyUp(UINT key, UINT repeatCount, UINT flags);
    // Not routed by the view.
    virtual int OnChar(UINT ch, UINT repeatCount, UINT flags);
    // Non-zero when the tool set a cursor.
    virtual int OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    // Not used by the view: the handle under a view point, -1 for none in the base.
    virtual int HitTestHandle(CPoint point);
    // Draws the outline, handles and guides; nothing in the base.
    virtual void DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context);
    // Follows the scene's selected layer: before each paint unless IsSynced, after a click
    // selection, a caption edit start and a display-area change.
    virtual void SyncWithSelection();
    // True while the tool's own gesture keeps its outline.
    virtual bool IsSynced();
    // A document notification of kind 4 or 5 that the tool did not send itself.
    virtual void OnDocumentNotify(CObservable* source, CObserverNotificationData* data);
    // Replaces the snapping targets as one step (under the guides' own lock): the layers at the
    // playhead, then the view. The base keeps none.
    virtual void SetAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> alignees);

    int GetKind() const { return m_kind; }
    const CString& GetText() const { return m_text; }
    void SetText(const CString& text) { m_text = text; }

private:
    int m_kind;
    CString m_text;
};

// The tool of a kind (CRFLayerViewTool::Kind); null for any other kind.
std::unique_ptr<CRFLayerViewTool> MakeCanvasTool(int kind);
