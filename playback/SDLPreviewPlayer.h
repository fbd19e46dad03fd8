// CSDLPreviewPlayer: plays one media file (pictures with or without sound, or sound alone) into
// a child window of a media preview dialog. Decoding is the main engine instance's single-play
// service; sound goes to an SDL audio device; pictures are painted into the host window through
// the window layer's video surface. Its threads, queues and clock are its own.
#pragma once

#include "document/TimeStamp.h"
#include "platform/mfc/VideoSurface.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QorVE {
class IQorVideoEngine;
class QorVEPlayerService;
class QorVEMediaInfo;
class QorVEMediaSample;
} // namespace QorVE

class CSDLPreviewPlayer;

// Messages the player sends its host window.
inline constexpr UINT kPreviewRenderMessage = 3024;     // draw now: call RenderFrame
inline constexpr UINT kPreviewSoundUsedMessage = 3025;  // seconds / frame index of a used buffer
inline constexpr UINT kPreviewEndMessage = 3026;        // end of media reached
inline constexpr UINT kPreviewEndClearedMessage = 3027; // a seek cleared the end state

// Error codes kept by the player (0 = none).
enum SDLPreviewError : int {
    kPreviewErrorNone = 0,
    kPreviewErrorNoWindow = 1,
    kPreviewErrorNoEngine = 2,
    kPreviewErrorSoundSystem = 4,
    kPreviewErrorWindowSurface = 5,
    kPreviewErrorRenderer = 6,
    kPreviewErrorTexture = 7,
    kPreviewErrorSoundDevice = 8,
    kPreviewErrorOpen = 9,
    kPreviewErrorNoStreams = 10,
};

struct SDLPreviewEntry {
    QorVE::QorVEMediaSample* sample = nullptr; // one reference of the player's
    CTimeStamp time;
};

struct SDLPreviewSeekCommand {
    std::uint8_t kind = 0; // always 0: go to a frame
    INT32 frameIndex = 0;
    INT32 flag = 1;
};

struct SDLPreviewRequest {
    std::uint8_t kind = 0;
    INT32 frameIndex = 0;
    std::wstring path;
    INT32 flag = 0;
    void (*completion)(CSDLPreviewPlayer* player, INT32 frameIndex) = nullptr;
};

// Ten notification slots; the owner fills the first six. Each is called with its own context.
struct SDLPreviewCallbacks {
    void (*opened)(void* context, int ok) = nullptr;                  // context 1
    void (*started)(void* context) = nullptr;                         // context 2
    void (*stopped)(void* context) = nullptr;                         // context 2
    void (*rangeKnown)(void* context, int first, int last) = nullptr; // context 4
    void (*frameShown)(void* context, int frame, int flag) = nullptr; // context 5
    void (*secondsShown)(void* context, double seconds) = nullptr;    // context 6
    void (*unused7)(void* context) = nullptr;
    void (*unused8)(void* context) = nullptr;
    void (*unused9)(void* context) = nullptr;
    void (*framePresented)(void* context, const CTimeStamp& time) = nullptr; // context 7
};

struct SDLPreviewCallbackContexts {
    void* context[7]{};
};

class CSDLPreviewPlayer {
public:
    CSDLPreviewPlayer();
    ~CSDLPreviewPlayer();
    CSDLPreviewPlayer(const CSDLPreviewPlayer&) = delete;
    CSDLPreviewPlayer& operator=(const CSDLPreviewPlayer&) = delete;

    // videoReader: 1 for the video dialog, 0 for the audio dialog. rotation: 0, 90, 180, 270.
    bool Open(HWND host, QorVE::IQorVideoEngine* engine, int videoReader, int rotation);
    void SetCallbacks(const SDLPreviewCallbacks& callbacks);
    void SetCallbackContexts(const SDLPreviewCallbackContexts& contexts);
    // Returns at once; the event thread opens the file and calls Opened.
    void Load(const std::wstring& path);
    void Play();
    void Stop();
    void Seek(INT32 frameIndex);
    // Host window's thread, on kPreviewRenderMessage.
    void RenderFrame();
    void Close();

    // The host window was exposed or resized: redraws unless frames are ticking anyway.
    void OnHostWindowChanged();

    int GetErrorCode() const { return m_errorCode.load(); }
    int GetFrameRate() const { return m_frameRate.load(); }
    INT32 GetLastFrameIndex() const { return m_lastFrameIndex.load(); }
    bool HasVideo() const { return m_hasVideo.load() != 0; }
    bool HasSound() const { return m_hasSound.load() != 0; }
    bool IsStopped() const { return m_stopped.load() != 0; }
    CTimeStamp GetCurrentTime() const;
    CTimeStamp GetDuration() const;
    // The picture surface's size (the texture): 0 x 0 without video.
    SIZE GetTextureSize() const;
    // Where RenderFrame puts the picture in the host's client area.
    RECT GetDestinationRect() const;
    // The size the engine was asked for (unrotated).
    SIZE GetRequestedSize() const { return m_requestedSize; }

