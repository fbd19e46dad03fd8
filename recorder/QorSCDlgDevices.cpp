// The panel's lower half: the system-sound, webcam and microphone switches and lists, the
// webcam preview, the devices that come and go, and the microphone level meter.
#include "controls/DpiScale.h"
#include "engine_api/Engine.h"
#include "platform/win/Log.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"
#include "recorder/PanelTexts.h"
#include "recorder/QorSCDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace recorder {

namespace {

// OnDeviceChange handles this event exactly like DBT_DEVICEREMOVECOMPLETE, so the removal is acted
// on at whichever of the two comes first.
constexpr WPARAM kDeviceRemovePending = 0x8003;
constexpr int kPreviewEngineModel = 1;
// Must match the top of MeterPeak's scale: a full-scale sample of -32768 gives 32768 >> 6 = 512.
constexpr int kMeterRange = 512;
// The meter sinks by this much for each buffer that is quieter than the last level. From 512 down
// to 0 takes 128 buffers, roughly 0.37 seconds at the meter's format.
constexpr int kMeterFall = 4;
// Bytes in one capture buffer: 512 / 4 bytes per frame = 128 frames, about 2.9 ms at 44100 Hz.
constexpr DWORD kMeterHalf = 512;

using namespace panel;

// The meter's format, whatever the recording's.
WAVEFORMATEX MeterFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    // For PCM the derived fields must agree with the others: the block is 2 channels * 16 bits / 8
    // = 4 bytes, and 44100 * 4 = 176400 bytes per second. Change them together, and MeterPeak too,
    // which assumes this frame layout.
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

} // namespace

// The loudest sample of a buffer of 16-bit stereo frames, as a level of 0 to 512.
int MeterPeak(const char* data, DWORD bytes) {
    int peak = 0;
    // Whole frames only: one to three bytes left at the end are skipped, and a buffer shorter than
    // four bytes gives 0.
    for (DWORD i = 0; i + 4 <= bytes; i += 4)
        for (DWORD channel = 0; channel < 4; channel += 2) {
            // The copy avoids reading a 16-bit value through a char pointer that may not be
            // aligned for it.
            std::int16_t sample = 0;
            std::memcpy(&sample, data + i + channel, 2);
            // The sample is widened to int before abs, so -32768 becomes 32768 instead of
            // overflowing 16 bits. The shift then maps 32767 to 511 and anything below 64 to 0.
            peak = std::max(peak, std::abs(static_cast<int>(sample)) >> 6);
        }
    return peak;
}

// --- start-up -----------------------------------------------------------------------------------

void CQorSCDlg::InitWebcamList() {
    // At start-up the devices are listed but none is opened: the switch stays off and the
    // placeholder is the selected row.
    m_webcamSwitch.SetState(CRFSwitchButton::kStateOff);
    if (QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(kPreviewEngineModel))
        m_webcamPreview.SetDevice(engine->GetWebcamDevice());
    m_webcamPreview.InitRenderer(m_webcamPicture.GetSafeHwnd());
    m_webcamChoice.ResetContent();
    m_webcamList.clear();
    m_webcamPreview.EnumDevices(m_webcamList);
    for (std::size_t i = 0; i < m_webcamList.size(); ++i) {
        const int row =
            m_webcamChoice.InsertString(static_cast<int>(i), m_webcamList[i].first.c_str());
        // The qualified call goes straight to the CComboBox version, whatever CRFComboBox declares
        // under the same name.
        m_webcamChoice.CComboBox::SetItemHeight(row, static_cast<UINT>(Y(18)));
    }
    // The placeholder lands behind the device rows, at index m_webcamList.size(), which
    // OnWebcamChanged rejects as out of range.
    if (m_webcamList.empty())
        AddPlaceholderRow(m_webcamChoice, L"IDS_NO_WEBCAM", L"No webcam detected");
    else
        AddPlaceholderRow(m_webcamChoice, L"IDS_NO_SELECTWEBCAM", L"No webcam selected");
}

// Can be called repeatedly: once the meter has a window, further calls do nothing.
void CQorSCDlg::CreateLevelMeter() {
    if (m_levelMeter.GetSafeHwnd())
        return;
    m_levelMeter.SetSkin(kPanelColor, m_volumeLeftImage, m_volumeRightImage, nullptr, CSize(0, 0),
                         CSize(m_volumeLeftImage.GetWidth(), m_volumeLeftImage.GetHeight()), TRUE);
    const CRect r(X(445), Y(257), X(670), Y(285));
    m_levelMeter.Create(WS_CHILD | WS_VISIBLE, r, this, kIdLevelMeter);
    m_levelMeter.SetRange(0, kMeterRange);
    m_levelMeter.SetPosition(0);
}

