// CRFEditablePreviewController: plays the timeline in the canvas. It keeps the play graph open
// in the preview engine, reads frame sets and sound ahead on two reader threads, presents one
// frame set per tick of a frame clock that follows the sound, carries out the toolbar's seeks
// and steps, and rebuilds the canvas scene for every new play graph.
#pragma once

#include "document/TimeStamp.h"
#include "engine_api/ComPtr.h"
#include "playback/ForwardClock.h"
#include "playback/PreviewAudioDevice.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewFrameComposer.h"
#include "playback/PreviewScene.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CRFLayerRenderer;
class CRFLayerView;
class CRFLayerViewTool;
class CRFMultiLayerManager;
class CTElement;
class IPreviewPresenter;

namespace QorVE {
class QorVEMediaSample;
namespace options {
class QorVELayerPlayOption;
}
} // namespace QorVE

// One seek or step of the toolbar.
struct PreviewCommand {
    enum Kind : std::int32_t { kShowAt = 0, kShowNext = 1, kReseekAndShow = 2 };
    std::int32_t kind = kShowAt;
    CTimeStamp time;
    std::int32_t seek = 0;
};

// One play graph waiting to be applied, with the scene taken from the document when it was
// queued.
struct PlayGraphRecord {
    QorVE::ComPtr<QorVE::options::QorVELayerPlayOption> option;
    std::int32_t seek = 1;
    std::int32_t owns = 1;
    std::shared_ptr<CTElement> element;
    std::shared_ptr<ScenePlan> scene;
    // The playhead when the graph was queued, where the graph is shown.
    CTimeStamp playhead;
};

