/*
 * Checks the application services against a private registry and private folders: the first-run
 * answer, the messages timer, the data and program folders, the order of elements by begin time,
 * and the product's message box. The registry tests plant raw bytes under a key, call the service
 * and compare its answer, and the first-run test also reads the stored value back. Each test or
 * table case that touches the registry makes its own AppFolders first, so no stored value reaches
 * the next one. The timer test moves a simulated clock instead of waiting.
 */
#include "document/AppServices.h"

#include "controls/UITheme.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "settings/CustomMsgBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Creates the key when it is missing, so a test can write into an empty registry. The caller
// closes the handle.
HKEY OpenKey(const wchar_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    return key;
}

void SetValue(const wchar_t* path, const wchar_t* name, DWORD type, std::vector<BYTE> bytes) {
    HKEY key = OpenKey(path);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// An empty result stands for any failed query, including a value longer than the 64 bytes offered.
std::vector<BYTE> ReadValue(const wchar_t* path, const wchar_t* name, DWORD* type) {
    HKEY key = OpenKey(path);
    std::vector<BYTE> bytes(64);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegQueryValueExW(key, name, nullptr, type, bytes.data(), &size) != ERROR_SUCCESS)
        size = 0;
    RegCloseKey(key);
    bytes.resize(size);
    return bytes;
}

// The text "1" as UTF-16LE with its terminator: two units, four bytes.
const std::vector<BYTE> kStringOne = {'1', 0, 0, 0};

TEST(IsFirstRun, AnswersFromUserRunAndWritesItOnce) {
    struct Case {
        const char* name;
        std::optional<DWORD> type; // none: the value is missing
        std::vector<BYTE> bytes;
        bool firstRun;
    };
    // Only the exact string "1" means the program has run before. "11" shows that a matching first
    // character is not enough, and the DWORD 1 that the value's type counts too.
    const Case cases[] = {
        {"missing", std::nullopt, {}, true},
        {"the string 1", REG_SZ, kStringOne, false},
        {"the string 11", REG_SZ, {'1', 0, '1', 0, 0, 0}, true},
        {"the string 0", REG_SZ, {'0', 0, 0, 0}, true},
        {"a DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, or the value written by the case before would still be there
        // and "missing" could not be tested.
        AppFolders folders;
        if (c.type)
            SetValue(kProductRegistryKey, L"UserRun", *c.type, c.bytes);
        // 2 means not yet known; the call turns it into 0 for a first run or 1 for a later one.
        int state = 2;
        EXPECT_EQ(IsFirstRun(state), c.firstRun);
        EXPECT_EQ(state, c.firstRun ? 0 : 1);
        DWORD type = 0;
        // Whatever was stored before, the value is now the string "1", which makes the next run a
        // later one.
        EXPECT_EQ(ReadValue(kProductRegistryKey, L"UserRun", &type), kStringOne);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // Later calls in the same run repeat the answer without reading the registry again.
        SetValue(kProductRegistryKey, L"UserRun", REG_SZ, {'9', 0, 0, 0});
        EXPECT_EQ(IsFirstRun(state), c.firstRun);
        // The next run sees the value written this time.
        SetValue(kProductRegistryKey, L"UserRun", REG_SZ, kStringOne);
        int nextRun = 2;
        EXPECT_FALSE(IsFirstRun(nextRun));
    }
}

TEST(IsFirstRun, LeavesTheStateUnknownWhenTheKeyCannotBeOpened) {
    AppFolders folders;
    // The key can no longer be opened for writing, which makes the call fail before it has an
    // answer.
    RegistrySetCurrentUserReadOnly(true);
    int state = 2;
    EXPECT_FALSE(IsFirstRun(state));
    EXPECT_EQ(state, 2);
    RegistrySetCurrentUserReadOnly(false);
    // Since the state stayed at 2, this call asks the registry again instead of repeating the
    // earlier false; no value was written, so it is a first run.
    EXPECT_TRUE(IsFirstRun(state));
}

TEST(MessagesTimer, TicksEveryMinuteOnlyWhileTestingIsOn) {
    struct Case {
        const char* name;
        std::optional<DWORD> type;
        std::vector<BYTE> bytes;
        UINT interval;
    };
    // Intervals are in milliseconds: 900000 is fifteen minutes, 60000 is one. Any non-zero DWORD
    // tried here turns testing on, while the string "1" does not.
    const Case cases[] = {
        {"missing", std::nullopt, {}, 900000},    {"1", REG_DWORD, {1, 0, 0, 0}, 60000},
        {"7", REG_DWORD, {7, 0, 0, 0}, 60000},    {"0", REG_DWORD, {0, 0, 0, 0}, 900000},
        {"a string", REG_SZ, kStringOne, 900000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolders folders;
        if (c.type)
            SetValue(kCompanyRegistryKey, L"LCEnableTesting", *c.type, c.bytes);
        EXPECT_EQ(GetMessagesTimerInterval(), c.interval);
    }
}

// Counts only ticks that carry the messages timer's id, so another timer on the window cannot
// disturb the totals.
class CTimerCounter : public CWnd {
public:
    int ticks = 0;

protected:
    void OnTimer(UINT_PTR id) override {
        if (id == kMessagesTimerId)
            ++ticks;
    }
};

class MessagesTimerWindow : public WindowTest {};

TEST_F(MessagesTimerWindow, IsArmedOnTheWindowAtTheTestingInterval) {
    AppFolders folders;
    SetValue(kCompanyRegistryKey, L"LCEnableTesting", REG_DWORD, {1, 0, 0, 0});
    ArmMessagesTimer(nullptr); // nothing happens without a window
    CTimerCounter window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ArmMessagesTimer(&window);
    // One millisecond short of the period, so the next step of 1 must bring exactly the first
    // tick.
    rf::mfc::test::AdvanceClock(59999);
    EXPECT_EQ(window.ticks, 0);
    rf::mfc::test::AdvanceClock(1);
    EXPECT_EQ(window.ticks, 1);
    // Arming again restarts the period.
    rf::mfc::test::AdvanceClock(30000);
    // 30000 ms of the second period have passed. Had the old period gone on, a tick would come
    // within the next 59999 ms; the count staying at 1 shows that it began afresh.
    ArmMessagesTimer(&window);
    rf::mfc::test::AdvanceClock(59999);
    EXPECT_EQ(window.ticks, 1);
    window.DestroyWindow();
}

TEST(DataFolders, AreMadeInTheUsersDataFolder) {
    AppFolders folders;
    CreateDataFolders();
    CreateDataFolders(); // existing folders are fine
    const std::vector<CString> made = GetDataFolders();
    ASSERT_EQ(made.size(), 4u);
    // The temporary folder comes last in the list, so a change in the order of GetDataFolders
    // breaks this line.
    EXPECT_EQ(made[3], CString(folders.Data().c_str()) + L"/Qor Systems/Kestra Reelforge/40/Temp");
    for (const CString& folder : made)
        EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(folder.view())));
}

