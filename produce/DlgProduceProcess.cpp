/*
 * Renders a production on a worker task, uploads the file afterwards for a sharing target, and
 * shows the course of both in a progress window. PrepareJob builds the job on the window's thread,
 * RenderTask or RenderAndUploadTask runs it, and the callbacks report through sent messages that
 * OnProduceState and SetPercent turn into visible changes. Cancelling goes the other way, through
 * the atomic m_cancel that ContinueTranscode and ContinueUpload read. Both kinds of run share
 * m_job and the other task members, so one has to end before the next is prepared.
 */
#include "produce/DlgProduceProcess.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/RangeControls.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "produce/SharePages.h"
#include "produce/UploadClient.h"
#include "produce/UploadServiceConfig.h"
#include "produce/VimeoUploader.h"
#include "produce/YouTubeUploader.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace {

constexpr wchar_t kSection[] = L"ProduceProcessDlg";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// Clamps before narrowing, so a value too large for int cannot wrap: 250 becomes 100 and -3
// becomes 0.
int ClampPercent(long long percent) {
    return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

bool IsReady(const std::future<int>& task) {
    // A future that was never given a task is not valid and counts as ready; waiting on it would
    // be undefined. The zero timeout makes this a poll.
    return !task.valid() || task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The folder that holds the produced file, when it exists.
CString ExistingFolderOf(const CString& path) {
    // With an error code, is_directory answers false for a folder that cannot be examined instead
    // of throwing. A bare file name has no parent path and also gives an empty result.
    std::error_code error;
    const std::filesystem::path folder = NativePath(path.GetString()).parent_path();
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return {};
    return CString(WidePath(folder).c_str());
}

// Whether a key went to the window or one of its controls.
bool IsOwnKey(HWND target, HWND window) {
    return target == window || ::IsChild(window, target);
}

} // namespace

CDlgProduceProcess::CDlgProduceProcess() : CCustomBaseDlg(IDD, nullptr) {
    m_backgroundBrush.CreateSolidBrush(CUITheme::GetColor086());
}

CDlgProduceProcess::~CDlgProduceProcess() {
    // The task works on this object's members, so it must end before they are destroyed. The
    // futures' destructors would wait as well, but without serving the messages the task sends.
    StopTask();
}

bool CDlgProduceProcess::CreateProgressWindow(CWnd* parent) {
    if (GetSafeHwnd())
        return true;
    if (!Create(IDD, parent)) {
        LogError("produce", "the progress window (template %u) cannot be made", IDD);
        return false;
    }
    return true;
}

// m_target chooses the window's texts and link, m_taskTarget what the running task does when its
// render is finished.
void CDlgProduceProcess::SetTarget(ProduceTarget target) {
    m_target = target;
    // A task still returning keeps the target it started with.
    if (!IsTaskRunning())
        m_taskTarget = target;
}

void CDlgProduceProcess::SetProduceSettings(const CProduceSettings& settings) {
    m_produceSettings.CopyFrom(settings);
}

void CDlgProduceProcess::SetUploadSettings(const CUploadSettings& settings) {
    // Wiped first, because the assignment would let go of the old secrets without overwriting
    // them.
    WipeUploadSecrets(m_uploadSettings);
    m_uploadSettings = settings;
}

void CDlgProduceProcess::ResetForNewRun() {
    m_resultLink.ShowWindow(SW_HIDE);
    // PrepareJob leaves this flag alone. Without the reset, a run after a cancelled one would be
    // told to stop at its first ContinueTranscode.
    m_cancel = 0;
    // The previous run's cancel request no longer holds.
    m_btnAction.EnableWindow(TRUE);
}

// --- starting a job

bool CDlgProduceProcess::IsTaskRunning() const {
    return !IsReady(m_renderTask) || !IsReady(m_renderAndUploadTask);
}

void CDlgProduceProcess::WaitForTask() {
    // The task may be blocked in a SendMessage to this very thread. A plain wait on the future
    // would then hold both for good: the task waiting for its message to be handled, this thread
    // for the task to end.
    WaitServingSentMessages([this] { return !IsTaskRunning(); });
}

void CDlgProduceProcess::StopTask() {
    if (!IsTaskRunning())
        return;
    // The flag stays set after the wait, until ResetForNewRun clears it.
    m_cancel = 1;
    WaitForTask();
}

bool CDlgProduceProcess::PrepareJob() {
    // A task that is still returning after its last report ends without being asked; waiting
    // here means replacing its future never blocks.
    WaitForTask();
    // All that the task reads is set up from here on, before std::async starts it. m_taskTarget is
    // fixed at this point, so a later SetTarget does not redirect a running job.
    m_job.reset();
    m_engineStatus = -1;
    m_resultUrl.Empty();
    m_taskTarget = m_target;
    CTDocument* document = GetCurrentDocument();
    // Without a document m_job stays null, so the branch below handles both kinds of failure.
    if (document)
        m_job = PrepareProduceJob(*document, m_produceSettings, GetEngineGraphFactory());
    if (!m_job) {
        LogError("produce", "the production of %s cannot be prepared%s",
                 WideToUtf8(m_produceSettings.outputPath.GetString()).c_str(),
                 document ? "" : ": no document");
        // Handled before the call returns, so the window already shows the failure when the caller
        // sees false.
        SendMessage(WM_PRODUCE_STATE, static_cast<WPARAM>(ProduceProcessState::RenderFailed),
                    reinterpret_cast<LPARAM>(L""));
        return false;
    }
    return true;
}

void CDlgProduceProcess::StartRender() {
    if (!PrepareJob())
        return;
    // The launch policy matters: a deferred task would not start by itself, and IsReady would
    // never see it as ready, so WaitForTask would not end.
    m_renderTask = std::async(std::launch::async, [this] { return RenderTask(); });
}

void CDlgProduceProcess::StartRenderAndUpload() {
    if (!PrepareJob())
        return;
    // The copy has to come before the wipe, or the task would upload without its secrets. A
    // further upload therefore needs SetUploadSettings again.
    m_taskUploadSettings = m_uploadSettings;
    // The window's copy keeps no secret once the task has its own.
    WipeUploadSecrets(m_uploadSettings);
    m_renderAndUploadTask =
        std::async(std::launch::async, [this] { return RenderAndUploadTask(); });
}

// --- the tasks

bool CDlgProduceProcess::RunJob() {
    // m_job is used unchecked: both start methods launch a task only after PrepareJob returned
    // true.
    return RunProduceJob(*m_job, this, GetEngineGraphFactory());
}

// The closing state normally comes from OnTranscodeFinished during RunJob. This method adds one
// only when the run failed and m_engineStatus still holds the -1 from PrepareJob.
int CDlgProduceProcess::RenderTask() {
    SendState(ProduceProcessState::Rendering);
    const bool rendered = RunJob();
    // An engine that stopped without a report would leave the window rendering for ever.
    if (!rendered && m_engineStatus.load() < 0)
        SendState(ProduceProcessState::RenderFailed);
    return rendered ? 1 : 0;
}

int CDlgProduceProcess::RenderAndUploadTask() {
    SendState(ProduceProcessState::Rendering);
    if (!RunJob()) {
        // A cancel the engine reported stays the cancelled state.
        if (m_engineStatus.load() != QorVE::kJobCancelled)
            SendState(ProduceProcessState::RenderFailed);
        WipeUploadSecrets(m_taskUploadSettings);
        return 0;
    }
    // OnTranscodeFinished has already announced this state for a finished render, so the text is
    // merely set again. The percentage message after it takes the bar from the render's last
    // position back to 0 for the second step.
    SendState(ProduceProcessState::Uploading);
    ::SendMessage(m_taskWindow, WM_PRODUCE_UPLOAD_PROGRESS, 0, 0);
    if (std::unique_ptr<CUploadClient> client = MakeUploadClient(m_taskTarget)) {
        // Upload has to be finished when it returns, because the client is destroyed and the
        // secrets are wiped right after.
        client->Upload(m_taskUploadSettings, this);
    } else {
        // A missing client is reported as an upload result like a real one, so the window still
        // reaches a closing state instead of staying in Uploading.
        LogError("produce", "no upload client for target %d", static_cast<int>(m_taskTarget));
        CUploadResult result;
        result.status = kUploadFailed;
        result.errorCode = kUploadErrorAuthentication;
        result.message = upload_text::AuthenticationFailed();
        OnUploadResult(&result);
    }
    WipeUploadSecrets(m_taskUploadSettings);
    // Says that the render succeeded; how the upload ended is known only from the state that
    // OnUploadResult sent.
    return 1;
}

std::unique_ptr<CUploadClient> CDlgProduceProcess::MakeUploadClient(ProduceTarget target) {
    switch (target) {
    case ProduceTarget::YouTube:
        return std::make_unique<CYouTubeUploader>();
    case ProduceTarget::Vimeo:
        return std::make_unique<CVimeoUploader>();
    case ProduceTarget::File:
        break;
    }
    return nullptr;
}

// Sending blocks until the window has handled the state, so text needs to live only for this call.
// OnUploadResult relies on that when it passes a pointer into the result's message; a posted
// message could arrive after the string is gone.
void CDlgProduceProcess::SendState(ProduceProcessState state, LPCWSTR text) {
    ::SendMessage(m_taskWindow, WM_PRODUCE_STATE, static_cast<WPARAM>(state),
                  reinterpret_cast<LPARAM>(text));
}

// Goes straight to the bar's handle, while upload percentages pass through the window's own
// message and SetPercent.
void CDlgProduceProcess::SendBarPosition(int percent) {
    ::SendMessage(m_taskProgressWindow, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    m_taskbar.SetProgressValue(m_taskWindow, static_cast<ULONGLONG>(percent), 100);
}

// --- the reports

void CDlgProduceProcess::OnTranscodeProgress(double done, double total) {
    // Written as a negation so that a NaN total is refused too; total <= 0 would let it through.
    if (!(total > 0))
        return;
    // For example, 45.9 of 60 gives 76.5, which is shown as 76.
    const double ratio = done * 100.0 / total;
    if (std::isnan(ratio))
        return;
    // Truncated toward zero, then clamped (bounded first, so that any ratio converts).
    SendBarPosition(ClampPercent(static_cast<long long>(std::clamp(ratio, -1.0, 101.0))));
}

void CDlgProduceProcess::OnTranscodeFinished(int status) {
    switch (status) {
    case QorVE::kJobDone:
        m_engineStatus = status;
        // A finished render ends the run only for a file; a sharing target goes on with its
        // upload.
        SendState(m_taskTarget != ProduceTarget::File ? ProduceProcessState::Uploading
                                                      : ProduceProcessState::Complete);
        break;
    case QorVE::kJobCancelled:
        m_engineStatus = status;
        SendState(ProduceProcessState::Cancelled);
        break;
    case QorVE::kJobFailed:
        m_engineStatus = status;
        SendState(ProduceProcessState::RenderFailed);
        break;
    // Any other status is not recorded, so m_engineStatus stays -1 and RenderTask still shows a
    // failure if the run then fails.
    default:
        break;
    }
}

bool CDlgProduceProcess::ContinueTranscode() {
    return m_cancel.load() == 0;
}

void CDlgProduceProcess::OnUploadProgress(int percent) {
    ::SendMessage(m_taskWindow, WM_PRODUCE_UPLOAD_PROGRESS,
                  static_cast<WPARAM>(ClampPercent(percent)), 0);
}

bool CDlgProduceProcess::ContinueUpload() {
    return m_cancel.load() == 0;
}

void CDlgProduceProcess::OnUploadResult(CUploadResult* result) {
    if (!result)
        return;
    if (result->status == kUploadSucceeded) {
        // Stored before the state is sent: ShowResultLink reads it on the window's thread while
        // that send is being handled.
        m_resultUrl = result->url;
        SendState(ProduceProcessState::Complete);
    } else if (result->status == kUploadFailed) {
        // A cancelled upload arrives as a failure with its own error code and is shown as
        // cancelled, without a failure message.
        if (result->errorCode == kUploadErrorCancelled)
            SendState(ProduceProcessState::Cancelled);
        else
            SendState(ProduceProcessState::UploadFailed, result->message.GetString());
    }
}

// --- the window

void CDlgProduceProcess::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kProgressId, m_progress);
    DDX_Control(dx, kActionId, m_btnAction);
    DDX_Control(dx, kStatusId, m_stcStatus);
    DDX_Control(dx, kResultLinkId, m_resultLink);
}

