// The application's small services that the whole editor uses: product strings, the program's
// folders, the user data folders, the first-run flag, the messages timer, the product message
// box and the ordering of elements by begin time.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"
#include "shell/ProductName.h"

#include <memory>
#include <vector>

class CTElement;
class CTipWindow;
class CToolTipDlg;
class CWnd;

inline constexpr UINT_PTR kMessagesTimerId = 1396;
inline constexpr UINT kMessagesIntervalMs = 900000;
inline constexpr UINT kMessagesTestingIntervalMs = 60000;

// Below the program folder (GetProgramFolder of the platform layer).
CString GetThemeTransitionFolder();
CString GetThemeAdvanceFolder();
CString GetThemeAnimationFolder();
CString GetThemeSoundFolder();
// The first of the system's data folders (XDG_DATA_DIRS, else /usr/local/share:/usr/share) that
// holds subfolder, joined to it; else the first candidate; empty when there is none.
CString FindSystemDataFolder(const char* subfolder);
// The product's registry key, given to the settings object at start-up.
CString GetRegistryRoot();

// The user data folders in the local application-data folder ("C:" when the system cannot
// tell it), each made when missing; failures are ignored.
void CreateDataFolders();
// The four folders CreateDataFolders makes, in order.
std::vector<CString> GetDataFolders();

// The first-run test over a state of the caller's: 2 not yet known, 1 not the first run, 0 the
// first run. Only the first call of the first run writes "UserRun" = "1"; every later call in
// the same run repeats the answer. False, leaving the state at 2, when the key cannot be opened.
bool IsFirstRun(int& state);

// Timer 1396 of the window at the messages interval: one minute while "LCEnableTesting" is
// set, 15 minutes otherwise. Nothing without a window.
void ArmMessagesTimer(CWnd* window);
// The interval ArmMessagesTimer picks.
UINT GetMessagesTimerInterval();

// The program's own message box: caption the product name, the text, OK and the warning
// picture, modal.
void ShowProductMessageBox(CWnd* parent, const CString& text);
// What the fancy sliders of the property panels call to report a failed check.
struct ProductMessageHandler {
    void operator()(CWnd* window, const CString& text) const {
        ShowProductMessageBox(window, text);
    }
};

// Whether a begins before b; b's begin is taken to a's rate first when the rates differ.
bool IsElementBeginEarlier(const std::shared_ptr<CTElement>& a,
                           const std::shared_ptr<CTElement>& b);

// The main frame's shared tip window when the frame and the tip window exist, else null.
CTipWindow* GetMainFrameTipWindow();
// The frame registers its tip window here (null when it goes).
void SetMainFrameTipWindow(CTipWindow* tipWindow);
// The main frame's shared tooltip window (the handles', the drags' and the warnings' text tip)
// when the frame and that window exist, else null.
CToolTipDlg* GetMainFrameToolTip();
// The frame registers its shared tooltip window here (null when it goes).
void SetMainFrameToolTip(CToolTipDlg* toolTip);
