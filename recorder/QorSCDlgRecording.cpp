// The panel's recording state machine: Record with its checks and countdown, pause and resume,
// stop and save with the progress dialog, discard, the hotkeys, the Record and Help menus,
// closing, the start-up checks and the hand-off of each saved file to the editor.
#include "engine_api/Engine.h"
#include "notices/HeraldClient.h"
#include "platform/mfc/HotKey.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/ShellFolder.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Process.h"
#include "recorder/AboutDlg.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/GeneralOptions.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"
#include "recorder/OptionPage.h"
#include "recorder/PanelTexts.h"
#include "recorder/QorSCDlg.h"
#include "recorder/RecordOptions.h"
#include "recorder/TimeDlg.h"
#include "recorder/Transcribe.h"
#include "recorder/WebCamOptions.h"
#include "recorder/WebcamOverlay.h"
#include "recorder/WorkingFolders.h"
#include "shell/RecorderHandOff.h"
#include "shell/UserLinks.h"

namespace recorder {

namespace {

using namespace panel;

constexpr wchar_t kMenuSection[] = L"Menu";
// OnHotKey tells the keys apart by these ids and OnClose unregisters them by the same ids, so they
// have to match the ones used for registering.
constexpr int kHotkeyStartId = 5001;
constexpr int kHotkeySaveId = 5002;

// Deduces the callable's type so that callers name just the options group; the getter selects
// which group is fetched.
template <typename Group, typename Use>
void With(LockedHolderHandle (COptions::*request)(), Use&& use) {
    WithAppGroup<Group>(request, std::forward<Use>(use));
}

int ScreenSaverOption() {
    // Stays 0, meaning leave the screen saver alone, if the callback is not run.
    int option = 0;
    With<CGeneralOptions>(&COptions::GetGeneralOptions,
                          [&](CGeneralOptions& g) { option = g.GetScreensaver(); });
    return option;
}

// The panel's OK box or Yes/No box with the warning icon.
int ShowBox(const CString& text, int buttons, int width = 0, int height = 0) {
    CMyMessageBox box;
    box.UseApplicationImages();
    box.SetText(text);
    box.SetButtonsAndIcon(buttons, CMyMessageBox::kWarningIcon);
    // A width of 0 keeps the box's own size; the height is not looked at in that case.
    if (width > 0)
        box.SetSize(width, height);
    return static_cast<int>(box.DoModal());
}

double SecondsSince(ULONGLONG start) {
    // Milliseconds to seconds: a difference of 2500 gives 2.5. The 64-bit tick count does not wrap
    // in practice.
    return static_cast<double>(GetTickCount64() - start) / 1000.0;
}

} // namespace

CQorSCDlg::Services& CQorSCDlg::PanelServices() {
    // One instance for the whole program, created at the first call. Callers get a reference, so a
    // change made through it is seen by OnStartupChecks and OnHandOffToEditor.
    static Services services;
    return services;
}

// --- the state and what it shows ----------------------------------------------------------------

void CQorSCDlg::SetRecordState(RecordState state) {
    // Entering the current state again does nothing, so the resets in the ready branch below run
    // on a real change to ready and not on a repeat.
    if (state == m_recordState)
        return;
    const bool ready = state == kReady;
    const bool running = state == kRecording || state == kPaused;
    // Saving leaves the buttons, switches and lists as the recording or pause left them and just
    // dims Stop and Discard below; the return to ready sets them all again.
    if (state != kSaving) {
        m_recordButton.ShowWindow(ready ? SW_SHOW : SW_HIDE);
        m_pauseButton.ShowWindow(state == kRecording ? SW_SHOW : SW_HIDE);
        m_resumeButton.ShowWindow(state == kPaused ? SW_SHOW : SW_HIDE);
        for (CRFSwitchButton* s : {&m_systemSoundSwitch, &m_webcamSwitch, &m_microphoneSwitch})
            s->SetEnabled(ready ? TRUE : FALSE);
        if (ready) {
            // A list comes back to life only if its device is switched on; otherwise it keeps the
            // dimmed placeholder look.
            if (m_webcamOpen)
                m_webcamChoice.SetDisabledLook(FALSE);
            if (m_microphoneOption)
                m_microphoneChoice.SetDisabledLook(FALSE);
        } else {
            m_webcamChoice.SetDisabledLook(TRUE);
            m_microphoneChoice.SetDisabledLook(TRUE);
        }
    }
    m_stopSaveButton.SetEnabledLook(running ? TRUE : FALSE);
    m_discardButton.SetEnabledLook(running ? TRUE : FALSE);
    // Pausing and saving skip this block, so the menu item still reads Stop during a pause, which
    // is what OnRecordMenu does then.
    if (ready || state == kRecording) {
        m_aspectLockButton.SetEnabledLook(ready ? TRUE : FALSE);
        m_regionChoice.SetDisabledLook(ready ? FALSE : TRUE);
        const CString text = ready ? LoadLangIniString(kMenuSection, L"IDS_RECORD", L"Record")
                                   : LoadLangIniString(kMenuSection, L"IDS_STOP", L"Stop");
        // The command id stays the same and only the text changes: one menu item serves both to
        // start and to stop.
        m_menu.ModifyMenu(kCmdStartRecording, MF_BYCOMMAND | MF_STRING, kCmdStartRecording, text);
        ::DrawMenuBar(m_hWnd);
        EnableSettingsMenus(ready ? TRUE : FALSE);
        // With the option set, the screen saver is switched off when recording starts or resumes
        // and on again at ready. OnClose goes through ready as well, so closing the panel during a
        // recording also switches it on.
        if (ScreenSaverOption())
            SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, ready ? TRUE : FALSE, nullptr, 0);
    }
    if (state == kRecording)
        for (CWnd* w :
             std::initializer_list<CWnd*>{&m_widthEdit, &m_heightEdit, &m_widthSpin, &m_heightSpin})
            w->EnableWindow(FALSE);
    // Assigned before the ready branch, so that the calls there already see the new state.
    m_recordState = state;
    if (ready) {
        CString zero;
        FormatElapsedTime(0, zero);
        m_elapsedTime.SetText(zero);
        m_elapsedTime.Invalidate();
        // Paused time belongs to one recording and must not carry over into the next one's elapsed
        // time.
        m_pausedSeconds = 0;
        UpdateRegionControls();
        Invalidate();
        UpdateWindow();
    }
}

