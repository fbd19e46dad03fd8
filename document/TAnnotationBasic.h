// CTAnnotationBasic: the element made from an item of the annotation library, a region effect
// (the mosaic) laid over the picture for a stretch of time.
#pragma once

#include "document/TElement.h"
#include "platform/mfc/WinGdi.h"

#include <utility>

class CAnnotationItem;

// The look on the canvas (region, degree, invert, its own image property and mosaic layer)
// lives in the annotation property that the controller makes for it; the element keeps its
// time range, its library item and the blend mode in its controller, and draws the item's
// picture and name on the track. The engine gets a bare cell; the canvas draws the effect.
class CTAnnotationBasic : public CTElement {
public:
    // The item is read here and must outlive the element.
    CTAnnotationBasic(CTContainer* parent, CTDocument* document, const CAnnotationItem* item);
    ~CTAnnotationBasic() override;

    CString GetTypeDisplayName() const override;
    int ShowsHighlight() const override { return 1; }
    int HasFreeDuration() const override { return 1; }
    int IsAnnotation() const override { return 1; }
    void LayoutOnTrack(const RECT& trackRow) override;
    // A length of exactly zero at 30 per second becomes the "AnnotationDuration" setting.
    void MoveTo(const CTimeStamp& time) override;
    // Store, then tell the controller (which refits the mosaic).
    void SetBegin(const CTimeStamp& time) override;
    void SetEnd(const CTimeStamp& time) override;
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // Its own keys instead of the element's property arrays: the times, the annotation
    // property, "annotationtype", "annotationstyle" and "blendmode".
    void WriteJson(Json::Value& object, int isZip) const override;
    // The times (the source times become 0), the blend mode and the annotation property, whose
    // mosaic is then fitted to the element; "annotationstyle" is ignored.
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int ripple) override;
    // Same document, track and item; name and times copied, then the annotation property
    // (with the blend mode).
    std::shared_ptr<CTElement> Clone() override;
    void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) override;
    void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) override;
    CString GetTooltipText() const override;
    void Draw(CDC& dc, POINT origin) override;
    // The item's picture, smoothly stretched into the thumbnail box.
    void DrawAudioPart(CDC& dc, POINT origin) override;
    void DrawName(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    void HitTest(POINT point, CElementHitRecord& record) override;

    CString GetDisplayName() const { return m_displayName; }
    // A quarter of the current document's canvas, truncated.
    std::pair<int, int> GetDefaultSize() const;

    const CAnnotationItem* GetAnnotationItem() const { return m_annotationItem; }
    const CRect& GetThumbnailRect() const { return m_thumbnailRect; }
    const CRect& GetNameRect() const { return m_nameRect; }

private:
    HBITMAP m_thumbnailBitmap; // the item's, not owned; may be null
    CRect m_thumbnailRect;
    CRect m_nameRect;
    CString m_displayName;
    const CAnnotationItem* m_annotationItem; // not owned
};
