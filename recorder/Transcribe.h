// CTranscribe: one recording, from the Record press to the saved file. It fills the settings
// record, drives the two capture libraries, ticks once a second, asks for the file name and
// turns the libraries' working files into the MPEG-4 target (a move, or a sound mix and a mux
// through the engine), reporting to the main window by messages only.
#pragma once

#include "capture/CaptureRecord.h"
#include "engine_api/Transcoder.h"
#include "platform/mfc/Wnd.h"
#include "recorder/MaskWnd.h"
#include "recorder/WorkingFolders.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recorder {

class CTickTimer;

// Sent once a second while recording (wParam, lParam 0).
constexpr UINT WM_RECORDER_TICK = 0x1500;
// Posted with the save's progress (wParam 0) and result (1 saved, 2 cancelled, 3 failed);
// lParam is the address of the session's last percent, a std::atomic<int>.
constexpr UINT WM_RECORDER_SAVE_PROGRESS = 0x1401;

class CTranscribe : public QorVE::QorVETranscoderCallback {
public:
    enum Phase : int {
        kPhaseMove = 0,
        kPhasePostProcess = 1,
        kPhaseMix = 2,
        kPhaseMux = 3,
        kPhaseCancel = 4,
        kPhaseCancelled = 5,
        kPhaseFailed = 6,
        kPhaseSaved = 7,
    };

    CTranscribe();
    virtual ~CTranscribe();
    CTranscribe(const CTranscribe&) = delete;
    CTranscribe& operator=(const CTranscribe&) = delete;

    void SetPrompt(int prompt) { m_prompt = prompt; }
    void SetSystemAudio(int on) { m_systemSound = on; }
    void SetMicrophone(int on) { m_microphone = on; }
    void SetCaption(int on, const LOGFONTW& font, const CString& text, int position,
                    COLORREF textColor, COLORREF backgroundColor, int backgroundTransparent);
    void SetTimeStamp(int on, const LOGFONTW& font, int position, COLORREF textColor,
                      COLORREF backgroundColor, int backgroundTransparent);
    void SetWatermark(int on, int position, const CString& imagePath, int unused, int opacity);
    void SetRegion(int x, int y, int width, int height, int constant1, int constant2);
    void SetMonitorRect(const RECT& rect) { m_monitorRect = rect; }
    void SetAudioDevice(int device) { m_soundDevice = device; }
    void SetWebcamOverlay(int on, RecorderWebcamOverlayProc callback, void* context, int position,
                          int sizePercent);
    void SetMicLostCallback(RecorderMicrophoneLostProc callback, void* context);
    void SetEngineContext(uintptr_t value) { m_engineValue = value; }
    void SetMonitorCount(int count) { m_monitorCount = count; }
    void SetGpu(int useGpu, int gpuType);

    // Fills the record, loads and starts the libraries and shows the border. The result is
    // InitRecorders' (1 when the libraries record, 0 when they could not be loaded or
    // initialised: the reason is in the debug output); the panel placement is not part of it.
    int Start(CWnd* mainWindow);
    // Why Start answered 0, in English; empty otherwise.
    const CString& GetStartFailure() const { return m_startFailure; }
    // Why the screen library cannot record, or stopped recording by itself (the desktop ended
    // its screen share); empty while it records.
    CString GetCaptureFailure() const;
    void TogglePause();
    // 1 when a save worker was started; 0 when already stopped, when the user went on
    // recording, or when the recording was discarded (*discardOnCancel non-zero and the Save
    // dialog cancelled).
    int StopAndSave(int* discardOnCancel);
    int Discard();
    int ConfirmDiscard();
    // A working folder left behind (see WorkingFolders.h) taken over as a stopped recording:
    // false when another recorder holds it or it holds no screen file.
    bool Adopt(const std::filesystem::path& folder);
    // Saves the adopted recording to the next default name of the output folder, as a save
    // without the prompt does; 1 when the worker started.
    int SaveAdopted(CWnd* mainWindow);
    void Cancel() { m_phase.store(kPhaseCancel); }
    double GetElapsedSeconds() const;
    void Finish(int result);
    void DeleteWorkingFiles();

    void OnProgress(double done, double total);
    bool ShouldContinue() const { return m_phase.load() != kPhaseCancel; }
    // The tick thread's body, kept by its name: sends the tick unless paused.
    static void TimerProc(HWND target);

