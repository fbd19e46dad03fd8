// CTImage: the clip that shows one still picture of the media bin for a length of its own.
#pragma once

#include "document/TMedia.h"

class CImageInfo;

// A picture has no length: a new clip takes the timing settings' image duration on its first
// placement, and trimming is free in both directions up to the neighbours, the clip's
// transitions and 100 hours. Transform, filters, transitions, animations and behaviours come
// through its property controller. Main thread only, like every element.
class CTImage : public CTMedia {
public:
    // The item is the media bin's (not owned).
    CTImage(CTContainer* parent, CTDocument* document, CMediaInfo* item);
    ~CTImage() override;

    // The packed sizes: width in the low, height in the high 32 bits.
    static std::uint64_t PackSize(std::uint32_t width, std::uint32_t height) {
        return static_cast<std::uint64_t>(width) | (static_cast<std::uint64_t>(height) << 32);
    }
    // The size at which a picture of that size is processed: at most 1920 on its longer side.
    static CSize WorkingSizeOf(int width, int height);
    // What every visual clip answers: an editable clip at least as long as the timing settings'
    // animation duration takes an animation; one takes a behaviour preset unless a phase of its
    // behaviour already holds it.
    static int VisualClipTakesAnimation(const CTElement& clip);
    static int VisualClipTakesBehavior(const CTElement& clip, int presetId);

    // --- virtual operations, in interface order ---------------------------------------------
    void SetSelected(int selected) override;
    std::shared_ptr<CAnimationProperty> GetAnimationAt(POINT point) const override;
    CString GetTypeDisplayName() const override;
    int HasImageProperty() const override { return 1; }
    int CanAddFilter(int filterId) const override;
    int CanAddTransition() const override { return IsEditable(); }
    // The clip must be at least as long as the timing settings' animation duration.
    int CanAddAnimation() const override;
    // Unless a phase of the clip's behaviour already holds that preset.
    int CanAddBehavior(int presetId) const override;
    int ShowsHighlight() const override { return 1; }
    int HasFreeDuration() const override { return 1; }
    int IsMediaElement() const override { return 1; }
    void LayoutOnTrack(const RECT& trackRow) override;
    // Keeps the length; a clip of no length at all gets the image duration.
    void MoveTo(const CTimeStamp& time) override;
    void SetBegin(const CTimeStamp& time) override;
    void SetEnd(const CTimeStamp& time) override;
    // A still-image cell (media kind 6).
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // The clone family: the copies never keep a transition on an edge a cut made.
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int closeGap) override;
    // Through the installed element factory; empty when it makes no still-image clip.
    std::shared_ptr<CTElement> Clone() override;
    void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) override;
    void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) override;
    int DragTrimHandle(POINT point) override;
    void Draw(CDC& dc, POINT origin) override;
    // The picture's thumbnail, faded while the clip is highlighted.
    void DrawAudioPart(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    void HitTest(POINT point, CElementHitRecord& record) override;
    // Also evens out both transitions with their partners.
    int IsInCurrentDocument() const override;

    std::uint64_t GetMediaSize() const override;
    std::uint64_t GetDisplaySize() const override { return GetMediaSize(); }
    int GetRotation() const override { return 0; }
    std::uint64_t GetWorkingSize() const override;
    std::uint64_t GetDisplayWorkingSize() const override { return GetWorkingSize(); }
    // The working size after the crop, scale and zoom of the image in effect, truncated.
    CSize GetFitSize() const override;

private:
    // A clone with the transition of that side (CTransitionProperty::Direction) dropped.
    std::shared_ptr<CTImage> CloneImage() const;
    static void DropTransition(CTElement& copy, int direction);
    void AppendRightPiece(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& cut,
                          const CTimeStamp& to);
    void AppendLeftPiece(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& cut);

    // Layer bars exist, their rows are shown and the point lies in them.
    bool PropertyRowsHit(POINT point) const;
    CImageInfo* ImageItem() const;

    // Whether the animation under a Shift or Ctrl press was selected before it.
    int m_animationSelectedAtMouseDown = 0;
};
