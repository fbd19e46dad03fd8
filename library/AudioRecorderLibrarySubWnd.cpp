/*
 * Runs the pane that records a microphone to a wave file with a capture library loaded at run
 * time. Filling the device box also picks a device id and opens the level monitor on it; the
 * monitor's thread posts its levels back to the window. Starting loads the library, hands it a
 * settings record full of borrowed pointers and starts the timer. Stopping halts the capture, asks
 * for a target, waits for the library, then copies or deletes the temporary file. The library
 * stays loaded until its file name has been copied out.
 */
#include "library/AudioRecorderLibrarySubWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "editing/AppShellServices.h"
#include "library/CaptureDevices.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/win/FileReplace.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "playback/PlaybackRange.h"
#include "settings/AdvancedOptions.h"
#include "settings/AudioRecorderOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <algorithm>
#include <filesystem>
#include <string>

// The five entry points of the loaded capture library. They point into m_library, so this object
// must go before the library is freed, and it is stored in m_entries only once all five were
// found. A non-null m_entries therefore means that each pointer can be called without a check.
struct CAudioRecorderLibrarySubWnd::CaptureLibrary {
    RecorderInitProc init = nullptr;
    RecorderStepProc start = nullptr;
    RecorderStepProc pause = nullptr;
    RecorderStepProc stop = nullptr;
    RecorderStepProc wait = nullptr;
};

namespace {

constexpr const char* kLog = "library";

// One setting shared by all panes. As a function-local static it is built on first use, so
// SetLibraryFolder may be called before any pane exists.
std::wstring& LibraryFolderSetting() {
    static std::wstring folder;
    return folder;
}

// An empty setting stands for the program's own folder. It is read at each start of a recording,
// so a changed folder counts from the next start.
std::wstring LibraryFolder() {
    return LibraryFolderSetting().empty() ? GetProgramFolder() : LibraryFolderSetting();
}

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"LibraryAudioRecorder", id, english);
}

// The program's own temporary folder, also when the user chose another one.
CString DefaultAppDataFolder() {
    return CAdvancedOptions::DefaultTempFolder();
}

// The separator is added only when the base folder does not end in one: both "/tmp/x" and
// "/tmp/x/" give "/tmp/x/AudioRecorderTemp". The result has no slash at its end. The folder is not
// created here; StartRecording does that.
CString RecordingFolder() {
    CString folder = DefaultAppDataFolder();
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'/')
        folder += L"/";
    return folder + L"AudioRecorderTemp";
}

// Lends the string's own buffer as the 16-bit units the record wants. The pointer holds only while
// the string lives and is not changed, so the records are given members here, not temporaries.
const uint16_t* Units(const std::u16string& text) {
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

// Copies the library's zero-terminated 16-bit text into a string of our own, converting it because
// wchar_t may be wider than 16 bits. Null gives an empty string, which the callers take as "no
// recording file was named".
CString FromUnits(const uint16_t* text) {
    if (!text)
        return CString();
    std::u16string_view units(reinterpret_cast<const char16_t*>(text));
    return CString(Utf16ToWide(units).c_str());
}

// Gives the path up to its last slash: "/home/a.wav" has it at 5 and gives "/home". Without a
// slash, or with the only one at index 0, the result is empty, and OnStop then passes no initial
// folder to the dialog.
CString FolderOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash > 0 ? path.Left(slash) : CString();
}

// remove() returns false without an error when the file is not there, so a recording that was
// never written passes silently and only a real failure is logged.
void DeleteRecording(const CString& path) {
    std::error_code error;
    if (!std::filesystem::remove(NativePath(std::wstring_view(path.GetString())), error) && error)
        LogWarning(kLog, "audio recorder: cannot delete %ls: %s", path.GetString(),
                   error.message().c_str());
}

// Modal: it returns after the user has answered. The answer is not passed on, so the choice of
// buttons changes nothing in what the caller does next.
void ShowWarning(const CString& text, int buttons) {
    CCustomMsgBox box(nullptr);
    box.m_strCaption = kProductName;
    box.m_strText = text;
    box.m_nButtonSet = buttons;
    if (CThemeImage* icon = CUITheme::GetMsgWarningImage())
        box.m_hIconBitmap = icon->GetBitmap();
    box.DoModal();
}

} // namespace

void CAudioRecorderLibrarySubWnd::SetLibraryFolder(const std::wstring& folder) {
    LibraryFolderSetting() = folder;
}

