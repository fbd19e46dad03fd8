// The playhead and the two time-selection handles on the ruler band of the track area: a time,
// its x at the current zoom level, a theme image and the rectangle where hits count.
#pragma once

#include "document/TimeStamp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

class CDC;
class CFont;
class CTDocument;
class CThemeImage;

// Positions: content x counts from time 0; view x = content x - the owner's scroll x. Rectangles
// are in view coordinates of the track area window (its top is the ruler band's top). Drawing
// goes into a context whose origin is the clip's top-left corner. Main thread only.
class CTimelineToolItemBase {
public:
    // The owner (not owned) gives the scroll offset; without one it is 0. The image is the
    // theme slot, not owned; null draws only the line and hits nowhere.
    CTimelineToolItemBase(const CTDocument* owner, CThemeImage* image);
    virtual ~CTimelineToolItemBase() = default;
    CTimelineToolItemBase(const CTimelineToolItemBase&) = delete;
    CTimelineToolItemBase& operator=(const CTimelineToolItemBase&) = delete;

    // Stores the time and places the handle at its x at the current zoom level.
    virtual void SetTime(const CTimeStamp& time);
    // Places the handle at a view x (content x at least 0); its time becomes the nearest frame.
    virtual void SetViewX(int x);
    // The x again from the stored time, after a zoom or scroll change.
    virtual void Refresh();
    // A hit inside the image rectangle; sets the grab offset (0 without a hit).
    virtual bool HitTest(POINT point) = 0;
    virtual void Draw(CDC* dc, const CRect& clip) = 0;
    virtual void UpdateRects() = 0;
    // origin: the track area's top-left corner on the screen; duration: the time selection's
    // length; with moveOnly a visible tooltip only moves.
    virtual void UpdateToolTip(POINT origin, const CTimeStamp& duration, int moveOnly) = 0;
    virtual CString GetToolTipText(const CTimeStamp& duration) const = 0;

    const CTimeStamp& GetTime() const { return m_time; }
    // The content x.
    int GetX() const { return m_x; }
    int GetViewX() const { return m_viewX; }
    const CRect& GetImageRect() const { return m_imageRect; }
    // The image with the line below it down to `bottom` (the track area's bottom).
    CRect GetColumnRect(int bottom) const;
    int IsActive() const { return m_active; }
    void SetActive(int active) { m_active = active; }
    int GetGrabOffset() const { return m_grabOffset; }
    void SetOwner(const CTDocument* owner) { m_owner = owner; }

protected:
    int ScrollX() const;
    CSize ImageSize() const;
    // The line down through the track area and, when the image meets the clip, the image.
    void DrawHandle(CDC* dc, const CRect& clip, COLORREF lineColor) const;
    // The tooltip of a selection handle at the screen x of the handle's inner image edge.
    void ShowSelectionToolTip(POINT origin, int imageEdge, const CTimeStamp& duration,
                              int moveOnly) const;

    CThemeImage* m_image;
    CRect m_imageRect;
    int m_x = 0;
    int m_viewX = 0;
    CTimeStamp m_time;
    int m_active = 0;
    int m_grabOffset = 0;

private:
    const CTDocument* m_owner;
};

// The current time: its image centred on the line, with a time label beside it.
class CTimelinePlayheadItem : public CTimelineToolItemBase {
public:
    explicit CTimelinePlayheadItem(const CTDocument* owner = nullptr);
    CTimelinePlayheadItem(const CTDocument* owner, CThemeImage* image, CFont* labelFont);

    bool HitTest(POINT point) override;
    void Draw(CDC* dc, const CRect& clip) override;
    void UpdateRects() override;
    // Hides the main frame's tip window; the playhead shows no tooltip.
    void UpdateToolTip(POINT origin, const CTimeStamp& duration, int moveOnly) override;
    CString GetToolTipText(const CTimeStamp& duration) const override;
    // Formats the time into the label and draws it when the label rectangle meets the clip.
    void DrawTimeLabel(CDC* dc, const CRect& clip);

    const CRect& GetLabelRect() const { return m_labelRect; }
    const CString& GetLabelText() const { return m_labelText; }

private:
    CFont* m_labelFont; // the theme's, not owned
    CRect m_labelRect;
    CString m_labelText;
};

// The start of the time selection: its image left of the line, its right edge on it.
class CTimelineSelectionLeftItem : public CTimelineToolItemBase {
public:
    explicit CTimelineSelectionLeftItem(const CTDocument* owner = nullptr);
    CTimelineSelectionLeftItem(const CTDocument* owner, CThemeImage* image);

    bool HitTest(POINT point) override;
    void Draw(CDC* dc, const CRect& clip) override;
    void UpdateRects() override;
    void UpdateToolTip(POINT origin, const CTimeStamp& duration, int moveOnly) override;
    CString GetToolTipText(const CTimeStamp& duration) const override;
};

// The end of the time selection: its image right of the line, its left edge on it.
class CTimelineSelectionRightItem : public CTimelineToolItemBase {
public:
    explicit CTimelineSelectionRightItem(const CTDocument* owner = nullptr);
    CTimelineSelectionRightItem(const CTDocument* owner, CThemeImage* image);

    bool HitTest(POINT point) override;
    void Draw(CDC* dc, const CRect& clip) override;
    void UpdateRects() override;
    void UpdateToolTip(POINT origin, const CTimeStamp& duration, int moveOnly) override;
    CString GetToolTipText(const CTimeStamp& duration) const override;
};
