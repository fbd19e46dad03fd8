/*
 * Plays and paints the preview of one library cell. StartPreview launches PreviewLoop as a task,
 * which pulls pictures from the shared player service, stores each as the current frame and posts
 * a message to the owner; painting then fetches that frame through GetCurrentFrame. The flag
 * m_playing ties the parts together: it is set before the task starts, checked by the loop around
 * its calls and sleeps, and cleared by StopPreview. Stopping does not wait, so whoever needs the
 * task gone calls WaitForPreviewEnd afterwards.
 */
#include "document/RFMiniVideoPreviewCtrl.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/LibraryItemStore.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/PlayerService.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Clock.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

#include <chrono>

namespace {

// 32-bit pictures with alpha are flattened over this before they are drawn.
constexpr COLORREF kAlphaBackground = 255;

// For a category without a strip the colour is left as it was, so it may be used only after a true
// answer.
bool HasCategoryStrip(int category, COLORREF& color) {
    switch (category) {
    case CRFMiniVideoPreviewCtrl::kCategoryTransition:
        color = CUITheme::GetColor123();
        return true;
    case CRFMiniVideoPreviewCtrl::kCategoryOverlay:
        color = CUITheme::GetColor128();
        return true;
    case CRFMiniVideoPreviewCtrl::kCategoryAdvance:
        color = CUITheme::GetColor129();
        return true;
    case CRFMiniVideoPreviewCtrl::kCategoryAnimation:
        color = CUITheme::GetColor125();
        return true;
    case CRFMiniVideoPreviewCtrl::kCategoryBehavior:
        color = CUITheme::GetColor130();
        return true;
    default:
        return false;
    }
}

QorVE::VETimeStamp ToEngineTime(const CTimeStamp& t) {
    return QorVE::VETimeStamp{t.seconds, t.frames, t.thousandths, t.rate};
}

} // namespace

CRFMiniVideoPreviewCtrl::CRFMiniVideoPreviewCtrl(LibraryPreviewPlayer* player, CWnd* owner,
                                                 int index, int category)
    : m_index(index), m_player(player), m_owner(owner), m_captionFont(CUITheme::FontTahoma15),
      m_category(category) {}

CRFMiniVideoPreviewCtrl::~CRFMiniVideoPreviewCtrl() {
    StopPreview();
    // The loop works on this object, and m_wake and m_wakeLock are declared after m_previewTask,
    // so they would be destroyed before the future's own destructor could wait. The wait has to
    // happen here.
    WaitForPreviewEnd();
    std::lock_guard hold(m_frameLock);
    m_currentFrame.Reset();
    m_thumbnail.Reset();
}

void CRFMiniVideoPreviewCtrl::StartPreview() {
    HWND owner = m_owner ? m_owner->GetSafeHwnd() : nullptr;
    if (m_playing.load() || !owner || !m_player || !m_player->service || m_previewPath.IsEmpty())
        return;
    // The loop of an earlier hover may still be in its last sleep or call: it rechecks the
    // same flag, so it has to end before the flag is set again.
    WaitForPreviewEnd();
    const SIZE size{m_thumbnailRect.Width(), m_thumbnailRect.Height()};
    // Set before the launch, since a task that finds the flag clear returns at once.
    m_playing.store(1);
    // The window handle, size, path and length are copied into the task, so later setter calls do
    // not reach a running loop. launch::async matters: a deferred task would run only inside
    // WaitForPreviewEnd, on the waiting thread.
    m_previewTask = std::async(std::launch::async, &CRFMiniVideoPreviewCtrl::PreviewLoop, this,
                               owner, size, m_previewPath, m_previewLength);
}

void CRFMiniVideoPreviewCtrl::StopPreview() {
    if (!m_playing.exchange(0))
        return;
    // Pause tests the flag under this lock. Without it the notification could fall between that
    // test and the wait, and the sleep would run its full time.
    std::lock_guard hold(m_wakeLock);
    m_wake.notify_all();
}

void CRFMiniVideoPreviewCtrl::WaitForPreviewEnd() {
    // wait, unlike get, leaves the future valid, so this may be called repeatedly.
    if (m_previewTask.valid())
        m_previewTask.wait();
}

CDIBPtr CRFMiniVideoPreviewCtrl::GetCurrentFrame() const {
    std::lock_guard hold(m_frameLock);
    return m_currentFrame;
}