CAudioRecorderLibrarySubWnd::CAudioRecorderLibrarySubWnd()
    : m_directSoundDevices(std::make_unique<CCaptureDeviceListOwner>()) {
    m_deviceIconBlend = kControlBlend;
    m_timerFont.CreateFont(CDpiScale::ScaleY(30), CDpiScale::ScaleX(12), 0, 0, 0, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                           PROOF_QUALITY, DEFAULT_PITCH, L"Tahoma");
    // The record starts out complete, with each text pointer set. StartRecording later replaces
    // only the folder, audio and callback fields.
    FillRecord();
    // The format is read once, when the pane is built. FillAudioBlock copies these members into
    // each new block.
    const AudioRecorderFormat format = ReadAudioRecorderFormat();
    m_channels = format.channels;
    m_bitsPerSample = format.bitsPerSample;
    m_samplesPerSecond = format.samplesPerSecond;
}

CAudioRecorderLibrarySubWnd::~CAudioRecorderLibrarySubWnd() {
    m_levelMeter.End();
    UnloadLibrary();
}

// Resets the whole record, then gives the text fields a valid pointer instead of null. They borrow
// m_emptyText, so that member must live as long as the record and must not be changed.
void CAudioRecorderLibrarySubWnd::FillRecord() {
    m_record = RecorderSettingsRecord{};
    m_record.tempFolder = Units(m_emptyText);
    m_record.targetPath = Units(m_emptyText);
    m_record.thirdString = Units(m_emptyText);
    m_record.webcamSizePercent = 10;
    m_record.webcamPosition = 9;
    m_record.caption.position = 1;
    m_record.caption.text = Units(m_emptyText);
    m_record.caption.textColor = 0xFF00;
    m_record.watermark.position = 1;
    m_record.watermark.opacity = 100;
    m_record.watermark.imagePath = Units(m_emptyText);
    m_record.timeStamp.position = 1;
    m_record.timeStamp.textColor = 0xFF00;
}

// Assigning a fresh block first clears whatever is not set below, including the file name the
// library fills in. The microphone's id is left to StartRecording, since it depends on the
// selection at that moment.
void CAudioRecorderLibrarySubWnd::FillAudioBlock(RecorderAudioBlock& block) const {
    block = RecorderAudioBlock{};
    block.channels = m_channels;
    block.bitsPerSample = m_bitsPerSample;
    block.samplesPerSecond = m_samplesPerSecond;
    block.constant10 = 100;
    block.constant14 = 0;
    block.constant18 = 1;
    // Only the microphone is recorded; the system's own sound stays out.
    block.recordSystemSound = 0;
    block.recordMicrophone = 1;
}

// --- window ------------------------------------------------------------------------------------

int CAudioRecorderLibrarySubWnd::OnCreate(LPCREATESTRUCT cs) {
    // The thread must run before RefreshDeviceList, which opens the monitor on it. Without a
    // thread the open fails and the pane would show the microphone as invalid. The controls come
    // in between because the list is filled into the device box.
    m_levelMeter.Start(GetSafeHwnd());
    CreateControls();
    RefreshDeviceList();
    return CWnd::OnCreate(cs);
}

void CAudioRecorderLibrarySubWnd::OnDestroy() {
    KillTimer(kAudioRecorderTimerId);
    // Ends the thread while the window still exists, since its levels are posted to this window.
    // An open monitor is closed by the thread on its way out.
    m_levelMeter.End();
    // Destroyed without Shutdown while recording: the recording cannot be offered for saving.
    if (m_recording && m_entries) {
        LogWarning(kLog, "audio recorder: the pane goes while recording; the recording is dropped");
        // The same teardown order as in OnStop, without the dialog: stop, wait until the library
        // is done with the file, copy the file's name, delete the file, and only then drop the
        // block and unload the library.
        m_recording = 0;
        m_entries->stop();
        m_entries->wait();
        const CString temporary =
            m_audioBlock ? FromUnits(m_audioBlock->microphoneFile) : CString();
        if (!temporary.IsEmpty())
            DeleteRecording(temporary);
        m_audioBlock.reset();
        m_record.sound = nullptr;
    }
    UnloadLibrary();
    CWnd::OnDestroy();
}

