// CAudioRecorderLibrarySubWnd: the audio recorder pane. It lists the microphones, shows the live
// level of the selected one, records it into a WAV file through the sound capture library
// (loaded for each recording), counts the elapsed time, and after each recording asks where to
// save the file, puts it there and imports it into the media bin. Main thread only; the level
// meter runs on a thread of its own and the capture library on its own threads.
#pragma once

#include "capture/CaptureRecord.h"
#include "controls/RFButton.h"
#include "controls/RFComboBox.h"
#include "controls/RFTimerStatic.h"
#include "controls/RFVolumeSlider.h"
#include "controls/RoundButton.h"
#include "library/AudioRecorderLevelMeter.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Module.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CCaptureDeviceListOwner;
struct CaptureDeviceEntry;
// The piece of the device list the DirectSound enumeration fills.
using DirectSoundDevicePair = CaptureDeviceEntry;

// Entry i of the device box is recorded from wave-in device i of the table; it grows with the box.
using DeviceIdTable = std::vector<int>;

inline constexpr UINT kAudioRecorderPaneId = 2081;
inline constexpr UINT kAudioRecorderDeviceBoxId = 2082;
inline constexpr UINT kAudioRecorderRefreshId = 2083;
inline constexpr UINT kAudioRecorderLevelBarId = 2085;
inline constexpr UINT kAudioRecorderStartId = 2086;
inline constexpr UINT kAudioRecorderStopId = 2087;
inline constexpr UINT kAudioRecorderTimerTextId = 2088;
inline constexpr UINT_PTR kAudioRecorderTimerId = 1;
// A device arrival, and a removal pending or complete.
inline constexpr WPARAM kDeviceArrival = 0x8000;
inline constexpr WPARAM kDeviceRemovePending = 0x8003;
inline constexpr WPARAM kDeviceRemoveComplete = 0x8004;

class CAudioRecorderLibrarySubWnd : public CWnd {
public:
    CAudioRecorderLibrarySubWnd();
    ~CAudioRecorderLibrarySubWnd() override;

    // Where the sound capture library is loaded from: the program folder unless a test says
    // otherwise; empty restores it.
    static void SetLibraryFolder(const std::wstring& folder);

    void RefreshDeviceList();
    void OnRefresh();
    bool StartRecording();
    void OnStart();
    void OnStop();
    void OnDeviceChange(WPARAM event, LPARAM data);
    void OnDeviceSelected();
    bool OpenLevelMeter();
    void CloseLevelMeter();
    // The application closes: the timer and the meter thread end, a recording is stopped and
    // saved as the stop command does.
    void Shutdown();
    // The capture library's question whether the recording device went away.
    static int32_t IsDeviceLost(int32_t* out, void* context);

    bool IsRecording() const { return m_recording != 0; }
    int GetUpperShortfall() const { return m_upperShortfall; }
    int GetSelectedDeviceId() const { return m_selectedDeviceId; }
    const CString& GetRememberedDevice() const { return m_rememberedDevice; }
    const CString& GetLastSavedPath() const { return m_lastSavedPath; }
    const DeviceIdTable& GetDeviceIdTable() const { return m_deviceIdTable; }
    const RecorderSettingsRecord& GetSettingsRecord() const { return m_record; }
    const CLevelMeterThread& GetLevelMeter() const { return m_levelMeter; }
    bool IsLibraryLoaded() const { return m_library != nullptr; }
    CRFTimerStatic& GetTimerText() { return m_timerText; }
    CRFComboBox& GetDeviceBox() { return m_deviceBox; }
    CRFVolumeSlider& GetLevelBar() { return m_levelBar; }
    CRoundButton& GetStartButton() { return m_startButton; }
    CRoundButton& GetStopButton() { return m_stopButton; }
    CRFButton& GetRefreshButton() { return m_refreshButton; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct CaptureLibrary;

    void CreateControls();
    void Layout();
    void EnumerateInputDevices();
    void ShowInvalidState();
    // The text as the box's one entry, the box and the start and stop looks disabled.
    void ShowOnlyText(const CString& text);
    void SetRecordingControls(bool recording);
    void FillRecord();
    void FillAudioBlock(RecorderAudioBlock& block) const;
    // Puts the recording in place of the target and imports it; false (with a message saying
    // why) when the target is left as it was and the recording must be kept.
    bool SaveRecordingTo(const CString& temporary, const CString& target);
    void UnloadLibrary();
    LRESULT OnLevel(WPARAM level);
    void OnButtonHover(CRFButton* button);
    void OnButtonLeave();
    // The device-box text's capture pair; null when none has that description.
    const DirectSoundDevicePair* RecordingDevicePair() const;

    CString m_lastSavedPath;
    // Kept apart so that this header names no sound-system type.
    std::unique_ptr<CCaptureDeviceListOwner> m_directSoundDevices;
    BLENDFUNCTION m_deviceIconBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    CFont m_timerFont;
    CString m_rememberedDevice;
    CRFTimerStatic m_timerText;
    CRFComboBox m_deviceBox;
    CRFVolumeSlider m_levelBar;
    CRoundButton m_startButton;
    CRoundButton m_stopButton;
    CRFButton m_refreshButton;
    CRect m_levelBarRect{0, 0, 0, 0};
    CRect m_deviceBoxRect{0, 0, 0, 0};
    int m_selectedDeviceId = -1;
    DeviceIdTable m_deviceIdTable;
    RecorderSettingsRecord m_record{};
    std::unique_ptr<RecorderAudioBlock> m_audioBlock;
    // The texts the record points to.
    std::u16string m_recordFolder;
    const std::u16string m_emptyText;
    int m_channels = 2;
    int m_bitsPerSample = 16;
    int m_samplesPerSecond = 44100;
    HMODULE m_library = nullptr;
    std::unique_ptr<CaptureLibrary> m_entries;
    int m_upperShortfall = 0;
    int m_minutes = 0;
    int m_seconds = 0;
    int m_hundredths = 0;
    int m_recording = 0;
    // Written here, read by the capture library's threads.
    std::atomic<int32_t> m_deviceLost{0};
    CLevelMeterThread m_levelMeter;
};
