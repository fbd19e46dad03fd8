// CQorSCDlg: the recorder's one main window, a small dark panel with a menu bar from which the
// user picks the region (full screen, fixed sizes or a custom frame with width, height and an
// aspect lock), the webcam and the sound sources, and starts, pauses and saves recordings. It
// loads the skin pictures that every recorder dialog borrows, keeps the monitor list, lists the
// microphones with their waveIn numbers and animates its height when its lower part is shown or
// hidden. The application runs it modally for its whole life. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFTimerStatic.h"
#include "controls/RFVolumeSlider.h"
#include "controls/RoundButton.h"
#include "controls/SpinButton.h"
#include "library/CaptureDevices.h"
#include "platform/mfc/Animation.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Image.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WaveIn.h"
#include "recorder/DlgProduceProcess.h"
#include "recorder/PanelGeometry.h"
#include "recorder/RFSwitchButton.h"
#include "recorder/RFTextPosWnd.h"
#include "recorder/RegionWnd.h"
#include "recorder/WebcamPreview.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRecorderHandOffWriter;

namespace recorder {

class CAnnotationOptions;
class CTranscribe;

enum RecordState : int { kReady = 1, kRecording = 2, kSaving = 3, kPaused = 4 };

// The panel's private messages.
constexpr UINT WM_RECORD_TICK = 0x1500;
constexpr UINT WM_SAVE_PROGRESS = 0x1401;
constexpr UINT WM_HAND_OFF = 0x1400;
constexpr UINT WM_WEBCAM_LOST = 0x52B;
constexpr UINT WM_STARTUP_CHECKS = 0x80C8;
// Posted after the start-up checks: recordings left behind are offered for saving.
constexpr UINT WM_OFFER_LEFT_RECORDINGS = 0x80C9;

// The panel's controls and commands.
enum PanelId : UINT {
    kIdRegionChoice = 1167,
    kIdWidthEdit = 1139,
    kIdWidthSpin = 1168,
    kIdHeightEdit = 1099,
    kIdHeightSpin = 1169,
    kIdAspectLock = 1140,
    kIdElapsedTime = 1011,
    kIdStopSave = 1154,
    kIdDiscard = 1150,
    kIdRecord = 1149,
    kIdResume = 1173,
    kIdPause = 1174,
    kIdExpand = 1155,
    kIdCollapse = 1175,
    kIdWebcamChoice = 1101,
    kIdLevelMeter = 1176,
    kIdMicrophoneChoice = 1082,
    kIdSystemSoundSwitch = 1095,
    kIdWebcamSwitch = 1147,
    kIdMicrophoneSwitch = 1157,
    kIdWebcamPicture = 1177,
    kCmdStartRecording = 32782,
    kCmdExit = 32789,
    kCmdOptions = 32792,
    kCmdAbout = 32776,
    kCmdHelpContents = 32790,
    kCmdTimeStamp = 32797,
    kCmdCaption = 32798,
    kCmdWatermark = 32817,
};

// A skin picture kept as a detached bitmap with its size; the panel owns the bitmap.
struct SkinBitmap {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
};

class CQorSCDlg : public CDialog {
public:
    enum { IDD = 102 };

    explicit CQorSCDlg(CWnd* parent = nullptr);
    ~CQorSCDlg() override;

    BOOL OnInitDialog() override;