// Each control is made only when it has no window yet, so a second call fills in just what is
// missing. A failure is logged and the others are still made. All start with an empty rectangle
// and get their place from Layout.
void CAudioRecorderLibrarySubWnd::CreateControls() {
    const CRect none(0, 0, 0, 0);
    if (!m_timerText.GetSafeHwnd()) {
        if (m_timerText.Create(L"00:00:00", WS_CHILD | WS_VISIBLE | SS_CENTER, none, this,
                               kAudioRecorderTimerTextId)) {
            m_timerText.SetText(L"00:00:00");
            m_timerText.SetFont(&m_timerFont);
            m_timerText.SetBkColor(CUITheme::GetColor073());
            m_timerText.SetTextColor(CUITheme::GetColor075());
        } else {
            LogError(kLog, "audio recorder: the timer text could not be made");
        }
    }
    if (!m_levelBar.GetSafeHwnd()) {
        const StripImage left = StripImage::Of(CUITheme::GetAudioRecorderVolumeLeftImage());
        const StripImage right = StripImage::Of(CUITheme::GetAudioRecorderVolumeRightImage());
        m_levelBar.SetSkin(CUITheme::GetColor054(), left.bitmap, right.bitmap, nullptr, CSize(0, 0),
                           left.size, TRUE);
        if (m_levelBar.Create(WS_CHILD | WS_VISIBLE, none, this, kAudioRecorderLevelBarId)) {
            m_levelBar.SetRange(0, kLevelMeterRange);
            m_levelBar.SetPosition(0);
        } else {
            LogError(kLog, "audio recorder: the level bar could not be made");
        }
    }
    if (!m_deviceBox.GetSafeHwnd()) {
        if (m_deviceBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN |
                                   CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                               none, this, kAudioRecorderDeviceBoxId)) {
            m_deviceBox.SetEditReadOnly();
            const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
            m_deviceBox.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
            // Index -1 sets the height of the closed box's own field; the heights of the list
            // entries are set in RefreshDeviceList, once there are entries.
            m_deviceBox.CComboBox::SetItemHeight(-1, static_cast<UINT>(CDpiScale::ScaleY(20)));
        } else {
            LogError(kLog, "audio recorder: the device box could not be made");
        }
    }
    if (!m_refreshButton.GetSafeHwnd()) {
        if (m_refreshButton.Create(L"Refresh", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this,
                                   kAudioRecorderRefreshId)) {
            const StripImage strip = StripImage::Of(CUITheme::GetAudioRecorderRefreshImage());
            m_refreshButton.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                                     CUITheme::GetColor020(), CUITheme::GetColor049(),
                                     CUITheme::GetColor051(), CUITheme::GetColor050(),
                                     CUITheme::GetColor052(),
                                     Text(L"IDS_LIBRARY_AUDIO_RECORDER_REFRESH", L"Refresh"));
        } else {
            LogError(kLog, "audio recorder: the Refresh button could not be made");
        }
    }
    // Makes one of the two round buttons. Both start with the disabled look, which
    // RefreshDeviceList lifts when a microphone is listed. The visible argument is WS_VISIBLE for
    // Start and 0 for Stop, because the two share one place and only one of them is to be seen.
    const auto round = [&](CRoundButton& button, UINT id, DWORD visible, CThemeImage* image,
                           const CString& label) {
        if (button.GetSafeHwnd())
            return;
        if (!button.Create(L"", WS_CHILD | visible | BS_OWNERDRAW, none, this, id)) {
            LogError(kLog, "audio recorder: the button %u could not be made", id);
            return;
        }
        const StripImage strip = StripImage::Of(image);
        button.SetImage(FALSE, strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                        CUITheme::GetColor020(), label, 0);
        button.SetTextFont(400, 17);
        button.SetEnabledLook(FALSE);
    };
    round(m_startButton, kAudioRecorderStartId, WS_VISIBLE, CUITheme::GetAudioRecorderRecordImage(),
          Text(L"IDS_LIBRARY_AUDIO_RECORDER_START", L"Start Audio Recorder"));
    round(m_stopButton, kAudioRecorderStopId, 0, CUITheme::GetAudioRecorderStopImage(),
          Text(L"IDS_LIBRARY_AUDIO_RECORDER_STOP", L"Stop Audio Recorder"));
}

void CAudioRecorderLibrarySubWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // An empty client area, as when the window is minimized, keeps the last layout instead of
    // squeezing the controls into nothing.
    if (client.IsRectEmpty())
        return;
    // How many pixels the client lacks for the upper part (130) and the lower part (132) at full
    // size. Unscaled, a client 200 high lacks 62, so the upper part shrinks to 68 and everything
    // below moves up by 62. From 262 on the shortfall is 0. Layout and OnPaint both use it and
    // must stay in step.
    m_upperShortfall =
        std::max(0, CDpiScale::ScaleYByStep(130) + CDpiScale::ScaleYByStep(132) - client.Height());
    Layout();
    UpdateWindow();
}

