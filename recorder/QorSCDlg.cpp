/*
 * Runs the recorder's control panel and keeps four things in step: the region frame on screen, the
 * size boxes, the region combo and the stored record options. A combo choice, a typed size or a
 * spin step goes through m_width and m_height to the region frame; a change of the frame itself
 * comes back through OnRegionChanged to the boxes and the combo. OnInitDialog depends on its
 * order: monitors and pictures, then the menu, then the region frame, then the controls. The panel
 * owns the skin bitmaps it lends to the application and its controls, so the destructor withdraws
 * those loans before it frees them.
 */
#include "recorder/QorSCDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "engine_api/Engine.h"
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/mfc/HotKey.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/CaptionPromptDlg.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"
#include "recorder/OptionDlg.h"
#include "recorder/OptionPage.h"
#include "recorder/Options.h"
#include "recorder/PanelTexts.h"
#include "recorder/RecordOptions.h"
#include "recorder/RecorderHotkeys.h"
#include "recorder/Transcribe.h"
#include "shell/RecorderHandOff.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace recorder {

namespace {

constexpr wchar_t kMenuSection[] = L"Menu";
// A COLORREF holds blue, green, red from the high byte down, so 0x181511 is red 0x11, green 0x15,
// blue 0x18, not the RRGGBB order of web colours.
constexpr COLORREF kBandColor = 0x181511;
// Range of the size boxes and their spins. The size that reaches the frame is limited separately
// in ApplyRegionSize, by kRegionMinimumSize and the frame's bounds.
constexpr int kMinimumRegionSize = 52;
constexpr int kMaximumRegionSize = 4096;
// RegisterHotKey ids, unique within this window. OnOptions unregisters by the same two ids that
// RegisterHotkeys uses.
constexpr int kHotkeyStartId = 5001;
constexpr int kHotkeySaveId = 5002;

// Hands the record options to the callable. Callers that want a value out capture a local by
// reference and give it a default first, as the callable itself returns nothing.
template <typename Use>
void WithRecord(Use&& use) {
    WithAppGroup<CRecordOptions>(&COptions::GetRecordOptions, std::forward<Use>(use));
}

using namespace panel;

// Height in the high 32 bits, width in the low 32: 75 by 25 becomes 0x000000190000004B. The casts
// to unsigned come before the widening so that a negative width cannot spread sign bits into the
// height half.
ULONGLONG PackSize(int width, int height) {
    return (static_cast<ULONGLONG>(static_cast<unsigned>(height)) << 32) |
           static_cast<unsigned>(width);
}

} // namespace

// The size boxes send two notifications: EN_CHANGE while the text changes and EN_KILLFOCUS when
// the box is left. ApplyTypedSize runs on the second, so the 1 and 12 on the way to 1280 are not
// forced up to the minimum while the user is still typing.
BEGIN_MESSAGE_MAP(CQorSCDlg, CDialog)
ON_WM_MOVE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_MESSAGE(WM_RECORD_TICK, OnRecordTick)
ON_MESSAGE(WM_REGION_CHANGED, OnRegionChanged)
ON_COMMAND(kCmdTimeStamp, OnToggleTimeStamp)
ON_COMMAND(kCmdCaption, OnToggleCaption)
ON_COMMAND(kCmdWatermark, OnToggleWatermark)
ON_COMMAND(kCmdExit, OnExit)
ON_COMMAND(kCmdOptions, OnOptions)
ON_COMMAND(kCmdStartRecording, OnRecordMenu)
ON_COMMAND(kCmdHelpContents, OnHelpContents)
ON_COMMAND(kCmdAbout, OnAbout)
ON_BN_CLICKED(kIdRecord, OnRecord)
ON_BN_CLICKED(kIdPause, OnPause)
ON_BN_CLICKED(kIdResume, OnResume)
ON_BN_CLICKED(kIdStopSave, OnStop)
ON_BN_CLICKED(kIdDiscard, OnDiscard)
ON_MESSAGE(WM_HOTKEY, OnHotKey)
ON_MESSAGE(WM_SAVE_PROGRESS, OnSaveProgress)
ON_MESSAGE(WM_CANCEL_SAVING, OnCancelSaving)
ON_MESSAGE(WM_HAND_OFF, OnHandOffToEditor)
ON_MESSAGE(WM_STARTUP_CHECKS, OnStartupChecks)
ON_MESSAGE(WM_OFFER_LEFT_RECORDINGS, OnOfferLeftRecordings)
ON_CBN_SELCHANGE(kIdRegionChoice, OnRegionChoiceChanged)
ON_BN_CLICKED(kIdAspectLock, OnToggleAspectLock)
ON_BN_CLICKED(kIdExpand, OnExpand)
ON_BN_CLICKED(kIdCollapse, OnCollapse)
ON_NOTIFY(UDN_DELTAPOS, kIdWidthSpin, OnWidthSpin)
ON_NOTIFY(UDN_DELTAPOS, kIdHeightSpin, OnHeightSpin)
ON_EN_CHANGE(kIdWidthEdit, OnWidthChanged)
ON_EN_CHANGE(kIdHeightEdit, OnHeightChanged)
ON_EN_KILLFOCUS(kIdWidthEdit, OnWidthEdited)
ON_EN_KILLFOCUS(kIdHeightEdit, OnHeightEdited)
ON_BN_CLICKED(kIdSystemSoundSwitch, OnSystemAudioSwitch)
ON_BN_CLICKED(kIdWebcamSwitch, OnWebcamSwitch)
ON_BN_CLICKED(kIdMicrophoneSwitch, OnMicrophoneSwitch)
ON_CBN_SELCHANGE(kIdWebcamChoice, OnWebcamChanged)
ON_CBN_SELCHANGE(kIdMicrophoneChoice, OnMicrophoneChanged)
ON_MESSAGE(WM_WEBCAM_LOST, OnWebcamLost)
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
ON_MESSAGE(MM_WIM_DATA, OnWimData)
ON_MESSAGE(MM_WIM_CLOSE, OnWimClose)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_WM_NCHITTEST()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_MESSAGE(WM_GETICON, OnGetIcon)
END_MESSAGE_MAP()

// --- construction and destruction ---------------------------------------------------------------

CQorSCDlg::CQorSCDlg(CWnd* parent) : CDialog(IDD, parent) {
    // The toolkit's skin, style and resource files have no meaning here; its menu-bar colours
    // are kept.
    static const MenuBarColors kMenuBar{0x2B251E, 0xFFFFFF, 0xBCBCBC};
    // The colours are static so that the pointer stays good after the constructor returns. The
    // destructor passes nullptr to both setters to end the use of them.
    SetMenuBarColors(&kMenuBar);
    // The pop-ups in the dark style of the toolkit.
    static const PopupMenuColors kPopups{0x2B251E, 0xFFFFFF, 0xBCBCBC,
                                         0x5A4A3A, 0xFFFFFF, 0x1C100E};
    SetPopupMenuColors(&kPopups);
    // First values from the stored options. The webcam starts closed whatever was stored, and the
    // capture size is the whole screen until OnInitDialog reads the stored region in its step 9.
    WithRecord([&](CRecordOptions& record) {
        m_systemAudioOption = record.GetIsSystemAudio();
        m_microphoneOption = record.GetIsMicrophone();
        m_webcamOpen = 0;
        m_microphoneOn = m_microphoneOption != 0;
        m_systemAudioOn = m_systemAudioOption != 0;
        m_captureWidth = GetSystemMetrics(SM_CXSCREEN);
        m_captureHeight = GetSystemMetrics(SM_CYSCREEN);
        m_captureX = record.GetLastSrcX();
        m_captureY = record.GetLastSrcY();
    });
}

// Teardown goes from users to what they use. The level meter, session and preview stop before the
// engine shuts down, the height variable goes before the animation that made it, and the lent
// pictures are withdrawn before their bitmaps are deleted. Keep that order when adding a member
// that holds an engine object or a lent handle.
CQorSCDlg::~CQorSCDlg() {
    for (HICON icon : {m_icon, m_smallIcon, m_largeIcon})
        if (icon)
            DestroyIcon(icon);
    m_menuChecked.DeleteObject();
    m_audioDevices.GetCaptureDevices().clear();
    StopLevelMeter();
    if (m_deviceNotification)
        UnregisterDeviceNotification(m_deviceNotification);
    m_handOff.reset();
    m_progressDialog.reset();
    m_session.reset();
    SetMenuBarColors(nullptr);
    SetPopupMenuColors(nullptr);
    m_webcamPreview.Stop();
    m_webcamPreview.ShutdownRenderer();
    // No engine object of the panel's outlives this: the preview let its camera go above.
    QorVE::ShutdownQorVedioEngine();
    m_heightVariable.reset();
    m_animation.Reset();
    // The lenders must not hand out what is freed below.
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        for (int slot = 0; slot < static_cast<int>(SkinImageSlot::Count); ++slot)
            app->SetSkinImage(static_cast<SkinImageSlot>(slot), SkinImage{});
    // SkinBitmap members hold plain handles, so they are deleted here by hand. The CImage members
    // are not listed because CImage frees its own bitmap. A new SkinBitmap member has to be added
    // to this list.
    for (SkinBitmap* b :
         {&m_background, &m_comboArrow, &m_switchImage, &m_switchBackground, &m_switchSlider,
          &m_timeCount, &m_dialogClose, &m_errorIcon, &m_warningIcon, &m_positionButtons,
          &m_watermarkSliderLeft, &m_watermarkSliderRight, &m_watermarkSliderHead, &m_aboutBanner})
        if (b->bitmap)
            DeleteObject(b->bitmap);
}

