/*
 * Opens a preview dialog for a media item and keeps at most one for each of video, audio and
 * image, so a new clip replaces the last of its kind while the others stay open.
 * PreviewMediaBinItem picks the monitor the calling window is on, closes the old dialog, makes the
 * new one and, for video and audio, starts playback on the main engine. Open empties the pointer
 * when the window cannot be made, so playback is tried only after it returns true.
 */
#include "library/MediaBinPreview.h"

#include "document/MediaInfo.h"
#include "engine_api/Engine.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"
#include "playback/PreviewDialogs.h"

#include <string>

namespace {

BOOL CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* areas = reinterpret_cast<std::vector<CRect>*>(data);
    // The primary monitor gives its work area, without the task bar, and the others their full
    // rectangle. One that cannot be read is left out, and TRUE keeps the enumeration going.
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    if (::GetMonitorInfo(monitor, &info))
        areas->push_back(CRect(info.dwFlags & MONITORINFOF_PRIMARY ? info.rcWork : info.rcMonitor));
    return TRUE;
}

// A dialog of the kind before: its window goes first (which remembers where it stood).
template <typename Dialog>
void Close(std::unique_ptr<Dialog>& dialog) {
    if (dialog && ::IsWindow(dialog->GetSafeHwnd()))
        dialog->SendMessage(WM_CLOSE, 0, 0);
    // Only needed when WM_CLOSE left the window standing; the window has to be gone before the
    // object is deleted.
    if (dialog && ::IsWindow(dialog->GetSafeHwnd()))
        dialog->DestroyWindow();
    dialog.reset();
}

template <typename Dialog>
bool Open(std::unique_ptr<Dialog>& dialog, const CRect& monitor) {
    dialog->SetMonitorRect(monitor);
    if (dialog->Create(kPreviewDialogTemplate, nullptr))
        return true;
    LogError("library", "media bin: the preview dialog of \"%ls\" could not be made",
             dialog->GetPath().c_str());
    dialog.reset();
    return false;
}

} // namespace

CMediaBinPreviews::CMediaBinPreviews() = default;

CMediaBinPreviews::~CMediaBinPreviews() {
    CloseAll();
}

void CMediaBinPreviews::CloseAll() {
    Close(m_video);
    Close(m_audio);
    Close(m_image);
}

// Swaps the sides for odd quarter turns: 1920 x 1080 at 90 or 270 becomes 1080 x 1920, while 0,
// 180 and angles such as 45 leave it as it is.
CSize CMediaBinPreviews::PreviewSize(int width, int height, int rotation) {
    const bool quarterTurn = rotation % 90 == 0 && rotation % 180 != 0;
    return quarterTurn ? CSize(height, width) : CSize(width, height);
}

std::vector<CRect> CMediaBinPreviews::MonitorAreas() {
    std::vector<CRect> areas;
    ::EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

void CMediaBinPreviews::PreviewMediaBinItem(const CMediaInfo& item, CWnd* window) {
    const std::wstring name = item.GetFileName().GetString();
    const std::wstring path = item.GetPath().GetString();
    const int kind = item.GetKind();
    if (kind != kMediaKindVideo && kind != kMediaKindAudio && kind != kMediaKindImage)
        return;
    // Afresh each time: a list kept for the run would grow and keep monitors long gone.
    CRect monitor(0, 0, 0, 0);
    CRect shown(0, 0, 0, 0);
    if (window && window->GetSafeHwnd())
        window->GetWindowRect(&shown);
    // The first monitor that the window touches wins, not the one with the largest share of it.
    // Without a window, shown is empty, nothing intersects and monitor stays all zero.
    for (const CRect& area : MonitorAreas()) {
        CRect both;
        if (both.IntersectRect(&area, &shown)) {
            monitor = area;
            break;
        }
    }
    QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
    if (kind == kMediaKindAudio) {
        Close(m_audio);
        m_audio = std::make_unique<CPreviewAudioDialog>(name, path, item.GetDuration());
        if (Open(m_audio, monitor) && !m_audio->StartPlayback(engine, 0, 0))
            LogError("library", "media bin: \"%ls\" does not play", path.c_str());
        return;
    }
    if (kind == kMediaKindImage) {
        Close(m_image);
        m_image =
            std::make_unique<CPreviewImageDialog>(name, path, item.GetWidth(), item.GetHeight());
        Open(m_image, monitor);
        return;
    }
    const auto* video = dynamic_cast<const CVideoInfo*>(&item);
    const int rotation = video ? video->GetRotation() : 0;
    const CSize size = PreviewSize(item.GetWidth(), item.GetHeight(), rotation);
    Close(m_video);
    m_video =
        std::make_unique<CPreviewVideoDialog>(name, path, size.cx, size.cy, item.GetDuration());
    if (Open(m_video, monitor) && !m_video->StartPlayback(engine, 1, rotation))
        LogError("library", "media bin: \"%ls\" does not play", path.c_str());
}