    void LoadSkinImages();
    void LocalizeMenu();
    void InitControls();
    RegionKind FindPresetForSize(int width, int height);
    void EnableSettingsMenus(BOOL enable);
    LRESULT OnRecordTick(WPARAM, LPARAM);
    void OnToggleTimeStamp();
    void OnToggleCaption();
    void OnToggleWatermark();
    // Tools > Annotation's items checked as the annotation group's three flags are.
    void UpdateAnnotationChecks();
    // Tools > Options: the Options dialog, with the panel's hotkeys let go while it runs and
    // registered again afterwards with the stored (possibly changed) combinations.
    void OnOptions();
    // Record: while the caption overlay and its prompt are on, the caption prompt; TRUE when the
    // start may go on (no prompt, or the prompt's OK).
    BOOL PromptForCaption();
    // The recording state machine: every change of state goes through SetRecordState.
    void SetRecordState(RecordState state);
    void OnRecord();
    void OnPause();
    void OnResume();
    void OnStop();
    void OnDiscard();
    void OnRecordMenu();
    LRESULT OnHotKey(WPARAM id, LPARAM);
    // lost: 1 when the chosen microphone went away while recording.
    void StopAndSave(int lost);
    // The save of the stopped session through the progress dialog, and what follows it.
    void RunSaveDialog();
    // At a tick: when the screen library stopped by itself, says why and stops; true then.
    bool ReportCaptureEnd();
    LRESULT OnSaveProgress(WPARAM kind, LPARAM percentAddress);
    LRESULT OnCancelSaving(WPARAM, LPARAM);
    LRESULT OnStartupChecks(WPARAM, LPARAM);
    LRESULT OnOfferLeftRecordings(WPARAM, LPARAM);
    LRESULT OnHandOffToEditor(WPARAM, LPARAM);
    void OnHelpContents();
    void OnAbout();
    // The output folder's warning before a recording (network or USB drive): TRUE to go on.
    BOOL ConfirmOutputDrive();
    // A new session configured from the option groups, in the order the session expects.
    std::unique_ptr<CTranscribe> MakeSession();

    // What the start-up checks and the hand-off reach outside the panel (tests replace them).
    struct Services {
        std::function<int(HWND)> runStartupChecks;
        // The editor's program file name among the user's processes and in the program folder.
        std::string editorProgram = "reelforge";
    };
    static Services& PanelServices();

    // Monitors, microphones and the height animation.
    CRect GetRecordingMonitorRect();
    static BOOL CALLBACK CaptureDeviceEnumProc(LPGUID guid, LPCWSTR description, LPCWSTR module,
                                               LPVOID panel);
    void EnumerateAudioCaptureDevices();
    HRESULT InitAnimation();
    int StartHeightAnimation(double startValue);
    void OnAnimationUpdate();

    // The region choice and the size controls.
    void OnRegionChoiceChanged();
    void OnToggleAspectLock();
    void OnWidthSpin(NMHDR* header, LRESULT* result);
    void OnHeightSpin(NMHDR* header, LRESULT* result);
    void OnWidthChanged() { m_widthChanged = 1; }
    void OnHeightChanged() { m_heightChanged = 1; }
    void OnWidthEdited();
    void OnHeightEdited();
    LRESULT OnRegionChanged(WPARAM, LPARAM);
    void ApplyPresetSize(int width, int height);
    void ApplyFullScreen();
    void ApplyCustomRegion();
    void ApplyRegionSize();
    void UpdateRegionControls();
    void SelectRegionChoice(RegionKind kind);

    // Where the animation schedules the height transition (expand and collapse use it).
    void AnimatePanelHeight(double target);

    // Device selection, the webcam preview and the microphone level meter.
    void OnSystemAudioSwitch();
    void OnWebcamSwitch();
    void OnMicrophoneSwitch();
    void OnWebcamChanged();
    void OnMicrophoneChanged();
    LRESULT OnWebcamLost(WPARAM, LPARAM);
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    LRESULT OnWimData(WPARAM device, LPARAM header);
    LRESULT OnWimClose(WPARAM device, LPARAM);
    bool StartLevelMeter();
    void StopLevelMeter();
    void RefreshMicrophoneList();

    // The panel as a window.
    LRESULT OnSysCommand(WPARAM command, LPARAM);
    void PlacePanelOutsideRegion();
    BOOL PreTranslateMessage(MSG* msg) override;