// --- Record ------------------------------------------------------------------------------------

BOOL CQorSCDlg::ConfirmOutputDrive() {
    CKestraCaptureApp* app = GetKestraCaptureApp();
    CString folder;
    With<CGeneralOptions>(&COptions::GetGeneralOptions,
                          [&](CGeneralOptions& g) { folder = g.GetOutputFolder(); });
    // Without an application object, or when the folder is not on an external drive, recording
    // goes on without a question.
    if (!app || !app->IsExternalDrive(folder))
        return TRUE;
    const CString text =
        CaptureText(L"IDS_SAVE_WARNING1",
                    L"To prevent poor performance or crashes, it is recommended "
                    L"that you avoid saving your screen recordings to a network "
                    L"or USB drive.") +
        L"\r\n\r\n" +
        CaptureText(L"IDS_SAVE_WARNING2", L"To change your screen recording location to your hard "
                                          L"drive, go to Tools | Options | General Settings.") +
        L"\r\n\r\n" +
        CaptureText(L"IDS_SAVE_WARNING3",
                    L"Would you like to change the screen recording location to "
                    L"your hard drive?");
    // TRUE means go on recording. The question is whether to change the folder, so only No
    // continues; Yes ends the attempt so the user can change it first.
    return ShowBox(text, CMyMessageBox::kYesNo, X(450), Y(270)) == IDNO;
}