// --- shared steps -------------------------------------------------------------------------------

void CQorSCDlg::RebuildMicrophoneRows() {
    // Refreshes the device list first and the rows made from it second. The callers here empty
    // both the combo box and the device list beforehand, so old entries don't mix with new ones.
    m_audioDevices.RebuildCaptureDeviceList();
    EnumerateAudioCaptureDevices();
}

// A row's index must equal the device's index in m_webcamList, because OnWebcamChanged uses the
// row to look the device up. With devices A and B, B goes in first and A then pushes it down to
// row 1.
void CQorSCDlg::FillWebcamRows() {
    m_webcamChoice.ResetContent();
    // Each name goes in at row 0, the last first, so the rows keep the list's order.
    for (auto it = m_webcamList.rbegin(); it != m_webcamList.rend(); ++it)
        m_webcamChoice.InsertString(0, it->first.c_str());
}

void CQorSCDlg::AddPlaceholderRow(CRFComboBox& combo, const wchar_t* key, const wchar_t* english) {
    // Appending at the end leaves the indexes of existing device rows unchanged.
    const int row = combo.InsertString(combo.GetCount(), CaptureText(key, english));
    combo.SetCurSel(row);
    combo.SetDisabledLook(TRUE);
}

void CQorSCDlg::RefuseSwitch(CRFSwitchButton& button, const wchar_t* key, const wchar_t* english) {
    CMyMessageBox box(this);
    box.UseApplicationImages();
    box.SetText(CaptureText(key, english));
    box.SetButtonsAndIcon(CMyMessageBox::kOk, CMyMessageBox::kWarningIcon);
    box.DoModal();
    // DoModal returns once the box is closed, so the switch goes back to off after the user has
    // answered the message.
    button.SetState(CRFSwitchButton::kStateOff);
}

void CQorSCDlg::SetMeterLevel(int level) {
    if (m_levelMeter.GetSafeHwnd())
        m_levelMeter.SetPosition(level);
    // Kept even while the meter has no window, since OnWimData computes the next fall from it.
    m_lastLevel = level;
}

// --- switches and lists -------------------------------------------------------------------------

void CQorSCDlg::OnSystemAudioSwitch() {
    const int on = m_systemSoundSwitch.GetState() == CRFSwitchButton::kStateOn ? 1 : 0;
    m_systemAudioOn = on;
    // This is the value MakeSession hands to the session and OnClose stores in the options.
    m_systemAudioOption = on;
}

void CQorSCDlg::OnMicrophoneSwitch() {
    if (m_microphoneSwitch.GetState() != CRFSwitchButton::kStateOn) {
        // No expected-close mark is needed here: the switch already reads off, and OnWimClose
        // ignores a close in that state.
        StopLevelMeter();
        AddPlaceholderRow(m_microphoneChoice, L"IDS_NO_SELECTMIRCROPHONE",
                          L"No microphone selected");
        m_microphoneOn = 0;
        m_microphoneOption = 0;
        // Also clears m_lastLevel, so the next meter doesn't begin by falling from an old level.
        SetMeterLevel(0);
        return;
    }
    // The devices are listed afresh at each switch-on, because OnDeviceChange ignores arrivals and
    // removals while the switch is off.
    m_microphoneChoice.ResetContent();
    m_audioDevices.GetCaptureDevices().clear();
    RebuildMicrophoneRows();
    // Both must hold something: the rows are what the user picks from, and front() below needs a
    // non-empty id list.
    if (m_microphoneChoice.GetCount() == 0 || m_waveInIds.empty()) {
        m_microphoneChoice.ResetContent();
        AddPlaceholderRow(m_microphoneChoice, L"IDS_NO_MIRCROPHONE", L"No microphone detected");
        RefuseSwitch(m_microphoneSwitch, L"IDS_NO_MIRCROPHONE", L"No microphone detected");
        return;
    }
    // The first id belongs to row 0, the row selected below once the meter has opened the device.
    m_selectedWaveInId = m_waveInIds.front();
    if (!StartLevelMeter()) {
        RefuseSwitch(m_microphoneSwitch, L"IDS_MICROPHONE_INVALID",
                     L"Selected microphone is invalid");
        return;
    }
    m_microphoneChoice.SetDisabledLook(FALSE);
    m_microphoneChoice.SetCurSel(0);
    m_microphoneOn = 1;
    m_microphoneOption = 1;
}

