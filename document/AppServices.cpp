/*
 * Supplies small shared services, mostly free functions over the file system, the registry and the
 * main frame. Registry access goes through one scoped key class, used by the first-run test and by
 * the choice of the messages interval. The two main-frame tip windows are kept as plain pointers
 * that the frame registers and withdraws, and readers get them only while the windows exist.
 */
#include "document/AppServices.h"

#include "controls/ToolTipDlg.h"
#include "controls/UITheme.h"
#include "document/TElement.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "settings/CustomMsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

// The part is appended as it stands, so it must bring its own leading slash.
CString BelowProgramFolder(const wchar_t* part) {
    return CString(GetProgramFolder()) + part;
}

// The key's handle, closed at the end of the scope.
class CRegistryKey {
public:
    CRegistryKey(const wchar_t* path, REGSAM access) {
        // This call opens the key or creates it when missing, so even a read-only use can leave a
        // new empty key under the current user.
        m_status = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &m_key,
                                   nullptr);
        // A null handle is the one sign of failure: callers test get(), and the destructor then
        // closes nothing.
        if (m_status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~CRegistryKey() {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    HKEY get() const { return m_key; }
    LSTATUS status() const { return m_status; }

private:
    HKEY m_key = nullptr;
    LSTATUS m_status = ERROR_SUCCESS;
};

// Neither window is owned here.
CTipWindow* g_mainFrameTipWindow = nullptr;
CToolTipDlg* g_mainFrameToolTip = nullptr;

// The one-character string "1" as Windows stores it: UTF-16LE with its terminator.
constexpr BYTE kUserRunValue[4] = {'1', 0, 0, 0};

} // namespace

CString GetThemeTransitionFolder() {
    return BelowProgramFolder(L"/theme/Transition");
}

CString GetThemeAdvanceFolder() {
    return BelowProgramFolder(L"/theme/Dark/200/Advance");
}

CString GetThemeAnimationFolder() {
    return BelowProgramFolder(L"/theme/Animation");
}

CString GetThemeSoundFolder() {
    return BelowProgramFolder(L"/theme/Sound");
}

// With the list "/a:/b" and subfolder "x", "/a/x" is tried before "/b/x", and "/a/x" is also the
// answer when neither exists. An unset and an empty variable both select the default list.
CString FindSystemDataFolder(const char* subfolder) {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list =
        dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::string first;
    std::stringstream stream(list);
    for (std::string dir; std::getline(stream, dir, ':');) {
        // An empty entry, as in "/a::/b", would otherwise turn into a path at the file system
        // root.
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + subfolder;
        if (first.empty())
            first = candidate;
        // The error-code overload makes an unreadable path count as no folder instead of throwing.
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error))
            return CString(Utf8ToWide(candidate).c_str());
    }
    return CString(Utf8ToWide(first).c_str());
}

CString GetRegistryRoot() {
    return kProductRegistryKey;
}

std::vector<CString> GetDataFolders() {
    wchar_t root[MAX_PATH] = {};
    CString base = L"C:";
    // A successful call with an empty path is treated like a failure and keeps the drive fallback.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, root)) && root[0])
        base = root;
    // Parents come before children, because CreateDirectoryW makes only the last level of a path.
    return {base + L"/Qor Systems", base + L"/Qor Systems/Kestra Reelforge",
            base + L"/Qor Systems/Kestra Reelforge/40",
            base + L"/Qor Systems/Kestra Reelforge/40/Temp"};
}

// A folder that is already there makes the call fail harmlessly, so this can run at every start.
void CreateDataFolders() {
    for (const CString& folder : GetDataFolders())
        CreateDirectoryW(folder, nullptr);
}