void CQorSCDlg::OnRecord() {
    // Record can also come from the menu or the hotkey, so the state is checked here too.
    if (m_recordState != kReady)
        return;
    // 1.
    if (!ConfirmOutputDrive())
        return;
    // 2.
    int fullScreen = 0;
    With<CRecordOptions>(&COptions::GetRecordOptions,
                         [&](CRecordOptions& r) { fullScreen = r.GetIsFullScreen(); });
    // Full-screen recording, or a missing frame window, keeps the capture values already held in
    // the fields.
    if (!fullScreen && m_regionWnd.GetSafeHwnd()) {
        const CRect frame = m_regionWnd.GetRect();
        m_captureX = frame.left;
        m_captureY = frame.top;
        m_captureWidth = frame.Width();
        m_captureHeight = frame.Height();
    }
    // Either side being 0 leaves no area to record, so this is caught before the caption prompt
    // and the countdown.
    if (m_captureWidth == 0 || m_captureHeight == 0) {
        ShowBox(CaptureText(L"IDS_MESSAGE_SEL_RECORDREGION", L"Please select a recording region!"),
                CMyMessageBox::kOk);
        return;
    }
    // 3.
    if (!PromptForCaption())
        return;
    // 4.
    {
        // The block destroys the countdown dialog before the session is built and started.
        CTimeDlg countdown;
        countdown.SetBackground(m_timeCount.bitmap, m_timeCount.width, m_timeCount.height);
        countdown.SetTargetRect(m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect()
                                                          : GetCaptureRect());
        m_regionWnd.ShowWindow(SW_HIDE);
        // Taken before minimising, because a minimised window no longer reports its normal
        // position. MoveWindow puts this rectangle back if the countdown is closed or the start
        // fails.
        GetWindowRect(&m_savedPanelRect);
        ShowWindow(SW_MINIMIZE);
        if (countdown.DoModal() != CTimeDlg::kCountdownDone) {
            // Closed before zero: the panel and the frame come back, so the user can go on.
            ShowWindow(SW_RESTORE);
            MoveWindow(m_savedPanelRect, TRUE);
            m_regionWnd.ShowWindow(SW_SHOW);
            return;
        }
    }
    // 5.
    m_session.reset();
    m_session = MakeSession();
    // 6.
    m_microphoneLost = 0;
    m_captureEndReported = false;
    if (!m_session->Start(this)) {
        // Copied before the session that supplies it is destroyed; the message box further down
        // still needs it.
        const CString reason = m_session->GetStartFailure();
        LogError("recorder", "the recording cannot start: %ls", reason.GetString());
        m_session.reset();
        ShowWindow(SW_RESTORE);
        MoveWindow(m_savedPanelRect, TRUE);
        m_regionWnd.ShowWindow(SW_SHOW);
        ShowBox(CaptureText(L"IDS_RECORD_START_FAILED", L"The recording cannot start.") +
                    L"\r\n\r\n" + reason,
                CMyMessageBox::kOk);
        return;
    }
    // Reached only after a successful start. On the failure paths above the state stays ready and
    // the panel and frame have been brought back.
    SetRecordState(kRecording);
}

std::unique_ptr<CTranscribe> CQorSCDlg::MakeSession() {
    // Collects the panel's fields and the saved options into a session that has not been started;
    // OnRecord starts it. The values are read here, at the moment of recording.
    auto session = std::make_unique<CTranscribe>();
    // 5.1
    int prompt = 0;
    int useGpu = 0;
    int gpuType = 0;
    With<CGeneralOptions>(&COptions::GetGeneralOptions, [&](CGeneralOptions& g) {
        prompt = g.GetPrompt();
        useGpu = g.GetUseGPU();
        // The GPU values are read in the same visit to the options as the prompt, then passed on
        // at the end of the method.
        gpuType = g.GetGPUType();
    });
    session->SetPrompt(prompt);
    // 5.2, 5.3
    session->SetSystemAudio(m_systemAudioOption);
    session->SetMicrophone(m_microphoneOption);
    // 5.4 to 5.6
    With<CAnnotationOptions>(&COptions::GetAnnotationOptions, [&](CAnnotationOptions& a) {
        session->SetCaption(a.GetCaptionAdd(), a.GetCaptionFont(), a.GetCaptionFirst(),
                            a.GetCaptionPosition(), a.GetCaptionFontColor(), a.GetCaptionBkColor(),
                            a.GetCaptionBkTransparent());
        session->SetTimeStamp(a.GetTimeStampAdd(), a.GetTimeStampFont(), a.GetTimeStampPosition(),
                              a.GetTimeStampFontColor(), a.GetTimeStampBkColor(),
                              a.GetTimeStampBkTransparent());
        session->SetWatermark(a.GetWatermarkAdd(), a.GetWatermarkPosition(), a.GetWatermarkPath(),
                              0, a.GetWatermarkOpacity());
    });
    // 5.7
    session->SetRegion(m_captureX, m_captureY, m_captureWidth, m_captureHeight, 0, 0);
    // 5.8
    session->SetMonitorRect(GetRecordingMonitorRect());
    // 5.9
    if (m_microphoneChoice.GetCurSel() >= 0 && m_microphoneOption) {
        const auto row = static_cast<std::size_t>(m_microphoneChoice.GetCurSel());
        // The selected row sets the device id just before recording, so the id fits even if the
        // list was rebuilt since the last choice. A row without an id leaves the previous one in
        // place.
        if (row < m_waveInIds.size())
            m_selectedWaveInId = m_waveInIds[row];
    }
    session->SetAudioDevice(m_selectedWaveInId);
    // 5.10
    if (m_webcamOpen) {
        int position = 0;
        int size = 0;
        With<CWebCamOptions>(&COptions::GetWebCamOptions, [&](CWebCamOptions& w) {
            position = w.GetPosition();
            size = w.GetSize();
        });
        // The callback gets this dialog as its context, so the dialog must outlive the session.
        // OnClose keeps that order by releasing the session before it ends the dialog.
        session->SetWebcamOverlay(1, WebcamOverlayCallback, this, position, size);
    }
    // 5.11
    session->SetMicLostCallback(MicrophoneLostCallback, this);
    // 5.12
    if (QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelRecorder))
        session->SetEngineContext(reinterpret_cast<uintptr_t>(engine->GetEngineValue()));
    // 5.13, 5.14
    session->SetMonitorCount(static_cast<int>(MonitorList().size()));
    session->SetGpu(useGpu, gpuType);
    return session;
}