// The first pass, made by CDialog::OnInitDialog, attaches the control members to their windows.
// Later passes matter for the two sizes: ShowSize writes them to the boxes, and ApplyTypedSize
// reads them back.
void CQorSCDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kIdRegionChoice, m_regionChoice);
    DDX_Control(dx, kIdWidthEdit, m_widthEdit);
    DDX_Control(dx, kIdHeightEdit, m_heightEdit);
    DDX_Control(dx, kIdAspectLock, m_aspectLockButton);
    DDX_Control(dx, kIdElapsedTime, m_elapsedTime);
    DDX_Control(dx, kIdStopSave, m_stopSaveButton);
    DDX_Control(dx, kIdDiscard, m_discardButton);
    DDX_Control(dx, kIdRecord, m_recordButton);
    DDX_Control(dx, kIdResume, m_resumeButton);
    DDX_Control(dx, kIdPause, m_pauseButton);
    DDX_Control(dx, kIdExpand, m_expandButton);
    DDX_Control(dx, kIdCollapse, m_collapseButton);
    DDX_Control(dx, kIdWebcamChoice, m_webcamChoice);
    DDX_Control(dx, kIdMicrophoneChoice, m_microphoneChoice);
    DDX_Control(dx, kIdSystemSoundSwitch, m_systemSoundSwitch);
    DDX_Control(dx, kIdWebcamSwitch, m_webcamSwitch);
    DDX_Control(dx, kIdMicrophoneSwitch, m_microphoneSwitch);
    DDX_Control(dx, kIdWebcamPicture, m_webcamPicture);
    // Both sizes travel together, so an UpdateData(TRUE) for one box reads the other as well.
    // DDX_Text refuses text that is not a number, an empty box included, with a message box;
    // ApplyTypedSize deals with the empty box before it gets here.
    DDX_Text(dx, kIdWidthEdit, m_width);
    DDX_Text(dx, kIdHeightEdit, m_height);
}

// --- start-up -----------------------------------------------------------------------------------

BOOL CQorSCDlg::OnInitDialog() {
    // 1.
    CDialog::OnInitDialog();
    // 2. Every interface class: microphones coming and going.
    DEV_BROADCAST_DEVICEINTERFACE filter{};
    // The structure's size in a Unicode build: three DWORDs (12), a GUID (16) and one wchar_t (2)
    // make 30 bytes, padded to 32. The class GUID may stay zero, as
    // DEVICE_NOTIFY_ALL_INTERFACE_CLASSES makes Windows ignore it.
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    m_deviceNotification = RegisterDeviceNotification(
        m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    // 3.
    m_starting = 1;
    // 4.
    if (CMenu* system = GetSystemMenu(FALSE)) {
        const CString about =
            LoadLangIniString(kMenuSection, L"IDS_HELP_ABOUT", L"About Kestra Reelcapture 4");
        // An empty text in the language file leaves out the entry together with its separator.
        if (!about.IsEmpty()) {
            system->AppendMenu(MF_SEPARATOR);
            // Windows uses the low four bits of a system command itself, so an added id must have
            // them clear; 16 (0x10) does. The ampersand makes the first letter of the text the
            // access key.
            system->AppendMenu(MF_STRING, 16, CString(L"&") + about);
        }
        // The panel's size is set in code, by InitControls and the height animation, so the user's
        // sizing commands are greyed.
        for (UINT command : {SC_RESTORE, SC_MAXIMIZE, SC_SIZE})
            system->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
    }
    // 5.
    m_smallIcon = static_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(128),
                                               IMAGE_ICON, CDpiScale::ScaleX(16),
                                               CDpiScale::ScaleY(16), LR_DEFAULTCOLOR));
    // Both images are loaded at their scaled size rather than stretched when drawn. Without
    // LR_SHARED they belong to the panel, and the destructor destroys them.
    m_largeIcon = static_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(128),
                                               IMAGE_ICON, CDpiScale::ScaleX(32),
                                               CDpiScale::ScaleY(32), LR_DEFAULTCOLOR));
    m_icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(128));
    if (m_icon)
        SetWindowIcon(m_hWnd, m_icon);
    SetWindowText(kRecorderTitle);
    // 6. A combination another program holds is not reported.
    RegisterHotkeys();
    // 7. The monitors, pictures, menu and its check marks come first; the controls after the
    // region frame, which they need (steps 9 and 10).
    EnumerateMonitors();
    LoadSkinImages();
    // Needs LoadSkinImages first, because the menu items are given m_menuChecked here.
    // UpdateAnnotationChecks in turn finds its submenu through the menu that this call loads.
    LocalizeMenu();
    UpdateAnnotationChecks();
    // 8.
    const int screenW = PrimaryMonitorRect().Width();
    const int screenH = PrimaryMonitorRect().Height();
    // Brings the stored region into line with today's screen. A full-screen region takes the
    // current screen size, as the resolution may have changed since it was stored. A corner that
    // lies on no monitor, such as one that was unplugged, moves the region to the origin at screen
    // size. A region that passes the screen's edge becomes full screen: on a 1920-wide screen, x
    // 1000 with width 1280 ends at 2280.
    WithRecord([&](CRecordOptions& r) {
        const auto reset = [&] {
            r.SetLastSrcX(0);
            r.SetLastSrcY(0);
            r.SetLastRecordWidth(screenW);
            r.SetLastRecordHeight(screenH);
        };
        if (r.GetIsFullScreen()) {
            reset();
        } else if (!MonitorFromPoint(POINT{r.GetLastSrcX(), r.GetLastSrcY()},
                                     MONITOR_DEFAULTTONULL)) {
            reset();
        } else if (screenW < r.GetLastSrcX() + r.GetLastRecordWidth() ||
                   screenH < r.GetLastSrcY() + r.GetLastRecordHeight()) {
            r.SetIsFullScreen(1);
            reset();
        }
    });
    // 9.
    int fullScreen = 0;
    // Read after step 8, so these are the corrected values. The region frame is created from them,
    // and the local fullScreen decides steps 11, 13 and 16.
    WithRecord([&](CRecordOptions& r) {
        m_captureX = r.GetLastSrcX();
        m_captureY = r.GetLastSrcY();
        m_captureWidth = r.GetLastRecordWidth();
        m_captureHeight = r.GetLastRecordHeight();
        fullScreen = r.GetIsFullScreen();
    });
    const CRect capture = GetCaptureRect();
    m_regionWnd.Create(this, capture);
    std::vector<CRect> bounds = MonitorList();
    m_regionWnd.SetBounds(bounds);
    if (fullScreen)
        m_regionWnd.ShowCenterImage(FALSE);
    m_regionWnd.ShowWindow(SW_SHOW);
    // 10. The device lists and the level meter are set up with the controls.
    InitControls();
    // 11.
    if (fullScreen)
        SelectRegionChoice(kRegionFullScreen);
    // 12.
    m_handOff = std::make_unique<CRecorderHandOffWriter>();
    // 13.
    const CRect frame = m_regionWnd.GetRect();
    // InitControls has put the size of the stored combo row into m_width and m_height. The frame's
    // real size replaces it, because a custom region need not have the size of its row.
    m_width = frame.Width();
    m_height = frame.Height();
    m_captureWidth = m_width;
    m_captureHeight = m_height;
    ShowSize();
    // A frame with no width becomes 1280x720. That also gives the ratio in step 14 two usable
    // sides, about 1.78, instead of a zero width.
    if (!fullScreen && frame.Width() < 1)
        ApplyPresetSize(1280, 720);
    // 14.
    m_regionWnd.SetAspectLock(m_aspectLocked,
                              static_cast<double>(m_width) / static_cast<double>(m_height));
    // 15.
    if (m_microphoneChoice.GetCurSel() >= 0 && m_microphoneOption) {
        // The combo row is the index into m_waveInIds. InitMicrophone leaves m_microphoneOption
        // set only when an input was started, and it has selected row 0 by then.
        const auto row = static_cast<std::size_t>(m_microphoneChoice.GetCurSel());
        if (row < m_waveInIds.size())
            m_selectedWaveInId = m_waveInIds[row];
    }
    // 16.
    if (fullScreen)
        ApplyFullScreen();
    // 17. Session-change notifications have no meaning here.
    // 18.
    PostMessage(WM_STARTUP_CHECKS, 0, 0);
    // TRUE leaves the first focus to the dialog manager. The message posted above is handled
    // later, when the message loop gets to it, with the panel complete.
    return TRUE;
}

