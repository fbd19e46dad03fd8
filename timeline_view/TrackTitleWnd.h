// CTrackTitleWnd: the column of track headers left of the track area. It paints the headers the
// tracks draw, toggles a track's enable or lock state with one undoable command per click, drags
// a track's height, shows the buttons' tips and takes library items and files dropped on a
// header. It keeps no track state: every answer comes from the current document. Main thread
// only.
#pragma once

#include "platform/mfc/Wnd.h"
#include "settings/OleDropTargetEx.h"
#include "timeline_view/TimelineMessages.h"

class CTDocument;
class CTTrack;
class CTrackViewer;
class COleDataObject;

class CTrackTitleWnd : public CWnd {
public:
    enum PressMode : int { kPressNone = 0, kPressEnable = 1, kPressLock = 2, kPressHeight = 3 };

    CTrackTitleWnd() = default;
    ~CTrackTitleWnd() override;

    using CWnd::Create;
    // Registers the window class and creates the visible child window.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kTrackTitleId);

    // The height a drag gives for the pointer's y, between the two limits.
    int HeightForPointer(int pointerY) const;
    static int MinimumTrackHeight();
    static int MaximumTrackHeight();

    int GetPressMode() const { return m_pressMode; }
    CTTrack* GetPressedTrack() const { return m_pressedTrack; }
    // Set from a drag's entry until its drop or its leaving.
    int IsExternalDragActive() const { return m_externalDrag; }

    // The drop callbacks (the window is the title column).
    static DROPEFFECT OnDragEnterCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                          CPoint point);
    static DROPEFFECT OnDragOverCallback(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                         CPoint point);
    static BOOL OnDropCallback(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    static void OnDragLeaveCallback(CWnd* wnd);

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseLeave() override;

private:
    static CTDocument* Document();
    CTrackViewer* Viewer() const;
    void ShowButtonTip(const CRect& button, const CString& title, const CString& body);
    static void HideTip();
    // The shared pointer the document holds for the track, or none.
    static std::shared_ptr<CTTrack> Held(CTDocument& document, const CTTrack* track);

    DROPEFFECT DragEnter(COleDataObject* data, DWORD keyState, CPoint point);
    DROPEFFECT DragOver(COleDataObject* data, DWORD keyState, CPoint point);
    BOOL Drop(COleDataObject* data, CPoint point);
    void DragLeave();

    CTTrack* m_heightTrack = nullptr; // not owned
    int m_trackingLeave = 0;
    CRect m_heightRect;
    COleDropTargetEx m_dropTarget;
    CTTrack* m_pressedTrack = nullptr; // not owned
    int m_pressMode = kPressNone;
    int m_externalDrag = 0;
};