// A first-in first-out queue of at most two entries: a third push drops the oldest.
template <typename T>
class CCoalescingQueue {
public:
    static constexpr std::size_t kCapacity = 2;
    void Push(std::unique_ptr<T> entry) {
        const std::lock_guard guard(m_mutex);
        if (m_entries.size() >= kCapacity)
            m_entries.pop_front();
        m_entries.push_back(std::move(entry));
    }
    std::unique_ptr<T> Pop() {
        const std::lock_guard guard(m_mutex);
        if (m_entries.empty())
            return nullptr;
        std::unique_ptr<T> entry = std::move(m_entries.front());
        m_entries.pop_front();
        return entry;
    }
    std::size_t Size() const {
        const std::lock_guard guard(m_mutex);
        return m_entries.size();
    }
    void Clear() {
        const std::lock_guard guard(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<T>> m_entries;
};

class CRFEditablePreviewController {
public:
    using PlayCallback = void (*)(void* user);
    using PositionCallback = void (*)(void* user, const CTimeStamp* time, int update, int end);

    // SDL sound; the document, the display size and the main window come from the application.
    CRFEditablePreviewController();
    // Sound through the given backend (tests).
    explicit CRFEditablePreviewController(std::shared_ptr<IPreviewAudioBackend> audio);
    ~CRFEditablePreviewController();
    CRFEditablePreviewController(const CRFEditablePreviewController&) = delete;
    CRFEditablePreviewController& operator=(const CRFEditablePreviewController&) = delete;

    // Main thread. Makes the scene and the renderer, gives the view the renderer and starts
    // the frame clock, the command thread and the graph thread.
    void Attach(std::shared_ptr<IPreviewPresenter> view);
    // Ends every thread and empties the queues and the scene; the controller is not restarted.
    void Shutdown();

    // Main thread: the scene is taken from the document now and built on the graph thread.
    void SetPlayGraph(QorVE::options::QorVELayerPlayOption* option,
                      std::shared_ptr<CTElement> element);
    void Play();
    void Stop(int stopReaders, int clearQueues);
    void SeekTo(const CTimeStamp& time);
    void SeekToPlayhead();
    void StepForward();
    void StepBack();
    void ClearScene();

    // --- listener (the player toolbar) ---------------------------------------------------------
    void SetCallbacks(PlayCallback onPlay, PlayCallback onStop, PositionCallback position,
                      void* user);
    // 1 stopped, 2 playing; the listener sets it. Canvas editing is allowed while it is 1.
    std::atomic<int> m_playState{1};
    // Set when a volume envelope changed: the next play builds the graph again first.
    std::atomic<int> m_refreshOnPlay{0};
    // Counts the plays started, so that the frame clock knows each play's first frame even when
    // a stop and the next play both come within one of its sleeps.
    std::atomic<unsigned> m_playsStarted{0};

    int IsStopped() const;
    // The colour picker's eyedropper is picking (1) or not (0): while it is and the preview is
    // stopped, the frame clock shows each new frame at once, so that what is picked is current.
    // Written and read under the state mutex.
    void SetEyedropperActive(int active);
    int IsEyedropperActive() const;
    // The state mutex other parts of the program read the stopped flag under.
    std::mutex& GetStateMutex() { return m_stateMutex; }
    std::shared_ptr<CRFMultiLayerManager> GetScene() const { return m_scene; }
    std::shared_ptr<CRFLayerRenderer> GetRenderer() const { return m_renderer; }
    double GetFrameRate() const { return m_frameRate; }

    // --- sound and the presentation clock -----------------------------------------------------
    // Appends a sample the caller kept (the audio reader's and the pre-roll's append).
    void AppendAudioSample(QorVE::QorVEMediaSample* kept);
    // The SDL callback (user = the controller); also driven by hand in tests.
    static void PreviewAudioCallback(void* user, std::uint8_t* stream, int length);
    bool IsAudioQueueFull();
    void ClearAudioQueue();
    std::size_t GetAudioQueueCount();
    void ResetClock();
    double GetClockSeconds();
    void AdvanceAudioClock(std::uint64_t bytes);
    bool IsSoundDeviceOpen() const { return m_soundDevice.IsOpen(); }

    // --- video queue --------------------------------------------------------------------------
    bool IsVideoQueueFull();
    // The time of the first queued frame set, when one is queued.
    bool FirstQueuedSeconds(double& seconds);
    void ClearVideoQueue();
    std::size_t GetVideoQueueCount();
    // Shows the first queued frame set when it is due (or at once when forced); false with an
    // empty queue. Reports the position and stops at the end of the range itself.
    bool PresentFrame(int force, int update);
    bool ReadOneFrame();

    // Hands each picture of the frame set to its group's layer and repaints the view.
    void SetFrameImages(const PreviewFrameSet& frame);
    // Graph thread: shows the scene taken when the graph was queued (its stills decoded here).
    void BuildScene(ScenePlan* plan);

    // --- canvas upkeep (main thread; nothing without a canvas view) ---------------------------
    // Every layer's geometry for the current display-area size; the outlines follow when any
    // layer moved.
    void RefreshLayers();
    // The layers' snapping points from their outlines at the playhead, in view pixels.
    void LayoutView();
    // Replaces the view's tool by the tool of the kind (none for an unknown kind), re-centres
    // and rebuilds the tool's snapping targets.
    void SetTool(int kind);
    CRFLayerViewTool* GetTool() const { return m_tool.get(); }
    // The move and crop tools' snapping targets: the layers at the playhead, then the view.
    void RefreshToolAlignees();
    // The element's layer drops its cached picture (a caption drawn anew).
    void RefreshElementLayer(const std::shared_ptr<CTElement>& element);
    // The element's layer becomes the only selected one.
    void SelectElementLayer(const std::shared_ptr<CTElement>& element);

    // Where the playhead and the play range come from: the current document unless replaced
    // (tests and benchmarks). Both are called from the controller's threads.
    struct PlayRangeSource {
        std::function<CTimeStamp()> playhead;
        std::function<void(CTimeStamp& restart, CTimeStamp& end)> range;
    };
    void SetPlayRangeSource(PlayRangeSource source) { m_rangeSource = std::move(source); }
    // The window that gets message 1402 (the main frame's, when Attach finds none set).
    void SetMainWindow(HWND window) { m_mainWindow = window; }
    // Counts since construction (the benchmark and the tests read them).
    std::uint64_t GetPresentedCount() const { return m_presented; }
    std::uint64_t GetDroppedCount() const { return m_dropped; }
    std::uint64_t GetAppliedGraphCount() const { return m_appliedGraphs; }
    // Frames composed ahead of their showing, and the time that took on the compose thread.
    std::uint64_t GetComposedAheadCount() const { return m_composer.GetComposedCount(); }
    double GetComposeAheadSeconds() const { return m_composer.GetComposeSeconds(); }

private:
    // A thread and the signal it gives as its very last action.
    struct WorkerThread {
        std::thread thread;
        HANDLE endSignal = nullptr;
        bool Running() const { return thread.joinable(); }
    };
    // What one presentation found to tell the listener, told after the clock lock is left.
    struct PresentReport {
        bool found = false;
        bool shown = false;
        CTimeStamp time;
        int update = 0;
        int end = 0;
    };

    void Start(WorkerThread& worker, void (CRFEditablePreviewController::*body)());
    void Join(WorkerThread& worker);
    void SignalEnd(WorkerThread& worker);

    void PreviewFrameClockThread();
    void CommandThread();
    void GraphThread();
    void VideoReaderThread();
    void AudioReaderThread();
    // Composes the queued frame sets nearest their showing, while playing.
    void ComposeAheadThread();
    // One queued frame set composed; false when none is waiting or nothing can compose.
    bool ComposeNextQueued();
    // The compose-ahead scene taken from the document and the shown scene (UI thread).
    void PrepareComposeAhead();
    // Stopped: what was composed ahead may not show later edits.
    void DropComposedFrames();

    void ApplyGraph(PlayGraphRecord& record);
    void ApplyPendingGraph();
    void DrainCommands(bool keepNewest);
    void ExecuteShowCommand(const PreviewCommand& command);
    void PreRoll();
    void RestartReaders();
    void StopReaders(int clearQueues);
    void DiscardCommands();
    PresentReport PresentLocked(int force, int update);
    void Report(const PresentReport& report);
    void PushCommand(int kind, const CTimeStamp& time, int seek);
    CTimeStamp ReadPlayhead() const;
    void GetPlaybackEnd(CTimeStamp& restart, CTimeStamp& end) const;
    void SetStopped(int stopped);
    // A thread's pause between passes, cut short by Shutdown (and for the readers by
    // StopReaders) so that stopping never waits a pass out.
    void PausePass(bool reader);
    void WakePaused();
    // The presentation clock by the sound mixed and the run time since, before the reading
    // that keeps it from stepping back; under the clock mutex.
    double ClockSecondsLocked(double nowMs) const;
    // The sound start from the first sample mixed after a reset that found none queued.
    void TakePendingSoundStart(const QorVE::QorVEMediaSample& sample, double bytesPerSecond);
    // Takes the lock; on the UI thread sent messages are served while it waits.
    std::unique_lock<std::recursive_mutex> LockServing(std::recursive_mutex& lock) const;

    const double m_frameRate = 30.0;
    std::atomic<int> m_readersStop{0};
    // Held while the readers are stopped or started (main and graph thread both do).
    std::recursive_mutex m_readersMutex;
    WorkerThread m_videoReader;
    int m_stopped = 1;
    std::int32_t m_eyedropper = 0;
    mutable std::mutex m_stateMutex;
    std::recursive_mutex m_clockLock;
    std::atomic<int> m_quit{0};
    WorkerThread m_frameClock;
    WorkerThread m_commandThread;
    CCoalescingQueue<PreviewCommand> m_commands;
    std::recursive_mutex m_commandLock;
    WorkerThread m_graphThread;
    CCoalescingQueue<PlayGraphRecord> m_graphs;
    std::recursive_mutex m_graphLock;

    std::deque<PreviewFrameSet> m_videoQueue;
    std::mutex m_videoQueueMutex;

    std::shared_ptr<CRFMultiLayerManager> m_scene;
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<IPreviewPresenter> m_view;
    // The canvas view behind m_view, when the presenter is one.
    CRFLayerView* CanvasView() const;
    // Owned here, installed on the view.
    std::unique_ptr<CRFLayerViewTool> m_tool;

    std::atomic<PlayCallback> m_onPlay{nullptr};
    std::atomic<PlayCallback> m_onStop{nullptr};
    std::atomic<PositionCallback> m_onPosition{nullptr};
    std::atomic<void*> m_user{nullptr};

    std::atomic<int> m_soundEnabled{0};
    PreviewAudioDevice m_soundDevice;
    std::deque<QorVE::QorVEMediaSample*> m_audioQueue;
    std::mutex m_audioQueueMutex;
    WorkerThread m_audioReader;
    WorkerThread m_composeAhead;
    CPreviewFrameComposer m_composer;
    // Seconds one compose ahead takes, smoothed; the compose thread's alone.
    double m_composeEstimate = 0.0;

    // The presentation clock, under m_clockMutex.
    std::uint64_t m_bytesMixed = 0;
    double m_soundStart = -1.0;
    double m_videoStart = -1.0;
    double m_soundPosition = 0.0;
    double m_lastUpdate = 0.0;
    // The sound start is taken from the first sample mixed after a reset that found none.
    bool m_soundStartPending = false;
    // The clock as it is read: a late callback does not take it back.
    CForwardClock m_clockRead;
    std::mutex m_clockMutex;

    std::atomic<int> m_seekShown{0};
    std::atomic<int> m_playStarting{0};

    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;

    // The thread that made the controller: its waits for the workers serve sent messages.
    const std::thread::id m_uiThread;
    // The play's last frame (its span reaches the end) is shown: the end is reported once the
    // clock reaches it. Guarded by the video-queue mutex.
    bool m_lastFrameShown = false;
    std::atomic<std::uint64_t> m_presented{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_appliedGraphs{0};
    std::atomic<HWND> m_mainWindow{nullptr};
    PlayRangeSource m_rangeSource;
};

std::shared_ptr<CRFEditablePreviewController> MakeSharedPreviewController();