BOOL CDlgProduceProcess::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    // An owned window gets no taskbar button by default; this style gives it one, which the
    // progress calls on m_taskbar then draw on.
    ModifyStyleEx(0, WS_EX_APPWINDOW);
    SetWindowText(Text(L"IDS_PRODUCE_TITLE", L"Kestra Reelforge 4"));

    m_btnAction.SetWindowText(Text(L"IDS_PRODUCE_PROGRESS_FINISH", L"Finish"));
    m_btnAction.SetTheme(CThemedButton::kDarkTheme);
    m_btnAction.SetFont(CUITheme::FontArial14);
    m_stcStatus.SetText(Text(L"IDS_PRODUCE_PREPARE", L"Preparing..."));
    m_stcStatus.SetBkColor(CUITheme::GetColor086());
    m_stcStatus.SetTextColors(CUITheme::GetColor089(), RGB(255, 255, 255));
    m_stcStatus.SetCentered(TRUE);
    m_stcStatus.SetFont(CUITheme::FontArial14);
    m_resultLink.SetLinkText(L"");
    m_resultLink.SetBackgroundColor(CUITheme::GetColor086());
    m_resultLink.SetColors(RGB(0x23, 0x70, 0xC1), RGB(0x23, 0x70, 0xC1), RGB(0x37, 0xA6, 0xD5));
    // The range matches percentages, so positions are sent to the bar unscaled.
    m_progress.SetRange32(0, 100);
    // The task sends to these stored handles, so the window has to be created before a job is
    // started.
    m_taskWindow = GetSafeHwnd();
    m_taskProgressWindow = m_progress.GetSafeHwnd();
    CenterOnDesktop();
    m_btnAction.SetWindowText(Text(L"IDS_PRODUCE_PROGRESS_CANCEL", L"Cancel"));
    m_taskbar.SetProgressState(GetSafeHwnd(), TBPF_NORMAL);
    return TRUE;
}