    // The session's elapsed seconds for the tick: the session comes later; tests set the source.
    void SetElapsedSecondsSource(std::function<double()> source) {
        m_elapsedSeconds = std::move(source);
    }

    // Read access for the windows' owners and the tests.
    CRegionWnd& RegionFrame() { return m_regionWnd; }
    CRFComboBox& RegionChoiceCombo() { return m_regionChoice; }
    CRFComboBox& MicrophoneCombo() { return m_microphoneChoice; }
    CRFComboBox& WebcamCombo() { return m_webcamChoice; }
    CRFNumberEdit& WidthEdit() { return m_widthEdit; }
    CRFNumberEdit& HeightEdit() { return m_heightEdit; }
    CSpinButton& WidthSpin() { return m_widthSpin; }
    CSpinButton& HeightSpin() { return m_heightSpin; }
    CRoundButton& AspectLockButton() { return m_aspectLockButton; }
    CRFTimerStatic& ElapsedTime() { return m_elapsedTime; }
    CRFSwitchButton& MicrophoneSwitch() { return m_microphoneSwitch; }
    CRFSwitchButton& SystemSoundSwitch() { return m_systemSoundSwitch; }
    CRFSwitchButton& WebcamSwitch() { return m_webcamSwitch; }
    CMenu& Menu() { return m_menu; }
    const std::vector<RegionChoice>& RegionChoices() const { return m_regionChoices; }
    const std::vector<CaptureDeviceEntry>& AudioDeviceNames() const {
        return m_audioDevices.GetCaptureDevices();
    }
    const std::vector<int>& WaveInNumbers() const { return m_waveInIds; }
    int GetSelectedWaveInId() const { return m_selectedWaveInId; }
    int IsMicrophoneOn() const { return m_microphoneOn; }
    int GetMicrophoneOption() const { return m_microphoneOption; }
    const CString& GetMicrophoneName() const { return m_microphoneName; }
    int GetRegionWidth() const { return m_width; }
    int GetRegionHeight() const { return m_height; }
    int IsAspectLocked() const { return m_aspectLocked; }
    CRect GetCaptureRect() const {
        return CRect(m_captureX, m_captureY, m_captureX + m_captureWidth,
                     m_captureY + m_captureHeight);
    }
    const CRect& ExpandedRect() const { return m_expandedRect; }
    const CRect& CollapsedRect() const { return m_collapsedRect; }
    int ExtraWidth() const { return m_extraWidth; }
    int ExtraHeight() const { return m_extraHeight; }
    RecordState GetRecordState() const { return m_recordState; }
    CTranscribe* Session() const { return m_session.get(); }
    CDlgProduceProcess* ProgressDialog() const { return m_progressDialog.get(); }
    double GetPausedSeconds() const { return m_pausedSeconds; }
    CRoundButton& RecordButton() { return m_recordButton; }
    CRoundButton& PauseButton() { return m_pauseButton; }
    CRoundButton& ResumeButton() { return m_resumeButton; }
    CRoundButton& StopSaveButton() { return m_stopSaveButton; }
    CRoundButton& DiscardButton() { return m_discardButton; }
    const CRecorderHandOffWriter* HandOff() const { return m_handOff.get(); }
    CWebcamPreview& WebcamPreview() { return m_webcamPreview; }
    const std::vector<std::pair<std::wstring, std::wstring>>& WebcamList() const {
        return m_webcamList;
    }
    CRFVolumeSlider& LevelMeter() { return m_levelMeter; }
    CRFTextPosWnd& WebcamPicture() { return m_webcamPicture; }
    int GetLastLevel() const { return m_lastLevel; }
    int IsWebcamOpen() const { return m_webcamOpen; }
    int IsSystemAudioOn() const { return m_systemAudioOn; }
    int GetSystemAudioOption() const { return m_systemAudioOption; }
    bool IsLevelMeterRunning() const { return m_meterDevice != nullptr; }
    HWAVEIN LevelMeterDevice() const { return m_meterDevice; }
    const CRect& SavedPanelRect() const { return m_savedPanelRect; }
    int IsExpanded() const { return m_expanded; }
    // Written on the main thread, read by the sound library's thread through its callback.
    std::int32_t MicrophoneLostFlag() const { return m_microphoneLost.load(); }
    void SetRecordStateForTick(RecordState state) { m_recordState = state; }
    void SetPausedSeconds(double seconds) { m_pausedSeconds = seconds; }
    const SkinBitmap& BackgroundBitmap() const { return m_background; }
    const std::shared_ptr<CAnimationVariable>& HeightVariable() const { return m_heightVariable; }
    CAnimationManager* AnimationManager() const { return m_animation.Manager(); }