// --- skin pictures ------------------------------------------------------------------------------

void CQorSCDlg::LoadSkinImage(const wchar_t* file, CImage& into) {
    // CImage::Load expects an empty object, so a reload has to drop the old picture first.
    into.Destroy();
    CString path;
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        path = app->GetThemeFolder();
    // Without the application object the path is the bare file name, which Windows looks up from
    // the current directory.
    path += file;
    // A missing or broken file leaves the image null and is not reported. LoadSkinBitmap and the
    // menu check mark test for that with IsNull.
    if (FAILED(into.Load(path))) {
        into.Destroy();
        return;
    }
    // AlphaBlend expects colour channels already multiplied by alpha: a channel of 200 at alpha
    // 128 has to be stored as about 100, or soft edges come out too bright.
    CUITheme::PremultiplyAlpha(into);
}

// Loads through a temporary CImage and takes the handle over, so from here on the SkinBitmap's
// holder must delete it. The previous bitmap is deleted first, and a failed load leaves the entry
// empty rather than with a stale handle.
void CQorSCDlg::LoadSkinBitmap(const wchar_t* file, SkinBitmap& into) {
    CImage picture;
    LoadSkinImage(file, picture);
    if (into.bitmap)
        DeleteObject(into.bitmap);
    into = SkinBitmap{};
    if (picture.IsNull())
        return;
    // The size has to be read before Detach, which leaves the CImage without a bitmap to ask.
    into.width = picture.GetWidth();
    into.height = picture.GetHeight();
    into.bitmap = picture.Detach();
}

// The pictures go two ways. Those of the round buttons and the camera view are kept as CImage and
// handed over with Detach to one control each. Those shared by several controls or lent to the
// application are kept as SkinBitmap and stay with the panel.
void CQorSCDlg::LoadSkinImages() {
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_Background.png", m_background);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Lock.png", m_lockImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Save.png", m_saveImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Discard.png", m_discardImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Record.png", m_recordImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Start.png", m_startImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Pause.png", m_pauseImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Extend.png", m_extendImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Shrink.png", m_shrinkImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Volume_Left.png", m_volumeLeftImage);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Volume_Right.png", m_volumeRightImage);
    LoadSkinBitmap(L"ComboBox_Arrow.png", m_comboArrow);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_SwitchButton.png", m_switchImage);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_SwitchButton_Background.png",
                   m_switchBackground);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_SwitchButton_Slider.png", m_switchSlider);
    LoadSkinImage(L"Screen Capture/Screen_Capture_Camera_View.png", m_cameraView);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_Time_Count.png", m_timeCount);
    LoadSkinBitmap(L"Dialog_Close.png", m_dialogClose);
    LoadSkinBitmap(L"Msg_Warning.png", m_warningIcon);
    LoadSkinBitmap(L"Msg_Error.png", m_errorIcon);
    LoadSkinBitmap(L"Watermark_Position.png", m_positionButtons);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_Watermark_Slider_Left.png",
                   m_watermarkSliderLeft);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_Watermark_Slider_Right.png",
                   m_watermarkSliderRight);
    LoadSkinBitmap(L"Screen Capture/Screen_Capture_Watermark_Slider_Head.png",
                   m_watermarkSliderHead);
    LoadSkinBitmap(L"AboutDlg_Banner.png", m_aboutBanner);
    CImage check;
    LoadSkinImage(L"Menu_Checked.png", check);
    // The old check mark is deleted before the new one is attached, as Attach would otherwise lose
    // the handle it replaces. If the file cannot be loaded the object stays empty.
    m_menuChecked.DeleteObject();
    if (!check.IsNull())
        m_menuChecked.Attach(check.Detach());
    LendSkinImages();
}

// Puts the shared pictures in the application's slots for other windows to draw with. The handles
// still belong to the panel. Call this again after the bitmaps are reloaded, since LoadSkinBitmap
// deletes the handles lent before.
void CQorSCDlg::LendSkinImages() {
    CKestraCaptureApp* app = GetKestraCaptureApp();
    if (!app)
        return;
    // A picture that did not load is lent with a state count of 0, whatever count the caller gave.
    const auto lend = [app](SkinImageSlot slot, const SkinBitmap& b, int states, int sideBySide) {
        app->SetSkinImage(slot, SkinImage{b.bitmap, PackSize(b.width, b.height),
                                          b.bitmap ? states : 0, sideBySide});
    };
    lend(SkinImageSlot::ComboArrow, m_comboArrow, 3, 1);
    lend(SkinImageSlot::DialogClose, m_dialogClose, 2, 1);
    lend(SkinImageSlot::MsgError, m_errorIcon, 1, 1);
    lend(SkinImageSlot::MsgWarning, m_warningIcon, 1, 1);
    lend(SkinImageSlot::PositionButton, m_positionButtons, 4, 1);
    lend(SkinImageSlot::SliderLeft, m_watermarkSliderLeft, 1, 1);
    lend(SkinImageSlot::SliderRight, m_watermarkSliderRight, 1, 1);
    lend(SkinImageSlot::SliderHead, m_watermarkSliderHead, 1, 1);
    lend(SkinImageSlot::AboutBanner, m_aboutBanner, 1, 1);
}

// --- menu ---------------------------------------------------------------------------------------

void CQorSCDlg::LocalizeMenu() {
    // The menu is loaded once; a later call just puts the texts in again.
    if (!m_menu.GetSafeHmenu())
        m_menu.LoadMenu(129);
    if (!m_menu.GetSafeHmenu()) {
        LogError("recorder", "the panel's menu 129 is missing from the resources");
        return;
    }
    const struct {
        int position;
        const wchar_t* key;
        const wchar_t* english;
    } bar[] = {{0, L"IDS_MENU_CAPTURE", L"Record"},
               {1, L"IDS_MENU_SETTING", L"Tools"},
               {2, L"IDS_MENU_HELP", L"Help"}};
    for (const auto& entry : bar) {
        // ModifyMenu rewrites the whole item, so the popup's own handle is passed back in. Without
        // it the entry on the menu bar would lose its submenu.
        CMenu* popup = m_menu.GetSubMenu(entry.position);
        m_menu.ModifyMenu(static_cast<UINT>(entry.position), MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(popup ? popup->GetSafeHmenu() : nullptr),
                          LoadLangIniString(kCaptureSection, entry.key, entry.english));
    }
    // These items are found by command id, wherever they stand in the menu. Their texts come from
    // the Menu section, while those of the menu bar above come from the capture section.
    const struct {
        UINT command;
        const wchar_t* key;
        const wchar_t* english;
    } items[] = {{kCmdStartRecording, L"IDS_RECORD", L"Record"},
                 {kCmdExit, L"IDS_EXIT", L"Exit"},
                 {kCmdOptions, L"IDS_OPTIONS", L"Options"},
                 {kCmdTimeStamp, L"IDS_ADD_STAMP", L"Add System Time Stamp"},
                 {kCmdCaption, L"IDS_ADD_CAPTION", L"Add Caption"},
                 {kCmdWatermark, L"IDS_ADD_WARTERMARK", L"Add Watermark"},
                 {kCmdHelpContents, L"IDS_HELP_CONTENTS", L"&Help Contents..."},
                 {kCmdAbout, L"IDS_HELP_ABOUT", L"About Kestra Reelcapture 4"}};
    for (const auto& item : items)
        m_menu.ModifyMenu(item.command, MF_BYCOMMAND | MF_STRING, item.command,
                          LoadLangIniString(kMenuSection, item.key, item.english));
    if (CMenu* tools = m_menu.GetSubMenu(1)) {
        // The annotation entry opens a submenu and so has no command id; it is reached as position
        // 0 of the Tools popup. UpdateAnnotationChecks, ToggleAnnotation and EnableSettingsMenus
        // rely on the same position.
        CMenu* annotation = tools->GetSubMenu(0);
        tools->ModifyMenu(
            0, MF_BYPOSITION | MF_POPUP,
            reinterpret_cast<UINT_PTR>(annotation ? annotation->GetSafeHmenu() : nullptr),
            LoadLangIniString(kMenuSection, L"IDS_ANNOTATION", L"Annotation"));
        // Null for the unchecked state leaves unchecked items without a picture. The menu does not
        // take ownership of the check bitmap, so m_menuChecked must live as long as the items use
        // it.
        if (annotation)
            for (UINT command : {kCmdTimeStamp, kCmdCaption, kCmdWatermark})
                annotation->SetMenuItemBitmaps(command, MF_BYCOMMAND, nullptr, &m_menuChecked);
    }
    SetMenu(&m_menu);
}

