// The recorder's single instance across processes: the first recorder answers on a socket named
// after its panel's window class, and a second start asks it to restore and raise its panel.
#pragma once

#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/Wnd.h"

#include <memory>

namespace recorder {

inline constexpr const wchar_t* kRecorderInstanceName = L"QorSCInstance 4!";
inline constexpr const wchar_t* kRecorderWindowClassName = L"KestraReelcapture4MainWindow";
// WM_USER + 240: a second start asks the first recorder to bring its panel to the front.
inline constexpr UINT WM_RC_ACTIVATE_INSTANCE = 0x0400 + 240;

// A hidden window of the panel's class that answers a second start for the first recorder: it
// restores the application's main window, brings it and then its last active pop-up to the
// front and answers 1; 0 while there is no main window yet. Main thread only.
class CRecorderInstanceReceiver : public CWnd {
public:
    CRecorderInstanceReceiver();
    ~CRecorderInstanceReceiver() override;

    // Makes the window and starts listening; false when another recorder of this user listens
    // already or the socket cannot be made.
    bool Start();

protected:
    LRESULT OnActivateInstance(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CInstanceWindowListener m_listener;
};

// A second start's request to the first recorder: up to `attempts` tries, `pauseMs` apart on the
// current clock (none after the last or after a success). True once the first recorder has
// raised its panel.
bool ActivateRunningRecorder(int attempts, DWORD pauseMs);

// The raise itself: restore the window, bring it to the front, then its last active pop-up.
void RestoreAndRaise(HWND window);

} // namespace recorder