// --- pause, resume, stop, discard ---------------------------------------------------------------

void CQorSCDlg::OnPause() {
    if (m_session) {
        // The same call pauses and resumes, so OnPause and OnResume have to alternate; the state
        // decides which of the two buttons is visible.
        m_session->TogglePause();
        m_pauseStart = GetTickCount64();
    }
    SetRecordState(kPaused);
}

void CQorSCDlg::OnResume() {
    if (m_session) {
        m_session->TogglePause();
        // Adds the length of this pause to the running total: paused at tick 10000 and resumed at
        // 14000 adds 4.0 seconds.
        m_pausedSeconds += SecondsSince(m_pauseStart);
    }
    SetRecordState(kRecording);
}

void CQorSCDlg::OnStop() {
    // The save hotkey posts its command without looking at the state, so a stop while ready or
    // already saving has to be harmless.
    if (m_recordState == kRecording || m_recordState == kPaused)
        StopAndSave(0);
}

void CQorSCDlg::OnRecordMenu() {
    // Ready starts a recording, recording and paused stop it, and saving ignores the command.
    if (m_recordState == kReady)
        OnRecord();
    else if (m_recordState != kSaving)
        StopAndSave(0);
}

void CQorSCDlg::StopAndSave(int lost) {
    // 1. and 7.: no session, or one already inside its own stop.
    if (!m_session || m_stopping)
        return;
    // 2.
    ShowWindow(SW_SHOWNORMAL);
    // Noted before the session's dialog opens, so the whole time spent in it can be counted as
    // paused.
    const ULONGLONG t = GetTickCount64();
    // 3.
    m_stopping = 1;
    // Passed by address, starting from the caller's value: 1 asks for the recording to be dropped
    // on cancel, 0 for it to be kept.
    int discardOnCancel = lost;
    const int stopped = m_session->StopAndSave(&discardOnCancel);
    m_stopping = 0;
    // Non-zero means the stop went through and saving follows; zero means the user cancelled and
    // the recording is still there, unless the microphone was lost.
    if (stopped) {
        RunSaveDialog();
        return;
    }
    if (lost) {
        // 5. The Save dialog was cancelled after the microphone went: the recording is gone.
        SetRecordState(kReady);
        m_regionWnd.ShowWindow(SW_SHOW);
        m_session.reset();
        return;
    }
    // 6. The session paused itself while its dialog was open. A tick shown while the dialog
    // closed counted that time: the text is brought up to date at once.
    if (m_recordState == kRecording) {
        // If the dialog was open for 6 seconds, 6.0 is added. A recording that was already paused
        // is left out because its m_pauseStart is still running, and OnResume will count this
        // time; adding it here would count it twice.
        m_pausedSeconds += SecondsSince(t);
        OnRecordTick(0, 0);
    }
}

