// CTAudio: the clip of an audio track, a span of a sound file or of a video file's sound.
#pragma once

#include "document/TAudioStream.h"

#include <memory>
#include <vector>

class CTVideo;

// Its handles trim it against the length of its source, it fills an audio cell whose gain
// follows its volume envelope, and selecting it opens the envelope for editing. Main thread only,
// like every element; the waveform watcher of its base runs on its own thread.
class CTAudio : public CTAudioStream {
public:
    // The item is the media bin's sound item, or a video item's sound part (not owned).
    CTAudio(CTContainer* parent, CTDocument* document, CMediaInfo* item);
    ~CTAudio() override;

    // The clip behind a shared element when it is an audio clip; empty otherwise.
    static std::shared_ptr<CTAudio> Narrow(const std::shared_ptr<CTElement>& element);

    // --- virtual operations, in interface order ---------------------------------------------
    // Selecting opens the active envelope for editing, deselecting closes it.
    void SetSelected(int selected) override;
    CString GetTypeDisplayName() const override;
    void LayoutOnTrack(const RECT& trackRow) override;
    // Keeps the length; a clip of no length at all takes its media's length.
    void MoveTo(const CTimeStamp& time) override;
    void SetBegin(const CTimeStamp& time) override;
    void SetEnd(const CTimeStamp& time) override;
    // An audio cell (media kind 3) whose gain the envelope gives.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // The media keys, "seperatedFlag" and "attributesAudioControlPoints" (null without an
    // envelope). "seperatedFlag" is read by the track reader.
    void WriteJson(Json::Value& object, int isZip) const override;
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    // The clone family: every piece plays the part of the source that lies under it.
    std::shared_ptr<CTElement> ClonePart(int whole, const CTimeStamp& from,
                                         const CTimeStamp& to) override;
    void PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                       const CTimeStamp& to) override;
    void PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                             const CTimeStamp& from, const CTimeStamp& to, int ripple) override;
    // Through the installed element factory; empty when it makes no audio clip.
    std::shared_ptr<CTElement> Clone() override;
    void SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) override;
    void SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                        const CTimeStamp& newBegin) override;
    // Never before the previous clip's end or the source's start, never past the next clip's
    // begin or the source's end; at least one frame long.
    int DragTrimHandle(POINT point) override;
    void Draw(CDC& dc, POINT origin) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT point, unsigned keyFlags) override;
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    void HitTest(POINT point, CElementHitRecord& record) override;

    // --- fields ---------------------------------------------------------------------------------
    // 1 when the clip holds the sound of a video file.
    int IsSeparated() const { return m_separated; }
    void SetSeparated(int separated) { m_separated = separated; }
    // The video clip whose sound the separate-audio operation took (not owned); null for clips
    // read from a file or cloned.
    CTVideo* GetSourceVideo() const { return m_sourceVideo; }
    void SetSourceVideo(CTVideo* video) { m_sourceVideo = video; }

private:
    std::shared_ptr<CTAudio> CloneAudio() const;

    CTVideo* m_sourceVideo = nullptr; // not owned
    int m_separated = 0;
};
