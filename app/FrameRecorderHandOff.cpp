// The frame's side of the recorder hand-off: the listener thread passes each path it reads to
// the main thread, where the frame imports it into the media bin.
#include "app/AppShellServices.h"
#include "app/MediaImport.h"
#include "shell/RecorderHandOff.h"
#include "app/ReelforgeFrame.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/TextConversion.h"

#include <filesystem>
#include <system_error>

namespace {

// Anyone who can write the block could name any file: only an absolute path that fits the
// block with its terminator, to an existing regular file of a media kind, is imported.
bool IsImportableRecording(const CString& path) {
    if (path.IsEmpty() || Utf16Length(path.GetString()) > kRecorderHandOffUnits - 1)
        return false;
    const std::filesystem::path p = NativePath(path.GetString());
    std::error_code error;
    return p.is_absolute() && std::filesystem::is_regular_file(p, error) &&
           CMediaInfoManager::GetMediaTypeOfFile(path) != kMediaKindNone;
}

} // namespace

void CReelforgeFrame::StartRecorderListener() {
    if (m_recorderListener)
        return;
    m_recorderListener = std::make_unique<CRecorderHandOffListener>();
    m_recorderListener->Start([this] { return RecorderListenerThread(this); });
}

void CReelforgeFrame::StopRecorderListener() {
    if (!m_recorderListener)
        return;
    m_recorderListener->Stop();
    m_recorderListener.reset();
}

DWORD CReelforgeFrame::RecorderListenerThread(CReelforgeFrame* frame) {
    if (!frame || !frame->m_recorderListener)
        return static_cast<DWORD>(-1);
    const HWND self = frame->GetSafeHwnd();
    // Imports show message boxes and issue commands: they run on the main thread, once each,
    // in the order the paths were read. A frame gone by then takes nothing.
    return frame->m_recorderListener->Listen([self](const std::wstring& path) {
        CallOnMainThread([self, path] {
            if (!::IsWindow(self))
                return;
            if (auto* target = dynamic_cast<CReelforgeFrame*>(CWnd::FromHandlePermanent(self)))
                target->ImportRecorderHandOff(CString(path.c_str()));
        });
    });
}

void CReelforgeFrame::ImportRecorderHandOff(const CString& path) {
    if (!IsImportableRecording(path)) {
        LogWarning("app", "recorder hand-off: \"%s\" is no media file to import; ignored",
                   WideToUtf8(path.GetString()).c_str());
        return;
    }
    ImportMediaThroughShell({path}, 0, 0, 0);
}