    // The application's list of monitor rectangles, in the system's order, and the primary's.
    static std::vector<CRect>& MonitorList();
    static CRect& PrimaryMonitorRect();
    // Fills both from the system (EnumDisplayMonitors); the list's contents are replaced.
    static void EnumerateMonitors();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnMove(int x, int y) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override;
    // WM_CLOSE is the panel's closing sequence, not the dialogs' Cancel.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnExpand();
    void OnCollapse();
    void OnExit();
    // The two global hotkeys as the application decoded them; a refused one is reported once in
    // a box.
    void RegisterHotkeys();
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnPaint() override;
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    LRESULT OnGetIcon(WPARAM kind, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    static BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);
    void LoadSkinBitmap(const wchar_t* file, SkinBitmap& into);
    void LoadSkinImage(const wchar_t* file, CImage& into);
    void LendSkinImages();
    void SetUpImageButton(CRoundButton& button, CImage& picture, COLORREF background,
                          const CRect& rect);
    void SetUpSwitch(CRFSwitchButton& button, const CRect& rect);
    void SetUpDeviceCombo(CRFComboBox& combo, const CRect& rect);
    void PlaceControl(CWnd& control, const CRect& rect96);
    void FillRegionChoices();
    void InitMicrophone();
    void InitWebcamList();
    void CreateLevelMeter();
    // Refills the audio device names and the microphone rows with their waveIn numbers.
    void RebuildMicrophoneRows();
    // The webcam combo's rows: the names of the webcam list, in its order.
    void FillWebcamRows();
    // A placeholder row added after the rows there are, selected, with the disabled look.
    void AddPlaceholderRow(CRFComboBox& combo, const wchar_t* key, const wchar_t* english);
    // The OK box that says why, then the switch back to off.
    void RefuseSwitch(CRFSwitchButton& button, const wchar_t* key, const wchar_t* english);
    void SetMeterLevel(int level);
    int SelectedKind() const;
    CRect NearestMonitorRect();
    void ShowSizeControls(BOOL enable);
    // One spin step of the width or height, kept within [minimum, upper], then applied.
    void StepRegionSize(int& value, int upper, int delta, int widthEdited);
    // A typed width or height, when its edit changed: an empty edit counts as 0.
    void ApplyTypedSize(int& changed, int& value, CRFNumberEdit& edit, int widthEdited);
    // Writes width and height into the edits.
    void ShowSize();
    void ToggleAnnotation(int position, int (CAnnotationOptions::*get)() const,
                          void (CAnnotationOptions::*set)(int));

