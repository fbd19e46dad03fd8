// CTVideo: the clip of a video track, a span of a video file with its picture and its own sound.
#pragma once

#include "document/TAudioStream.h"

#include <memory>
#include <vector>

class CThumbnailBitmap;
class CVideoInfo;
class CTransitionProperty;

// Times as the audio clip's, widened or narrowed by its transitions and freeze frames; the
// picture side (transform, filters, transitions, animations, behaviours) as the still-image
// clip's; its thumbnail is the frame at its in-point, taken from the media bin's thumbnail cache
// once the frame-request worker has decoded it. Main thread only, like every element.
class CTVideo : public CTAudioStream {
public:
    // The item is the media bin's video item (not owned); its thumbnail is the clip's first.
    CTVideo(CTContainer* parent, CTDocument* document, CMediaInfo* item);
    ~CTVideo() override;

    // The clip behind a shared element when it is a video clip; empty otherwise.
    static std::shared_ptr<CTVideo> Narrow(const std::shared_ptr<CTElement>& element);

    // --- virtual operations, in interface order ---------------------------------------------
    // Deselecting closes envelope editing and the selected animations; selecting opens nothing.
    void SetSelected(int selected) override;
    std::shared_ptr<CAnimationProperty> GetAnimationAt(POINT point) const override;
    CString GetTypeDisplayName() const override;
    int HasImageProperty() const override { return 1; }
    int CanAddFilter(int filterId) const override;
    int CanAddTransition() const override { return IsEditable(); }
    int CanAddAnimation() const override;
    int CanAddBehavior(int presetId) const override;
    // Only a file with sound.
    int HasAudio() const override;
    int SupportsFreezeFrame() const override { return 1; }
    void LayoutOnTrack(const RECT& trackRow) override;
    void MoveTo(const CTimeStamp& time) override;
    void SetBegin(const CTimeStamp& time) override;
    void SetEnd(const CTimeStamp& time) override;
    // A new in-point asks for its thumbnail unless the cache has it already.
    void SetInPoint(const CTimeStamp& time) override;
    // Kind 4 (sound through the gain callback) with an active envelope, else kind 2; with the
    // rotation, the speed and the freeze frames.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // The media keys; with sound also "audioEnable" and "attributesAudioControlPoints".
    void WriteJson(Json::Value& object, int isZip) const override;
    // "audioEnable" 0 drops the clip's sound for good.
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    // The clone family: a piece never keeps the transition of an edge a cut made, and every
    // piece is moved once so that its properties fit it.
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int ripple) override;
    // Through the installed element factory; empty when it makes no video clip.
    std::shared_ptr<CTElement> Clone() override;
    void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) override;
    void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) override;
    // As the audio clip's; the clip keeps room for its transitions, and freeze frames lengthen
    // the source the right handle may reveal.
    int DragTrimHandle(POINT point) override;
    void Draw(CDC& dc, POINT origin) override;
    // The thumbnail, stretched over its rectangle and faded while the clip is highlighted.
    void DrawAudioPart(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    void HitTest(POINT point, CElementHitRecord& record) override;
    // Starts the waveform watcher, evens out the transitions with their partners and asks for
    // the thumbnail when the cache does not have it.
    int IsInCurrentDocument() const override;

    std::uint64_t GetMediaSize() const override;
    // The media size, turned by a quarter rotation.
    std::uint64_t GetDisplaySize() const override;
    int GetRotation() const override;
    std::uint64_t GetWorkingSize() const override;
    std::uint64_t GetDisplayWorkingSize() const override;
    // The media at most 1920 on its longer side, turned, then cropped, scaled and zoomed by
    // the base image property, rounded.
    CSize GetFitSize() const override;
    // The video item's sound part; null for a file without sound.
    CAudioInfo* GetAudioMediaInfo() const override;

    // --- operations of its own --------------------------------------------------------------
    // Takes the frame at the in-point out of the thumbnail cache; false, keeping the current
    // thumbnail, when the cache does not have it.
    bool GetCachedThumbnail();
    // Invalidates the thumbnail's part of the track view.
    void RepaintThumbnail();
    // The clip's rectangle on the timeline repainted once its thumbnail came from the cache.
    void InvalidateOnTimeline() { RepaintThumbnail(); }
    // The bitmap drawn at the clip's left; the item's own until a cached frame replaces it.
    HBITMAP GetThumbnail() const { return m_thumbnail; }

protected:
    void AddLook(CClipLook& look) const override;

private:
    CVideoInfo* VideoItem() const;
    HBITMAP ItemThumbnail() const;
    bool IsQuarterTurned() const;
    void QueueThumbnail() const;
    // Lets go of the cached frame's bitmap (never the item's own, which the item may have
    // freed already when the clip goes at the end of a session).
    void ReleaseThumbnail();

    std::shared_ptr<CTVideo> CloneVideo() const;
    static void DropTransition(CTElement& copy, int direction);
    // The pieces keeping the head up to cut and the tail from cut (moved to moveTo).
    std::shared_ptr<CTVideo> HeadPiece(const CTimeStamp& cut) const;
    std::shared_ptr<CTVideo> TailPiece(const CTimeStamp& cut, const CTimeStamp& moveTo) const;

    int PressRows(POINT point);

    HBITMAP m_thumbnail = nullptr;
    // The cached frame's bitmap, shared with the clips that show the same frame.
    std::shared_ptr<const CThumbnailBitmap> m_cachedThumbnail;
    // Whether the animation under a Shift or Ctrl press was selected before it.
    int m_animationSelectedAtMouseDown = 0;
};
