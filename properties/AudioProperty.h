// CAudioProperty and CAudioControlPoint: the volume envelope of a clip with sound.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "properties/PropertyBase.h"
#include "properties/WaveformSampleStore.h"
#include "shell/SemaphoreLock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CAudioProperty;
class CDC;
class CFreezeFrameProperty;
class CDC;

// One point of a volume envelope. Shared: the envelope, the commands and the freeze frames hold
// the same objects, so that undo puts back the very points it took.
struct CAudioControlPoint {
    virtual ~CAudioControlPoint() = default;

    CAudioProperty* owner = nullptr; // not owned
    CTimeStamp time;                 // media time
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t percent = 100;
    int selected = 0;
    int isDefault = 0;
    int addedByFreezeFrame = 0;
};

using AudioControlPointList = std::vector<std::shared_ptr<CAudioControlPoint>>;

// Drag records of the track view's envelope editing. Points are held by shared pointer so a
// drag never outlives the point it moves.
struct PointDragState {
    std::shared_ptr<CAudioControlPoint> point; // none while idle
    CTimeStamp initialTime;
    int initialPercent = 0;
    int initialSelected = 0;
};

struct LineDragState {
    CTimeStamp grabTime; // media time under the pointer at mouse down
    std::shared_ptr<CAudioControlPoint> left;
    std::shared_ptr<CAudioControlPoint> right; // none for the part after the last point
    int initialLeftPercent = 0;
    int initialRightPercent = 0;
};

// The time moved to the middle of its pixel when one pixel spans more than two frames at the
// current zoom; unchanged otherwise.
CTimeStamp SnapToPixelMiddle(const CTimeStamp& time);

// The y of a percent below the rectangle's top: 0..100 % over the lower 60 % of the height,
// 100..500 % over the upper 40 %; percents outside 0..500 are clamped.
int EnvelopeYFromPercent(const RECT& rect, int percent);

// The volume envelope of a clip with sound: points in ascending media time, never empty. All
// operations run on the UI thread except GetGainAt, which any thread may call.
class CAudioProperty : public CPropertyBase {
public:
    static constexpr int kType = 35;

    explicit CAudioProperty(CPropertyController* owner = nullptr);
    ~CAudioProperty() override;

    int GetType() const override { return kType; }
    CString GetName() const override { return CString(); }
    // Writes the points as an array into value.
    void Save(Json::Value& value) const override;
    // Reads the array; an empty or absent array gives the default point.
    void Load(const Json::Value& value) override;
    void LoadV3(const Json::Value& value) override { Load(value); }
    void CopyFrom(const CPropertyBase* other) override;

    std::shared_ptr<CAudioControlPoint> MakeControlPoint(const CTimeStamp& time, int percent,
                                                         int isDefault, int interactive);
    // The percent at a media time: -1 before the first point.
    int GetValueAt(const CTimeStamp& time) const;
    // The gain (percent / 100) from the last published copy of the envelope; 1.0 before the
    // first point. Safe from any thread.
    float GetGainAt(const CTimeStamp& time) const;
    CTimeStamp ToMediaTime(const CTimeStamp& timelineTime) const;
    bool IsTimeFree(const CTimeStamp& time) const;

    void AddControlPoints(const AudioControlPointList& points);
    void AddControlPoint(const std::shared_ptr<CAudioControlPoint>& point);
    void RemoveControlPoints(const AudioControlPointList& points);
    void RemoveControlPoint(const std::shared_ptr<CAudioControlPoint>& point);
    void GetControlPoints(AudioControlPointList& out, int selectedOnly, int leaveOutDefault) const;
    void TakeControlPointsInRange(const CTimeStamp& from, const CTimeStamp& to,
                                  AudioControlPointList& out);
    // Empties the envelope, then AddControlPoints: how undo puts back a recorded envelope.
    void ReplaceControlPoints(const AudioControlPointList& points);
    void ShiftControlPointsAfter(const CTimeStamp& time, const CTimeStamp& delta);
    void ClearPointSelection();
    // Forgets the point-drag record (the clip's right button over the envelope).
    void ResetPointDrag();

    void ApplyFadeIn();
    void ApplyFadeOut();

    void OnFreezeFrameAdded(CFreezeFrameProperty& freeze);
    void OnFreezeFrameRemoved(CFreezeFrameProperty& freeze);
    void OnFreezeFrameResized(CFreezeFrameProperty& freeze, const CTimeStamp& previousEnd);
    void CloseFreezeFrameGap(const CTimeStamp& begin, const CTimeStamp& length);

    // Sorts, publishes the copy the other threads read, and lays the points out. Whoever changes
    // a point's time or percent in place calls this afterwards.
    void SortAndLayout();
    // The same without the sort, for a point changed within its neighbours' bounds.
    void PointsChanged();