// Copies the three stored switches to the check marks. The array order is the submenu's order:
// time stamp 0, caption 1, watermark 2, the same positions the three toggle handlers pass.
void CQorSCDlg::UpdateAnnotationChecks() {
    CMenu* tools = m_menu.GetSubMenu(1);
    CMenu* annotation = tools ? tools->GetSubMenu(0) : nullptr;
    if (!annotation)
        return;
    int flags[3] = {};
    WithAnnotation([&](CAnnotationOptions& a) {
        flags[0] = a.GetTimeStampAdd();
        flags[1] = a.GetCaptionAdd();
        flags[2] = a.GetWatermarkAdd();
    });
    for (UINT i = 0; i < 3; ++i)
        annotation->CheckMenuItem(i, MF_BYPOSITION | (flags[i] ? MF_CHECKED : MF_UNCHECKED));
}

// Flips one annotation switch through its getter and setter and sets the check mark to match. The
// mark follows the stored value, not the menu's own state, and the option is still flipped when
// the submenu is not there.
void CQorSCDlg::ToggleAnnotation(int position, int (CAnnotationOptions::*get)() const,
                                 void (CAnnotationOptions::*set)(int)) {
    CMenu* tools = m_menu.GetSubMenu(1);
    CMenu* annotation = tools ? tools->GetSubMenu(0) : nullptr;
    WithAnnotation([&](CAnnotationOptions& a) {
        const bool on = (a.*get)() != 0;
        if (annotation)
            annotation->CheckMenuItem(static_cast<UINT>(position),
                                      MF_BYPOSITION | (on ? MF_UNCHECKED : MF_CHECKED));
        (a.*set)(on ? 0 : 1);
    });
}

void CQorSCDlg::OnToggleTimeStamp() {
    ToggleAnnotation(0, &CAnnotationOptions::GetTimeStampAdd, &CAnnotationOptions::SetTimeStampAdd);
}
void CQorSCDlg::OnToggleCaption() {
    ToggleAnnotation(1, &CAnnotationOptions::GetCaptionAdd, &CAnnotationOptions::SetCaptionAdd);
}
void CQorSCDlg::OnToggleWatermark() {
    ToggleAnnotation(2, &CAnnotationOptions::GetWatermarkAdd, &CAnnotationOptions::SetWatermarkAdd);
}

// Greys or enables the settings entries by position. The annotation entry itself, position 0, is
// left alone, so its submenu can still be opened to see which marks are set while the three items
// in it are greyed.
void CQorSCDlg::EnableSettingsMenus(BOOL enable) {
    const UINT state = MF_BYPOSITION | (enable ? MF_ENABLED : (MF_GRAYED | MF_DISABLED));
    CMenu* tools = m_menu.GetSubMenu(1);
    if (!tools)
        return;
    tools->EnableMenuItem(2, state);
    if (CMenu* annotation = tools->GetSubMenu(0))
        for (UINT i = 0; i < 3; ++i)
            annotation->EnableMenuItem(i, state);
}

// --- controls and layout ------------------------------------------------------------------------

void CQorSCDlg::PlaceControl(CWnd& control, const CRect& r) {
    // The width is the difference of two scaled edges, not a scaled width, so neighbours that
    // share an edge meet whatever the rounding: the width box ends at X(359), exactly where its
    // spin begins.
    if (control.GetSafeHwnd())
        control.MoveWindow(X(r.left), Y(r.top), X(r.right) - X(r.left), Y(r.bottom) - Y(r.top),
                           TRUE);
}

void CQorSCDlg::SetUpImageButton(CRoundButton& button, CImage& picture, COLORREF background,
                                 const CRect& rect) {
    // The size is taken before Detach empties the picture. Each CImage can therefore set up one
    // button once; a second set-up needs the picture loaded again.
    const CSize size(picture.GetWidth(), picture.GetHeight());
    button.SetImage(FALSE, picture.Detach(), size, 4, 0, background, CString(), 0);
    PlaceControl(button, rect);
}

// The three switches share the same three bitmaps. The panel keeps the handles and deletes them in
// its destructor, so nothing is detached here.
void CQorSCDlg::SetUpSwitch(CRFSwitchButton& button, const CRect& rect) {
    button.SetImages(
        m_switchImage.bitmap, CSize(m_switchImage.width, m_switchImage.height), 2, 0, kPanelColor,
        m_switchBackground.bitmap, CSize(m_switchBackground.width, m_switchBackground.height),
        m_switchSlider.bitmap, CSize(m_switchSlider.width, m_switchSlider.height), 2, 0);
    PlaceControl(button, rect);
}

void CQorSCDlg::SetUpDeviceCombo(CRFComboBox& combo, const CRect& rect) {
    combo.SetEditReadOnly();
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        combo.SetFont(&app->GetNormalFont());
    combo.SetArrowImage(m_comboArrow.bitmap, CSize(m_comboArrow.width, m_comboArrow.height), 3, 1);
    // Index -1 is the closed combo's selection field. The base class is named because the
    // two-argument form belongs to CComboBox, while CRFComboBox has a one-argument form of its
    // own.
    combo.CComboBox::SetItemHeight(-1, static_cast<UINT>(Y(18)));
    combo.SetItemHeight(Y(18));
    PlaceControl(combo, rect);
}