void CQorSCDlg::OnMicrophoneChanged() {
    const int row = m_microphoneChoice.GetCurSel();
    // Covers both no selection (CB_ERR is negative) and a placeholder row that has no id behind
    // it.
    if (row < 0 || static_cast<std::size_t>(row) >= m_waveInIds.size())
        return;
    const int id = m_waveInIds[static_cast<std::size_t>(row)];
    if (id == m_selectedWaveInId)
        return;
    // Set before the stop: the switch is still on, so without this mark OnWimClose would take the
    // close for a lost microphone and turn the switch off.
    m_expectMeterClose = 1;
    m_selectedWaveInId = id;
    StopLevelMeter();
    StartLevelMeter();
}

void CQorSCDlg::OnWebcamSwitch() {
    const bool on = m_webcamSwitch.GetState() == CRFSwitchButton::kStateOn;
    // Both branches also test m_webcamOpen, so a repeated notification for the same position
    // neither opens the device twice nor stops it twice.
    if (on && !m_webcamOpen) {
        m_webcamChoice.ResetContent();
        m_webcamList.clear();
        m_webcamPreview.EnumDevices(m_webcamList);
        if (m_webcamList.empty()) {
            AddPlaceholderRow(m_webcamChoice, L"IDS_NO_WEBCAM", L"No webcam detected");
            RefuseSwitch(m_webcamSwitch, L"IDS_NO_WEBCAM", L"No webcam detected");
            return;
        }
        FillWebcamRows();
        // Needed at each switch-on, since switching off shuts the renderer down.
        m_webcamPreview.InitRenderer(m_webcamPicture.GetSafeHwnd());
        if (!m_webcamPreview.OpenDevice(m_webcamList.front().second,
                                        m_webcamPicture.GetSafeHwnd())) {
            RefuseSwitch(m_webcamSwitch, L"IDS_WEBCAM_INVALID", L"Selected webcam is invalid");
            return;
        }
        m_webcamChoice.SetDisabledLook(FALSE);
        m_webcamChoice.SetCurSel(0);
        // Set last, after the device has opened; a refused webcam therefore isn't passed on to the
        // recording by MakeSession.
        m_webcamOpen = 1;
    } else if (!on && m_webcamOpen) {
        m_webcamPreview.Stop();
        m_webcamPreview.ShutdownRenderer();
        AddPlaceholderRow(m_webcamChoice, L"IDS_NO_SELECTWEBCAM", L"No webcam selected");
        m_webcamOpen = 0;
    }
}

void CQorSCDlg::OnWebcamChanged() {
    const int row = m_webcamChoice.GetCurSel();
    if (row < 0 || static_cast<std::size_t>(row) >= m_webcamList.size())
        return;
    // The first half of each pair is the text shown, the second is what OpenDevice takes.
    const std::wstring& chosen = m_webcamList[static_cast<std::size_t>(row)].second;
    std::wstring current;
    // Nothing to do when no device is open or the chosen one already is, compared without regard
    // to case. Reopening the same device would only interrupt the preview.
    if (!m_webcamPreview.GetOpenDevice(current) ||
        CString(current.c_str()).CompareNoCase(chosen.c_str()) == 0)
        return;
    m_webcamPreview.Stop();
    if (!m_webcamPreview.OpenDevice(chosen, m_webcamPicture.GetSafeHwnd()))
        m_webcamPreview.Stop();
}

LRESULT CQorSCDlg::OnWebcamLost(WPARAM, LPARAM) {
    m_webcamPreview.Stop();
    m_webcamPreview.ShutdownRenderer();
    Invalidate();
    m_webcamList.clear();
    // Listed again to learn what is left, which decides between the two placeholder texts.
    m_webcamPreview.EnumDevices(m_webcamList);
    if (!m_webcamList.empty())
        AddPlaceholderRow(m_webcamChoice, L"IDS_NO_SELECTWEBCAM", L"No webcam selected");
    else
        AddPlaceholderRow(m_webcamChoice, L"IDS_NO_WEBCAM", L"No webcam detected");
    m_webcamSwitch.SetState(CRFSwitchButton::kStateOff);
    // Together with the switch going off, this lets the next switch-on take the opening branch of
    // OnWebcamSwitch.
    m_webcamOpen = 0;
    return 0;
}