// Stacks the controls from top to bottom, each placed from the one above. Unscaled and without
// shortfall: the timer starts at 1 + (130 - 40) / 2 = 46, the level bar spans 140 to 162, the
// device box 172 to 192 and the round button starts at 216. The two rectangles are kept as members
// because OnPaint places the device icon and the lower line by them.
void CAudioRecorderLibrarySubWnd::Layout() {
    CRect client;
    GetClientRect(&client);
    const int upper = CDpiScale::ScaleYByStep(130) - m_upperShortfall;
    const int timerWidth = CDpiScale::ScaleX(114);
    const int timerHeight = CDpiScale::ScaleY(40);
    if (m_timerText.GetSafeHwnd())
        m_timerText.MoveWindow((client.Width() - timerWidth) / 2, 1 + (upper - timerHeight) / 2,
                               timerWidth, timerHeight, TRUE);
    const int meterTop = CDpiScale::ScaleYByStep(130) + CDpiScale::ScaleY(10) - m_upperShortfall;
    m_levelBarRect = CRect(CDpiScale::ScaleX(8), meterTop, client.right - CDpiScale::ScaleX(8),
                           meterTop + CDpiScale::ScaleY(22));
    if (m_levelBar.GetSafeHwnd())
        m_levelBar.MoveWindow(&m_levelBarRect, TRUE);
    const int boxTop = m_levelBarRect.bottom + CDpiScale::ScaleY(10);
    // The box is drawn in by 25 on the left, where OnPaint puts the device icon, and by 29 on the
    // right, which holds the gap of 3 and the Refresh button's width of 26.
    m_deviceBoxRect =
        CRect(m_levelBarRect.left + CDpiScale::ScaleX(25), boxTop,
              m_levelBarRect.right - CDpiScale::ScaleX(29), boxTop + CDpiScale::ScaleY(20));
    if (m_deviceBox.GetSafeHwnd())
        m_deviceBox.MoveWindow(&m_deviceBoxRect, TRUE);
    if (m_refreshButton.GetSafeHwnd())
        m_refreshButton.MoveWindow(m_deviceBoxRect.right + CDpiScale::ScaleX(3), boxTop,
                                   CDpiScale::ScaleX(26), CDpiScale::ScaleY(26), TRUE);
    // Start and Stop are centred on the same spot; SetRecordingControls decides which one shows.
    for (CRoundButton* button : {&m_startButton, &m_stopButton}) {
        if (!button->GetSafeHwnd())
            continue;
        const int w = button->GetFrameWidth();
        button->MoveWindow((client.Width() - w) / 2, m_deviceBoxRect.bottom + CDpiScale::ScaleY(24),
                           w, button->GetFrameHeight(), TRUE);
    }
}

// Paints what is not a child window: the backgrounds, the two pictures beside the timer, the
// device icon and the two dividing lines. All of it goes to a memory picture first and reaches the
// screen in Flush, so the fills do not flicker.
void CAudioRecorderLibrarySubWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(&client, CUITheme::GetColor040());
    const int upper = CDpiScale::ScaleYByStep(130) - m_upperShortfall;
    dc.FillSolidRect(CRect(0, 1, client.right, 1 + upper), CUITheme::GetColor073());
    const StripImage left = StripImage::Of(CUITheme::GetAudioRecorderCDLeftImage());
    const StripImage right = StripImage::Of(CUITheme::GetAudioRecorderCDRightImage());
    // A picture is left out when the shrunken upper part is lower than the picture, as it would
    // otherwise run over the dividing line.
    if (left.bitmap && upper >= left.FrameHeight())
        left.DrawFrame(dc, 0, 0, 1 + (upper - left.FrameHeight()) / 2, kControlBlend);
    if (right.bitmap && upper >= right.FrameHeight())
        right.DrawFrame(dc, 0, client.right - right.FrameWidth(),
                        1 + (upper - right.FrameHeight()) / 2, kControlBlend);
    const int line = CDpiScale::ScaleYByStep(1);
    dc.FillSolidRect(CRect(0, 1 + upper, client.right, 1 + upper + line), CUITheme::GetColor027());
    const StripImage device = StripImage::Of(CUITheme::GetAudioRecorderDeviceImage());
    const int iconTop = m_levelBarRect.bottom + CDpiScale::ScaleY(12);
    device.DrawPart(dc,
                    CRect(CDpiScale::ScaleX(8), iconTop, CDpiScale::ScaleX(8) + device.size.cx,
                          iconTop + CDpiScale::ScaleY(20)),
                    CRect(0, 0, device.size.cx, device.size.cy), m_deviceIconBlend);
    // The lower line falls in the gap between the device box and the round button: unscaled, the
    // box ends at 192, the line is at 206 and the button begins at 216.
    const int lower = m_deviceBoxRect.bottom + CDpiScale::ScaleYByStep(14);
    dc.FillSolidRect(CRect(0, lower, client.right, lower + line), CUITheme::GetColor027());
    paint.Flush();
}

BOOL CAudioRecorderLibrarySubWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kAudioRecorderDeviceBoxId && code == CBN_SELCHANGE) {
        OnDeviceSelected();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kAudioRecorderStartId:
            OnStart();
            return TRUE;
        case kAudioRecorderStopId:
            OnStop();
            return TRUE;
        case kAudioRecorderRefreshId:
            OnRefresh();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CAudioRecorderLibrarySubWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Posted by the meter thread, so the level bar is touched on the window's own thread only.
    case kMsgAudioRecorderLevel:
        return OnLevel(wParam);
    case WM_RFBUTTON_HOVER:
        OnButtonHover(reinterpret_cast<CRFButton*>(wParam));
        return 0;
    case WM_RFBUTTON_LEAVE:
        OnButtonLeave();
        return 0;
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        // TRUE also grants the request when Windows asks whether a device may be removed.
        return TRUE;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CAudioRecorderLibrarySubWnd::OnButtonHover(CRFButton* button) {
    // Posted: compared against our own button before it is used.
    if (button != &m_refreshButton || !m_refreshButton.GetSafeHwnd())
        return;
    CRect r;
    m_refreshButton.GetWindowRect(&r);
    if (CTipWindow* tip = GetMainFrameTipWindow())
        ShowTipWindowText(tip, CPoint(r.right, r.bottom), L"", m_refreshButton.GetText(), 500, 5000,
                          0);
}

void CAudioRecorderLibrarySubWnd::OnButtonLeave() {
    HideTipWindowText(GetMainFrameTipWindow());
}

// --- devices -----------------------------------------------------------------------------------

void CAudioRecorderLibrarySubWnd::EnumerateInputDevices() {
    // Only the id table is cleared here, not the box. The caller must hand over an empty box, or
    // old entries would be left without ids; OnCreate has a new box and OnRefresh empties it
    // first.
    m_deviceIdTable.clear();
    for (const AudioInputDevice& input : ::EnumerateAudioInputDevices()) {
        const std::wstring& name =
            input.description.empty() ? input.friendlyName : input.description;
        if (name.empty())
            continue;
        CString shown(name.c_str());
        // A DirectSound description that contains the input's name is shown in its place, and the
        // first such pair wins. RecordingDevicePair later looks the pair up by exactly this shown
        // text, so the text must not be altered on its way into the box.
        for (const DirectSoundDevicePair& pair : m_directSoundDevices->GetCaptureDevices())
            if (pair.description.Find(shown) >= 0) {
                shown = pair.description;
                break;
            }
        // An entry goes in only together with its id, so entry i is recorded from id i.
        const int position =
            m_deviceBox.InsertString(static_cast<int>(m_deviceIdTable.size()), shown);
        if (position < 0) {
            LogError(kLog, "audio recorder: the device box refused \"%ls\"", shown.GetString());
            continue;
        }
        m_deviceIdTable.push_back(input.waveInId);
    }
}

// Rebuilds the DirectSound list first, because the entries' texts are taken from it. With at least
// one entry it restores the remembered selection, enables the controls and moves the monitor to
// the selected device; with none it shows a text instead.
void CAudioRecorderLibrarySubWnd::RefreshDeviceList() {
    m_directSoundDevices->RebuildCaptureDeviceList();
    if (!m_deviceBox.GetSafeHwnd())
        return;
    EnumerateInputDevices();
    const int count = m_deviceBox.GetCount();
    if (count > 0) {
        for (int i = 0; i < count; ++i)
            m_deviceBox.CComboBox::SetItemHeight(i, static_cast<UINT>(CDpiScale::ScaleY(20)));
        int selection = -1;
        // Devices may have changed place since the last fill, so the selection is found again by
        // its text and not by its index. When the text is gone, the first entry is taken and
        // remembered.
        if (!m_rememberedDevice.IsEmpty())
            selection = m_deviceBox.FindString(0, m_rememberedDevice);
        if (selection < 0) {
            selection = 0;
            m_deviceBox.GetLBText(0, m_rememberedDevice);
        }
        m_deviceBox.SetCurSel(selection);
        m_deviceBox.EnableWindow(TRUE);
        m_deviceBox.SetDisabledLook(FALSE);
        m_startButton.SetEnabledLook(TRUE);
        m_stopButton.SetEnabledLook(TRUE);
        m_selectedDeviceId = m_deviceIdTable[static_cast<std::size_t>(selection)];
        // The monitor may still be open on the device of the previous list, so it is closed before
        // the next one is opened.
        if (m_levelMeter.IsOpen())
            CloseLevelMeter();
        if (!OpenLevelMeter()) {
            // Forgetting the name makes the next refresh begin with the first entry rather than
            // with the device that has just failed.
            m_rememberedDevice.Empty();
            ShowInvalidState();
        }
        return;
    }
    m_rememberedDevice.Empty();
    ShowOnlyText(Text(L"IDS_LIBRARY_AUDIO_RECORDER_NO_DEVICE", L"No microphone detected"));
}

// Empties box and table together, so the text that follows is the only entry and has no id behind
// it.
void CAudioRecorderLibrarySubWnd::ShowInvalidState() {
    m_deviceBox.ResetContent();
    m_deviceIdTable.clear();
    ShowOnlyText(
        Text(L"IDS_LIBRARY_AUDIO_RECORDER_DEVICE_INVALID", L"Selected microphone is invalid"));
}

// Shows a message as the box's single, selected entry. Box and id table must be empty on entry.
// Selection 0 then has no id, which is how StartRecording and OnDeviceSelected tell a message from
// a microphone.
void CAudioRecorderLibrarySubWnd::ShowOnlyText(const CString& text) {
    m_deviceBox.SetCurSel(m_deviceBox.AddString(text));
    m_deviceBox.EnableWindow(FALSE);
    m_deviceBox.SetDisabledLook(TRUE);
    m_startButton.SetEnabledLook(FALSE);
    m_stopButton.SetEnabledLook(FALSE);
}

void CAudioRecorderLibrarySubWnd::OnRefresh() {
    m_directSoundDevices->GetCaptureDevices().clear();
    m_deviceBox.ResetContent();
    m_deviceIdTable.clear();
    RefreshDeviceList();
}

bool CAudioRecorderLibrarySubWnd::OpenLevelMeter() {
    return m_levelMeter.Open(m_selectedDeviceId);
}

void CAudioRecorderLibrarySubWnd::CloseLevelMeter() {
    m_levelMeter.Close();
}

void CAudioRecorderLibrarySubWnd::OnDeviceSelected() {
    const int selection = m_deviceBox.GetCurSel();
    if (selection < 0)
        return;
    // Remembered before the id is looked at, so that RefreshDeviceList can select the same entry
    // again.
    m_deviceBox.GetLBText(selection, m_rememberedDevice);
    if (static_cast<std::size_t>(selection) >= m_deviceIdTable.size())
        return;
    const int id = m_deviceIdTable[static_cast<std::size_t>(selection)];
    // Choosing the current device again leaves its monitor running instead of closing and
    // reopening it.
    if (id == m_selectedDeviceId)
        return;
    CloseLevelMeter();
    m_selectedDeviceId = id;
    if (!OpenLevelMeter())
        ShowInvalidState();
}

LRESULT CAudioRecorderLibrarySubWnd::OnLevel(WPARAM level) {
    if (m_levelBar.GetSafeHwnd())
        m_levelBar.SetPosition(static_cast<int>(level));
    return 1;
}

// Finds the pair by the text in the box. While recording the box is disabled and the list is not
// rebuilt, so the selection is still the microphone being recorded. Null means no selection, no
// text or no pair with that description.
const DirectSoundDevicePair* CAudioRecorderLibrarySubWnd::RecordingDevicePair() const {
    const int selection = m_deviceBox.GetCurSel();
    CString text;
    if (selection < 0 || m_deviceBox.GetLBText(selection, text) < 0 || text.IsEmpty())
        return nullptr;
    return m_directSoundDevices->FindCaptureDeviceByDescription(text);
}

void CAudioRecorderLibrarySubWnd::OnDeviceChange(WPARAM event, LPARAM data) {
    if (event != kDeviceArrival && event != kDeviceRemovePending && event != kDeviceRemoveComplete)
        return;
    // Without a recording, an arrival or a removal simply rebuilds the list. During one the list
    // must stand still, so from here on only the removal of the recorded microphone has an effect.
    if (!m_recording) {
        OnRefresh();
        return;
    }
    if (event == kDeviceArrival || m_directSoundDevices->GetCaptureDevices().empty())
        return;
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(data);
    if (!broadcast || broadcast->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const DirectSoundDevicePair* pair = RecordingDevicePair();
    if (!pair || !CaptureDeviceMatchesInterface(*pair, CString(broadcast->dbcc_name)))
        return;
    // Set before OnStop, so the library already gets the answer "lost" from IsDeviceLost while it
    // stops. OnStop clears m_recording, so a further removal message for the same device takes the
    // refresh path above.
    m_deviceLost = 1;
    OnStop();
    OnRefresh();
}

// The library's callback: a static function whose context is the pane given in
// microphoneLostContext. The flag is read atomically, and the answer goes out both through the
// pointer, which may be null, and as the result.
int32_t CAudioRecorderLibrarySubWnd::IsDeviceLost(int32_t* out, void* context) {
    const int32_t lost = static_cast<CAudioRecorderLibrarySubWnd*>(context)->m_deviceLost.load();
    if (out)
        *out = lost;
    return lost;
}

// --- recording ---------------------------------------------------------------------------------

bool CAudioRecorderLibrarySubWnd::StartRecording() {
    const CString folder = RecordingFolder();
    std::error_code error;
    std::filesystem::create_directories(NativePath(std::wstring_view(folder.GetString())), error);
    if (error) {
        LogError(kLog, "audio recorder: cannot make %ls: %s", folder.GetString(),
                 error.message().c_str());
        return false;
    }
    const int selection = m_deviceBox.GetCurSel();
    // The size check also refuses the "no microphone" and "invalid" texts: such an entry is
    // selected at index 0 while the table is empty.
    if (selection < 0 || static_cast<std::size_t>(selection) >= m_deviceIdTable.size()) {
        LogWarning(kLog, "audio recorder: no microphone is selected");
        return false;
    }
    if (!m_audioBlock) {
        m_audioBlock = std::make_unique<RecorderAudioBlock>();
        FillAudioBlock(*m_audioBlock);
        // Kept in a member because the record only borrows the text; a local string would be gone
        // when the library reads it.
        m_recordFolder = WideToUtf16(std::wstring_view(folder.GetString()));
        m_record.tempFolder = Units(m_recordFolder);
        m_record.targetPath = Units(m_recordFolder);
        m_record.audio = 1;
        m_record.sound = m_audioBlock.get();
    }
    // Also a block kept from a failed start records the device selected now.
    m_audioBlock->microphoneDevice = m_deviceIdTable[static_cast<std::size_t>(selection)];
    const std::wstring libraryFolder = LibraryFolder();
    m_library = LoadLibraryFromFolder(L"" RF_SOUND_CAPTURE_LIBRARY, libraryFolder);
    if (!m_library) {
        LogError(kLog, "audio recorder: %s cannot be loaded from %ls", RF_SOUND_CAPTURE_LIBRARY,
                 libraryFolder.c_str());
        return false;
    }
    auto entries = std::make_unique<CaptureLibrary>();
    const auto find = [this](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            GetProcAddress(m_library, name));
        if (!slot)
            LogError(kLog, "audio recorder: the sound capture library lacks %s", name);
        return slot != nullptr;
    };
    // The call stands before "&& complete", so the search goes on after a miss and each lacking
    // name is logged, not just the first.
    bool complete = find(RF_EXPORT_INIT_AUDIO_RECORDER, entries->init);
    complete = find(RF_EXPORT_START_AUDIO_RECORDER, entries->start) && complete;
    complete = find(RF_EXPORT_PAUSE_AUDIO_RECORDER, entries->pause) && complete;
    complete = find(RF_EXPORT_STOP_AUDIO_RECORDER, entries->stop) && complete;
    complete = find(RF_EXPORT_WAIT_AUDIO_STOP_EVENT_END, entries->wait) && complete;
    if (!complete) {
        UnloadLibrary();
        return false;
    }
    m_entries = std::move(entries);
    m_record.microphoneLostCallback = &CAudioRecorderLibrarySubWnd::IsDeviceLost;
    m_record.microphoneLostContext = this;
    m_entries->init(&m_record);
    return true;
}

// The entry points go first, since they point into the library. Both members are cleared, so a
// second call, as from the destructor after OnDestroy, does nothing.
void CAudioRecorderLibrarySubWnd::UnloadLibrary() {
    m_entries.reset();
    if (m_library)
        FreeLibrary(m_library);
    m_library = nullptr;
}

void CAudioRecorderLibrarySubWnd::SetRecordingControls(bool recording) {
    m_startButton.ShowWindow(recording ? SW_HIDE : SW_SHOW);
    m_stopButton.ShowWindow(recording ? SW_SHOW : SW_HIDE);
    m_refreshButton.SetEnabledLook(recording ? FALSE : TRUE);
    m_deviceBox.EnableWindow(recording ? FALSE : TRUE);
}

// A start that fails leaves m_recording at 0 and the library unloaded. The list is then replaced
// by the "invalid" text, and the user has to refresh before trying again.
void CAudioRecorderLibrarySubWnd::OnStart() {
    if (m_recording)
        return;
    if (!StartRecording()) {
        ShowWarning(Text(L"IDS_LIBRARY_AUDIO_RECORDER_START_FAILED",
                         L"Failed to start audio recorder. Please refresh the device and try "
                         L"again."),
                    CCustomMsgBox::kOKCancel);
        ShowInvalidState();
        return;
    }
    m_recording = 1;
    SetRecordingControls(true);
    m_entries->start();
    SetTimer(kAudioRecorderTimerId, 10, nullptr);
    m_deviceLost = 0;
}

void CAudioRecorderLibrarySubWnd::OnTimer(UINT_PTR id) {
    if (id != kAudioRecorderTimerId) {
        CWnd::OnTimer(id);
        return;
    }
    // The three counters carry like a clock: from 04:59:99 the next tick makes the hundredths 100,
    // the seconds 60 and the display 05:00:00. OnStop sets them back to zero for the next
    // recording.
    if (++m_hundredths == 100) {
        m_hundredths = 0;
        if (++m_seconds == 60) {
            m_seconds = 0;
            ++m_minutes;
        }
    }
    CString text;
    text.Format(L"%02i:%02i:%02i", m_minutes, m_seconds, m_hundredths);
    m_timerText.SetText(text);
    m_timerText.Invalidate();
    m_timerText.UpdateWindow();
}

// Ends the recording and settles its file. The capture is stopped before the dialog opens, so the
// time spent choosing a name is not recorded, and the library is unloaded last because its entry
// points and its text are needed until then.
void CAudioRecorderLibrarySubWnd::OnStop() {
    if (!m_recording || !m_entries)
        return;
    // Cleared before anything else: the modal dialog below handles messages, and a device change
    // or a second stop arriving then must not find a recording still running.
    m_recording = 0;
    SetRecordingControls(false);
    m_timerText.SetText(L"00:00:00");
    m_timerText.Invalidate();
    m_timerText.UpdateWindow();
    KillTimer(kAudioRecorderTimerId);
    m_minutes = m_seconds = m_hundredths = 0;
    m_entries->stop();
    m_levelBar.SetPosition(0);
    Invalidate();
    UpdateWindow();
    PausePreviewPlayer();

    const CString filter =
        Text(L"IDS_LIBRARY_AUDIO_RECORDER_SAVE_FILTER", L"Audio Files") + L" (*.wav)|*.wav|";
    const CString title = Text(L"IDS_LIBRARY_AUDIO_RECORDER_SAVE", L"Save File");
    const CString initialFolder = FolderOf(m_lastSavedPath);
    CFileDialog dialog(FALSE, L"wav", nullptr,
                       OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT, filter, nullptr);
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.lpstrInitialDir = initialFolder.IsEmpty() ? nullptr : initialFolder.GetString();
    const bool chosen = dialog.DoModal() == IDOK;
    // The library must have finished the file before its name is read and it is copied or deleted,
    // whether or not a target was chosen.
    m_entries->wait();
    // The library's text lasts only until it is unloaded.
    const CString temporary = FromUnits(m_audioBlock ? m_audioBlock->microphoneFile : nullptr);
    // The temporary file is deleted after a cancelled dialog and after a successful copy. It is
    // kept only when saving failed, as it is then the sole copy and the message tells the user
    // where it is.
    bool keepRecording = false;
    if (chosen) {
        m_lastSavedPath = dialog.GetPathName();
        keepRecording = !SaveRecordingTo(temporary, m_lastSavedPath);
    }
    if (!keepRecording && !temporary.IsEmpty())
        DeleteRecording(temporary);
    // The block and the record's pointer to it go together, so the next start builds a new block
    // and the record does not point at freed memory.
    m_audioBlock.reset();
    m_record.sound = nullptr;
    UnloadLibrary();
}

// Copies the recording over the target and, on success, imports the target into the media library.
// The temporary file is left to the caller. On failure the cause is logged and shown, and false
// tells OnStop to keep the file.
bool CAudioRecorderLibrarySubWnd::SaveRecordingTo(const CString& temporary, const CString& target) {
    std::string cause;
    if (temporary.IsEmpty())
        cause = "the capture library named no recording";
    else if (ReplaceFileWithCopy(std::wstring_view(target.GetString()),
                                 std::wstring_view(temporary.GetString()), cause)) {
        if (IAppShellServices* shell = GetAppShellServices())
            shell->ImportMediaFiles({target}, 0, 0, 1);
        return true;
    }
    LogError(kLog, "audio recorder: the recording %ls cannot be saved as %ls: %s",
             temporary.GetString(), target.GetString(), cause.c_str());
    CString text = Text(L"IDS_LIBRARY_AUDIO_RECORDER_SAVE_FAILED",
                        L"The recording could not be saved as %s. It is kept in %s.");
    // Language texts are no formats: each token is put in by hand.
    const int first = text.Find(L"%s");
    if (first >= 0)
        text = text.Left(first) + target + text.Mid(first + 2);
    // The search resumes behind the inserted target, so a "%s" within the user's own path is not
    // taken for the second token. In the English text the first token is at 36; with a target of
    // 12 characters the search goes on from 48.
    const int second = text.Find(L"%s", first >= 0 ? first + target.GetLength() : 0);
    if (second >= 0)
        text = text.Left(second) + (temporary.IsEmpty() ? CString(L"-") : temporary) +
               text.Mid(second + 2);
    ShowWarning(text + L"\n" + CString(Utf8ToWide(cause).c_str()), CCustomMsgBox::kOK);
    return false;
}

// To be called while the window still exists: a running recording goes through OnStop, so this may
// wait for the user's answer in the save dialog. OnDestroy then finds m_recording cleared and has
// nothing to drop.
void CAudioRecorderLibrarySubWnd::Shutdown() {
    KillTimer(kAudioRecorderTimerId);
    if (m_levelMeter.IsRunning())
        m_levelMeter.End();
    if (m_recording)
        OnStop();
    CloseLevelMeter();
}
