// CRFSlider: a horizontal or vertical slider drawn from three theme pictures (the channel
// before the thumb, the channel after it, the thumb). The trackbar underneath only holds the
// position and range; the slider handles the mouse itself and posts 2024 with the position to
// its parent while dragging and at every release. The wheel never moves it.
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/RangeControls.h"

constexpr UINT WM_RFSLIDER_POSITION = WM_USER + 1000;

class CRFSlider : public CSliderCtrl {
public:
    void SetSkin(COLORREF backgroundColor, HBITMAP filledImage, HBITMAP emptyImage,
                 HBITMAP thumbImage, CSize thumbSize, CSize channelSize, BOOL horizontal);
    // Clamps into the range, sets it and places the thumb.
    virtual void SetPosition(int position);

    const CRect& ThumbRect() const { return m_thumbRect; }
    const CRect& ChannelRect() const { return m_channelRect; }
    // The filled part of the channel the next paint draws; 0 for a range whose maximum is 0.
    int FilledLength() const;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    // Moves the position under the point; true when it changed.
    bool FollowPoint(CPoint point);
    void PlaceThumb(int position);
    int ChannelLength() const;

    int m_dragging = 0;
    // The skin, which subclasses that paint themselves read.
    int m_horizontal = 1;
    BLENDFUNCTION m_blend = kControlBlend;
    COLORREF m_backgroundColor = 0;
    HBITMAP m_filledImage = nullptr;
    HBITMAP m_emptyImage = nullptr;
    HBITMAP m_thumbImage = nullptr;
    CSize m_thumbSize{0, 0};
    CSize m_channelSize{0, 0};
    CRect m_thumbRect{0, 0, 0, 0};
    CRect m_channelRect{0, 0, 0, 0};
};