void CQorSCDlg::RunSaveDialog() {
    // 4.
    SetRecordState(kSaving);
    // Held in a member rather than a local, because OnSaveProgress has to reach the dialog while
    // DoModal is still running.
    m_progressDialog = std::make_unique<CDlgProduceProcess>(this);
    m_progressDialog->UseApplicationCloseImage();
    const INT_PTR result = m_progressDialog->DoModal();
    if (result == IDOK) {
        // On success the folder opens with the saved file selected. With a count of 0, the shell
        // call takes the item itself and opens its parent folder; the item list is allocated here
        // and must be released with ILFree.
        const CKestraCaptureApp* app = GetKestraCaptureApp();
        const CString saved = app ? app->GetSavedRecordingPath() : CString();
        if (!saved.IsEmpty()) {
            if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(saved)) {
                SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
                ILFree(item);
            }
        }
    } else if (const CString failure = m_session->GetSaveFailure(); !failure.IsEmpty()) {
        // The cause and where the recording stays, once the progress dialog has closed.
        if (m_progressDialog->GetSafeHwnd())
            m_progressDialog->DestroyWindow();
        ShowBox(failure, CMyMessageBox::kOk, X(450), Y(270));
    } else {
        OutputDebugStringW(L"Producing Cancelled!");
    }
    if (m_progressDialog->GetSafeHwnd())
        m_progressDialog->DestroyWindow();
    // From here on OnSaveProgress finds no dialog, so a late progress message can't touch a
    // destroyed one.
    m_progressDialog.reset();
    m_regionWnd.ShowWindow(SW_SHOW);
    SetRecordState(kReady);
    // Released last: the failure text above is read from the session, and OnClose refuses to close
    // during saving, so the session can't vanish under the dialog.
    m_session.reset();
}

bool CQorSCDlg::ReportCaptureEnd() {
    // The mark makes the report happen once for each recording; OnRecord clears it before the next
    // start.
    if (!m_session || m_captureEndReported)
        return false;
    const CString reason = m_session->GetCaptureFailure();
    if (reason.IsEmpty())
        return false;
    // The desktop ended its screen share (Wayland sessions): what was recorded is offered for
    // saving, once.
    m_captureEndReported = true;
    LogError("recorder", "the recording stopped: %ls", reason.GetString());
    ShowBox(CaptureText(L"IDS_RECORD_ENDED", L"The recording has stopped.") + L"\r\n\r\n" + reason,
            CMyMessageBox::kOk);
    StopAndSave(0);
    // True says that an end was reported, whether or not the user then saved the recording.
    return true;
}

void CQorSCDlg::OnDiscard() {
    if (!m_session)
        return;
    // Discard can take time, for instance while the user answers a question, so its duration is
    // measured as in StopAndSave.
    const ULONGLONG t = GetTickCount64();
    if (m_session->Discard()) {
        SetRecordState(kReady);
        m_regionWnd.ShowWindow(SW_SHOW);
        m_session.reset();
        return;
    }
    if (m_recordState == kRecording) {
        // The recording was kept: the time spent is counted as paused and the display brought up
        // to date. During a pause OnResume covers it instead.
        m_pausedSeconds += SecondsSince(t);
        OnRecordTick(0, 0);
    }
}

// --- the session's and the dialog's messages ----------------------------------------------------

LRESULT CQorSCDlg::OnSaveProgress(WPARAM kind, LPARAM percentAddress) {
    CDlgProduceProcess* dialog = m_progressDialog.get();
    const bool shown = dialog && dialog->GetSafeHwnd();
    // The address points at an atomic counter that must still exist when the message is handled;
    // load reads the value as it is now, not as it was when the message was sent.
    if (shown && percentAddress)
        dialog->SetPercent(reinterpret_cast<const std::atomic<int>*>(percentAddress)->load());
    if (kind == 3 && shown)
        dialog->ShowFailed();
    // Kinds 1 and 2 both end the dialog, 1 as a success and 2 not. Kind 3 changes what it shows
    // and leaves it open.
    if ((kind == 1 || kind == 2) && shown)
        dialog->EndProduce(kind == 1);
    // Posted rather than called, so the hand-off runs after this handler has returned. It doesn't
    // depend on the dialog being shown.
    if (kind == 1)
        PostMessage(WM_HAND_OFF, 0, 0);
    return 0;
}