    // --- envelope display and mouse editing on the track view --------------------------------
    // Positions use the clip's body rectangle R in document coordinates: x in media pixels
    // (from the media's start at the current zoom), y in pixels below R.top.
    void LayoutControlPoints();
    int PercentFromY(int y) const;
    int EnvelopeYAtX(const RECT& rect, int x) const;
    // The three passes, each clipped to the clip's body on the paint surface (origin is the
    // painted area's top-left corner in view client coordinates); nothing while the sound is
    // off.
    void DrawEnvelopeArea(CDC& dc, POINT origin) const;
    void DrawEnvelopeLine(CDC& dc, POINT origin) const;
    void DrawControlPoints(CDC& dc, POINT origin) const;
    // Points are in document coordinates; keys are the button message's key flags, of which
    // Shift and Ctrl count.
    std::shared_ptr<CAudioControlPoint> HitTestControlPoint(POINT point) const;
    bool HitTestEnvelopeLine(POINT point, bool record);
    bool BeginPointDrag(unsigned keys, POINT point);
    bool BeginLineDrag(POINT point);
    // The audio clip's name for the press on the line: a point is prepared for insertion there.
    bool BeginLineInsert(POINT point) { return BeginLineDrag(point); }
    bool DragPoint(unsigned keys, POINT point);
    bool DragLine(unsigned keys, POINT point);
    // The track view's envelope drags: the selected point, the selected segment.
    bool DragControlPoint(unsigned keys, POINT point) { return DragPoint(keys, point); }
    bool DragSegment(unsigned keys, POINT point) { return DragLine(keys, point); }
    // Issues the command of a drag that moved something; true when the mouse-up ended an
    // envelope drag.
    bool EndDrag(unsigned keys);
    void ResetLineDrag();
    const PointDragState& GetPointDragState() const { return *m_pointDrag; }
    const LineDragState& GetLineDragState() const { return *m_lineDrag; }
    int IsPointDragInProgress() const { return m_pointDragInProgress; }

    // --- waveform display ------------------------------------------------------------------
    // Appends decoded peaks: each sample s becomes (counter, int(s x scale) kept within 0 to
    // cap), and counter advances by one per sample. Any thread (under the waveform lock).
    void AppendWaveformSamples(const std::vector<std::int32_t>& samples, double scale, int cap,
                               std::int32_t& counter);
    // Keeps the received samples in `store`, which the other clips of the same sound item
    // share, instead of a list of its own; taken only before the first sample arrives.
    void ShareWaveformSamples(std::shared_ptr<CWaveformSampleStore> store);
    const CWaveformSampleStore* GetWaveformSampleStore() const { return m_waveformStore.get(); }
    void AppendWaveform(const std::vector<std::int32_t>& samples, double scale, int cap,
                        std::int32_t& counter) {
        AppendWaveformSamples(samples, scale, cap, counter);
    }
    // Rebuilds the peak and polygon points of the clip's visible part: samplesPerPixel samples
    // of the list per media pixel, pixelsPerUnit pixels of height per amplitude unit. Leaves
    // the points alone while no sample arrived or the clip is out of view. Any thread: the
    // envelope is read from its published copy.
    void BuildScreenPoints(double samplesPerPixel, double pixelsPerUnit);
    // Recomputes the polygon's heights from the stored peaks and the current envelope, keeping
    // the columns. Main thread only.
    void UpdateLinePoints(double pixelsPerUnit);
    // Body height / ScaleY(100): the pixels per amplitude unit every caller passes.
    double GetPixelsPerPercent() const;
    // Replaces both point lists; a non-empty list is closed along the bottom edge by (0, height)
    // in front and (lastX, height) behind.
    void SetScreenPoints(std::vector<POINT> peaks, std::vector<POINT> polygon, int lastX,
                         int height);
    // Fills the polygon inside the clip body, cut to the track view. Main thread only.
    void DrawWaveform(CDC& dc, POINT origin);
    // The clip body's drawing of the envelope's waveform.
    void DrawEnvelope(CDC& dc, POINT origin) { DrawWaveform(dc, origin); }
    std::vector<POINT> GetPeakPoints() const;
    std::vector<POINT> GetPolygonPoints() const;
    // Counts the changes of the screen points: a clip's drawn bar holds the count it shows.
    std::uint64_t GetScreenPointsRevision() const;
    std::vector<CWaveformSample> GetWaveformSamples();
    // The percent at a media time from the published copy of the envelope (-1 before the first
    // point). Any thread.
    int GetPublishedValueAt(const CTimeStamp& time) const;

    const AudioControlPointList& GetPoints() const { return m_points; }
    int IsSoundOn() const { return m_soundOn; }
    void SetSoundOn(int on) { m_soundOn = on; }
    int IsEnvelopeEditing() const { return m_envelopeEditing; }
    void SetEnvelopeEditing(int editing) { m_envelopeEditing = editing; }

private:
    struct Node {
        CTimeStamp time;
        int percent;
    };
    using Snapshot = std::vector<Node>;

    void Sort();
    void Publish();
    void EnsureDefaultPoint();
    void RemovePointsBetween(const CTimeStamp& from, const CTimeStamp& to);
    void MarkFirstDefault();
    const class CTElement* GetClip() const;
    CTimeStamp ScaleToMedia(const CTimeStamp& length) const;

    // Envelope display helpers.
    CRect GetBodyRect() const;
    int GetInternalBeginX() const;
    CRect GetPaintRect(POINT origin) const;
    CTimeStamp ToDisplayTime(const CTimeStamp& mediaTime) const;
    // The media duration, or the clip's internal end while the duration is unknown.
    CTimeStamp GetMediaEnd() const;

    int m_soundOn = 1;
    int m_envelopeEditing = 0;
    AudioControlPointList m_points;

    // The samples received are the first m_waveformCount of the store (under the waveform lock).
    std::shared_ptr<CWaveformSampleStore> m_waveformStore;
    std::size_t m_waveformCount = 0;
    std::vector<POINT> m_peakPoints;
    std::vector<POINT> m_polygonPoints;
    std::unique_ptr<PointDragState> m_pointDrag;
    std::unique_ptr<LineDragState> m_lineDrag;
    int m_pointDragInProgress = 0;
    int m_pointMoved = 0;
    int m_lineMoved = 0;
    mutable std::mutex m_screenPointsMutex;
    std::uint64_t m_screenPointsRevision = 0; // under m_screenPointsMutex
    CSemaphoreLock m_waveformLock;

    // The copy of the envelope the engine's threads read, swapped under its own mutex.
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};