    static unsigned PostProcessThread(CTranscribe* session);
    static unsigned MoveFileThread(CTranscribe* session);
    // The move's progress report: false cancels.
    static bool MoveProgress(std::uint64_t transferred, std::uint64_t total, CTranscribe* session);

    // Where the capture libraries are loaded from; the program folder when empty.
    static void SetLibraryFolder(const std::wstring& folder);
    static bool IsPaused() { return s_paused.load() != 0; }

    // Main thread: waits until the save worker has ended.
    void WaitForWorker();

    int GetPhase() const { return m_phase.load(); }
    int GetLastPercent() const { return m_lastPercent.load(); }
    const std::atomic<int>* LastPercentAddress() const { return &m_lastPercent; }
    int IsFinished() const { return m_finished; }
    int AreLibrariesReady() const { return m_librariesReady; }
    const RecorderSettingsRecord& GetRecord() const { return m_record; }
    const std::filesystem::path& GetWorkingFolder() const { return m_workingFolder; }
    const CString& GetTargetPath() const { return m_target; }
    // After a failed save: why (the full disk and its folder when that was the cause) and where
    // the recording stays; empty otherwise. Read once the result has been posted.
    CString GetSaveFailure() const;
    CMaskWnd& GetBorder() { return m_border; }

protected:
    // The transcoder's callback.
    void Progress(double done, double total) override { OnProgress(done, total); }
    void Finished(int) override {}
    bool Continue() override { return ShouldContinue(); }

private:
    struct Exports;

    int InitRecorders();
    void StartRecorders();
    void PausePair();
    void StopForSave();
    void StopForDiscard();
    void KillTimer();
    void FreeBlocks();
    void PlacePanel();
    bool ChooseTarget(CString& target, bool& cancelled);
    CString DefaultTarget();
    void PostResult(WPARAM result);
    void PostPercent(int percent);
    bool RaisePercent(int percent);
    bool NeedsPostProcessing() const;
    bool MakeWorkingFolder();
    // StopAndSave's last step: the target set and the mix-and-mux or move worker started.
    void StartSaveWorker(const CString& target);
    void RemoveWorkingFolder();
    void EnterPhase(int phase);
    bool Mix(std::filesystem::path& mixed);
    bool Mux(const std::filesystem::path& mixed);
    // The failure text of a save that failed, logged once; the working files stay.
    void NoteSaveFailure();

    std::atomic<int> m_phase{0};
    CMaskWnd m_border;
    HMODULE m_soundLibrary = nullptr;
    HMODULE m_videoLibrary = nullptr;
    RecorderSettingsRecord m_record{};
    std::unique_ptr<Exports> m_exports;
    RECT m_monitorRect{};
    RECT m_panelRect{};
    int m_finished = 1;
    int m_audio = 0;
    int m_systemSound = 0;
    int m_microphone = 0;
    int m_prompt = 0;
    int m_librariesReady = 0;
    int m_webcam = 0;
    RecorderWebcamOverlayProc m_webcamCallback = nullptr;
    void* m_webcamContext = nullptr;
    uintptr_t m_engineValue = 0;
    int m_region[6]{};
    // Written by the worker; 0x1401's lParam points at it.
    std::atomic<int> m_lastPercent{0};
    int m_soundDevice = -1;
    int m_monitorCount = 1;
    int m_useGpu = 1;
    int m_gpuType = 1;
    std::unique_ptr<CTickTimer> m_timer;
    CWnd* m_mainWindow = nullptr;
    std::int64_t m_startClock = 0;

    // The texts the record points at, owned here.
    std::u16string m_workingFolderText;
    std::u16string m_targetText;
    std::u16string m_captionText;
    std::u16string m_watermarkPathText;
    static const char16_t kEmpty[1];
    std::unique_ptr<RecorderPicture> m_watermarkPicture;
    std::vector<std::uint8_t> m_watermarkPixels;
    std::filesystem::path m_workingFolder;
    // The folder held against other recorders' searches for folders left behind.
    CWorkingFolderClaim m_workingFolderClaim;
    // An adopted folder's file names, which the record points at.
    std::u16string m_adoptedTexts[3];
    CString m_target;
    CString m_startFailure;
    // Written by the worker before it posts the result.
    CString m_saveFailure;
    mutable std::mutex m_saveFailureLock;
    // A failed save keeps the working folder for the user to save again.
    std::atomic<bool> m_keepWorkingFolder{false};
    std::thread m_worker;

    static std::atomic<int> s_paused;
};

} // namespace recorder