// The registry is touched only while state is 2. After that the answer comes from state alone,
// which keeps a first run a first run even though the value has meanwhile been written.
bool IsFirstRun(int& state) {
    if (state != 2)
        return state == 0;
    CRegistryKey key(kProductRegistryKey, KEY_ALL_ACCESS);
    if (!key.get()) {
        LogError("app", "first-run test: the product key cannot be opened (error %ld)",
                 static_cast<long>(key.status()));
        // State stays at 2, so the next call tries the key again.
        return false;
    }
    BYTE value[8] = {};
    DWORD type = 0;
    DWORD size = sizeof value;
    // Only a string of exactly four bytes, the digit and its terminator, counts as a past run. Any
    // other type, length or text, or a failed read, makes this a first run and the value is
    // written afresh.
    if (RegQueryValueExW(key.get(), L"UserRun", nullptr, &type, value, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size == sizeof kUserRunValue &&
        std::equal(value, value + size, kUserRunValue)) {
        state = 1;
        return false;
    }
    // Set before the write, so a failed write is only logged and this run still counts as the
    // first; the next run will then find no valid value either.
    state = 0;
    const LSTATUS written =
        RegSetValueExW(key.get(), L"UserRun", 0, REG_SZ, kUserRunValue, sizeof kUserRunValue);
    if (written != ERROR_SUCCESS)
        LogError("app", "\"UserRun\" not written (error %ld)", static_cast<long>(written));
    return true;
}

UINT GetMessagesTimerInterval() {
    CRegistryKey key(kCompanyRegistryKey, KEY_READ);
    DWORD testing = 0;
    DWORD type = 0;
    DWORD size = sizeof testing;
    // A missing value, a wrong type and a zero all fall through to the long interval. A DWORD of 1
    // gives 60000 ms.
    if (key.get() &&
        RegQueryValueExW(key.get(), L"LCEnableTesting", nullptr, &type,
                         reinterpret_cast<BYTE*>(&testing), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof testing && testing != 0)
        return kMessagesTestingIntervalMs;
    return kMessagesIntervalMs;
}

void ArmMessagesTimer(CWnd* window) {
    if (!window || !window->GetSafeHwnd())
        return;
    window->KillTimer(kMessagesTimerId);
    // The interval is read from the registry at each arming, so a changed test value takes effect
    // the next time this is called.
    window->SetTimer(kMessagesTimerId, GetMessagesTimerInterval());
}

void ShowProductMessageBox(CWnd* parent, const CString& text) {
    CCustomMsgBox box(parent);
    box.m_strCaption = kProductName;
    box.m_strText = text;
    box.m_nButtonSet = CCustomMsgBox::kOK;
    // Without the theme picture the box keeps the icon setting it was made with.
    if (CThemeImage* warning = CUITheme::GetMsgWarningImage())
        box.m_hIconBitmap = warning->GetBitmap();
    box.DoModal();
}

bool IsElementBeginEarlier(const std::shared_ptr<CTElement>& a,
                           const std::shared_ptr<CTElement>& b) {
    // A null on either side is never earlier, whichever way round the two are passed.
    if (!a || !b)
        return false;
    const CTimeStamp& first = a->GetBegin();
    CTimeStamp second = b->GetBegin();
    // A rate of zero or less would divide by zero below, so such times are compared as they stand.
    if (first.rate != second.rate && second.rate > 0) {
        const double total =
            second.seconds + (second.frames * 1000.0 + second.thousandths) / (second.rate * 1000.0);
        const double whole = std::floor(total);
        // Fractions of a frame are cut off and the thousandths become 0. For example, 1 s 15
        // frames at 30 is 1.5 s; at a rate of 25 the half second is 12.5 frames, so it becomes 1 s
        // 12 frames.
        second = CTimeStamp(static_cast<std::int32_t>(whole),
                            static_cast<std::int32_t>((total - whole) * first.rate), 0, first.rate);
    }
    return first.Key() < second.Key();
}

// The registered object is itself asked for its window handle, so the frame must register null
// before that object is destroyed.
CTipWindow* GetMainFrameTipWindow() {
    CWnd* frame = AfxGetMainWnd();
    if (!frame || !frame->GetSafeHwnd() || !g_mainFrameTipWindow ||
        !g_mainFrameTipWindow->GetSafeHwnd())
        return nullptr;
    return g_mainFrameTipWindow;
}

void SetMainFrameTipWindow(CTipWindow* tipWindow) {
    g_mainFrameTipWindow = tipWindow;
}

// Follows the same rule as the tip window, but with its own pointer: either of the two can be
// present without the other.
CToolTipDlg* GetMainFrameToolTip() {
    CWnd* frame = AfxGetMainWnd();
    if (!frame || !frame->GetSafeHwnd() || !g_mainFrameToolTip ||
        !g_mainFrameToolTip->GetSafeHwnd())
        return nullptr;
    return g_mainFrameToolTip;
}

// The latest registration replaces the one before, and the replaced window is not destroyed.
void SetMainFrameToolTip(CToolTipDlg* toolTip) {
    g_mainFrameToolTip = toolTip;
}