void CDlgProduceProcess::CenterOnDesktop() {
    // The work area leaves out the taskbar. If it cannot be read, the window stays where it is.
    RECT area{};
    if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        return;
    CRect window;
    GetWindowRect(&window);
    // Adding both edges takes an offset area into account: from 60 to 1920 with a window 400 wide,
    // (1980 - 400) / 2 = 790, which is centred on 990.
    SetWindowPos(nullptr, (area.left + area.right - window.Width()) / 2,
                 (area.top + area.bottom - window.Height()) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDlgProduceProcess::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && IsOwnKey(msg->hwnd, GetSafeHwnd())) {
        // Enter acts like the button in every state, so during a render it asks for a cancel.
        // Escape is swallowed without effect in the working states and otherwise does the same as
        // the button.
        if (msg->wParam == VK_RETURN) {
            OnAction();
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            // Escape never hides the window while a job runs and the main window is hidden.
            switch (m_state) {
            case ProduceProcessState::Preparing:
            case ProduceProcessState::Rendering:
            case ProduceProcessState::Uploading:
                break;
            default:
                OnAction();
                break;
            }
            return TRUE;
        }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

BOOL CDlgProduceProcess::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kActionId && HIWORD(wParam) == BN_CLICKED) {
        OnAction();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CDlgProduceProcess::OnAction() {
    switch (m_state) {
    case ProduceProcessState::Idle:
        EndDialog(IDCANCEL);
        break;
    case ProduceProcessState::Preparing:
        break;
    case ProduceProcessState::Rendering:
    case ProduceProcessState::Uploading:
        // This is only a request. The state changes when the task notices the flag and reports
        // back; the disabled button is enabled again by the Cancelled state or by ResetForNewRun.
        m_cancel = 1;
        m_btnAction.EnableWindow(FALSE);
        break;
    case ProduceProcessState::RenderFailed:
    case ProduceProcessState::UploadFailed:
    case ProduceProcessState::Cancelled:
    case ProduceProcessState::Complete:
        // Posted, not sent, so the owner handles it after this method has returned and the window
        // is back in Idle.
        if (CWnd* owner = GetOwner())
            owner->PostMessage(WM_PRODUCE_FINISHED, 0, 0);
        SendMessage(WM_PRODUCE_STATE, static_cast<WPARAM>(ProduceProcessState::Idle),
                    reinterpret_cast<LPARAM>(L""));
        break;
    }
}

LRESULT CDlgProduceProcess::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // While this is handled for the task, the task is blocked in its send. The handler must
    // therefore not wait for the task, since neither would get any further.
    case WM_PRODUCE_STATE:
        return OnProduceState(wParam, lParam);
    case WM_PRODUCE_UPLOAD_PROGRESS:
        SetPercent(static_cast<int>(wParam));
        return 0;
    default:
        return CCustomBaseDlg::WindowProc(message, wParam, lParam);
    }
}

