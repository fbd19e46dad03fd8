/*
 * Runs the preview: it reads decoded frame sets and sound ahead from the engine, shows each frame
 * when the clock reaches its time, and carries out seeks and steps while stopped. The reader
 * thread fills the video queue, a second thread composes queued frames early, and the frame clock
 * takes the front frame, puts its pictures into the scene and reports the position. New graphs and
 * commands are queued and applied by two further threads, so callers do not wait for decoding.
 * Attach must come first, since it makes the scene and starts the threads; Shutdown ends them all
 * before the queues and the scene are emptied.
 */
#include "playback/RFEditablePreviewController.h"

#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFLayerView.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/EngineCell.h"
#include "document/TDocument.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/Sample.h"
#include "engine_api/TimeStamp.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Clock.h"
#include "platform/win/HeapPolicy.h"
#include "platform/win/Log.h"
#include "platform/win/Semaphore.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"
#include "platform/win/WaitableTimer.h"
#include "playback/FramePacer.h"
#include "playback/PreviewPresenter.h"
#include "playback/PromptWakes.h"

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <tuple>

namespace {

// Posted to the main frame once for every graph the graph thread applied.
constexpr UINT kMsgGraphApplied = 1402;
// The longest an idle worker sleeps before it looks again, so also about the longest a queued
// command or graph waits for an idle thread; pushing does not wake one.
constexpr DWORD kThreadPassMilliseconds = 10;
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
// Every attempt reads at most one frame, so with as many attempts as frames wanted, each failed
// read can leave the pre-roll one frame short rather than delay the start of play.
constexpr int kPreRollFrames = 30;
constexpr int kPreRollAttempts = 30;
// Whichever of the two limits is met first stops the reader. At 30 frames a second 51 frames span
// only 1.67 seconds, so the count decides; at 10 a second the span passes 3 seconds with the 32nd
// frame, long before the count.
constexpr std::size_t kVideoQueueMost = 51;
constexpr double kVideoQueueSeconds = 3.0;
constexpr double kLateSeconds = 0.1;
constexpr std::size_t kKeptWhenLate = 3;
// How many frame sets are composed ahead of their showing at most: enough to ride out a few slow
// frames, few enough that the composed frames stay a small share of the queue's memory.
constexpr std::size_t kComposeAheadFrames = 12;

// Fetched anew at each use and possibly null, so callers test it every time instead of holding on
// to it.
CPreviewEngine* Engine() {
    return GetPreviewEngine();
}

// The end is converted to the time's rate for the comparison.
bool AtOrAfter(const CTimeStamp& time, const CTimeStamp& end) {
    // A time equal to the end counts as past it: the end itself is outside the range played.
    return !time.IsBefore(end);
}

} // namespace

CRFEditablePreviewController::CRFEditablePreviewController()
    : CRFEditablePreviewController(MakeSdlPreviewAudioBackend()) {}

// The constructing thread is remembered as the UI thread. Join and LockServing serve window
// messages only on that thread, so the controller has to be made there.
CRFEditablePreviewController::CRFEditablePreviewController(
    std::shared_ptr<IPreviewAudioBackend> audio)
    : m_soundDevice(std::move(audio)), m_uiThread(std::this_thread::get_id()) {}

// The threads end first, because they use the members released below. The canvas view is made to
// let go of the tool before the tool is freed, so that it is not left pointing at it.
CRFEditablePreviewController::~CRFEditablePreviewController() {
    Shutdown();
    m_soundDevice.Close();
    if (CRFLayerView* view = CanvasView())
        view->SetTool(nullptr);
    m_tool.reset();
    m_view.reset();
    m_renderer.reset();
    m_scene.reset();
    m_commands.Clear();
    m_graphs.Clear();
}

std::shared_ptr<CRFEditablePreviewController> MakeSharedPreviewController() {
    return std::make_shared<CRFEditablePreviewController>();
}

// --- threads ------------------------------------------------------------------------------------

void CRFEditablePreviewController::Start(WorkerThread& worker,
                                         void (CRFEditablePreviewController::*body)()) {
    // The semaphore has to exist before the thread does, since the thread releases it as its last
    // act. The thread keeps a reference to the worker, which therefore must stay in place until
    // Join.
    worker.endSignal = CreateSemaphore(nullptr, 0, 1, nullptr);
    worker.thread = std::thread([this, &worker, body] {
        (this->*body)();
        SignalEnd(worker);
    });
}

void CRFEditablePreviewController::SignalEnd(WorkerThread& worker) {
    ReleaseSemaphore(worker.endSignal, 1, nullptr);
}

