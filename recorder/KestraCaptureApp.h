// CKestraCaptureApp: the recorder's application object. Start-up makes sure one recorder runs
// (a second start raises the first and ends), prepares what every recorder window reaches (the
// settings, the drive list, the theme and language files, the decoded hotkeys, two fonts and
// the palette), checks the temporary folder and runs the control panel; the exit step writes
// the settings back and lets go of what start-up made.
#pragma once

#include "notices/AppContext.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/String.h"
#include "recorder/RecorderHotkeys.h"
#include "shell/DriveData.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace recorder {
class COptions;
class CRecorderInstanceReceiver;
} // namespace recorder

// The palette of the recorder's windows (COLORREF, 0x00BBGGRR).
inline constexpr COLORREF kRecorderFrameColor = 0x1C100E;      // frames and separator lines
inline constexpr COLORREF kRecorderGroupTitleColor = 0xDFD8CE; // group-box titles
inline constexpr COLORREF kRecorderBackgroundColor = 0x2B251E; // window background
inline constexpr COLORREF kRecorderTextColor = 0xB5B0AA;       // normal text
inline constexpr COLORREF kRecorderFieldColor = 0x201A14;      // field background

inline constexpr const wchar_t* kRecorderRegistryKey =
    L"Software\\Qor Systems\\Kestra Reelforge\\40\\Reelcapture";
inline constexpr const wchar_t* kRecorderTitle = L"Kestra Reelcapture 4";

// A skin picture the panel loaded and owns, lent to the recorder's dialogs: never freed by a
// borrower, alive as long as the panel.
struct SkinImage {
    HBITMAP bitmap = nullptr;
    ULONGLONG size = 0; // width in the low half, height in the high half
    int states = 0;
    int sideBySide = 0; // the state frames lie side by side (1) or stacked (0)

    CSize Extent() const {
        return CSize(static_cast<int>(size & 0xFFFFFFFF), static_cast<int>(size >> 32));
    }
};

enum class SkinImageSlot {
    ComboArrow,     // "ComboBox_Arrow.png", 3 states side by side
    DialogClose,    // "Dialog_Close.png", 2 states side by side
    MsgError,       // "Msg_Error.png"
    MsgWarning,     // "Msg_Warning.png"
    PositionButton, // "Watermark_Position.png", 4 states side by side
    SliderLeft,     // "Screen Capture/Screen_Capture_Watermark_Slider_Left.png"
    SliderRight,    // "Screen Capture/Screen_Capture_Watermark_Slider_Right.png"
    SliderHead,     // "Screen Capture/Screen_Capture_Watermark_Slider_Head.png"
    AboutBanner,    // "AboutDlg_Banner.png"
    Count
};

class CKestraCaptureApp : public CWinApp, public QorID::AppContext {
public:
    // What start-up reaches outside the process; tests replace them.
    struct Services {
        // A second start's tries to reach the first recorder, and the pause between them.
        int activationAttempts = 10;
        DWORD activationPauseMs = 500;
        // Start-up runs the control panel modally; tests of start-up alone leave it out.
        bool showPanel = true;
    };

    CKestraCaptureApp();
    explicit CKestraCaptureApp(Services services);
    ~CKestraCaptureApp() override;

    // Always FALSE: once the panel has closed, or when a running recorder took over.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The notices client's context: the recorder works under the editor's product identity,
    // "Kestra Reelforge 4" and the editor's registry key; its texts come from the recorder's
    // language file.
    std::wstring GetAppName() const override;
    std::wstring GetProductName() const override;
    std::wstring GetProductRegistryKey() const override;
    std::wstring GetLanguageText(const std::wstring& section, const std::wstring& id,
                                 const std::wstring& englishDefault) const override;

    // The settings object; set before any window exists, so any thread may ask.
    recorder::COptions* GetOptions() const { return m_options.get(); }