// The value is used as it comes, so callers have to keep it within 0 to 100; OnUploadProgress
// clamps before it sends.
void CDlgProduceProcess::SetPercent(int percent) {
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    m_taskbar.SetProgressValue(GetSafeHwnd(), static_cast<ULONGLONG>(percent), 100);
}

LRESULT CDlgProduceProcess::OnProduceState(WPARAM state, LPARAM text) {
    // A value outside the enumeration is stored as well and falls through to the default branch,
    // where nothing visible changes.
    m_state = static_cast<ProduceProcessState>(static_cast<std::int32_t>(state));
    const auto finishText = [] { return Text(L"IDS_PRODUCE_PROGRESS_FINISH", L"Finish"); };
    switch (m_state) {
    case ProduceProcessState::Idle:
    case ProduceProcessState::Preparing:
        m_btnAction.SetWindowText(Text(L"IDS_PRODUCE_CANCELBUTTON", L"Cancel"));
        SetPercent(0);
        break;
    case ProduceProcessState::Rendering:
        m_stcStatus.SetText(m_target == ProduceTarget::File
                                ? Text(L"IDS_PRODUCING_PROGRESS", L"Rendering...")
                                : Text(L"IDS_PRODUCING_PROGRESS_STEP1", L"Step 1 of 2: Rendering"));
        break;
    case ProduceProcessState::RenderFailed:
        m_stcStatus.SetText(Text(L"IDS_PRODUCING_FAILED", L"Producing Failed!"));
        m_btnAction.SetWindowText(finishText());
        break;
    case ProduceProcessState::Uploading:
        m_stcStatus.SetText(Text(L"IDS_UPLOADING_PROGRESS", L"Step 2 of 2: Uploading"));
        break;
    case ProduceProcessState::UploadFailed: {
        // The pointer is good only until this handler returns, so its text is joined into the
        // status right away. A null adds nothing.
        const auto* failure = reinterpret_cast<LPCWSTR>(text);
        m_stcStatus.SetText(Text(L"IDS_UPLOADING_FAILED", L"Uploading Failed!") + L" \n" +
                            (failure ? failure : L""));
        m_btnAction.SetWindowText(finishText());
        ::SetForegroundWindow(GetSafeHwnd());
        break;
    }
    case ProduceProcessState::Cancelled:
        m_stcStatus.SetText(
            Text(L"IDS_PRODUCING_PROGRESS_CANCELLED", L"Your file rendering has been canceled."));
        m_btnAction.SetWindowText(Text(L"IDS_PRODUCE_PROGRESS_OK", L"OK"));
        m_btnAction.EnableWindow(TRUE);
        SetPercent(0);
        break;
    case ProduceProcessState::Complete:
        m_stcStatus.SetText(Text(L"IDS_PRODUCE_COMPLETE", L"Complete"));
        m_btnAction.SetWindowText(finishText());
        // The last report may have been truncated, 99.6 to 99 for example, so the bar is filled
        // here.
        SetPercent(100);
        ShowResultLink();
        ::SetForegroundWindow(GetSafeHwnd());
        break;
    default:
        break; // only stored
    }
    return 0;
}