// --- devices coming and going -------------------------------------------------------------------

LRESULT CQorSCDlg::OnDeviceChange(WPARAM event, LPARAM data) {
    if (m_microphoneSwitch.GetState() != CRFSwitchButton::kStateOn)
        return TRUE;
    if (event == DBT_DEVICEARRIVAL) {
        // During a running recording a new device leaves the list and its selection alone; in the
        // other states the list is rebuilt.
        if (m_recordState != kRecording)
            RefreshMicrophoneList();
        return TRUE;
    }
    if (event != kDeviceRemovePending && event != DBT_DEVICEREMOVECOMPLETE)
        return TRUE;
    const std::vector<CaptureDeviceEntry>& microphones = m_audioDevices.GetCaptureDevices();
    if (microphones.empty())
        return TRUE;
    // The selected row's text identifies the microphone in use; removals of other devices end in
    // one of the breaks below without effect.
    CString current;
    if (m_microphoneChoice.GetCurSel() >= 0)
        m_microphoneChoice.GetLBText(m_microphoneChoice.GetCurSel(), current);
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(data);
    for (const CaptureDeviceEntry& entry : microphones) {
        if (entry.description != current)
            continue;
        // The type is checked before dbcc_name is read, because other device types carry a
        // different structure behind the same header.
        if (!broadcast || broadcast->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
            break;
        // Find returns -1 when the device's GUID text is not in the interface name: some other
        // device went away.
        if (CString(broadcast->dbcc_name).Find(entry.guidText) < 0)
            break;
        const bool recording = m_recordState == kRecording;
        if (recording)
            m_microphoneLost = 1;
        // This clears the vector that microphones and entry refer to, so neither may be used
        // afterwards and the loop has to end with the break below.
        RefreshMicrophoneList();
        // The 1 marks the microphone as lost: cancelling the Save dialog then drops the recording
        // instead of continuing it.
        if (recording)
            StopAndSave(1);
        break;
    }
    return TRUE;
}

void CQorSCDlg::RefreshMicrophoneList() {
    m_audioDevices.GetCaptureDevices().clear();
    m_microphoneChoice.ResetContent();
    RebuildMicrophoneRows();
    const int rows = m_microphoneChoice.GetCount();
    if (rows == 0) {
        AddPlaceholderRow(m_microphoneChoice, L"IDS_NO_MIRCROPHONE", L"No microphone detected");
        m_microphoneSwitch.SetState(CRFSwitchButton::kStateOff);
        m_microphoneOn = 0;
        m_microphoneOption = 0;
        return;
    }
    for (int row = 0; row < rows; ++row)
        m_microphoneChoice.CComboBox::SetItemHeight(row, static_cast<UINT>(Y(20)));
    // FindString matches beginnings of rows without regard to case, starts after row 0 and wraps
    // round, so row 0 is tried last.
    int chosen =
        m_microphoneName.IsEmpty() ? CB_ERR : m_microphoneChoice.FindString(0, m_microphoneName);
    // When the remembered microphone is gone or none was remembered, the first row takes over and
    // its name becomes the remembered one.
    if (chosen == CB_ERR) {
        chosen = 0;
        m_microphoneChoice.GetLBText(0, m_microphoneName);
    }
    m_microphoneChoice.SetCurSel(chosen);
    m_microphoneChoice.SetDisabledLook(FALSE);
}

// --- the level meter ----------------------------------------------------------------------------

bool CQorSCDlg::StartLevelMeter() {
    // One device at most: a running meter is stopped first, and its close is expected.
    if (m_meterDevice) {
        m_expectMeterClose = 1;
        StopLevelMeter();
    }
    // Old headers still carry flags from their last use, and waveInPrepareHeader expects them
    // cleared.
    m_meterHeaders = {};
    const WAVEFORMATEX format = MeterFormat();
    // With CALLBACK_WINDOW the results arrive as messages to this window, so OnWimData and
    // OnWimClose run on the window's own thread.
    if (waveInOpen(&m_meterDevice, static_cast<UINT>(m_selectedWaveInId), &format,
                   reinterpret_cast<DWORD_PTR>(m_hWnd), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        LogWarning("recorder", "the level meter cannot open microphone %d", m_selectedWaveInId);
        // A null handle is how the other methods know that no meter is running.
        m_meterDevice = nullptr;
        return false;
    }
    // One block of 1024 bytes shared by the headers: header 0 uses bytes 0 to 511 and header 1
    // bytes 512 to 1023. It must not be resized while the device holds the headers, and there must
    // be no more than two of them.
    m_meterBuffer.assign(2 * kMeterHalf, 0);
    for (std::size_t i = 0; i < m_meterHeaders.size(); ++i) {
        m_meterHeaders[i].lpData = m_meterBuffer.data() + i * kMeterHalf;
        m_meterHeaders[i].dwBufferLength = kMeterHalf;
    }
    bool ok = true;
    // Each header is prepared before it is queued, and after the first failure the && chain makes
    // no further calls.
    for (WAVEHDR& header : m_meterHeaders)
        ok = ok &&
             waveInPrepareHeader(m_meterDevice, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
             waveInAddBuffer(m_meterDevice, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    ok = ok && waveInStart(m_meterDevice) == MMSYSERR_NOERROR;
    if (!ok) {
        LogWarning("recorder", "the level meter cannot record from microphone %d",
                   m_selectedWaveInId);
        // Also cleans up a half-finished start: unpreparing a header that was not prepared does no
        // harm.
        StopLevelMeter();
        return false;
    }
    return true;
}

void CQorSCDlg::StopLevelMeter() {
    if (!m_meterDevice)
        return;
    // The order matters. The reset hands back queued buffers, without which unpreparing and
    // closing would fail as still in use; the memory is released last because the headers point
    // into it.
    waveInReset(m_meterDevice);
    for (WAVEHDR& header : m_meterHeaders)
        waveInUnprepareHeader(m_meterDevice, &header, sizeof(WAVEHDR));
    waveInClose(m_meterDevice);
    m_meterDevice = nullptr;
    m_meterBuffer.clear();
}

LRESULT CQorSCDlg::OnWimData(WPARAM device, LPARAM data) {
    auto* header = reinterpret_cast<WAVEHDR*>(data);
    if (!header)
        return 0;
    int level = 0;
    if (header->dwBytesRecorded != 0) {
        const int peak = MeterPeak(header->lpData, header->dwBytesRecorded);
        // The level rises at once but falls in steps: after 100, a peak of 300 shows 300, while a
        // peak of 40 shows 96. From 2 it stops at 0 rather than going negative.
        level = peak < m_lastLevel ? std::max(m_lastLevel - kMeterFall, 0) : peak;
    }
    // Capture must never starve: the buffer goes back before the slider is touched.
    waveInAddBuffer(reinterpret_cast<HWAVEIN>(device), header, sizeof(WAVEHDR));
    // A buffer that arrives after switching off must not move the meter away from the 0 that
    // OnMicrophoneSwitch has set.
    if (m_microphoneSwitch.GetState() == CRFSwitchButton::kStateOn)
        SetMeterLevel(level);
    return 0;
}

LRESULT CQorSCDlg::OnWimClose(WPARAM, LPARAM) {
    // The mark is good for one close, made by the panel itself when it changes devices or restarts
    // the meter.
    if (m_expectMeterClose) {
        m_expectMeterClose = 0;
        return 0;
    }
    if (m_microphoneSwitch.GetState() != CRFSwitchButton::kStateOn)
        return 0;
    // The microphone went away.
    StopLevelMeter();
    m_microphoneChoice.ResetContent();
    m_audioDevices.GetCaptureDevices().clear();
    RebuildMicrophoneRows();
    if (m_microphoneChoice.GetCount() == 0)
        AddPlaceholderRow(m_microphoneChoice, L"IDS_NO_MIRCROPHONE", L"No microphone detected");
    else
        AddPlaceholderRow(m_microphoneChoice, L"IDS_NO_SELECTMIRCROPHONE",
                          L"No microphone selected");
    // The option is cleared along with the switch, so the next recording isn't set up with the
    // vanished microphone.
    m_microphoneOn = 0;
    m_microphoneOption = 0;
    m_microphoneSwitch.SetState(CRFSwitchButton::kStateOff);
    return 0;
}

} // namespace recorder
