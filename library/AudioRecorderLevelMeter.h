// The audio recorder pane's level meter: a thread of its own that owns the wave-in monitor of the
// selected microphone, takes the peak of every filled buffer and posts it to the pane. Opening,
// closing and the end request reach the thread on its own queue, so the monitor's handle,
// headers and memory are touched on that thread only, and the late buffers of a closed monitor
// are dropped before its memory goes.
#pragma once

#include "platform/mfc/WaveIn.h"
#include "platform/mfc/WinUser.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// The level, posted to the pane with the level in wParam.
inline constexpr UINT kMsgAudioRecorderLevel = WM_USER + 250;
// Ends the meter thread.
inline constexpr UINT kMsgLevelMeterEnd = WM_USER + 251;
inline constexpr int kLevelMeterRange = 512;
inline constexpr DWORD kLevelMeterBufferBytes = 512;

// PCM, 2 channels, 44100 samples per second, 16 bits: the monitor's format, whatever the
// recording's.
WAVEFORMATEX LevelMeterFormat();
// The largest |sample| >> 6 of the first channel of each stereo frame among the recorded bytes,
// formed in int so that -32768 gives 512; 0 for a buffer with nothing recorded.
int LevelOfBuffer(const WAVEHDR& header);

class CLevelMeterThread {
public:
    CLevelMeterThread();
    // Ends the thread when it still runs.
    ~CLevelMeterThread();
    CLevelMeterThread(const CLevelMeterThread&) = delete;
    CLevelMeterThread& operator=(const CLevelMeterThread&) = delete;

    // Starts the thread; its levels go to pane. False when it runs already.
    bool Start(HWND pane);
    bool IsRunning() const { return m_thread.joinable(); }
    // Opens the monitor on the device and waits for the answer; false when the device or its
    // buffers cannot be opened, or no thread runs.
    bool Open(int deviceId);
    // Closes the open monitor and waits until it is closed.
    void Close();
    // Posts the end request and waits without limit for the thread's end; an open monitor is
    // closed by the thread before it ends.
    void End();

    // Main thread's view: whether a monitor is open, and how many opens succeeded (tests).
    bool IsOpen() const { return m_open; }
    int GetOpenCount() const { return m_openCount; }

private:
    struct Message {
        UINT message = 0;
        WAVEHDR* header = nullptr;
        int deviceId = -1;
        std::promise<bool>* reply = nullptr;
    };
    static constexpr UINT kOpenRequest = WM_USER + 252;
    static constexpr UINT kCloseRequest = WM_USER + 253;

    void Post(const Message& message);
    // Waits for the thread to handle the request and returns its answer.
    bool Ask(Message message);
    Message Next();
    static void WaveInProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR);

    // On the meter thread.
    void LevelMeterThread();
    bool OpenLevelMeter(int deviceId);
    void CloseLevelMeter();
    void OnBufferFilled(WAVEHDR* header);

    HWND m_pane = nullptr;
    std::thread m_thread;
    HANDLE m_endEvent = nullptr;
    bool m_open = false;
    int m_openCount = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Message> m_queue;

    // The monitor: meter thread only.
    HWAVEIN m_waveIn = nullptr;
    std::array<WAVEHDR, 2> m_headers{};
    WAVEFORMATEX m_format{};
    std::unique_ptr<char[]> m_memory;
};