void CDlgProduceProcess::ShowResultLink() {
    CString text;
    CString address;
    switch (m_target) {
    case ProduceTarget::File:
        text = Text(L"IDS_SHOW_IN_EXPLORER", L"Show file in Windows Explorer.");
        // The address is the folder, not the file. If the folder no longer exists the address is
        // empty, though the link's text is still shown.
        address = ExistingFolderOf(m_produceSettings.outputPath);
        break;
    case ProduceTarget::YouTube:
        text = Text(L"IDS_OPEN_SHARE_YOUTUBE_LINK", L"Open your YouTube file in a browser.");
        break;
    default:
        text = Text(L"IDS_OPEN_SHARE_VIMEO_LINK", L"Open your Vimeo file in a browser.");
        break;
    }
    if (m_target != ProduceTarget::File && !m_resultUrl.IsEmpty()) {
        // The address comes from the upload's result, so it is offered only when it passes the
        // check against the configured services. If it fails, the text appears with an empty
        // address; with no result address at all, the link is hidden.
        if (IsShareableLink(m_resultUrl, CUploadServiceConfig::Load()))
            address = m_resultUrl;
        else
            LogWarning("produce", "the uploaded video's link is not on a configured service site");
    }
    m_resultLink.SetLinkText(text);
    m_resultLink.SetTooltip(text);
    m_resultLink.SetAddress(address);
    m_resultLink.SetVisited(FALSE);
    m_resultLink.ShowWindow(m_target == ProduceTarget::File || !m_resultUrl.IsEmpty() ? SW_SHOW
                                                                                      : SW_HIDE);
}