// Sizes and places the panel, then sets up its controls. It needs the pictures, the menu and the
// region frame to exist: the frame decides where the panel goes, and the menu bar's height counts
// in the window's extra height. Control rectangles are in 96-dpi units and scaled by PlaceControl.
void CQorSCDlg::InitControls() {
    // 1. Layout rectangles.
    m_expandedRect = CRect(0, 0, X(691), Y(410));
    // The two states differ in height alone, 410 against 125 units. The difference of 285 units,
    // scaled, is the distance the height animation travels.
    m_collapsedRect = CRect(0, 0, X(691), Y(125));
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // What the window needs beyond its client area: borders, caption and the menu bar that
    // LocalizeMenu attached. The layout heights are client heights, so the extra is added to both
    // rectangles below.
    m_extraWidth = window.Width() - client.Width();
    m_extraHeight = window.Height() - client.Height();
    for (CRect* r : {&m_expandedRect, &m_collapsedRect}) {
        r->OffsetRect(window.left, window.top);
        r->bottom += m_extraHeight;
    }
    // 2. Placement.
    const std::vector<CRect>& monitors = MonitorList();
    if (monitors.size() >= 2) {
        // The loop does not stop at the first match, so with several secondary monitors the last
        // one in the list wins: with the primary, B and C, the panel ends up centred on C.
        for (const CRect& monitor : monitors)
            if (!monitor.EqualRect(&PrimaryMonitorRect()))
                m_expandedRect = CentreOn(m_expandedRect, monitor);
    } else {
        m_expandedRect =
            PlacePanelBesideRegion(m_expandedRect, PrimaryMonitorRect(),
                                   m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect() : CRect(),
                                   CSize(X(691), Y(410)), Y(1), m_extraWidth, m_extraHeight);
    }
    MoveWindow(&m_expandedRect, TRUE);
    // 3. to 5. The region choice.
    m_regionChoice.SetEditReadOnly();
    m_regionChoice.SetArrowImage(m_comboArrow.bitmap,
                                 CSize(m_comboArrow.width, m_comboArrow.height), 3, 1);
    m_regionChoice.CComboBox::SetItemHeight(-1, static_cast<UINT>(Y(24)));
    FillRegionChoices();
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        m_regionChoice.SetFont(&app->GetNormalFont());
    PlaceControl(m_regionChoice, CRect(87, 32, 260, 62));
    // 6. Size controls.
    for (auto [spin, edit, id] : {std::tuple{&m_widthSpin, &m_widthEdit, kIdWidthSpin},
                                  std::tuple{&m_heightSpin, &m_heightEdit, kIdHeightSpin}}) {
        // The spins are not part of the dialog template and are created here, with an empty
        // rectangle until they are placed below. The handle test keeps a second call from creating
        // them again.
        if (!spin->GetSafeHwnd())
            spin->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id);
        spin->SetRange32(kMinimumRegionSize, kMaximumRegionSize);
        spin->SetBuddy(edit);
        edit->SetIntRange(kMinimumRegionSize, kMaximumRegionSize, 1, 1);
    }
    PlaceControl(m_widthEdit, CRect(309, 22, 359, 46));
    PlaceControl(m_widthSpin, CRect(359, 22, 379, 46));
    PlaceControl(m_heightEdit, CRect(309, 50, 359, 74));
    PlaceControl(m_heightSpin, CRect(359, 50, 379, 74));
    int selection = 0;
    WithRecord([&](CRecordOptions& r) { selection = r.GetDimensionSel(); });
    // FillRegionChoices has already brought the stored row into the list's range. The size taken
    // here is provisional; OnInitDialog replaces it with the frame's own.
    if (selection >= 0 && static_cast<std::size_t>(selection) < m_regionChoices.size()) {
        m_width = m_regionChoices[static_cast<std::size_t>(selection)].width;
        m_height = m_regionChoices[static_cast<std::size_t>(selection)].height;
    }
    ShowSize();
    // 7. Image buttons.
    SetUpImageButton(m_aspectLockButton, m_lockImage, kPanelColor, CRect(381, 24, 403, 72));
    // Has to follow the set-up of the boxes, the spins and the lock button, since it enables or
    // shows them according to the selected row.
    UpdateRegionControls();
    SetUpImageButton(m_stopSaveButton, m_saveImage, kPanelColor, CRect(545, 16, 569, 40));
    m_stopSaveButton.SetEnabledLook(FALSE);
    SetUpImageButton(m_discardButton, m_discardImage, kPanelColor, CRect(544, 55, 570, 79));
    m_discardButton.SetEnabledLook(FALSE);
    // Record, resume and pause lie on the same rectangle, so one of them at most may be visible. A
    // new panel shows record.
    SetUpImageButton(m_recordButton, m_recordImage, kPanelColor, CRect(621, 23, 671, 73));
    m_recordButton.ShowWindow(SW_SHOW);
    SetUpImageButton(m_resumeButton, m_startImage, kPanelColor, CRect(621, 23, 671, 73));
    m_resumeButton.ShowWindow(SW_HIDE);
    SetUpImageButton(m_pauseButton, m_pauseImage, kPanelColor, CRect(621, 23, 671, 73));
    m_pauseButton.ShowWindow(SW_HIDE);
    // Expand and collapse share a place as well. The panel starts at its expanded height, so
    // collapse is the one shown.
    SetUpImageButton(m_expandButton, m_extendImage, kBandColor, CRect(333, 100, 359, 121));
    m_expandButton.ShowWindow(SW_HIDE);
    SetUpImageButton(m_collapseButton, m_shrinkImage, kBandColor, CRect(333, 100, 359, 121));
    m_collapseButton.ShowWindow(SW_SHOW);
    // 8. Elapsed time.
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        m_elapsedTime.SetFont(&app->GetLargeFont());
    m_elapsedTime.SetBkColor(kPanelColor);
    m_elapsedTime.SetTextColor(0xFFFFFF);
    m_elapsedTime.SetText(L"00:00:00");
    PlaceControl(m_elapsedTime, CRect(419, 33, 521, 65));
    // 9. Webcam.
    SetUpSwitch(m_webcamSwitch, CRect(633, 142, 671, 164));
    SetUpDeviceCombo(m_webcamChoice, CRect(445, 172, 670, 197));
    InitWebcamList();
    // 10. Level meter.
    CreateLevelMeter();
    // 11. Microphone.
    SetUpSwitch(m_microphoneSwitch, CRect(633, 228, 671, 250));
    SetUpDeviceCombo(m_microphoneChoice, CRect(445, 289, 670, 314));
    // InitMicrophone starts the level meter, which is why the meter is created in the step before.
    InitMicrophone();
    // 12. System sound.
    SetUpSwitch(m_systemSoundSwitch, CRect(633, 346, 671, 368));
    m_systemSoundSwitch.SetState(m_systemAudioOption ? CRFSwitchButton::kStateOn
                                                     : CRFSwitchButton::kStateOff);
    // 13. Webcam picture area.
    const CSize cameraSize(m_cameraView.GetWidth(), m_cameraView.GetHeight());
    // The picture control gets the bitmap handle and the size read just before, as m_cameraView is
    // empty after Detach.
    m_webcamPicture.SetBackground(m_cameraView.Detach(), cameraSize);
    PlaceControl(m_webcamPicture, CRect(11, 134, 365, 398));
}

void CQorSCDlg::FillRegionChoices() {
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    RegionChoiceTexts texts;
    texts.fullScreen = CaptureText(L"IDS_TYPE_FULL_SCREEN", L"Full Screen");
    texts.custom = CaptureText(L"IDS_TYPE_CUSTOM", L"Custom Dimension");
    texts.wideScreen = CaptureText(L"IDS_TYPE_WIDE_SCREEN", L"Wide Screen");
    texts.standardScreen = CaptureText(L"IDS_TYPE_STANDARD_SCREEN", L"Standard Screen");
    m_regionChoices = BuildRegionChoices(screenW, screenH, texts);
    // 4. A stored region larger than the screen starts over at full screen.
    int selection = 0;
    // Corrects the stored options themselves, not just the local copy, so the next start reads
    // valid values. A stored row 5 in a list of four rows becomes 0. The row is checked after the
    // list is built, because the list's length depends on the screen.
    WithRecord([&](CRecordOptions& r) {
        if (r.GetLastRecordWidth() > screenW || r.GetLastRecordHeight() > screenH) {
            r.SetIsFullScreen(1);
            r.SetDimensionSel(0);
            r.SetLastSrcX(0);
            r.SetLastSrcY(0);
            r.SetLastRecordWidth(screenW);
            r.SetLastRecordHeight(screenH);
        }
        // A stored row the list does not have (the screen became smaller) selects full screen.
        if (r.GetDimensionSel() < 0 ||
            static_cast<std::size_t>(r.GetDimensionSel()) >= m_regionChoices.size())
            r.SetDimensionSel(0);
        selection = r.GetDimensionSel();
    });
    // 5.
    m_regionChoice.ResetContent();
    // InsertString puts the row at the given index without sorting. Combo row i must stay
    // m_regionChoices[i], since SelectedKind and OnRegionChanged use the combo's selection as an
    // index into that list.
    for (std::size_t i = 0; i < m_regionChoices.size(); ++i) {
        const int index =
            m_regionChoice.InsertString(static_cast<int>(i), m_regionChoices[i].text.GetString());
        m_regionChoice.CComboBox::SetItemHeight(index, static_cast<UINT>(Y(24)));
    }
    m_regionChoice.SetItemHeight(Y(24));
    // SetCurSel sends no CBN_SELCHANGE, so filling the list does not resize the region.
    m_regionChoice.SetCurSel(selection);
}

// Fills the microphone list and settles whether the microphone is on. It ends in one of three
// ways: an input is running and row 0 is selected, inputs exist but starting the meter failed, or
// a placeholder row is selected with the switch off.
void CQorSCDlg::InitMicrophone() {
    m_microphoneChoice.ResetContent();
    RebuildMicrophoneRows();
    const int rows = m_microphoneChoice.GetCount();
    if (m_microphoneOption && rows > 0) {
        if (m_microphoneChoice.GetCurSel() >= 0) {
            const auto row = static_cast<std::size_t>(m_microphoneChoice.GetCurSel());
            if (row < m_waveInIds.size())
                m_selectedWaveInId = m_waveInIds[row];
        }
        // Starting the meter doubles as the test of the input. On failure the microphone is turned
        // off for this panel; the stored option is not written, so the next start tries again.
        if (StartLevelMeter()) {
            m_microphoneSwitch.SetState(CRFSwitchButton::kStateOn);
            m_microphoneOn = 1;
            m_microphoneChoice.SetCurSel(0);
            m_microphoneChoice.GetLBText(0, m_microphoneName);
            m_microphoneChoice.SetDisabledLook(FALSE);
        } else {
            m_microphoneOption = 0;
            m_microphoneSwitch.SetState(CRFSwitchButton::kStateOff);
            m_microphoneChoice.SetDisabledLook(TRUE);
            m_microphoneOn = 0;
        }
        return;
    }
    m_microphoneSwitch.SetState(CRFSwitchButton::kStateOff);
    m_microphoneOn = 0;
    // The option can be set here only when there are no rows, because the branch above returned
    // otherwise. The placeholder goes after the real rows: with two inputs it is row 2, past the
    // end of m_waveInIds, so the range checks keep it from being taken for a device.
    if (m_microphoneOption) {
        m_microphoneChoice.AddString(CaptureText(L"IDS_NO_MIRCROPHONE", L"No microphone detected"));
    } else if (rows > 0) {
        m_microphoneChoice.InsertString(
            rows, CaptureText(L"IDS_NO_SELECTMIRCROPHONE", L"No microphone selected"));
    } else {
        m_microphoneChoice.AddString(CaptureText(L"IDS_NO_MIRCROPHONE", L"No microphone detected"));
    }
    // From here on the option says what is in use, not what was stored, and OnInitDialog's step 15
    // skips the device selection.
    m_microphoneOption = 0;
    m_microphoneChoice.SetCurSel(m_microphoneChoice.GetCount() - 1);
    m_microphoneChoice.SetDisabledLook(TRUE);
}

