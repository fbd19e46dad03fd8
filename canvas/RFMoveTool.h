// CRFMoveTool: the default canvas tool. It draws the selected layer's outline with eight resize
// handles and a rotation knob, and moves, resizes, rotates, nudges and wheel-scales the layer.
// Every gesture previews the element's image transform live and commits it as one undoable
// edit at its end; moves and resizes snap to the other layers and the display area.
#pragma once

#include "canvas/CanvasToolGeometry.h"
#include "canvas/LayerAddress.h"
#include "canvas/RFImageAligner.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/ImageTransform.h"
#include "document/TimeStamp.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"

#include <map>
#include <memory>

class CImageProperty;

// UI thread only: the view routes its events here on its own thread, and a sync asked for
// elsewhere is posted to the view. Outlines are in canvas units (y down), handles, hit areas
// and snapping in view pixels.
class CRFMoveTool : public CRFLayerViewTool, public CRFImageAligner {
public:
    CRFMoveTool();
    ~CRFMoveTool() override;

    void Attach(CRFLayerView* view) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnMouseMove(UINT flags, CPoint point) override;
    // Ctrl+wheel: one committed scale step per message.
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    // Arrow keys: one view pixel per key-down, applied when the key is released.
    int OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    int OnKeyUp(UINT key, UINT repeatCount, UINT flags) override;
    int OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    // The handle under a view point (a value of CanvasToolHandle), mirrored for a layer that
    // shows its back.
    int HitTestHandle(CPoint point) override;
    void DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context) override;
    void SyncWithSelection() override;
    bool IsSynced() override;
    void OnDocumentNotify(CObservable* source, CObserverNotificationData* data) override;
    void SetAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> alignees) override;

    // Reads the selected layer's outline at the playhead; a layer that is missing, a caption or
    // an overlay, or has no image property or no image yet leaves the tool without a layer.
    void SyncOutline();
    virtual bool BeginDrag(UINT flags, CPoint point);
    virtual bool Drag(UINT flags, CPoint point);
    virtual bool EndDrag(UINT flags, CPoint point);
    // The outline with the corners the current handle moves by the delta (canvas units).
    virtual D2DQuad ApplyHandleDelta(const D2DQuad& outline, CPoint delta);

    // --- state, for the view's pane and for tests -----------------------------------------------
    LayerAddress GetLayer() const { return m_layer; }
    int GetHandle() const { return m_handle; }
    float GetAngle() const { return m_angle; }
    bool IsMoving() const { return m_moving != 0; }
    bool IsRotating() const { return m_rotating != 0; }
    bool IsNudging() const { return m_nudging != 0; }
    const D2DQuad& GetDisplayedOutline() const { return m_displayedOutline; }
    const D2DQuad& GetPlacedOutline() const { return m_placedOutline; }
    D2D1_POINT_2F GetCentre() const { return m_centre; }
    // Whether the last paint left a hit geometry for the handle (0 to 8).
    bool HasHandleGeometry(int handle) const;