LRESULT CQorSCDlg::OnCancelSaving(WPARAM, LPARAM) {
    // The session itself stays alive after this; RunSaveDialog releases it once the progress
    // dialog has closed.
    if (m_session)
        m_session->Cancel();
    return 0;
}

LRESULT CQorSCDlg::OnHotKey(WPARAM id, LPARAM) {
    // One key steps through the states: ready records, recording pauses, paused resumes. During
    // saving the command stays 0 and nothing is posted.
    if (id == kHotkeyStartId) {
        UINT command = 0;
        if (m_recordState == kRecording)
            command = kIdPause;
        else if (m_recordState == kPaused)
            command = kIdResume;
        else if (m_recordState == kReady)
            command = kIdRecord;
        // Posted as a button click, so the key takes the same route as the mouse and this handler
        // returns first.
        if (command)
            PostMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    } else if (id == kHotkeySaveId) {
        PostMessage(WM_COMMAND, MAKEWPARAM(kIdStopSave, BN_CLICKED), 0);
    }
    return Default();
}

LRESULT CQorSCDlg::OnStartupChecks(WPARAM, LPARAM) {
    // A function set in the services takes the place of the built-in checks; both get the window
    // handle and return the same kind of result.
    const auto& run = PanelServices().runStartupChecks;
    const int result =
        run ? run(m_hWnd)
            : QorID::HeraldClient::RunStartupChecks(m_hWnd, QorID::HostUpdatePolicy());
    if (result != QorID::kStartupContinue) {
        // WM_CLOSE is caught in OnWndMsg and runs OnClose, so a refused start still goes through
        // the full clean-up.
        SendMessage(WM_CLOSE, 0, 0);
        return 0;
    }
    PostMessage(WM_OFFER_LEFT_RECORDINGS, 0, 0);
    return 0;
}

LRESULT CQorSCDlg::OnOfferLeftRecordings(WPARAM, LPARAM) {
    // Saving a left recording needs m_session for itself, so nothing is offered while a session
    // exists or the panel is busy.
    if (m_session || m_recordState != kReady)
        return 0;
    CString temp;
    With<CGeneralOptions>(&COptions::GetGeneralOptions,
                          [&](CGeneralOptions& g) { temp = g.GetTempFolder(); });
    if (temp.IsEmpty())
        return 0;
    LogInfo("recorder", "looking for recordings left in %s", temp.ToUtf8().c_str());
    for (const std::filesystem::path& folder :
         FindLeftWorkingFolders(NativePath(temp.GetString()))) {
        // The recorder that wrote it was killed, or its save failed: the user decides.
        std::wstring question(
            CaptureText(L"IDS_RECORDING_LEFT",
                        L"A recording that was not saved is in \"%s\".\r\n\r\nSave it to the "
                        L"output folder now? No deletes it.")
                .GetString());
        // The path is put in by replacing the marker, not by formatting, so other percent signs in
        // a translated text are harmless and a text without the marker is shown as it is.
        if (const std::size_t at = question.find(L"%s"); at != std::wstring::npos)
            question.replace(at, 2, WidePath(folder));
        const int answer =
            ShowBox(CString(question.c_str()), CMyMessageBox::kYesNo, X(450), Y(270));
        if (answer == IDYES) {
            auto session = std::make_unique<CTranscribe>();
            // If either step fails, the local session is destroyed and the loop goes on to the
            // next folder.
            if (!session->Adopt(folder) || !session->SaveAdopted(this))
                continue;
            // RunSaveDialog and OnCancelSaving work on the member, so the session moves there
            // first. RunSaveDialog empties it again at the end, ready for the next folder.
            m_session = std::move(session);
            RunSaveDialog();
        } else if (answer == IDNO) {
            // Reached on an explicit No alone; closing the question with another result leaves the
            // folder in place. The error_code form reports a failed deletion without throwing, and
            // the loop continues.
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            if (error)
                LogWarning("recorder", "the recording left in %s cannot be deleted: %s",
                           folder.c_str(), error.message().c_str());
            else
                LogInfo("recorder", "the recording left in %s was deleted", folder.c_str());
        }
    }
    return 0;
}