TEST(ElementOrder, ComparesBeginTimesAcrossRates) {
    CTDocument document;
    auto track = std::make_shared<CTTrack>(&document);
    // Captions hold raw pointers to the track and the document, so both are declared outside and
    // outlive every caption made here.
    auto make = [&](const CTimeStamp& begin) {
        auto caption = std::make_shared<CTCaption>(track.get(), &document);
        caption->SetBegin(begin);
        return std::static_pointer_cast<CTElement>(caption);
    };
    struct Case {
        const char* name;
        CTimeStamp a, b;
        bool earlier;
    };
    // Fields are seconds, frames, thousandths of a frame and rate. b is converted to a's rate and
    // the fraction of a frame is dropped: 12 frames at 25 are 12 * 30 / 25 = 14.4, so 14 at 30,
    // which is later than 13 but equal to 14. In the other direction 15 at 30 are 12.5, so 12 at
    // 25. In the last case 0.999 of a frame at 25 is about 1.2 at 30, so b lands on frame 1, after
    // a.
    const Case cases[] = {
        {"same rate, earlier frame", {2, 3, 0, 30}, {2, 4, 0, 30}, true},
        {"same rate, equal", {2, 4, 0, 30}, {2, 4, 0, 30}, false},
        {"same rate, thousandths decide", {2, 4, 1, 30}, {2, 4, 2, 30}, true},
        {"b at 25: 2 s 12 f is 2 s 14 f at 30", {2, 13, 0, 30}, {2, 12, 0, 25}, true},
        {"b at 25 equals a after conversion", {2, 14, 0, 30}, {2, 12, 0, 25}, false},
        {"b at 60: 1 s 30 f is 1 s 15 f at 30", {1, 14, 999, 30}, {1, 30, 0, 60}, true},
        {"a at 25, b at 30: 0 s 15 f is 0 s 12 f at 25", {0, 12, 0, 25}, {0, 15, 0, 30}, false},
        {"b's thousandths count before converting", {0, 0, 0, 30}, {0, 0, 999, 25}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsElementBeginEarlier(make(c.a), make(c.b)), c.earlier);
    }
    // A missing first element is never earlier, and comparing it must not crash.
    EXPECT_FALSE(IsElementBeginEarlier(nullptr, make({0, 0, 0, 30})));
}

TEST(ProgramFolders, LieBelowTheProgramFolder) {
    const CString program(GetProgramFolder());
    EXPECT_EQ(GetThemeTransitionFolder(), program + L"/theme/Transition");
    EXPECT_EQ(GetThemeAdvanceFolder(), program + L"/theme/Dark/200/Advance");
    EXPECT_EQ(GetThemeAnimationFolder(), program + L"/theme/Animation");
    EXPECT_EQ(GetThemeSoundFolder(), program + L"/theme/Sound");
    EXPECT_EQ(GetRegistryRoot(), L"Software\\Qor Systems\\Kestra Reelforge\\40");
}

} // namespace

namespace {

class ProductMessageBox : public WindowTest {};

TEST_F(ProductMessageBox, ShowsTheTextUnderTheProductNameWithOneButton) {
    AppFolders folders;
    bool shown = false;
    // Queued before the handler runs, because the box is modal and the handler returns only after
    // this answer has ended it.
    rf::mfc::test::AnswerNextDialog([&shown](HWND dialog) {
        auto* box = dynamic_cast<CCustomMsgBox*>(CWnd::FromHandle(dialog));
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_EQ(box->m_strCaption, L"Kestra Reelforge 4");
        EXPECT_EQ(box->m_strText, L"The value must lie between 1 and 10.");
        EXPECT_EQ(box->m_nButtonSet, CCustomMsgBox::kOK);
        // Compared by handle, so the box must use the theme's own bitmap and not a copy.
        EXPECT_EQ(box->m_hIconBitmap, CUITheme::GetMsgWarningImage()->GetBitmap());
        box->EndDialog(IDOK);
    });
    const ProductMessageHandler handler;
    handler(nullptr, L"The value must lie between 1 and 10.");
    // Without this the test would pass when no box appeared, since the checks above run only
    // inside the answer.
    EXPECT_TRUE(shown);
}

} // namespace
