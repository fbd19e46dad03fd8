// CDlgProduceProcess: the small frameless window that shows a production while the main window
// is hidden. It renders the timeline on a task of its own (and uploads the file after, for a
// video-sharing target), follows the engine's and the upload's progress, cancels on request,
// and ends with a button that gives the main window back and a link to the result.
//
// The task touches the window only through messages it sends (the state, the upload percentage,
// the bar's position), so every visible change happens on the main thread while it waits; the
// job it runs was made from a copy of the timeline before it started.
#pragma once

#include "controls/HyperLink.h"
#include "controls/RFRoundProgress.h"
#include "controls/RFStatic.h"
#include "controls/TaskbarManager.h"
#include "controls/ThemedButton.h"
#include "engine_api/Transcoder.h"
#include "produce/ProduceSettings.h"
#include "produce/ProduceWindowsInterface.h"
#include "produce/UploadResult.h"
#include "settings/CustomBaseDlg.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

class CProduceJob;
class CUploadClient;
class CTDocument;

enum class ProduceProcessState : std::int32_t {
    Idle = 0,
    Preparing = 1,
    Rendering = 2,
    RenderFailed = 3,
    Uploading = 4,
    UploadFailed = 5,
    Cancelled = 6,
    Complete = 7,
};

class CDlgProduceProcess : public CCustomBaseDlg,
                           public IProduceProcessWindow,
                           public QorVE::QorVETranscoderCallback,
                           public IUploadFileCallback {
public:
    static constexpr UINT IDD = 32857;
    static constexpr UINT kStatusId = 32860;
    static constexpr UINT kProgressId = 32858;
    static constexpr UINT kActionId = 32859;
    static constexpr UINT kResultLinkId = 32851;

    CDlgProduceProcess();
    // Asks a running task to stop and waits for it, still handling what it sends.
    ~CDlgProduceProcess() override;

    // IProduceProcessWindow: what the frame calls, main thread.
    HWND GetWindowHandle() const override { return GetSafeHwnd(); }
    // A top-level window of its own (with its own taskbar entry), owned by `parent`.
    bool CreateProgressWindow(CWnd* parent) override;
    void SetTarget(ProduceTarget target) override;
    void SetProduceSettings(const CProduceSettings& settings) override;
    void SetUploadSettings(const CUploadSettings& settings) override;
    void ResetForNewRun() override;
    // Prepares the job from the current document here, then runs it on a task of its own.
    void StartRender() override;
    void StartRenderAndUpload() override;

    // The transcoder's reports, on the task's thread.
    void OnTranscodeProgress(double done, double total);
    void OnTranscodeFinished(int status);
    bool ContinueTranscode();
    // The upload client's reports, on the task's thread.
    void OnUploadProgress(int percent) override;
    bool ContinueUpload() override;
    void OnUploadResult(CUploadResult* result) override;

    // The button, the close box, the close request and Enter: what each state asks.
    void OnAction();

    ProduceProcessState GetState() const { return m_state; }
    ProduceTarget GetTarget() const { return m_target; }
    const CProduceSettings& GetProduceSettings() const { return m_produceSettings; }
    const CUploadSettings& GetUploadSettings() const { return m_uploadSettings; }
    const CString& GetResultUrl() const { return m_resultUrl; }
    bool IsCancelRequested() const { return m_cancel.load() != 0; }
    // True while a task has not ended.
    bool IsTaskRunning() const;
    CRFRoundProgress& Progress() { return m_progress; }
    CThemedButton& ActionButton() { return m_btnAction; }
    CRFStatic& StatusText() { return m_stcStatus; }
    CHyperLink& ResultLink() { return m_resultLink; }
    const CTaskbarManager& Taskbar() const { return m_taskbar; }

protected:
    // The uploader of a sharing target (YouTube or Vimeo); null for a file.
    virtual std::unique_ptr<CUploadClient> MakeUploadClient(ProduceTarget target);
    // Runs the prepared job on the calling thread with this window as the transcoder's
    // callback; true when the engine succeeded.
    virtual bool RunJob();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override { OnAction(); }
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnDestroy() override;

private:
    // The tasks.
    int RenderTask();
    int RenderAndUploadTask();
    // False, with the failed state shown, when the job cannot be made.
    bool PrepareJob();
    // Sets the cancel flag and waits, serving the task's sends, until no task runs.
    void StopTask();
    void WaitForTask();

    // Task thread: the window's changes, each handled on the main thread before it returns.
    void SendState(ProduceProcessState state, LPCWSTR text = L"");
    void SendBarPosition(int percent);

    LRESULT OnProduceState(WPARAM state, LPARAM text);
    // The bar and the taskbar button, as the upload percentage message does.
    void SetPercent(int percent);
    void ShowResultLink();
    void CenterOnDesktop();

    // QorVETranscoderCallback.
    void Progress(double done, double total) override { OnTranscodeProgress(done, total); }
    void Finished(int status) override { OnTranscodeFinished(status); }
    bool Continue() override { return ContinueTranscode(); }

    CRFRoundProgress m_progress;
    CThemedButton m_btnAction;
    CRFStatic m_stcStatus;
    ProduceTarget m_target = ProduceTarget::File;
    CProduceSettings m_produceSettings;
    CUploadSettings m_uploadSettings;
    ProduceProcessState m_state = ProduceProcessState::Idle;
    std::future<int> m_renderTask;
    std::future<int> m_renderAndUploadTask;
    std::atomic<std::int32_t> m_cancel{0};
    CHyperLink m_resultLink;
    CString m_resultUrl;
    CTaskbarManager m_taskbar;
    CBrush m_backgroundBrush;

    // The running task's: its target, its job, the settings copy it uploads with and the
    // engine's finished status (-1 until reported), set before it starts; and the windows it
    // sends to, known from the window's creation on.
    ProduceTarget m_taskTarget = ProduceTarget::File;
    std::unique_ptr<CProduceJob> m_job;
    CUploadSettings m_taskUploadSettings;
    std::atomic<int> m_engineStatus{-1};
    HWND m_taskWindow = nullptr;
    HWND m_taskProgressWindow = nullptr;
};
