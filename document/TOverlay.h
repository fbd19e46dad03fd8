// CTOverlay: the clip made from an item of the overlay library, a short decorative video laid
// over the tracks below it, with an optional mask video.
#pragma once

#include "document/TElement.h"
#include "platform/mfc/WinGdi.h"

class COverlayItem;

// Holds no media of its own: it points to the library item (which the store keeps for the
// whole run), shows the item's name and the theme's overlay picture, and has the engine play
// the item's video and mask. No image property, transitions, animations or filters.
class CTOverlay : public CTElement {
public:
    // The item is read here and must outlive the clip.
    CTOverlay(CTContainer* parent, CTDocument* document, COverlayItem* item);
    ~CTOverlay() override;

    CString GetTypeDisplayName() const override;
    int ShowsHighlight() const override { return 1; }
    int HasFreeDuration() const override { return 1; }
    // Also sets the item's state from its video file's presence (only a present file gets a
    // thumbnail).
    void LayoutOnTrack(const RECT& trackRow) override;
    // A clip of no length (frame count 0) takes the item's video length.
    void MoveTo(const CTimeStamp& time) override;
    // Kind 5 playing the item's video for the clip, no longer than the video; a mask video
    // that exists goes to a second cell attached to this one.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // The element keys, then "id": the item's number.
    void WriteJson(Json::Value& object, int isZip) const override;
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int ripple) override;
    // Same document, track and item; name, times and properties copied.
    std::shared_ptr<CTElement> Clone() override;
    void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) override;
    void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) override;
    CString GetTooltipText() const override;
    void Draw(CDC& dc, POINT origin) override;
    // The overlay picture, nearest-neighbour stretched into the thumbnail box.
    void DrawAudioPart(CDC& dc, POINT origin) override;
    void DrawName(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    void HitTest(POINT point, CElementHitRecord& record) override;

    COverlayItem* GetOverlayItem() const { return m_overlayItem; }
    const CString& GetDisplayName() const { return m_displayName; }
    const CRect& GetThumbnailRect() const { return m_thumbnailRect; }
    const CRect& GetNameRect() const { return m_nameRect; }

private:
    HBITMAP m_thumbnailBitmap;   // the theme's, shared by every overlay clip
    COverlayItem* m_overlayItem; // not owned
    CRect m_thumbnailRect;
    CRect m_nameRect;
    CString m_displayName;
};