    // The longest the pre-roll of Play waits for the first samples.
    static constexpr int kPrerollTimeoutMs = 5000;

private:
    struct Event {
        UINT type = 0;
        int code = 0;
        std::unique_ptr<SDLPreviewRequest> request;
    };
    class EventQueue;

    void EventThread();
    void CommandThread();
    void SoundReaderThread();
    void VideoReaderThread();
    void FrameTimerThread();

    void PushEvent(UINT type, int code, std::unique_ptr<SDLPreviewRequest> request);
    bool OpenMedia(const std::wstring& path);
    bool CreateTexture(int width, int height);
    bool OpenAudioDevice(int rate, int channels);
    void CloseAudioDevice();
    void StartSilentSink();
    void StopSilentSink();
    void SeekToFrame(INT32 frameIndex);
    bool ReadFrameAfterSeek();
    void WaitForPreroll();
    void ResetClock();
    double GetClock();
    void AdvanceAudioClock(int bytes);
    int FillMixBuffer(int wanted);
    bool DropLateFrames();
    void CheckEndOfMedia();
    void CopyPicture(QorVE::QorVEMediaSample* sample);
    void ClearQueues();
    void StartCommandThread();
    void EndCommandThread();
    void JoinReaders();
    bool SoundQueueFull();
    bool VideoQueueFull();
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    double NowMs() const;
    bool OwnsService() const;
    void TakeServiceOver();
    void YieldService();
    void CloseMediaInfo();

    static void AudioCallback(void* user, std::uint8_t* stream, int length);
    static void SignalCommandDone(CSDLPreviewPlayer* player, INT32 frameIndex);
    static double Seconds(const CTimeStamp& t);

    HWND m_host = nullptr;
    int m_rotation = 0;
    QorVE::IQorVideoEngine* m_engine = nullptr;
    QorVE::QorVEPlayerService* m_service = nullptr;
    QorVE::QorVEMediaInfo* m_media = nullptr;
    int m_videoWidth = 0; // the video description's, unrotated
    int m_videoHeight = 0;

    rf::mfc::CVideoSurface m_surface;
    bool m_surfaceFilled = false;
    RECT m_viewport{};
    SIZE m_requestedSize{};

    std::unique_ptr<EventQueue> m_events;
    std::thread m_eventThread;
    std::thread m_commandThread;
    std::thread m_soundReader;
    std::thread m_videoReader;
    std::thread m_frameTimer;

    mutable std::mutex m_soundLock;
    mutable std::mutex m_videoLock;
    mutable std::mutex m_clockLock;
    std::mutex m_commandLock;
    std::condition_variable m_commandWake;

    int m_windowWidth = 0;
    int m_windowHeight = 0;
    std::atomic<INT32> m_lastFrameIndex{0};
    std::atomic<int> m_stopped{1};
    std::atomic<int> m_hasVideo{0};
    std::atomic<int> m_hasSound{0};
    std::atomic<bool> m_commandThreadStop{false};
    bool m_commandThreadRunning = false;

    std::list<SDLPreviewEntry> m_soundQueue;
    std::list<SDLPreviewEntry> m_videoQueue;
    std::list<SDLPreviewSeekCommand> m_commands;

    CTimeStamp m_currentTime;
    CTimeStamp m_duration;
    double m_clockReferenceMs = 0;
    std::int64_t m_soundBytes = 0;
    std::atomic<int> m_errorCode{0};
    std::atomic<int> m_videoEnd{0};
    std::atomic<int> m_soundEnd{0};
    std::atomic<int> m_videoDrained{0};
    std::atomic<int> m_soundDrained{0};
    std::atomic<int> m_endReported{0};
    int m_videoReaderSwitch = 1;

    SDLPreviewCallbacks m_callbacks;
    SDLPreviewCallbackContexts m_contexts;
    std::vector<std::uint8_t> m_mixBuffer;

    std::atomic<int> m_frameRate{30};
    std::atomic<int> m_soundPaused{1};
    std::atomic<int> m_frameTimerStopped{1};
    std::atomic<bool> m_frameTimerStop{false};
    std::mutex m_mixLock;
    std::uint32_t m_soundDevice = 0;
    std::thread m_silentSink;
    std::atomic<bool> m_silentSinkStop{false};
    bool m_soundSystem = false;

    double m_soundStart = -1.0;
    double m_videoStart = -1.0;
    double m_secondsPlayed = 0.0;

    std::mutex m_commandDoneLock;
    std::condition_variable m_commandDoneWake;
    bool m_commandDone = false;

    // Pre-roll ends early when an open fails or the player is stopped or closed.
    std::atomic<int> m_openPending{0};
    std::atomic<bool> m_closing{false};
    // Another player took the one single-play service over: Play opens the file again.
    std::atomic<bool> m_serviceLost{false};
    std::wstring m_path;
};