    // 1. icons
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    HICON m_largeIcon = nullptr;
    // 2. audio device names
    CCaptureDeviceListOwner m_audioDevices;
    // 3. skin pictures
    SkinBitmap m_background;
    CImage m_lockImage, m_saveImage, m_discardImage, m_recordImage, m_startImage, m_pauseImage,
        m_extendImage, m_shrinkImage, m_volumeLeftImage, m_volumeRightImage;
    SkinBitmap m_comboArrow, m_switchImage, m_switchBackground, m_switchSlider;
    CImage m_cameraView;
    SkinBitmap m_timeCount, m_dialogClose, m_errorIcon, m_warningIcon, m_positionButtons,
        m_watermarkSliderLeft, m_watermarkSliderRight, m_watermarkSliderHead, m_aboutBanner;
    CBitmap m_menuChecked;
    // 4. region frame
    CRegionWnd m_regionWnd;
    CRect m_regionRect;
    // 5.
    int m_extraWidth = 0;
    int m_extraHeight = 0;
    // 6.
    int m_aspectLocked = 0;
    int m_width = 0;
    int m_height = 0;
    int m_microphoneOn = 0;
    int m_systemAudioOn = 0;
    int m_systemAudioOption = 0;
    int m_microphoneOption = 0;
    int m_webcamOpen = 0;
    std::atomic<std::int32_t> m_microphoneLost{0};
    bool m_captureEndReported = false; // the screen library's own end was shown

    // 7.
    CMenu m_menu;
    // 8. controls
    CRFComboBox m_regionChoice;
    CRFNumberEdit m_widthEdit;
    CSpinButton m_widthSpin;
    CRFNumberEdit m_heightEdit;
    CSpinButton m_heightSpin;
    CRoundButton m_aspectLockButton;
    CRFTimerStatic m_elapsedTime;
    CRoundButton m_stopSaveButton, m_discardButton, m_recordButton, m_resumeButton, m_pauseButton,
        m_expandButton, m_collapseButton;
    CRFComboBox m_webcamChoice;
    CRFVolumeSlider m_levelMeter;
    CRFComboBox m_microphoneChoice;
    CRFSwitchButton m_systemSoundSwitch, m_webcamSwitch, m_microphoneSwitch;
    CRFTextPosWnd m_webcamPicture;
    // 9.
    CString m_microphoneName;
    // 10.
    std::vector<RegionChoice> m_regionChoices;
    // 11.
    int m_captureX = 0, m_captureY = 0, m_captureWidth = 0, m_captureHeight = 0;
    // 12.
    CRect m_expandedRect, m_collapsedRect;
    // 13. the level meter's device and its two headers over one buffer
    HWAVEIN m_meterDevice = nullptr;
    std::array<WAVEHDR, 2> m_meterHeaders{};
    std::vector<char> m_meterBuffer;
    int m_lastLevel = 0;
    int m_expectMeterClose = 0;
    HDEVNOTIFY m_deviceNotification = nullptr;
    // 14. waveIn numbers of the microphone rows (see EnumerateAudioCaptureDevices)
    std::vector<int> m_waveInIds;
    int m_selectedWaveInId = -1;
    // 15. the webcam list: (name, device path)
    std::vector<std::pair<std::wstring, std::wstring>> m_webcamList;
    // 16. animation
    CAnimationObjects m_animation;
    std::shared_ptr<CAnimationVariable> m_heightVariable;
    // 17.
    int m_expanded = 1;
    RecordState m_recordState = kReady;
    double m_pausedSeconds = 0;
    // 18. the webcam preview
    CWebcamPreview m_webcamPreview;
    // The panel's rectangle taken just before it is minimised.
    CRect m_savedPanelRect;

    // The size controls.
    int m_previousWidth = 0, m_previousHeight = 0;
    int m_widthEdited = 1;
    int m_widthChanged = 0, m_heightChanged = 0;
    // The first WM_MOVE after start-up only clears this.
    int m_starting = 0;
    std::function<double()> m_elapsedSeconds;

    // The recording.
    std::unique_ptr<CTranscribe> m_session;
    std::unique_ptr<CDlgProduceProcess> m_progressDialog;
    // Milliseconds of the steady clock when the recording was paused.
    ULONGLONG m_pauseStart = 0;
    // Inside the session's own stop and save (its Save dialog may be open).
    int m_stopping = 0;
    // The hand-off block and event, from start-up to the end.
    std::unique_ptr<CRecorderHandOffWriter> m_handOff;
};

} // namespace recorder