// --- the hand-off -------------------------------------------------------------------------------

LRESULT CQorSCDlg::OnHandOffToEditor(WPARAM, LPARAM) {
    const CKestraCaptureApp* app = GetKestraCaptureApp();
    const CString path = app ? app->GetSavedRecordingPath() : CString();
    // 1.
    if (path.IsEmpty())
        return 0;
    // Refused whole rather than cut: the block holds 1023 units and the terminator.
    if (Utf16Length(path.GetString()) > kRecorderHandOffUnits - 1) {
        // The count is in UTF-16 units: 1023 still fits with its terminator, 1024 does not. A cut
        // path would name a different file or none.
        LogWarning("recorder", "not handed to the editor: the path of %zu units does not fit",
                   Utf16Length(path.GetString()));
        return 0;
    }
    // 2. and 3.
    const std::string& editor = PanelServices().editorProgram;
    // Three outcomes: running goes straight to the write, not running starts the editor first, and
    // a failed search gives up, since starting it blindly could open a second one.
    const ProgramSearch search = FindRunningProgram(editor);
    if (search == ProgramSearch::Failed) {
        LogWarning("recorder", "not handed to the editor: the process list cannot be read");
        return 0;
    }
    // 4. Not waited for: the path waits in the block until the editor's listener reads it.
    if (search == ProgramSearch::NotRunning && app) {
        const std::string program = app->GetProgramFolder().ToUtf8() + "/" + editor;
        // A failed start is only logged; the path is still written to the block afterwards.
        if (!StartDetached(program, {}))
            LogWarning("recorder", "the editor cannot be started from %s", program.c_str());
    }
    // 5. and 6.
    if (m_handOff)
        m_handOff->Write(path.GetString());
    return 0;
}

// --- menus and closing --------------------------------------------------------------------------

void CQorSCDlg::OnHelpContents() {
    OpenWebAddress(LoadLangIniString(kMenuSection, L"IDS_HELP_RECORDER_CONTENTS",
                                     L"https://help.qorsystems.com/reelcapture/4/"));
}

void CQorSCDlg::OnAbout() {
    CAboutDlg about(this);
    about.UseApplicationCloseImage();
    about.DoModal();
}

BOOL CQorSCDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Caught before the message map, and TRUE marks it as handled, so CDialog's own closing
    // doesn't run in addition to OnClose. The result pointer may be null and is checked for that.
    if (message == WM_CLOSE) {
        OnClose();
        if (result)
            *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CQorSCDlg::OnClose() {
    // 1. and 2.
    if (m_recordState == kSaving)
        return;
    // If the session is not discarded, the panel stays open and the recording goes on.
    if (m_session && !m_session->Discard())
        return;
    // 3.
    SetRecordState(kReady);
    // The state has gone to ready first, which switches the menus and the screen saver back while
    // the window still exists.
    m_session.reset();
    // 4.
    const CRect frame = m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect() : CRect();
    const int row = m_regionChoice.GetSafeHwnd() ? m_regionChoice.GetCurSel() : 0;
    With<CRecordOptions>(&COptions::GetRecordOptions, [&](CRecordOptions& r) {
        r.SetDimensionSel(row);
        r.SetLastSrcX(frame.left);
        r.SetLastSrcY(frame.top);
        r.SetLastRecordWidth(frame.Width());
        r.SetLastRecordHeight(frame.Height());
        r.SetIsSystemAudio(m_systemAudioOption);
        r.SetIsMicrophone(m_microphoneOption);
    });
    // 5.
    UnregisterHotKey(m_hWnd, kHotkeyStartId);
    // Hotkeys, webcam preview and device notification are all tied to this window, so they are
    // released before the dialog ends.
    UnregisterHotKey(m_hWnd, kHotkeySaveId);
    m_webcamPreview.Stop();
    m_webcamPreview.ShutdownRenderer();
    if (m_deviceNotification)
        UnregisterDeviceNotification(m_deviceNotification);
    // Cleared so that the handle can't be released a second time.
    m_deviceNotification = nullptr;
    EndDialog(IDCANCEL);
}

} // namespace recorder
