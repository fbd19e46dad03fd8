// CTAudioStream: the base of the clips that carry sound (the audio and the video clip).
#pragma once

#include "document/TMedia.h"
#include "document/WaveformWatchers.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class CAudioInfo;
class CAudioProperty;
class IWindowPoster;
struct CAudioControlPoint;

// Posted by a waveform watcher to the track view: wParam the clip's id, lParam the document's
// instance stamp. The view looks the clip up when the stamp is its own document's.
constexpr UINT kMsgWaveformUpdated = 1261;

// Adds to the media clip the access to its sound item, the editing of its volume envelope
// (which its audio property holds) and the waveform watcher, which moves the peaks decoded so
// far from the sound item into the audio property and has the view repaint the clip. The
// watchers of every clip take turns on one shared thread (CWaveformWatchers). Main thread only,
// except the watcher. Subclasses stop the watcher first in their destructor, since it reads the
// clip until it has stopped.
class CTAudioStream : public CTMedia, private CWaveformWatchers::IWatched {
public:
    ~CTAudioStream() override;

    // How far beyond the drawing window a clip still counts as near it, in pixels.
    static constexpr int kNearViewMargin = 4;

    // --- element operations -----------------------------------------------------------------
    // Editable, the envelope active and at least 3 s long (compared at the length's own rate).
    int CanAddAudioEffect() const override;
    int HasAudio() const override { return 1; }
    int CanAddClipSpeed() const override;
    // Selected, envelope editing on and more than one point.
    int HasAudioControlPoints() const override;
    // Called when a track takes the clip: in the current document with an active envelope the
    // waveform watcher starts. False outside the current document.
    int IsInCurrentDocument() const override;
    // full: rebuilds the waveform points of the visible part; otherwise only their heights.
    void LayoutAudioEnvelope(int full) override;
    void StopWatchers() override;

    // --- operations of its own --------------------------------------------------------------
    // The sound item: for an audio clip its media item when that is a sound item.
    virtual CAudioInfo* GetAudioMediaInfo() const;
    // The envelope's mouse editing on a selected clip with envelope editing on; points are in
    // track-area coordinates. Each is false when the clip does not take the event.
    bool BeginEnvelopeDrag(UINT flags, POINT point);
    bool ClickEnvelopeLine(POINT point);
    bool BeginControlPointDrag(UINT flags, POINT point) { return BeginEnvelopeDrag(flags, point); }
    bool BeginEnvelopeLineDrag(POINT point) { return ClickEnvelopeLine(point); }
    // Ends a drag (issuing its command) while envelope editing is on.
    bool EndEnvelopeDrag(UINT flags);
    // With an audio property: forgets a pending point drag; true over a point, otherwise the
    // point selection is cleared.
    bool HitTestEnvelopePoint(POINT point);
    bool IsOverSelectedPoint(POINT point) const;
    bool PickControlPoint(POINT point) { return HitTestEnvelopePoint(point); }
    bool IsControlPointSelectedAt(POINT point) const { return IsOverSelectedPoint(point); }
    // A point of the envelope at the time under the last context-menu point's x, at the
    // envelope's value there (asked for at 100 %, the interactive form takes the value), not
    // yet inserted; empty without an audio property or when a point is already there.
    std::shared_ptr<CAudioControlPoint> NewControlPointAtMouse();
    std::shared_ptr<CAudioControlPoint> MakeControlPointAtMenuPosition() {
        return NewControlPointAtMouse();
    }
    // This clip's envelope becomes a copy of the other's when both are active.
    void CopyEnvelopeFrom(const CTAudioStream& other);
    void CopyAudioEnvelopeFrom(const CTAudioStream& other) { CopyEnvelopeFrom(other); }
    // True when a watcher runs (now or already) or the waveform is complete; false without a
    // sound item, without an active envelope or when no thread could be made.
    bool StartWaveformWatcher();
    // Asks the watcher to end and waits while its step runs (never for a pause).
    void StopWaveformWatcher();
    // Editable and no clip speed.
    int CanEditAudioEnvelope() const;

    // --- fields ---------------------------------------------------------------------------------
    CAudioProperty* GetAudioProperty() const;
    // The audio property exists and its sound is on.
    int IsEnvelopeActive() const;
    // Active and open for editing.
    int IsEnvelopeEditing() const;
    // Track-area coordinates of the point where the clip's context menu opened.
    POINT GetLastMenuPoint() const { return m_lastMenuPoint; }
    void SetLastMenuPoint(POINT point) { m_lastMenuPoint = point; }
    int IsWaveformComplete() const { return m_waveformComplete.load(); }
    bool IsWatcherRunning() const { return m_watching; }
    bool IsWatcherStopRequested() const { return m_stopRequested.load() != 0; }

protected:
    // Plain clips only: no rows, effects bars, transitions or envelope editing.
    bool CanDrawFromBar() const override;
    void AddLook(CClipLook& look) const override;
    // The media element, then the watcher's event (manual reset, not signalled).
    CTAudioStream(CTContainer* parent, CTDocument* document, CMediaInfo* item);

private:
    // The clip's track rectangle meets the view, give or take a few pixels (true without a view).
    bool IsNearTheView() const;

    // What the watcher thread reaches, fixed on the main thread when it starts.
    struct WatcherTarget {
        std::shared_ptr<CAudioProperty> property; // kept alive if the clip drops it
        CAudioInfo* media = nullptr;              // the list keeps it while clips use it
        std::shared_ptr<IWindowPoster> poster;
        HWND view = nullptr;
        int clipId = -1;
        DWORD documentStamp = 0;
    };

    std::chrono::milliseconds RunWatchStep() override;
    void OnWatchEnded() override;
    const void* WakeSource() const override { return m_target.media; }
    // Hands the peaks not yet consumed to the property.
    void AppendNewSamples();
    void PostWaveformUpdated() const;
    // Sound-item peaks per timeline pixel at the current zoom; 0 when the media has no width.
    double GetSamplesPerPixel() const;

    POINT m_lastMenuPoint{0, 0};
    bool m_watching = false; // from a start until the next stop
    HANDLE m_watcherDone = nullptr;
    std::atomic<int> m_stopRequested{0};
    std::int32_t m_samplesConsumed = 0; // the watcher's
    bool m_afterUpdatePause = false;    // the watcher's
    std::atomic<int> m_waveformComplete{0};
    WatcherTarget m_target;
};