// --- the record tick ----------------------------------------------------------------------------

LRESULT CQorSCDlg::OnRecordTick(WPARAM, LPARAM) {
    // A tick can still be in the queue when recording pauses or stops; it is dropped here so that
    // the shown time stays put.
    if (m_recordState != kRecording)
        return 1;
    if (ReportCaptureEnd())
        return 1;
    // The session's clock comes first, then the m_elapsedSeconds function if one is set, else
    // zero.
    const double elapsed = m_session          ? m_session->GetElapsedSeconds()
                           : m_elapsedSeconds ? m_elapsedSeconds()
                                              : 0.0;
    // Paused time is taken out and the rest is split from the top down. For 3725.9 seconds: 1 hour
    // leaves 125.9, 2 minutes leave 5.9, and the fraction is cut, giving 01:02:05. From 100 hours
    // on the text grows by a digit, as %02i sets a least width.
    double e = elapsed - m_pausedSeconds;
    int hours = 0;
    int minutes = 0;
    if (e >= 3600) {
        hours = static_cast<int>(e / 3600);
        e -= hours * 3600.0;
    }
    if (e >= 60) {
        minutes = static_cast<int>(e / 60);
        e -= minutes * 60.0;
    }
    const int seconds = static_cast<int>(e);
    CString text;
    text.Format(L"%02i:%02i:%02i", hours, minutes, seconds);
    m_elapsedTime.SetText(text);
    m_elapsedTime.Invalidate();
    // Paints at once instead of waiting for the queue to run dry.
    m_elapsedTime.UpdateWindow();
    return 1;
}

// --- monitors -----------------------------------------------------------------------------------

std::vector<CRect>& CQorSCDlg::MonitorList() {
    // A function-local static, as the enumeration callback has no panel to work on. The list is
    // shared by the whole process, and the returned reference is the list itself, so callers see
    // later changes to it.
    static std::vector<CRect> list;
    return list;
}

CRect& CQorSCDlg::PrimaryMonitorRect() {
    static CRect primary;
    return primary;
}

// Adds one monitor per call. TRUE asks for the next one, so a monitor that cannot be queried is
// skipped without ending the enumeration. rcMonitor is the full area, taskbar included, in desktop
// coordinates that can be negative.
BOOL CALLBACK CQorSCDlg::MonitorEnumProc(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfo(monitor, &info))
        return TRUE;
    MonitorList().push_back(CRect(info.rcMonitor));
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        PrimaryMonitorRect() = CRect(info.rcMonitor);
    return TRUE;
}

void CQorSCDlg::EnumerateMonitors() {
    // The callback appends, so without this a second call would list each monitor twice.
    MonitorList().clear();
    EnumDisplayMonitors(nullptr, nullptr, &CQorSCDlg::MonitorEnumProc, 0);
}

// Refreshes the monitor list, then finds the first monitor the region touches. Without a region
// window the rectangle is empty, touches nothing, and the result is an empty rectangle.
CRect CQorSCDlg::GetRecordingMonitorRect() {
    EnumerateMonitors();
    const CRect r = m_regionWnd.GetSafeHwnd() ? m_regionWnd.GetRect() : CRect();
    for (const CRect& monitor : MonitorList()) {
        CRect common;
        if (!common.IntersectRect(&monitor, &r))
            continue;
        CRect both;
        // The union equals the monitor just when the region lies wholly inside it. On a 1920x1080
        // monitor a region from 100,100 to 740,580 gives the monitor; one from 1800,100 to
        // 2440,580 stretches the union to 2440, so the region's own rectangle is returned.
        both.UnionRect(&r, &monitor);
        return both.EqualRect(&monitor) ? monitor : m_regionWnd.GetRect();
    }
    return CRect(0, 0, 0, 0);
}

// The nearest flag yields a monitor even when the frame lies off them all, so the primary
// rectangle serves just when the monitor cannot be queried.
CRect CQorSCDlg::NearestMonitorRect() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfo(MonitorFromWindow(m_regionWnd.GetSafeHwnd(), MONITOR_DEFAULTTONEAREST),
                        &info))
        return PrimaryMonitorRect();
    return CRect(info.rcMonitor);
}

// --- microphones --------------------------------------------------------------------------------

BOOL CALLBACK CQorSCDlg::CaptureDeviceEnumProc(LPGUID guid, LPCWSTR description, LPCWSTR module,
                                               LPVOID panel) {
    // A DirectSound callback has no object of its own; the context pointer carries the panel, and
    // its device list is what gets filled.
    return CaptureDeviceEnumCallback(guid, description, module,
                                     &static_cast<CQorSCDlg*>(panel)->m_audioDevices);
}

// Adds the inputs to the microphone combo and notes each one's waveIn id at the same index. It
// clears the ids but not the combo, so the caller must empty the combo first, or old rows would be
// pushed down and no longer match their ids. Inputs without a name are skipped and take no row.
void CQorSCDlg::EnumerateAudioCaptureDevices() {
    m_waveInIds.clear();
    for (const AudioInputDevice& device : EnumerateAudioInputDevices()) {
        const CString name(!device.description.empty() ? device.description.c_str()
                                                       : device.friendlyName.c_str());
        if (name.IsEmpty())
            continue;
        const CaptureDeviceEntry* found = nullptr;
        // The name is looked for inside the DirectSound description, as it may be a shortened
        // form: "Microphone (USB Aud" is found in "Microphone (USB Audio Device)", and the row
        // then shows the longer text. The first match wins; without one the row keeps the plain
        // name.
        for (const CaptureDeviceEntry& entry : m_audioDevices.GetCaptureDevices())
            if (entry.description.Find(name) >= 0) {
                found = &entry;
                break;
            }
        // Rows go where the next waveIn number would, as the numbers are the rows' partners.
        const int n = static_cast<int>(m_waveInIds.size());
        const int index = m_microphoneChoice.InsertString(n, found ? found->description.GetString()
                                                                   : name.GetString());
        if (found)
            m_microphoneChoice.CComboBox::SetItemHeight(index, static_cast<UINT>(Y(24)));
        // The list grows with the inputs: an eleventh input gets its number too.
        m_waveInIds.push_back(device.waveInId);
        CString line;
        line.Format(L"WaveIn ID: %d\n", device.waveInId);
        OutputDebugStringW(line);
        line.Format(L"Device path: %s\n", device.devicePath.c_str());
        OutputDebugStringW(line);
    }
}

// --- height animation ---------------------------------------------------------------------------

HRESULT CQorSCDlg::InitAnimation() {
    // Safe to call before each run: a created animation is kept. When it has to be created, a
    // variable left from an earlier one is dropped first.
    if (m_animation.IsCreated())
        return S_OK;
    m_heightVariable.reset();
    return m_animation.Create(
        std::make_shared<CAnimationPostUpdateHandler>([this] { OnAnimationUpdate(); }));
}

// Prepares a run with a fresh variable that starts at startValue. The variable is the height
// hidden from the expanded panel, so 0 means fully expanded. Returns 0 when AnimatePanelHeight may
// follow and -1 when there is no variable to animate.
int CQorSCDlg::StartHeightAnimation(double startValue) {
    if (FAILED(InitAnimation()))
        return -1;
    m_heightVariable.reset();
    m_heightVariable = m_animation.CreateBoundedVariable(startValue, 0.0, 1000.0);
    return m_heightVariable ? 0 : -1;
}

void CQorSCDlg::AnimatePanelHeight(double target) {
    m_animation.AnimateTo(m_heightVariable, 0.2, target, 1.0, 0.0);
}

void CQorSCDlg::OnAnimationUpdate() {
    // An update can arrive while no variable is set or after the window is gone.
    if (!m_heightVariable || !GetSafeHwnd())
        return;
    const int v = m_heightVariable->GetIntegerValue();
    CRect window;
    GetWindowRect(&window);
    // Unscaled, the expanded height is 410 plus the window's extra; with v at 285 that leaves 125
    // plus the extra, the collapsed height. The position is read afresh each time, so the panel
    // can be moved while it changes height.
    MoveWindow(window.left, window.top, window.Width(), m_expandedRect.Height() - v, TRUE);
    // The resize repaints the panel, so an open webcam's picture is drawn again at each step.
    if (m_webcamOpen)
        m_webcamPreview.Present();
}

