// CWebcamPreview: the live webcam picture in the panel's webcam view. A worker takes the
// camera's pictures from the engine's webcam device and hands them to a video surface over the
// view, which the main thread presents. The panel owns one for its whole life; the webcam
// overlay of a recording asks it whether a camera is open. Calls from the main thread, except
// IsWebcamOpen and Device, which any thread may call.
#pragma once

#include "engine_api/Webcam.h"
#include "platform/mfc/VideoSurface.h"
#include "platform/mfc/WinUser.h"
#include "shell/SemaphoreLock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace recorder {

class CWebcamPreview {
public:
    CWebcamPreview();
    ~CWebcamPreview();
    CWebcamPreview(const CWebcamPreview&) = delete;
    CWebcamPreview& operator=(const CWebcamPreview&) = delete;

    // 1 when the device is not null.
    int SetDevice(QorVE::QorVEWebcamDevice* device);
    // Attaches a surface of the view's size to the view; 1 on success. The picture is shown
    // only while the worker runs.
    int InitRenderer(HWND view);
    void ShutdownRenderer();
    // The camera list as (name, device path) pairs; the count, 0 without a device.
    int EnumDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices);
    // Opens the camera and starts the worker; 0 while a preview runs (or is lost), for an
    // empty path, without a device or when the camera does not open.
    int OpenDevice(const std::wstring& devicePath, HWND view);
    // Ends the preview and then closes the camera; 0 when none was running.
    int Stop();
    // The open camera's path while previewing; else 0.
    int GetOpenDevice(std::wstring& devicePath);
    // Shows the last picture again (after the panel moved or resized).
    void Present();
    void SetStopped(int flag);

    // Whether a preview runs and its device has a camera open (any thread).
    bool IsWebcamOpen();
    QorVE::QorVEWebcamDevice* Device() const { return m_device; }
    // Pictures presented since the worker started (tests look at the view after some).
    int PresentedCount() const { return m_target->presented; }

private:
    // What posted presentations reach; its owner is cleared when the preview goes.
    struct PresentTarget {
        CWebcamPreview* owner = nullptr;
        std::atomic<bool> pending{false};
        std::atomic<int> presented{0};
    };

    void Run(int width, int height, HWND notify);
    bool IsStopped();
    void PresentNow();
    void RequestPresent();
    void Hide();

    HWND m_view = nullptr;
    QorVE::QorVEWebcamDevice* m_device = nullptr;
    rf::mfc::CVideoSurface m_surface;
    HWND m_surfaceView = nullptr;
    std::atomic<bool> m_shown{false};
    std::thread m_worker;
    std::mutex m_stopLock;
    int m_stopped = 1;
    std::mutex m_renderLock;
    CSemaphoreLock m_endLock;
    std::shared_ptr<PresentTarget> m_target = std::make_shared<PresentTarget>();
};

} // namespace recorder