protected:
    // For a derived tool of another kind.
    explicit CRFMoveTool(int kind);

    // The scene of the attached view; null without one.
    std::shared_ptr<CRFMultiLayerManager> Scene() const;
    CTimeStamp Playhead() const;
    SIZE DisplaySize() const;
    std::shared_ptr<CImageProperty> PropertyAtPlayhead() const;
    // The handle a gesture step works with: a nudge always translates, like the body.
    int GestureHandle() const { return m_nudging ? kHandleBody : m_handle; }
    // Outline conversions between canvas units and view pixels.
    D2D1_POINT_2F ToView(D2D1_POINT_2F canvas) const;
    D2DQuad ToView(const D2DQuad& canvas) const;
    CPoint ToCanvas(CPoint view) const;
    // The placed outline as the layer shows it, with its x and y rotation and perspective.
    D2DQuad ComputeDisplayedOutline(const D2DQuad& placed) const;
    // The layer centre after a move or resize (the centre of the whole image, while the
    // handles act on its visible part).
    virtual D2D1_POINT_2F ComputeCentre(const D2DQuad& placed) const;
    virtual ImageTransformValues ComputeTransformValues(const D2DQuad& placed) const;
    // The view-pixel points the aligner moves for the current handle.
    std::vector<D2D1_POINT_2F> GetMovingPoints(const D2DQuad& displayed) const;
    CPoint ConstrainToAspect(double ratio, CPoint delta, bool fromSnap) const;
    // width / height of the displayed outline at drag start; 1 when either is not positive.
    double DragStartRatio() const;
    // One gesture step to the canvas point: rotation, Shift, aspect, outline, snapping, centre.
    // Leaves the values to preview or commit in m_values.
    virtual void ComputeStep(UINT flags, CPoint canvasPoint);
    // The pieces of a step the crop tool replaces: the drag delta's constraint, the snap
    // offset's constraint, the limit of the delta after a snap, whether a step at the canvas
    // point is skipped, and the preview and commit of the step's result.
    virtual CPoint ConstrainStepDelta(CPoint delta, bool shift, double ratio) const;
    virtual CPoint ConstrainSnapOffset(CPoint offset, bool shift, double ratio) const;
    virtual CPoint LimitSnappedDelta(CPoint delta, bool shift) const;
    virtual bool SkipsStep(CPoint canvasPoint) const;
    virtual void PreviewStep();
    virtual void CommitStep();
    // Stores the snapping points of the layer from the displayed outline.
    void StoreAlignPoints();
    // One step of the wheel scale; refuses while a gesture runs or below the smallest scale.
    int WheelScale(short delta);
    bool ShiftDown() const;
    bool CtrlDown() const;
    void RepaintView(bool now);
    void ReleaseGeometries();
    // Drawing pieces shared with the crop tool.
    struct Palette {
        D2D1_COLOR_F outline, guides, handleOutline, handleFill;
    };
    void DrawTool(ID2D1DeviceContext* dc, ID2D1Factory1* factory, const Palette& palette,
                  bool squareHandles, float activeEdgeWidth, bool showGuides);

    CPoint m_dragStart;
    CPoint m_lastPointer;
    CPoint m_nudgeOffset;
    D2D1_POINT_2F m_centre{0, 0};
    D2D1_POINT_2F m_centreAtSync{0, 0};
    D2D1_POINT_2F m_centreAtDragStart{0, 0};
    float m_angle = 0.0f;
    float m_angleAtDragStart = 0.0f;
    RECT m_imageBounds{0, 0, 0, 0};
    D2DQuad m_visibleRect{};
    D2DQuad m_displayedOutline{};
    D2DQuad m_placedOutline{};
    D2DQuad m_displayedAtDragStart{};
    D2DQuad m_placedAtDragStart{};
    ImageTransformValues m_valuesAtSync;
    D2DQuad m_fullImageRect{};
    D2DQuad m_fullDisplayedOutline{};
    D2DQuad m_fullPlacedOutline{};
    int m_handle = kHandleNone;
    int m_moving = 0;
    int m_rotating = 0;
    int m_nudging = 0;
    int m_pressed = 0;
    LayerAddress m_layer = LayerAddress::None();
    CRFLayerView* m_view = nullptr;
    D2D1_MATRIX_3X2_F m_knobTransform = D2D1::IdentityMatrix();
    D2D1_MATRIX_4X4_F m_shiftToBottom = D2D1::IdentityMatrix4x4();
    ComPtr<ID2D1EllipseGeometry> m_centreMarker;
    ComPtr<ID2D1EllipseGeometry> m_knob;
    ComPtr<ID2D1EllipseGeometry> m_knobHit;
    std::map<int, ComPtr<ID2D1Geometry>> m_handleGeometries;
    LayerAddress m_gestureLayer = LayerAddress::None();
    // The values of the last gesture step.
    ImageTransformValues m_values;
};