void CQorSCDlg::OnExpand() {
    m_expandButton.ShowWindow(SW_HIDE);
    m_collapseButton.ShowWindow(SW_SHOW);
    // Runs the hidden height from the full difference down to 0. OnCollapse runs the same distance
    // the other way.
    if (StartHeightAnimation(m_expandedRect.Height() - m_collapsedRect.Height()) == 0)
        AnimatePanelHeight(0);
    m_expanded = 1;
}

void CQorSCDlg::OnCollapse() {
    m_expandButton.ShowWindow(SW_SHOW);
    m_collapseButton.ShowWindow(SW_HIDE);
    if (StartHeightAnimation(0) == 0)
        AnimatePanelHeight(m_expandedRect.Height() - m_collapsedRect.Height());
    m_expanded = 0;
}

// --- region choice and size controls -----------------------------------------------------------

int CQorSCDlg::SelectedKind() const {
    // GetCurSel gives -1 without a selection, which becomes kRegionNone. A caller that gets
    // another kind may therefore use the row as an index, as OnRegionChanged does.
    const int row = m_regionChoice.GetCurSel();
    if (row < 0 || static_cast<std::size_t>(row) >= m_regionChoices.size())
        return kRegionNone;
    return m_regionChoices[static_cast<std::size_t>(row)].kind;
}

// Before the search, the full-screen row takes the size of the monitor nearest the frame. On a
// second monitor of 2560x1440 a region of that size is then recognised as full screen, although
// the list was built for the primary one. The spins use the same row as their upper limit, so this
// changes their limit too.
RegionKind CQorSCDlg::FindPresetForSize(int width, int height) {
    if (!m_regionChoices.empty() && m_regionWnd.GetSafeHwnd()) {
        const CRect monitor = NearestMonitorRect();
        RegionChoice& full = m_regionChoices.front();
        if (full.width != monitor.Width() || full.height != monitor.Height()) {
            full.width = monitor.Width();
            full.height = monitor.Height();
        }
    }
    return KindOfSize(m_regionChoices, width, height);
}

// UpdateData needs a window, so a call before creation does nothing.
void CQorSCDlg::ShowSize() {
    if (GetSafeHwnd())
        UpdateData(FALSE);
}

// The boxes and spins are greyed but stay in sight; the lock button is hidden altogether.
void CQorSCDlg::ShowSizeControls(BOOL enable) {
    for (CWnd* control :
         std::initializer_list<CWnd*>{&m_widthEdit, &m_heightEdit, &m_widthSpin, &m_heightSpin})
        if (control->GetSafeHwnd())
            control->EnableWindow(enable);
    if (m_aspectLockButton.GetSafeHwnd())
        m_aspectLockButton.ShowWindow(enable ? SW_SHOW : SW_HIDE);
}

// Takes the present size as the previous one, which ApplyRegionSize hands on as the size to fall
// back to. Set m_width, m_height and the combo's row before calling, since all three are read
// here.
void CQorSCDlg::UpdateRegionControls() {
    m_previousWidth = m_width;
    m_previousHeight = m_height;
    ShowSize();
    ShowSizeControls(SelectedKind() == kRegionCustom ? TRUE : FALSE);
}