void CDlgProduceProcess::OnPaint() {
    CPaintDC paintDc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    // The frame is drawn in memory and copied in one step. As OnEraseBkgnd does nothing, the old
    // picture stays until then and the window does not flicker.
    memory.CreateCompatibleDC(&paintDc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paintDc, client.Width(), client.Height());
    CBitmap* previous = memory.SelectObject(&bitmap);
    PaintFrame(&memory);
    paintDc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory DC before it is destroyed, as GDI does not delete a
    // bitmap that is still selected.
    memory.SelectObject(previous);
}

HBRUSH CDlgProduceProcess::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        // Gives static controls the same colour behind their text as the brush paints around it.
        // The brush stays owned by the window.
        dc->SetBkColor(CUITheme::GetColor086());
        return static_cast<HBRUSH>(m_backgroundBrush);
    }
    return CCustomBaseDlg::OnCtlColor(dc, wnd, ctlColor);
}

void CDlgProduceProcess::OnDestroy() {
    // The owner going away takes this window with it; a running job is stopped first, while
    // its reports still find the window.
    StopTask();
    // No task is left to send from here on, so m_taskWindow and m_taskProgressWindow may keep
    // their old values until OnInitDialog sets them for a new window.
    CCustomBaseDlg::OnDestroy();
}