// Does nothing for a worker that is not running, so repeated stops are harmless. It waits for the
// end signal first and joins afterwards, because a plain join on the UI thread could not serve
// messages meanwhile. A worker must never reach this for itself: it would wait for its own end.
void CRFEditablePreviewController::Join(WorkerThread& worker) {
    if (!worker.Running())
        return;
    if (std::this_thread::get_id() == m_uiThread) {
        // A worker may be blocked sending to this thread: serve it while waiting.
        while (WaitForSingleObject(worker.endSignal, 0) != WAIT_OBJECT_0) {
            AfxServePendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        WaitForSingleObject(worker.endSignal, INFINITE);
    }
    worker.thread.join();
    CloseHandle(worker.endSignal);
    worker.endSignal = nullptr;
}

// On the UI thread this polls and serves messages between tries, so message handlers may run
// before it returns; other threads simply block. The mutex is recursive, so a thread that already
// holds it gets it again at once.
std::unique_lock<std::recursive_mutex>
CRFEditablePreviewController::LockServing(std::recursive_mutex& lock) const {
    std::unique_lock<std::recursive_mutex> held(lock, std::defer_lock);
    if (std::this_thread::get_id() != m_uiThread) {
        held.lock();
        return held;
    }
    // The command thread holds its locks while it sends a paint to this thread.
    while (!held.try_lock()) {
        AfxServePendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return held;
}

// The threads are started last because they use the view, the renderer and the scene set here.
// Call it once per run: Start assigns a new std::thread, and assigning over one that is still
// joinable terminates the program.
void CRFEditablePreviewController::Attach(std::shared_ptr<IPreviewPresenter> view) {
    m_view = std::move(view);
    m_renderer = MakeSharedLayerRenderer();
    m_scene = MakeSharedMultiLayerManager();
    m_renderer->SetScene(m_scene);
    if (m_view)
        m_view->SetLayerRenderer(m_renderer);
    if (!m_mainWindow)
        if (CWnd* main = AfxGetMainWnd())
            m_mainWindow = main->GetSafeHwnd();
    Start(m_frameClock, &CRFEditablePreviewController::PreviewFrameClockThread);
    Start(m_commandThread, &CRFEditablePreviewController::CommandThread);
    Start(m_graphThread, &CRFEditablePreviewController::GraphThread);
}

// Sleeps for one pass, but returns early on quit and, for a reader, when the readers are told to
// stop. The conditions are tested again after every wake, so a spurious one does not shorten the
// pause.
void CRFEditablePreviewController::PausePass(bool reader) {
    IClock& clock = CurrentClock();
    const auto deadline = clock.Now() + std::chrono::milliseconds(kThreadPassMilliseconds);
    std::unique_lock lock(m_pauseMutex);
    while (!m_quit && !(reader && m_readersStop) && clock.Now() < deadline)
        clock.WaitUntil(m_pauseWake, lock, deadline);
}

// The stop flags are set without this mutex. Taking it once, even for nothing, makes sure that a
// thread which tested the flags before they changed is already waiting when the notification goes
// out; without that it could miss it and sleep its whole pass.
void CRFEditablePreviewController::WakePaused() {
    { const std::lock_guard lock(m_pauseMutex); }
    m_pauseWake.notify_all();
}

// The quit flag is set before the wake, so that woken threads see it. The graph thread is joined
// before the readers because ApplyGraph can itself stop and join them through Stop. Queues and
// scene are emptied only when no worker is left to use them. A second call finds nothing running.
void CRFEditablePreviewController::Shutdown() {
    m_quit = 1;
    WakePaused();
    Join(m_graphThread);
    Join(m_commandThread);
    Join(m_frameClock);
    Join(m_videoReader);
    Join(m_audioReader);
    Join(m_composeAhead);
    m_composer.SetScene(nullptr);
    if (m_soundEnabled)
        m_soundDevice.Close();
    ClearVideoQueue();
    ClearAudioQueue();
    if (m_scene)
        m_scene->Clear();
}

void CRFEditablePreviewController::PreviewFrameClockThread() {
    // In microseconds, with the rate cut to a whole number first: 30 gives 33333. The rate must be
    // at least 1, and it is read once here, so a later change does not reach the pacer of a
    // running thread.
    const auto period = static_cast<LONGLONG>(1000000 / static_cast<int>(m_frameRate));
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    CFramePacer pacer(frequency.QuadPart, period);
    // Woken a little late on a busy machine, a pass leaves the frame before on the screen for a
    // second period: the thread asks to be run as soon as it wakes.
    AskForPromptWakes("the frame clock");
    // Whether this play has shown a frame yet.
    bool shownThisPlay = false;
    unsigned play = m_playsStarted.load();
    while (!m_quit) {
        // A stop and a new play can both fall between two passes, and IsStopped would then look
        // unchanged; the counter still tells the plays apart.
        if (const unsigned now = m_playsStarted.load(); now != play) {
            play = now;
            shownThisPlay = false;
        }
        LARGE_INTEGER start{};
        LARGE_INTEGER end{};
        QueryPerformanceCounter(&start);
        PresentReport report;
        {
            // The test for stopped and the taking of a frame are one step under this lock. Stop
            // sets its flag under the same lock, so once it has done so no pass hands out another
            // frame as part of the play.
            const std::lock_guard clock(m_clockLock);
            if (!IsStopped())
                report = PresentLocked(0, 1);
            else if (IsEyedropperActive())
                report = PresentLocked(1, 0);
        }
        // Told outside the clock lock: a listener that sends to the main thread cannot meet
        // the main thread waiting for the lock in Stop.
        Report(report);
        QueryPerformanceCounter(&end);
        // The stopped schedule counts its passes, so it is kept only while stopped.
        LONGLONG wait = 0;
        // The counter the wait is measured from: the sleep ends at a time, not after a length,
        // so that a thread held up before it sleeps does not wake the later for it.
        LARGE_INTEGER from = end;
        if (IsStopped()) {
            shownThisPlay = false;
            wait = pacer.WaitAfterPass(start.QuadPart, end.QuadPart);
        } else {
            // Means something only when hasFrame is true; with an empty queue it stays 0.
            double due = 0;
            const bool hasFrame = FirstQueuedSeconds(due);
            QueryPerformanceCounter(&from);
            wait = pacer.WaitForFrame(GetClockSeconds(), hasFrame, due);
            if (report.shown && !shownThisPlay)
                wait = pacer.HoldFirstShown(wait, start.QuadPart, from.QuadPart);
            shownThisPlay = shownThisPlay || report.shown;
        }
        // The wait is in microseconds and is turned into counter ticks: with a counter of 10000000
        // ticks a second, 33333 becomes 333330. A wait of zero or less starts the next pass at
        // once.
        if (wait > 0)
            SleepUntilPerformanceCounter(from.QuadPart + wait * frequency.QuadPart / 1000000);
    }
}

void CRFEditablePreviewController::CommandThread() {
    while (!m_quit) {
        {
            // The graph lock is taken before the command lock, the order ApplyGraph also follows
            // through DiscardCommands; the reverse order here could deadlock the two threads. Both
            // stay held while the command runs, so whoever gets the command lock knows that no
            // command is half done.
            const std::lock_guard graph(m_graphLock);
            const std::lock_guard command(m_commandLock);
            if (const std::unique_ptr<PreviewCommand> next = m_commands.Pop()) {
                // A graph still waiting is opened first, so that the command shows a frame of the
                // newest graph and not of the one about to be replaced.
                ApplyPendingGraph();
                CPreviewEngine* engine = Engine();
                switch (next->kind) {
                case PreviewCommand::kShowAt:
                    ExecuteShowCommand(*next);
                    break;
                case PreviewCommand::kShowNext:
                    if (next->seek && engine)
                        engine->Seek(next->time);
                    // A frame left in the queue by StepForward's stop is shown without any
                    // decoding; the engine is read only when the queue was empty.
                    if (!PresentFrame(1, 1) && ReadOneFrame())
                        PresentFrame(1, 1);
                    // Tells Play that the frame at the playhead is already on the screen, so that
                    // it starts past it instead of showing it twice.
                    m_seekShown = 1;
                    break;
                case PreviewCommand::kReseekAndShow:
                    if (next->seek && engine)
                        engine->Seek(next->time);
                    // Unlike the step forward, this never shows what is queued: ReadOneFrame
                    // replaces the queue with the frame read after the seek.
                    if (ReadOneFrame())
                        PresentFrame(1, 1);
                    m_seekShown = 1;
                    break;
                default:
                    break;
                }
            }
        }
        PausePass(false);
    }
}

void CRFEditablePreviewController::GraphThread() {
    while (!m_quit) {
        {
            const std::lock_guard graph(m_graphLock);
            if (std::unique_ptr<PlayGraphRecord> record = m_graphs.Pop())
                ApplyGraph(*record);
        }
        PausePass(false);
    }
}

// Waiting commands belong to the old graph and are dropped first, then play is stopped before the
// engine is closed. The view is marked not ready while the scene is rebuilt and ready again once
// the first frame is in place.
void CRFEditablePreviewController::ApplyGraph(PlayGraphRecord& record) {
    DiscardCommands();
    if (!IsStopped())
        Stop(1, 1);
    if (CPreviewEngine* engine = Engine(); engine && engine->GetPlayer()) {
        engine->Close();
        engine->Open(record.option.Get());
    }
    if (m_view)
        m_view->SetReady(0);
    // Must come before the first frame is presented: it clears the scene, so pictures set earlier
    // would be lost, and SetFrameImages needs the new groups to put them in.
    BuildScene(record.scene.get());
    if (record.seek) {
        if (CPreviewEngine* engine = Engine())
            engine->Seek(record.playhead);
        if (ReadOneFrame())
            PresentFrame(1, 1);
        m_seekShown = 1;
    }
    if (record.element && m_scene) {
        m_scene->SelectLayerOfElement(record.element);
        if (m_view)
            m_view->PostToolSync();
    }
    if (m_view) {
        m_view->SetReady(1);
        m_view->Invalidate(true);
    }
    // The old graph's decoders and frames are gone; the new one's first frame is shown.
    rfmem::GiveBackFreePages();
    ++m_appliedGraphs;
    if (m_mainWindow)
        PostMessage(m_mainWindow, kMsgGraphApplied, 0, 0);
}

// The short form of ApplyGraph, used just before a command or a play: it reopens the engine and
// shows the frame at the record's playhead, but neither rebuilds the scene nor posts to the main
// window. A queue at its capacity is first popped below it, those records being dropped unapplied.
void CRFEditablePreviewController::ApplyPendingGraph() {
    const std::unique_lock graph = LockServing(m_graphLock);
    while (m_graphs.Size() >= CCoalescingQueue<PlayGraphRecord>::kCapacity)
        m_graphs.Pop();
    const std::unique_ptr<PlayGraphRecord> record = m_graphs.Pop();
    if (!record)
        return;
    if (CPreviewEngine* engine = Engine(); engine && engine->GetPlayer()) {
        engine->Close();
        engine->Open(record->option.Get());
    }
    if (record->seek) {
        if (CPreviewEngine* engine = Engine())
            engine->Seek(record->playhead);
        if (ReadOneFrame())
            PresentFrame(1, 1);
    }
}

// The command thread holds this lock while it executes, so on return no earlier command is still
// running and none is waiting.
void CRFEditablePreviewController::DiscardCommands() {
    const std::unique_lock command = LockServing(m_commandLock);
    m_commands.Clear();
}

// With keepNewest, everything but the last command is dropped and that one is run here, on the
// caller's thread: of three queued seeks only the third is shown. It runs as a show command
// whatever its kind.
void CRFEditablePreviewController::DrainCommands(bool keepNewest) {
    const std::unique_lock command = LockServing(m_commandLock);
    const std::size_t kept = keepNewest ? 1 : 0;
    while (m_commands.Size() > kept)
        m_commands.Pop();
    if (!keepNewest)
        return;
    if (const std::unique_ptr<PreviewCommand> newest = m_commands.Pop())
        ExecuteShowCommand(*newest);
}

// The view is told to display the command's time before the frame is presented, and the override
// is lifted after the paint, so it covers just this picture. While play is starting the immediate
// paint is skipped. When no frame can be read, the view is only asked to repaint what it has.
void CRFEditablePreviewController::ExecuteShowCommand(const PreviewCommand& command) {
    if (command.seek)
        if (CPreviewEngine* engine = Engine())
            engine->Seek(command.time);
    if (ReadOneFrame()) {
        if (m_view)
            m_view->SetDisplayTimeOverride(1, command.time);
        PresentFrame(1, 0);
        if (m_view && !m_playStarting)
            m_view->PaintNow();
        if (m_view)
            m_view->SetDisplayTimeOverride(0, CTimeStamp(0, 0, 0, 30));
    } else if (m_view) {
        m_view->Invalidate(false);
    }
    m_seekShown = 1;
}

// --- the play graph and the commands -----------------------------------------------------------

void CRFEditablePreviewController::SetPlayGraph(QorVE::options::QorVELayerPlayOption* option,
                                                std::shared_ptr<CTElement> element) {
    auto record = std::make_unique<PlayGraphRecord>();
    record->option = QorVE::ComPtr<QorVE::options::QorVELayerPlayOption>(option);
    record->element = std::move(element);
    // The plan is taken from the document on the caller's thread; BuildScene later works from the
    // plan alone. Without a document it stays null, which leaves the scene empty.
    if (const CTDocument* document = GetCurrentDocument()) {
        const CCanvasDimensionSettings& canvas = document->GetCanvasSettings();
        record->scene = TakeScenePlan(*document, SIZE{canvas.width, canvas.height});
    }
    record->playhead = ReadPlayhead();
    m_graphs.Push(std::move(record));
}

void CRFEditablePreviewController::PushCommand(int kind, const CTimeStamp& time, int seek) {
    auto command = std::make_unique<PreviewCommand>();
    command->kind = kind;
    command->time = time;
    command->seek = seek;
    m_commands.Push(std::move(command));
}

void CRFEditablePreviewController::SeekTo(const CTimeStamp& time) {
    Stop(1, 1);
    PushCommand(PreviewCommand::kShowAt, time, 1);
}

void CRFEditablePreviewController::SeekToPlayhead() {
    // Read before Stop, so the frame shown is that of the playhead at the time of the call,
    // whatever the stop callback does.
    const CTimeStamp playhead = ReadPlayhead();
    Stop(1, 1);
    PushCommand(PreviewCommand::kShowAt, playhead, 1);
}

void CRFEditablePreviewController::StepBack() {
    Stop(1, 1);
    PushCommand(PreviewCommand::kReseekAndShow, ReadPlayhead(), 1);
}

void CRFEditablePreviewController::StepForward() {
    // The queue is kept here, unlike in the other seeks and steps: its front is the next frame,
    // which kShowNext shows without seeking.
    Stop(1, 0);
    PushCommand(PreviewCommand::kShowNext, ReadPlayhead(), 0);
}

void CRFEditablePreviewController::ClearScene() {
    if (!IsStopped())
        Stop(1, 1);
    if (m_scene)
        m_scene->Clear();
}

void CRFEditablePreviewController::SetCallbacks(PlayCallback onPlay, PlayCallback onStop,
                                                PositionCallback position, void* user) {
    // Set before the functions: callers load the function first and the user value after it, so a
    // thread that sees a new callback also gets the new user value.
    m_user = user;
    m_onPlay = onPlay;
    m_onStop = onStop;
    m_onPosition = position;
}

CTimeStamp CRFEditablePreviewController::ReadPlayhead() const {
    if (m_rangeSource.playhead)
        return m_rangeSource.playhead();
    const CTDocument* document = GetCurrentDocument();
    return document ? document->GetPlayerPlayhead() : CTimeStamp(0, 0, 0, 30);
}

void CRFEditablePreviewController::GetPlaybackEnd(CTimeStamp& restart, CTimeStamp& end) const {
    // Both start at zero, and without a range source or a document they stay so. Play then finds a
    // playhead of zero at the end already and takes its restart path.
    restart = CTimeStamp(0, 0, 0, 30);
    end = CTimeStamp(0, 0, 0, 30);
    if (m_rangeSource.range)
        m_rangeSource.range(restart, end);
    else if (const CTDocument* document = GetCurrentDocument())
        document->GetPlaybackEnd(restart, end);
}

// --- play and stop ------------------------------------------------------------------------------

int CRFEditablePreviewController::IsStopped() const {
    // Nothing else is locked while this mutex is held, so the state may be asked for under other
    // locks, as the frame clock does under the clock lock.
    const std::lock_guard state(m_stateMutex);
    return m_stopped;
}

void CRFEditablePreviewController::SetEyedropperActive(int active) {
    const std::lock_guard state(m_stateMutex);
    m_eyedropper = active;
}

int CRFEditablePreviewController::IsEyedropperActive() const {
    const std::lock_guard state(m_stateMutex);
    return m_eyedropper;
}

void CRFEditablePreviewController::SetStopped(int stopped) {
    const std::lock_guard state(m_stateMutex);
    m_stopped = stopped;
}

void CRFEditablePreviewController::Play() {
    // The view shows each frame the frame clock hands on when its thread next runs: woken late
    // on a busy machine, it shows a frame after its time or never, whatever the frame clock's
    // own wakes.
    if (std::this_thread::get_id() == m_uiThread)
        AskForPromptWakesOnce("the view's thread");
    // Lets the compose-ahead thread work although the state is still stopped, and keeps
    // ExecuteShowCommand from painting at once.
    m_playStarting = 1;
    if (IsStopped())
        PrepareComposeAhead();
    const CTimeStamp playhead = ReadPlayhead();
    CTimeStamp restart;
    CTimeStamp end;
    GetPlaybackEnd(restart, end);
    if (AtOrAfter(playhead, end)) {
        // From the end, play begins again at the start of the range. The readers are restarted
        // before the seek, because that joins the old ones and empties the queues, so nothing read
        // at the old place remains.
        RestartReaders();
        if (CPreviewEngine* engine = Engine())
            engine->Seek(restart);
        if (ReadOneFrame())
            PresentFrame(1, 1);
        // Report stays silent while the state is stopped, so the listener is told of the restart
        // directly.
        if (const PositionCallback position = m_onPosition.load()) {
            const CTimeStamp zero(0, 0, 0, 30);
            position(m_user.load(), &zero, 1, 1);
        }
        m_seekShown = 0;
    }
    // The graph goes before the newest command, so that the command's frame comes from the graph
    // that is about to play.
    ApplyPendingGraph();
    DrainCommands(true);
    // A still frame for the playhead is already showing; reading resumes a step past it.
    if (m_seekShown) {
        RestartReaders();
        if (CPreviewEngine* engine = Engine())
            engine->Seek(playhead.Plus(CTimeStamp(0, 1, 0, 30)));
        m_seekShown = 0;
    }
    // The clock is reset only after the pre-roll; otherwise the time spent decoding would count as
    // play time and the first frames would already be late.
    PreRoll();
    ResetClock();
    m_playStarting = 0;
    if (!IsStopped())
        return;
    // Raised before the state changes, so a frame clock pass that begins during the new play finds
    // the new count.
    m_playsStarted.fetch_add(1);
    SetStopped(0);
    if (m_soundEnabled && m_soundDevice.IsOpen())
        m_soundDevice.Pause(0);
    if (const PlayCallback onPlay = m_onPlay.load())
        onPlay(m_user.load());
}

// When already stopped, only the readers are dealt with and no callback is made. clearQueues has
// an effect only together with stopReaders.
void CRFEditablePreviewController::Stop(int stopReaders, int clearQueues) {
    if (IsStopped()) {
        if (stopReaders)
            StopReaders(clearQueues);
        return;
    }
    {
        const std::unique_lock clock = LockServing(m_clockLock);
        SetStopped(1);
    }
    // The scene goes before the composed frames. A compose in progress looks for the scene under
    // the queue lock before it stores its picture, so after this it cannot put one back into a
    // queue that was just cleaned.
    m_composer.SetScene(nullptr);
    DropComposedFrames();
    if (stopReaders)
        StopReaders(clearQueues);
    if (m_soundEnabled && m_soundDevice.IsOpen())
        m_soundDevice.Pause(1);
    if (const PlayCallback onStop = m_onStop.load())
        onStop(m_user.load());
}

// Sets the flag, wakes sleeping readers and waits for all three. Not for use on a reader thread,
// which would wait for itself. The sound queue is cleared only after its reader has ended and the
// device is closed.
void CRFEditablePreviewController::StopReaders(int clearQueues) {
    const std::lock_guard readers(m_readersMutex);
    m_readersStop = 1;
    WakePaused();
    Join(m_videoReader);
    Join(m_audioReader);
    Join(m_composeAhead);
    m_soundDevice.Close();
    if (clearQueues) {
        ClearVideoQueue();
        ClearAudioQueue();
    }
    // Lowered only after the joins, or a reader that had not yet looked would go on; left raised,
    // it would end the next readers at once.
    m_readersStop = 0;
}

void CRFEditablePreviewController::RestartReaders() {
    const std::lock_guard readers(m_readersMutex);
    StopReaders(1);
    m_soundEnabled = 1;
    // Starts idle: it reads nothing while the state is stopped, so the pre-roll alone fills the
    // queue until play begins. The audio reader is started only if the device opens; otherwise the
    // play goes on without sound.
    Start(m_videoReader, &CRFEditablePreviewController::VideoReaderThread);
    Start(m_composeAhead, &CRFEditablePreviewController::ComposeAheadThread);
    if (m_soundDevice.Open(kSoundRate, kSoundChannels, &PreviewAudioCallback, this))
        Start(m_audioReader, &CRFEditablePreviewController::AudioReaderThread);
}

void CRFEditablePreviewController::PreRoll() {
    CPreviewEngine* engine = Engine();
    if (!engine)
        return;
    // The queue is locked for each append only, not across the reads: nothing takes frames off
    // it before the clock starts, and the compose-ahead thread composes the first frames while
    // the later ones are decoded.
    for (int attempt = 0; attempt < kPreRollAttempts && GetVideoQueueCount() < kPreRollFrames;
         ++attempt) {
        PreviewFrameSet frame;
        if (engine->ReadVideoFrame(frame)) {
            const std::lock_guard queue(m_videoQueueMutex);
            m_videoQueue.push_back(std::move(frame));
        }
    }
    const std::lock_guard queue(m_audioQueueMutex);
    // One sample is enough here, and it gives up after 30 failed reads, so a timeline without
    // sound does not hold up the start.
    for (int attempt = 0; attempt < kPreRollAttempts && m_audioQueue.empty(); ++attempt) {
        QorVE::QorVEMediaSample* sample = nullptr;
        if (engine->ReadAudioFrame(sample))
            m_audioQueue.push_back(sample->Keep());
    }
}

void CRFEditablePreviewController::AppendAudioSample(QorVE::QorVEMediaSample* kept) {
    if (!kept)
        return;
    const std::lock_guard queue(m_audioQueueMutex);
    m_audioQueue.push_back(kept);
}

// --- the readers --------------------------------------------------------------------------------

void CRFEditablePreviewController::VideoReaderThread() {
    while (!m_readersStop && !m_quit) {
        if (IsStopped() || IsVideoQueueFull()) {
            PausePass(true);
            continue;
        }
        // Read into a local first and locked only for the append, so that decoding does not keep
        // the frame clock from the queue.
        PreviewFrameSet frame;
        CPreviewEngine* engine = Engine();
        if (engine && engine->ReadVideoFrame(frame)) {
            const std::lock_guard queue(m_videoQueueMutex);
            m_videoQueue.push_back(std::move(frame));
        } else {
            // The engine's read waits for its frame and fails only past the end or once
            // closed: retrying at once would spin a core away from composing the last frames.
            PausePass(true);
        }
    }
}

void CRFEditablePreviewController::ComposeAheadThread() {
    // While play starts the pre-roll fills the queue: composing begins with it, so that the
    // first frames of the play are not all left to the view.
    while (!m_readersStop && !m_quit)
        if ((IsStopped() && !m_playStarting) || !ComposeNextQueued())
            PausePass(true);
}

// False means there was nothing to compose and the thread should pause; true means a frame was
// tried, even if its picture failed or was thrown away. Until the view has painted once there is
// no request to compose for, and frames are left to it.
bool CRFEditablePreviewController::ComposeNextQueued() {
    FrameComposeRequest request;
    if (!m_composer.HasScene() || !m_renderer || !m_renderer->GetLastRequest(request))
        return false;
    PreviewFrameSet frame;
    // A frame due before a compose could end is left to the view: composing the ones after it
    // meanwhile shares the frames out between the two threads when one alone is too slow.
    // Before the clock starts, every queued frame is still to come.
    const double soonest = IsStopped() && m_playStarting
                               ? -std::numeric_limits<double>::infinity()
                               : GetClockSeconds() + 1.5 * m_composeEstimate;
    {
        const std::lock_guard queue(m_videoQueueMutex);
        // The first frame not taken that a compose can still beat, while fewer than the lead
        // are composed or being composed.
        std::size_t next = 0, taken = 0;
        // With the clock at 10.0 seconds and an estimate of 0.02, soonest is 10.03: an untaken
        // frame due at 10.0 is passed over and one due at 10.033 is chosen.
        for (; next < m_videoQueue.size() && taken < kComposeAheadFrames; ++next) {
            if (m_videoQueue[next].composeTaken)
                ++taken;
            else if (m_videoQueue[next].Seconds() >= soonest)
                break;
        }
        if (next == m_videoQueue.size() || taken == kComposeAheadFrames)
            return false;
        // The mark stays even if the compose fails, so the same frame is not tried over and over.
        // The time and entries are copied because composing runs without the lock, and the frame
        // may leave the queue meanwhile.
        m_videoQueue[next].composeTaken = true;
        frame.time = m_videoQueue[next].time;
        frame.entries = m_videoQueue[next].entries;
    }
    // Composed for the view's latest paint: a frame shown at another size or zoom is composed
    // again when it is painted.
    request.time = frame.time;
    ComPtr<ID2D1Bitmap1> composed = m_composer.Compose(frame, request);
    if (composed) {
        const double took = m_composer.GetLastComposeSeconds();
        // A running average in which the newest compose counts for a fifth: 0.020 followed by
        // 0.030 gives 0.022. Zero stands for no measurement yet, so the first one is taken whole.
        m_composeEstimate = m_composeEstimate == 0.0 ? took : 0.8 * m_composeEstimate + 0.2 * took;
    }
    const std::lock_guard queue(m_videoQueueMutex);
    // A stop since the compose began dropped the scene: what it composed may miss later edits.
    if (!m_composer.HasScene())
        return true;
    // The queue may have moved during the compose, so the frame is looked up again by its time. If
    // it was already shown or cleared, nothing matches and the picture is dropped.
    for (PreviewFrameSet& queued : m_videoQueue)
        if (queued.composeTaken && !queued.composed && queued.time == frame.time) {
            queued.composed = std::move(composed);
            queued.composedFor = request;
            break;
        }
    return true;
}

// Gives the composer a scene for the coming play. Without a document or a scene it gets null, and
// ComposeNextQueued then leaves all frames to the view.
void CRFEditablePreviewController::PrepareComposeAhead() {
    std::shared_ptr<CRFMultiLayerManager> ahead;
    if (const CTDocument* document = GetCurrentDocument(); document && m_scene) {
        const CCanvasDimensionSettings& canvas = document->GetCanvasSettings();
        ahead = TakeComposeAheadScene(*document, SIZE{canvas.width, canvas.height}, *m_scene);
    }
    m_composer.SetScene(std::move(ahead));
}

void CRFEditablePreviewController::DropComposedFrames() {
    {
        const std::lock_guard queue(m_videoQueueMutex);
        for (PreviewFrameSet& queued : m_videoQueue) {
            queued.composed.Reset();
            // Cleared too, so that frames which stay queued can be composed afresh for the next
            // play.
            queued.composeTaken = false;
        }
    }
    if (m_renderer)
        m_renderer->WithdrawComposedFrame();
}

bool CRFEditablePreviewController::IsVideoQueueFull() {
    const std::lock_guard queue(m_videoQueueMutex);
    if (m_videoQueue.size() >= kVideoQueueMost)
        return true;
    if (m_videoQueue.size() < 2)
        return false;
    return m_videoQueue.back().Seconds() - m_videoQueue.front().Seconds() > kVideoQueueSeconds;
}

void CRFEditablePreviewController::ClearVideoQueue() {
    const std::lock_guard queue(m_videoQueueMutex);
    m_videoQueue.clear();
    // The last frame belonged to the play just dropped; left set, the flag could report an end
    // once the clock passes it.
    m_lastFrameShown = false;
}

bool CRFEditablePreviewController::FirstQueuedSeconds(double& seconds) {
    const std::lock_guard queue(m_videoQueueMutex);
    if (m_videoQueue.empty())
        return false;
    seconds = m_videoQueue.front().Seconds();
    return true;
}

std::size_t CRFEditablePreviewController::GetVideoQueueCount() {
    const std::lock_guard queue(m_videoQueueMutex);
    return m_videoQueue.size();
}

// Replaces the whole queue with the one frame read, since what was queued belongs to another
// place. The read comes first, so a failure leaves the queue as it was.
bool CRFEditablePreviewController::ReadOneFrame() {
    CPreviewEngine* engine = Engine();
    PreviewFrameSet frame;
    if (!engine || !engine->ReadVideoFrame(frame))
        return false;
    const std::lock_guard queue(m_videoQueueMutex);
    m_videoQueue.clear();
    m_lastFrameShown = false;
    m_videoQueue.push_back(std::move(frame));
    return true;
}

// --- presenting ---------------------------------------------------------------------------------

bool CRFEditablePreviewController::PresentFrame(int force, int update) {
    const PresentReport report = PresentLocked(force, update);
    Report(report);
    // Says whether a frame was queued, not whether it was shown. With force the two agree; without
    // it, a frame not yet due is found but stays in the queue.
    return report.found;
}

// Takes the front frame if it is due, or at once with force, and returns what happened instead of
// calling listeners, because it runs under the queue lock and often the clock lock too. The caller
// passes the result to Report.
CRFEditablePreviewController::PresentReport
CRFEditablePreviewController::PresentLocked(int force, int update) {
    PresentReport report;
    const std::lock_guard queue(m_videoQueueMutex);
    if (m_videoQueue.empty()) {
        // The last frame has been shown and the queue is empty: the end is reported when the clock
        // gets there, and clearing the flag makes that happen once.
        if (m_lastFrameShown && !force) {
            CTimeStamp restart;
            CTimeStamp end;
            GetPlaybackEnd(restart, end);
            if (GetClockSeconds() >= QorVE::TimeStampToSeconds(ToEngineTime(end))) {
                m_lastFrameShown = false;
                report.shown = true;
                report.time = end;
                report.end = 1;
            }
        }
        return report;
    }
    report.found = true;
    if (!force) {
        double now = GetClockSeconds();
        // Late frames are dropped until the front is at most 0.1 seconds behind or three remain.
        // With the clock at 5.0 and frames at 4.8, 4.833, 4.867, 4.9 and 4.933, the first two go
        // and 4.867 is shown, though still 0.133 late.
        while (now - m_videoQueue.front().Seconds() > kLateSeconds &&
               m_videoQueue.size() > kKeptWhenLate) {
            m_videoQueue.pop_front();
            ++m_dropped;
            now = GetClockSeconds();
        }
        if (m_videoQueue.front().Seconds() > now)
            return report;
    }
    const PreviewFrameSet frame = std::move(m_videoQueue.front());
    m_videoQueue.pop_front();
    // Settled before SetFrameImages asks for a repaint, so that the paint finds the right picture;
    // without the withdrawal it could be offered the picture of an earlier frame.
    if (m_renderer) {
        if (frame.composed)
            m_renderer->OfferComposedFrame(frame.composed, frame.composedFor);
        else
            m_renderer->WithdrawComposedFrame();
    }
    if (!frame.composed)
        m_composer.NoteShownUncomposed(frame);
    SetFrameImages(frame);
    ++m_presented;
    CTimeStamp restart;
    CTimeStamp end;
    GetPlaybackEnd(restart, end);
    report.shown = true;
    report.update = update;
    report.time = frame.time;
    // The engine's reads stop before the play end, so no frame set lies at the end: a frame
    // set there still ends the range at once, while the one whose span reaches the end is shown
    // for its span and the end is reported when the clock gets there.
    m_lastFrameShown = false;
    // With an end at 10 seconds and 30 frames a second, the frame at 9.967 only sets the flag. A
    // forced frame does not set it, so a seek or step near the end is not followed by a late
    // report of the end.
    if (AtOrAfter(frame.time, end)) {
        report.time = end;
        report.end = 1;
    } else if (!force && AtOrAfter(frame.time.Plus(CTimeStamp::OneFrame()), end)) {
        m_lastFrameShown = true;
    }
    return report;
}

void CRFEditablePreviewController::Report(const PresentReport& report) {
    if (!report.shown)
        return;
    // The position goes out before the stop below, because it is passed on only while playing;
    // seeks and steps made while stopped are therefore not reported. The end stops play without
    // joining the readers, which then idle.
    if (const PositionCallback position = m_onPosition.load(); position && !IsStopped())
        position(m_user.load(), &report.time, report.update, report.end);
    if (report.end) {
        Stop(0, 1);
        if (m_view)
            m_view->Invalidate(false);
    }
}

void CRFEditablePreviewController::SetFrameImages(const PreviewFrameSet& frame) {
    if (!m_scene)
        return;
    SetPreviewFrameImages(*m_scene, frame);
    if (m_view)
        m_view->Invalidate(false);
}

void CRFEditablePreviewController::BuildScene(ScenePlan* plan) {
    if (!m_scene)
        return;
    // The scene object is emptied and refilled, not replaced: the renderer was given this very
    // object in Attach.
    m_scene->Clear();
    if (!plan || plan->empty) {
        if (m_view)
            m_view->SetReady(1);
        return;
    }
    // Clips of one picture file share its decoded picture.
    std::map<std::tuple<int, std::wstring, int, int>, CDIBPtr> decoded;
    for (const PendingStill& still : plan->stills) {
        // A still whose group or layer does not exist in the plan is passed over.
        const std::shared_ptr<CRFLayerContainer> group = plan->scene->GetTrackGroup(still.group);
        if (!group || still.index >= static_cast<int>(group->layers.size()))
            continue;
        // The working size is part of the key, so one file used at two sizes is decoded twice. An
        // entry whose load came back empty is tried again by the next still with the same key.
        CDIBPtr& picture =
            decoded[std::make_tuple(still.key.mediaId, std::wstring(still.path.GetString()),
                                    still.working.cx, still.working.cy)];
        if (!picture)
            picture = LoadStillPicture(still);
        group->layers[static_cast<std::size_t>(still.index)]->SetImage(picture, 0, 0);
    }
    // Done after the loop, so the groups come into the shown scene with their stills already in
    // place and slow decoding happens outside it.
    m_scene->AdoptGroups(*plan->scene);
    if (m_view)
        m_view->PostLayoutView();
}