void CQorSCDlg::SelectRegionChoice(RegionKind kind) {
    if (kind == kRegionNone)
        return;
    for (std::size_t i = 0; i < m_regionChoices.size(); ++i)
        if (m_regionChoices[i].kind == kind) {
            // SetCurSel sends no CBN_SELCHANGE, so OnRegionChoiceChanged does not run. That lets
            // OnRegionChanged select a row without the row's size being applied to the frame in
            // return. A kind that is not in the list leaves the selection as it was.
            m_regionChoice.SetCurSel(static_cast<int>(i));
            m_regionChoice.RedrawWindow(nullptr, nullptr,
                                        RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            return;
        }
}

void CQorSCDlg::OnRegionChoiceChanged() {
    // Hidden first for whichever row was chosen; the custom case shows it again.
    m_aspectLockButton.ShowWindow(SW_HIDE);
    switch (SelectedKind()) {
    case kRegionFullScreen:
        ApplyFullScreen();
        break;
    case kRegion1440x900:
        ApplyPresetSize(1440, 900);
        break;
    case kRegion1280x720:
        ApplyPresetSize(1280, 720);
        break;
    case kRegion854x480:
        ApplyPresetSize(854, 480);
        break;
    case kRegion1024x768:
        ApplyPresetSize(1024, 768);
        break;
    case kRegion640x480:
        ApplyPresetSize(640, 480);
        break;
    case kRegionCustom:
        ApplyCustomRegion();
        m_aspectLockButton.ShowWindow(SW_SHOW);
        break;
    default:
        break;
    }
    // Read after the switch, because the Apply methods have just set or cleared the flag.
    int fullScreen = 0;
    WithRecord([&](CRecordOptions& r) {
        r.SetDimensionSel(m_regionChoice.GetCurSel());
        fullScreen = r.GetIsFullScreen();
    });
    m_regionWnd.ShowCenterImage(fullScreen == 0);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CQorSCDlg::ApplyPresetSize(int width, int height) {
    m_captureWidth = width;
    m_captureHeight = height;
    WithRecord([&](CRecordOptions& r) {
        r.SetLastRecordWidth(width);
        r.SetLastRecordHeight(height);
        if (r.GetIsFullScreen())
            r.SetIsFullScreen(0);
    });
    // The new size at the frame's present place, worked out before the frame is changed.
    const CRect rect =
        FitPresetRectToBounds(m_regionWnd.GetRect(), width, height, m_regionWnd.GetBounds());
    m_width = width;
    m_height = height;
    // Runs after m_width and m_height are set, as it shows them and keeps them as the previous
    // size.
    UpdateRegionControls();
    m_regionWnd.SetRegionRect(rect);
    m_regionWnd.ShowWindow(SW_SHOW);
}

void CQorSCDlg::ApplyFullScreen() {
    WithRecord([](CRecordOptions& r) {
        if (!r.GetIsFullScreen())
            r.SetIsFullScreen(1);
    });
    // The monitor nearest the frame, not necessarily the primary one: for a second monitor that
    // starts at 1920,0 the capture origin becomes 1920,0.
    const CRect monitor = NearestMonitorRect();
    m_width = monitor.Width();
    m_height = monitor.Height();
    ShowSize();
    m_regionWnd.SetRegionRect(monitor);
    m_captureX = monitor.left;
    m_captureY = monitor.top;
    m_captureWidth = monitor.Width();
    m_captureHeight = monitor.Height();
    UpdateRegionControls();
}

// Keeps the frame where and as large as it is. With the custom row selected, UpdateRegionControls
// enables the size boxes.
void CQorSCDlg::ApplyCustomRegion() {
    WithRecord([](CRecordOptions& r) {
        if (r.GetIsFullScreen())
            r.SetIsFullScreen(0);
    });
    UpdateRegionControls();
    m_regionWnd.ShowWindow(SW_SHOW);
}

// Takes the wanted size from m_width and m_height, has it constrained, then writes the result back
// to the boxes, the capture size and the frame. m_widthEdited must be set beforehand, as it says
// which side leads when the ratio is locked: at 16:9 a width of 1600 calls for a height of 900.
void CQorSCDlg::ApplyRegionSize() {
    RegionSizeRules rules;
    rules.maxWidth = m_regionWnd.GetBoundsWidth();
    rules.maxHeight = m_regionWnd.GetBoundsHeight();
    rules.minimum = kRegionMinimumSize;
    rules.ratio = m_regionWnd.GetAspectRatio();
    rules.aspectLocked = m_aspectLocked != 0;
    rules.widthEdited = m_widthEdited != 0;
    rules.previousWidth = m_previousWidth;
    rules.previousHeight = m_previousHeight;
    const CSize size = ConstrainRegionSize(m_width, m_height, rules);
    m_width = size.cx;
    m_height = size.cy;
    ShowSize();
    // The accepted size becomes the one the next refused change falls back to.
    m_previousWidth = m_width;
    m_previousHeight = m_height;
    m_captureWidth = m_width;
    m_captureHeight = m_height;
    m_regionWnd.SetRegionRect(
        FitRegionRectToBounds(m_regionWnd.GetRect(), m_width, m_height, m_regionWnd.GetBounds()));
}

// Moves one side by a single pixel; just the sign of delta counts, so an accelerated delta of 5
// still gives 1. The upper limit is applied first and the minimum last, so the minimum wins if the
// two conflict. value refers to m_width or m_height, which is how ApplyRegionSize sees the step.
void CQorSCDlg::StepRegionSize(int& value, int upper, int delta, int widthEdited) {
    value = std::max(std::min(value + (delta > 0   ? 1
                                       : delta < 0 ? -1
                                                   : 0),
                              upper),
                     kRegionMinimumSize);
    m_widthEdited = widthEdited;
    ApplyRegionSize();
    m_widthEdited = widthEdited ? 0 : 1;
}

void CQorSCDlg::OnWidthSpin(NMHDR* header, LRESULT* result) {
    // Row 0 is the full-screen row, kept at the nearest monitor's size by FindPresetForSize, so
    // the spin stops at that monitor's width. An empty list falls back to the fixed maximum.
    const int upper = m_regionChoices.empty() ? kMaximumRegionSize : m_regionChoices[0].width;
    StepRegionSize(m_width, upper, reinterpret_cast<NMUPDOWN*>(header)->iDelta, 1);
    *result = 0;
}

void CQorSCDlg::OnHeightSpin(NMHDR* header, LRESULT* result) {
    const int upper = m_regionChoices.empty() ? kMaximumRegionSize : m_regionChoices[0].height;
    StepRegionSize(m_height, upper, reinterpret_cast<NMUPDOWN*>(header)->iDelta, 0);
    *result = 0;
}

// Applies a typed size once its box loses the focus, and does nothing if the text was not changed.
// The region row then follows the result, so typing 1280 and 720 selects that preset if the list
// has it.
void CQorSCDlg::ApplyTypedSize(int& changed, int& value, CRFNumberEdit& edit, int widthEdited) {
    if (!changed)
        return;
    m_widthEdited = widthEdited;
    CString text;
    edit.GetWindowText(text);
    // An empty box counts as 0, which the minimum then raises. UpdateData would answer it with a
    // message box instead.
    if (text.IsEmpty())
        value = 0;
    else
        UpdateData(TRUE);
    ApplyRegionSize();
    SelectRegionChoice(FindPresetForSize(m_width, m_height));
    // Cleared last, because ApplyRegionSize rewrites the boxes on the way and that sends EN_CHANGE
    // again.
    changed = 0;
}

void CQorSCDlg::OnWidthEdited() {
    ApplyTypedSize(m_widthChanged, m_width, m_widthEdit, 1);
}

void CQorSCDlg::OnHeightEdited() {
    ApplyTypedSize(m_heightChanged, m_height, m_heightEdit, 0);
}

void CQorSCDlg::OnToggleAspectLock() {
    m_aspectLocked = m_aspectLocked ? 0 : 1;
    // The ratio is that of the size at this moment: locking at 800x600 holds about 1.33.
    m_regionWnd.SetAspectLock(m_aspectLocked,
                              static_cast<double>(m_width) / static_cast<double>(m_height));
}

// The way back from the frame: its new size goes to the boxes, the matching row is selected and
// the full-screen flag is stored. The row is selected before UpdateRegionControls, which enables
// the size boxes by the selected kind.
LRESULT CQorSCDlg::OnRegionChanged(WPARAM, LPARAM) {
    const CRect frame = m_regionWnd.GetRect();
    m_width = m_previousWidth = frame.Width();
    m_height = m_previousHeight = frame.Height();
    ShowSize();
    const RegionKind kind = FindPresetForSize(m_width, m_height);
    const int selected = SelectedKind();
    // The user has pulled the frame away from a preset's size. The frame is given the preset's
    // ratio rather than that of the new size: leaving 1280x720 for 1300x720 still gives 1280 /
    // 720. The row can be indexed because kRegionNone is ruled out.
    if (selected != kRegionCustom && kind == kRegionCustom && selected != kRegionNone) {
        const RegionChoice& row =
            m_regionChoices[static_cast<std::size_t>(m_regionChoice.GetCurSel())];
        m_regionWnd.SetAspectLock(m_aspectLocked,
                                  static_cast<double>(row.width) / static_cast<double>(row.height));
    }
    SelectRegionChoice(kind);
    UpdateRegionControls();
    const bool full = kind == kRegionFullScreen;
    WithRecord([&](CRecordOptions& r) { r.SetIsFullScreen(full ? 1 : 0); });
    m_regionWnd.ShowCenterImage(full ? FALSE : TRUE);
    return TRUE;
}

void CQorSCDlg::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    // The first move after OnInitDialog set m_starting is normally the panel's own placement in
    // InitControls, so it is not taken for a move by the user.
    if (m_starting) {
        m_starting = 0;
        return;
    }
    if (!m_regionWnd.GetSafeHwnd())
        return;
    CRect panel;
    GetWindowRect(&panel);
    // Rectangles that merely touch do not intersect. Grown by one pixel, a panel whose right edge
    // is 500 reaches 501 and counts as linked to a frame that starts at 500.
    panel.InflateRect(1, 1);
    CRect common;
    const CRect frame = m_regionWnd.GetRect();
    const int linked = common.IntersectRect(&panel, &frame) ? 1 : 0;
    WithRecord([&](CRecordOptions& r) { r.SetWndLinkedRegionWnd(linked); });
}

// --- window -------------------------------------------------------------------------------------

BOOL CQorSCDlg::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // Without the skin picture the panel gets a plain fill. TRUE in both branches tells Windows
    // that the background is done.
    if (!m_background.bitmap) {
        CBrush fill(kPanelColor);
        dc->FillRect(&client, &fill);
        return TRUE;
    }
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(CBitmap::FromHandle(m_background.bitmap));
    dc->BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The old bitmap goes back in because a bitmap still selected into a device context cannot be
    // deleted, and the destructor deletes this one. FromHandle gives a temporary wrapper that does
    // not own the handle.
    memory.SelectObject(old);
    return TRUE;
}

HBRUSH CQorSCDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CQorSCDlg::RegisterHotkeys() {
    CKestraCaptureApp* app = GetKestraCaptureApp();
    if (!app)
        return;
    // Indexed by the hotkey constants, so kHotkeyStart and kHotkeySave must stay 0 and 1.
    const int ids[2] = {kHotkeyStartId, kHotkeySaveId};
    for (int which : {kHotkeyStart, kHotkeySave}) {
        const DecodedHotkey& hotkey =
            which == kHotkeyStart ? app->GetStartHotkey() : app->GetSaveHotkey();
        // Goes on to the next hotkey when this one is registered, or when none is set: no key and
        // no modifiers.
        if (RegisterRecorderHotKey(m_hWnd, ids[which], hotkey.hasKey, hotkey.modifierCode,
                                   hotkey.virtualKey) ||
            (!hotkey.hasKey && hotkey.modifierCode == 0))
            continue;
        // One box for the round, naming the first combination that was refused.
        CHotkeyDlg::Shown shown;
        // The box shows the stored keys and modifiers as the user chose them, not the decoded
        // codes used for registering.
        WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            shown = which == kHotkeyStart ? CHotkeyDlg::Shown{g.GetStartCtrl(), g.GetStartShift(),
                                                              g.GetStartAlt(), g.GetStartKey()}
                                          : CHotkeyDlg::Shown{g.GetSaveCtrl(), g.GetSaveShift(),
                                                              g.GetSaveAlt(), g.GetSaveKey()};
        });
        LogWarning("recorder", "the %s hotkey cannot be registered",
                   which == kHotkeyStart ? "start" : "save");
        COptionDlg::ReportHotkeyFailure(which, shown);
        break;
    }
}

void CQorSCDlg::OnOptions() {
    // The dialog test-registers the combinations itself, so the panel's must be free.
    UnregisterHotKey(m_hWnd, kHotkeyStartId);
    UnregisterHotKey(m_hWnd, kHotkeySaveId);
    {
        // The block ends the dialog before the hotkeys are registered again.
        COptionDlg options;
        options.UseApplicationCloseImage();
        options.DoModal();
    }
    // Runs whatever button closed the dialog, since the combinations were given up before it
    // opened.
    RegisterHotkeys();
}

// TRUE means go on. The question is put just when captions are added and the prompt is switched
// on; otherwise the answer is TRUE at once, and FALSE comes from closing the dialog without OK.
BOOL CQorSCDlg::PromptForCaption() {
    int prompt = 0;
    int add = 0;
    WithAnnotation([&](CAnnotationOptions& g) {
        prompt = g.GetCaptionPrompt();
        add = g.GetCaptionAdd();
    });
    if (!prompt || !add)
        return TRUE;
    CCaptionPromptDlg dialog;
    dialog.UseApplicationCloseImage();
    return dialog.DoModal() == IDOK;
}

void CQorSCDlg::OnExit() {
    // Posted rather than called, so the menu command finishes first and the close takes the same
    // path as the window's own close button.
    PostMessage(WM_CLOSE, 0, 0);
}

} // namespace recorder