    // The skin image lenders: the picture the panel put in its slot (empty until then).
    SkinImage GetComboArrowImage() const { return SkinImageOf(SkinImageSlot::ComboArrow); }
    SkinImage GetDialogCloseImage() const { return SkinImageOf(SkinImageSlot::DialogClose); }
    SkinImage GetMsgErrorImage() const { return SkinImageOf(SkinImageSlot::MsgError); }
    SkinImage GetMsgWarningImage() const { return SkinImageOf(SkinImageSlot::MsgWarning); }
    SkinImage GetPositionButtonImage() const { return SkinImageOf(SkinImageSlot::PositionButton); }
    SkinImage GetSliderLeftImage() const { return SkinImageOf(SkinImageSlot::SliderLeft); }
    SkinImage GetSliderRightImage() const { return SkinImageOf(SkinImageSlot::SliderRight); }
    SkinImage GetSliderHeadImage() const { return SkinImageOf(SkinImageSlot::SliderHead); }
    SkinImage GetAboutBannerImage() const { return SkinImageOf(SkinImageSlot::AboutBanner); }
    // The panel fills the table once it has loaded its pictures, and empties it before it frees
    // them.
    void SetSkinImage(SkinImageSlot slot, const SkinImage& image);
    SkinImage SkinImageOf(SkinImageSlot slot) const;

    // Decodes both hotkeys from the hotkey group (start, then save).
    void LoadHotkeys();
    // One hotkey (kHotkeyStart or kHotkeySave) from the hotkey group, read under its lock.
    void GetHotkeyKeyCode(int which, UINT& virtualKey, int& hasKey, int& modifierCode);
    const recorder::DecodedHotkey& GetStartHotkey() const {
        return m_hotkeys[recorder::kHotkeyStart];
    }
    const recorder::DecodedHotkey& GetSaveHotkey() const {
        return m_hotkeys[recorder::kHotkeySave];
    }

    // Whether a folder lies where the recorder warns before it records: never for an empty text;
    // on a network file system; on a removable or USB drive, or on one the drive list does not
    // know even after scanning again.
    BOOL IsExternalDrive(const CString& path);
    // Shows "<text> with error <code>: <system text>" in an "Error" box and returns the code of
    // the calling thread's last error.
    DWORD ReportLastError(const CString& text);
    // A second start: asks the running recorder to raise its panel; TRUE when it did.
    BOOL ActivateRunningInstance();

    const CString& GetProgramFolder() const { return m_programFolder; }
    const CString& GetRegistryKey() const { return m_registryKey; }
    const CString& GetThemeFolder() const { return m_themeFolder; }
    const CString& GetLanguageFile() const { return m_languageFile; }
    // Another theme folder or language file than the program folder's (tests).
    void SetThemeFolder(const CString& folder) { m_themeFolder = folder; }
    void SetLanguageFile(const CString& path) { m_languageFile = path; }
    CString GetSavedRecordingPath() const { return m_savedRecordingPath; }
    void SetSavedRecordingPath(const CString& path) { m_savedRecordingPath = path; }
    CFont& GetLargeFont() { return m_largeFont; }
    CFont& GetNormalFont() { return m_normalFont; }
    CDriveList* GetDriveList() const { return m_driveList.get(); }

    // The steps start-up and shutdown ran, in order.
    const std::vector<std::string>& GetStepTrace() const { return m_stepTrace; }

private:
    void Step(const char* name);
    void CreateFonts();
    void CheckTemporaryFolder();

    Services m_services;
    CString m_programFolder;
    CString m_registryKey;
    CString m_themeFolder;
    CString m_languageFile;
    CString m_savedRecordingPath;
    CFont m_largeFont;
    CFont m_normalFont;
    std::array<recorder::DecodedHotkey, 2> m_hotkeys{};
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
    ULONG_PTR m_gdiplusToken = 0;
    HANDLE m_instanceSemaphore = nullptr;
    std::unique_ptr<recorder::COptions> m_options;
    std::unique_ptr<CDriveList> m_driveList;
    // Whether the notices client was initialised at start-up.
    bool m_noticesClientStarted = false;

    std::unique_ptr<recorder::CRecorderInstanceReceiver> m_instanceReceiver;
    std::array<SkinImage, static_cast<size_t>(SkinImageSlot::Count)> m_skinImages{};
    std::vector<std::string> m_stepTrace;
    bool m_gdiplusStarted = false;
};

// The one application object, or null (before it is made, and in other programs).
CKestraCaptureApp* GetKestraCaptureApp();
