/*
 * Runs a worker thread that takes pictures from the webcam device, copies them into a video
 * surface and has the main thread draw them. OpenDevice starts Run, which fills the surface and
 * calls RequestPresent; the posted call then reaches PresentNow on the main thread. Stop works in
 * the opposite order: it raises the stop flag, waits for the worker to release the end lock, joins
 * it and only then closes the camera. Posted calls hold the shared target instead of the object,
 * so they can outlive the preview.
 */
#include "recorder/WebcamPreview.h"

#include "engine_api/Sample.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace recorder {

namespace {

constexpr UINT kWebcamLostMessage = 0x52B;
constexpr int kPreviewEngineModel = 1;

} // namespace

// The end lock starts out taken. Run releases it once as it ends, and Stop takes it back, which
// leaves it ready for the next worker.
CWebcamPreview::CWebcamPreview() {
    m_target->owner = this;
    m_endLock.InitLocked();
}

// Stop returns early when the flag was already raised through SetStopped, so a worker can still be
// joinable here; destroying a joinable std::thread would end the program. Clearing the owner last
// turns presentations still in the queue into no-ops.
CWebcamPreview::~CWebcamPreview() {
    Stop();
    if (m_worker.joinable())
        m_worker.join();
    ShutdownRenderer();
    m_target->owner = nullptr;
}

int CWebcamPreview::SetDevice(QorVE::QorVEWebcamDevice* device) {
    m_device = device;
    return device ? 1 : 0;
}

int CWebcamPreview::InitRenderer(HWND view) {
    RECT r{};
    if (!IsWindow(view) || !GetWindowRect(view, &r) ||
        !m_surface.Create(r.right - r.left, r.bottom - r.top)) {
        LogError("recorder", "the webcam view cannot show pictures (no window or an empty one)");
        return 0;
    }
    const std::lock_guard guard(m_renderLock);
    m_surfaceView = view;
    m_shown = false;
    return 1;
}

void CWebcamPreview::ShutdownRenderer() {
    const std::lock_guard guard(m_renderLock);
    m_surface.Destroy();
    m_surfaceView = nullptr;
}

int CWebcamPreview::EnumDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices) {
    if (!m_device)
        return 0;
    m_device->ListDevices(devices);
    return static_cast<int>(devices.size());
}

// A finished but unjoined worker also refuses the call, because assigning to a joinable
// std::thread terminates the process.
int CWebcamPreview::OpenDevice(const std::wstring& devicePath, HWND view) {
    if (!IsStopped() || devicePath.empty() || m_worker.joinable())
        return 0;
    m_view = view;
    if (!m_device || !m_device->Open(devicePath)) {
        LogError("recorder", "the webcam \"%ls\" does not open", devicePath.c_str());
        return 0;
    }
    // The view's size is read here, on the main thread where windows live; the pictures are
    // made at the surface's size so that a view resized since keeps its old picture size.
    RECT r{};
    GetWindowRect(view, &r);
    const int width = m_surface.IsCreated() ? m_surface.Width() : r.right - r.left;
    const int height = m_surface.IsCreated() ? m_surface.Height() : r.bottom - r.top;
    const HWND notify = view ? GetParent(view) : nullptr;
    // Lowered before the thread starts; otherwise Run could see the old flag and end at once.
    SetStopped(0);
    m_worker = std::thread([this, width, height, notify] { Run(width, height, notify); });
    return 1;
}

void CWebcamPreview::Run(int width, int height, HWND notify) {
    m_shown = true;
    QorVE::QorVEMediaSample* sample =
        QorVE::CreateVideoSample(std::max(width, 1), std::max(height, 1), 32, kPreviewEngineModel);
    while (sample && !IsStopped()) {
        // A lost camera ends the loop but leaves the stop flag down. The preview therefore still
        // counts as running, and OpenDevice refuses until Stop has joined the worker and closed
        // the device.
        if (!m_device->FillSample(sample)) {
            if (notify)
                PostMessage(notify, kWebcamLostMessage, 0, 0);
            break;
        }
        // Both are bottom-up pictures: the bytes go across as they are and show upright.
        std::uint8_t* pixels = nullptr;
        int pitch = 0;
        int rows = 0;
        if (m_surface.Lock(&pixels, &pitch, &rows)) {
            // The smaller of the two sizes bounds the copy: a surface with a pitch of 1280 and 240
            // rows takes at most 307200 bytes, even from a larger sample.
            const std::size_t bytes =
                std::min<std::size_t>(sample->ByteLength(), static_cast<std::size_t>(pitch) *
                                                                static_cast<std::size_t>(rows));
            std::memcpy(pixels, sample->Pixels(), bytes);
            m_surface.Unlock();
        }
        RequestPresent();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Lets Stop go on to its join, which still waits for the rest of this function.
    m_endLock.Unlock();
    if (sample)
        sample->Release();
    else
        LogError("recorder", "no %d x %d picture for the webcam preview", width, height);
    Hide();
}

void CWebcamPreview::RequestPresent() {
    // One presentation waits at a time: a busy main thread skips pictures, it is not flooded.
    if (m_target->pending.exchange(true))
        return;
    PostToMainThread([target = m_target] {
        // Cleared before drawing, so a picture that arrives during the drawing can post a
        // presentation of its own.
        target->pending = false;
        if (target->owner)
            target->owner->PresentNow();
    });
}

void CWebcamPreview::PresentNow() {
    // Keeps ShutdownRenderer from destroying the surface in the middle of a presentation.
    const std::lock_guard guard(m_renderLock);
    if (!m_shown || !m_surfaceView || !m_surface.IsCreated())
        return;
    RECT client{};
    GetClientRect(m_surfaceView, &client);
    if (m_surface.Present(m_surfaceView, client))
        ++m_target->presented;
}

void CWebcamPreview::Hide() {
    // Lowered first, so that a presentation still queued draws nothing over the cleared view.
    m_shown = false;
    PostToMainThread([target = m_target] {
        CWebcamPreview* owner = target->owner;
        if (owner && owner->m_surfaceView && IsWindow(owner->m_surfaceView))
            InvalidateRect(owner->m_surfaceView, nullptr, TRUE);
    });
}

void CWebcamPreview::Present() {
    if (m_device && m_surface.IsCreated())
        PresentNow();
}

// Also needed after a lost camera, where the end lock is already free and the wait returns at
// once.
int CWebcamPreview::Stop() {
    if (IsStopped())
        return 0;
    SetStopped(1);
    // The camera is closed only once the worker has ended; it looks at its flag every 20 ms.
    for (int waits = 0; !m_endLock.Lock(1000); ++waits)
        LogWarning("recorder", "the webcam preview has not ended after %d s", waits + 1);
    if (m_worker.joinable())
        m_worker.join();
    if (m_device)
        m_device->Close();
    return 1;
}

int CWebcamPreview::GetOpenDevice(std::wstring& devicePath) {
    if (IsStopped() || !m_device)
        return 0;
    return m_device->GetOpenDevice(devicePath) ? 1 : 0;
}

void CWebcamPreview::SetStopped(int flag) {
    const std::lock_guard guard(m_stopLock);
    m_stopped = flag;
}

bool CWebcamPreview::IsStopped() {
    const std::lock_guard guard(m_stopLock);
    return m_stopped != 0;
}

bool CWebcamPreview::IsWebcamOpen() {
    std::wstring path;
    return !IsStopped() && m_device && m_device->GetOpenDevice(path);
}

} // namespace recorder