bool CRFMiniVideoPreviewCtrl::Pause(DWORD milliseconds) {
    IClock& clock = CurrentClock();
    const std::chrono::nanoseconds deadline = clock.Now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock hold(m_wakeLock);
    // The loop absorbs wake-ups that come with neither a stop nor the deadline.
    while (m_playing.load() && clock.Now() < deadline)
        clock.WaitUntil(m_wake, hold, deadline);
    return m_playing.load() != 0;
}

void CRFMiniVideoPreviewCtrl::OpenPreviewStream(const CString& path, SIZE size,
                                                const CTimeStamp& length) {
    QorVE::options::QorVESinglePlayOption* option = QorVE::CreateSinglePlayOption();
    if (!option) {
        LogError("library", "preview %d: no play option", m_index);
        return;
    }
    option->SetSourcePath(path);
    option->SetWidth(size.cx);
    option->SetHeight(size.cy);
    option->SetFormatCode(kPreviewPixelFormat);
    option->SetFrameRate(kPreviewFrameRate);
    option->SetMode(kPreviewMode);
    option->SetStreams(QorVE::options::kStreamsVideo);
    // An all-zero length means none was given, and the play duration is left unset.
    if (length.seconds > 0 || length.frames > 0 || length.thousandths > 0)
        option->SetPlayDuration(ToEngineTime(length));
    // A clip that cannot be opened yields no frames; the loop then only rewinds and waits.
    if (!m_player->service->Open(option))
        LogInfo("library", "preview %d: \"%ls\" did not open", m_index, path.GetString());
    option->Release();
}

int CRFMiniVideoPreviewCtrl::PreviewLoop(HWND owner, SIZE size, CString path, CTimeStamp length) {
    // This may wait until another item's loop has ended, and WaitForPreviewEnd on this item then
    // waits just as long.
    std::lock_guard serviceHold(m_player->lock);
    // The preview may have been stopped while the task queued for the lock; nothing is open yet,
    // so there is nothing to close.
    if (!m_playing.load())
        return 1;
    QorVE::QorVEPlayerService* service = m_player->service;
    OpenPreviewStream(path, size, length);
    while (m_playing.load()) {
        QorVE::EngineSampleRecord record;
        CDIBPtr frame;
        // The end of the clip, a record without a sample and a failed copy all take the rewind
        // branch.
        if (service->NextFrame(&record) && record.sample && CopyImageToDib(record.sample, frame)) {
            {
                // Held for the assignment alone, so that painting never waits for decoding.
                std::lock_guard hold(m_frameLock);
                m_currentFrame = frame;
            }
            ::PostMessage(owner, kMsgLibraryPreviewFrame, static_cast<WPARAM>(m_index), 0);
            Pause(kFrameSleepMs);
        } else {
            const QorVE::VETimeStamp start{0, 0, 0, 30};
            service->Seek(&start);
            Pause(kRewindSleepMs);
        }
    }
    service->Close();
    return 1;
}

void CRFMiniVideoPreviewCtrl::DrawPicture(CDC* dc) const {
    if (m_playing.load()) {
        const CDIBPtr frame = GetCurrentFrame();
        if (frame)
            DrawDIBToDC(frame, dc->GetSafeHdc(), m_thumbnailRect, 0, &kAlphaBackground);
        // Until a first frame exists nothing is drawn, and the thumbnail does not stand in for it.
        return;
    }
    if (m_thumbnail)
        DrawDIBToDC(m_thumbnail, dc->GetSafeHdc(), m_thumbnailRect, COLORONCOLOR,
                    &kAlphaBackground);
}

void CRFMiniVideoPreviewCtrl::DrawDecoration(CDC* dc) const {
    COLORREF strip = 0;
    if (HasCategoryStrip(m_category, strip)) {
        const CRect band(m_thumbnailRect.left, m_thumbnailRect.bottom, m_thumbnailRect.right,
                         m_thumbnailRect.bottom + CDpiScale::ScaleYByStep(2));
        dc->FillSolidRect(&band, strip);
    }
    DrawLibraryCaption(dc, m_caption, m_captionRect, m_captionFont);
    if (m_highlighted)
        DrawLibraryFrame(dc, m_itemRect, 2);
}
