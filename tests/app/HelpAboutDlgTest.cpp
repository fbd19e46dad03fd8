// The About box: its notice year, its look at two screen scales and its two links.
#include "app/HelpAboutDlg.h"

#include "app/HelpLinks.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "shell/MultiLanguage.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Writes the text as texts.ini and makes it the program-wide language source. That source outlives
// the calling test, so callers end with SetMultiLanguage(nullptr).
void UseLanguageFile(const TempFolder& folder, const std::string& text) {
    const std::string path = folder.File("texts.ini");
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // UseTextFile gets the path. Opening also truncates, so a second call in the same folder
    // replaces the first text.
    std::ofstream(path) << text;
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(path.c_str()));
    SetMultiLanguage(language);
}

// 0xAARRGGBB of an opaque COLORREF.
DWORD Pixel(COLORREF c) {
    // A COLORREF keeps red in its low byte, so red and blue change places here: RGB(0x59, 0x86,
    // 0xB2) is 0x00B28659 and becomes 0xFF5986B2.
    return 0xFF000000u | (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
}

TEST(HelpAboutNotice, TheYearReplacesTheOneTokenAndATextWithoutItStaysAsItIs) {
    TempFolder folder;
    const struct {
        const char* text; // null: no language entry
        const wchar_t* shown;
    } cases[] = {
        {nullptr, L"Copyright \u00A9 2031 Qor Systems, Inc."},
        {"(c) %d Qor Systems", L"(c) 2031 Qor Systems"},
        {"(c) Qor Systems", L"(c) Qor Systems"},
        // Only the year's token is replaced; other % sequences show as written.
        {"%n %s %d%%", L"%n %s 2031%%"},
        {"%d and %d", L"2031 and %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        // The null case still installs a language file, but one with another section. That checks
        // the built-in notice when the entry is missing, not when there is no file.
        UseLanguageFile(folder,
                        c.text ? std::string("[SplashWnd]\nIDS_SPLASH_COPYRIGHT=") + c.text + "\n"
                               : std::string("[Other]\nA=b\n"));
        // The "%n %s %d%%" case rules out a printf-style call: that would turn "%%" into "%" and
        // look for arguments for %n and %s.
        EXPECT_EQ(std::wstring(CHelpAboutDlg::NoticeText(2031).GetString()), c.shown);
    }
    SetMultiLanguage(nullptr);
}

// Runs the box with the built theme and replaces the opener, so a clicked link ends up in opened
// instead of starting a program. The tests read opened after Click has pumped the messages.
class HelpAboutDlgTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseBuiltTheme();
        // The opener captures this, so it must not outlive the fixture; TearDown clears it first.
        SetUserOpener([this](std::wstring_view target) {
            opened.emplace_back(target);
            return true;
        });
    }
    void TearDown() override {
        SetUserOpener(nullptr);
        // The second-step test raises the screen's dpi and the scale class separately, so both go
        // back to 96 here, even when a failed ASSERT ended the test early.
        SetScreenDpiOverride(96);
        CDpiScale::SetScreenDpi(96, 96);
        WindowTest::TearDown();
    }
    CRect Place(CHelpAboutDlg& dlg, UINT id) const {
        CRect r;
        // The rectangle comes in screen coordinates and both corners are converted, so the result
        // can be compared with places given in the dialog's client area.
        dlg.GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        return r;
    }
    void Click(CWnd& control) {
        CRect r;
        control.GetWindowRect(&r);
        // Press and release are at the same screen point, the control's centre. The pump lets the
        // messages be handled before the caller checks the outcome.
        test::PressMouse(test::Button::Left, r.CenterPoint());
        test::ReleaseMouse(test::Button::Left, r.CenterPoint());
        test::PumpMessages();
    }

    // Members are constructed in this order, so folders exists before app and is destroyed after
    // it.
    AppFolders folders;
    CWinApp app{L"test_app"};
    std::vector<std::wstring> opened;
};

TEST_F(HelpAboutDlgTest, DrawnAtTheFirstStep) {
    CHelpAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(CHelpAboutDlg::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    test::PumpMessages();
    CRect window;
    dlg.GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(491, 428));
    CString title;
    dlg.GetWindowText(title);
    EXPECT_EQ(title, CString(L"About Kestra Reelforge 4"));

    // Client coordinates at 96 dpi. The upper rows are 15 high and start 19 apart (125, 144, 163),
    // the version starts at 81 where its label ends, and the credit lines and the web link follow
    // each other without a gap, 14 apart.
    const struct {
        UINT id;
        CRect rect;
    } places[] = {
        {CHelpAboutDlg::kProductId, CRect(26, 125, 176, 140)},
        {CHelpAboutDlg::kVersionLabelId, CRect(26, 144, 81, 159)},
        {CHelpAboutDlg::kVersionId, CRect(81, 144, 137, 159)},
        {CHelpAboutDlg::kNoticeId, CRect(26, 163, 306, 178)},
        {CHelpAboutDlg::kFirstCreditId, CRect(26, 316, 476, 330)},
        {CHelpAboutDlg::kSecondCreditId, CRect(26, 330, 476, 344)},
        {CHelpAboutDlg::kWebLinkId, CRect(26, 344, 476, 358)},
        {CHelpAboutDlg::kAgreementId, CRect(26, 383, 176, 404)},
        {CHelpAboutDlg::kOkId, CRect(409, 383, 476, 404)},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(Place(dlg, p.id), p.rect);
    }
    EXPECT_EQ(dlg.Control(CHelpAboutDlg::kProductId).GetTextColor(), CUITheme::GetColor089());
    EXPECT_EQ(dlg.Control(CHelpAboutDlg::kFirstCreditId).GetTextColor(), RGB(0x6B, 0x73, 0x79));
    EXPECT_EQ(dlg.Control(CHelpAboutDlg::kWebLinkId).GetTextColor(), RGB(0x59, 0x86, 0xB2));
    EXPECT_EQ(dlg.Control(CHelpAboutDlg::kAgreementId).GetHoverTextColor(), RGB(255, 255, 255));
    CString okText;
    dlg.OkButton().GetWindowText(okText);
    EXPECT_EQ(okText, CString(L"OK"));

    const struct {
        CFont* font;
        const wchar_t* face;
        LONG weight;
        BYTE underline;
    } fonts[] = {
        {&dlg.TextFont(), L"Arial", 400, 0},
        {&dlg.LinkFont(), L"Arial", 400, 1},
        {&dlg.AgreementFont(), L"Verdana", 100, 1},
    };
    for (const auto& f : fonts) {
        LOGFONTW log{};
        // GetLogFont returns 0 on failure; the ASSERT stops there, before the zeroed structure is
        // compared.
        ASSERT_GT(f.font->GetLogFont(&log), 0);
        EXPECT_EQ(std::wstring(log.lfFaceName), f.face);
        EXPECT_EQ(log.lfHeight, 14);
        EXPECT_EQ(log.lfWeight, f.weight);
        EXPECT_EQ(log.lfUnderline, f.underline);
    }

    // The banner below the title strip, the separator lines and the body.
    const HWND hwnd = dlg.GetSafeHwnd();
    // The picture's own colours are not pinned down; it is enough that something other than the
    // body colour is painted here.
    EXPECT_NE(test::WindowPixel(hwnd, 3, 40), Pixel(CUITheme::GetColor086()));
    for (const int y : {194, 125, 57})
        EXPECT_EQ(test::WindowPixel(hwnd, 20, y), Pixel(CUITheme::GetColor087())) << y;
    EXPECT_EQ(test::WindowPixel(hwnd, 20, 250), Pixel(CUITheme::GetColor086()));
    dlg.DestroyWindow();
}

TEST_F(HelpAboutDlgTest, AtTheSecondStepTheBoxIsLarger) {
    SetScreenDpiOverride(120);
    CDpiScale::SetScreenDpi(120, 120);
    CHelpAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(CHelpAboutDlg::IDD, nullptr));
    CRect window;
    dlg.GetWindowRect(&window);
    // 120 dpi is 1.25 times 96: 428 becomes 535 exactly, and 491 becomes 613.75, which is cut to
    // 613.
    EXPECT_EQ(window.Size(), CSize(613, 535));
    // Each term of the credit line's place scaled on its own.
    const int y = CDpiScale::ScaleYByStep(204) + 4 * CDpiScale::ScaleYByStep(15) +
                  CDpiScale::ScaleYByStep(4) + CDpiScale::ScaleYByStep(48);
    // At 96 dpi the same terms give 204 + 4 * 15 + 4 + 48 = 316, the top in the first test. A row
    // of 15 scales to 18.75, so rounding four rows is not the same as rounding their sum.
    EXPECT_EQ(Place(dlg, CHelpAboutDlg::kFirstCreditId).top, y);
    // The two edges are scaled and then subtracted; scaling the width of 67 directly could round
    // differently.
    EXPECT_EQ(Place(dlg, CHelpAboutDlg::kOkId).Width(),
              CDpiScale::ScaleXByStep(476) - CDpiScale::ScaleXByStep(409));
    dlg.DestroyWindow();
}

TEST_F(HelpAboutDlgTest, TheLinksOpenTheWebPageAndTheProgramFoldersLicence) {
    CHelpAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(CHelpAboutDlg::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    test::PumpMessages();
    Click(dlg.Control(CHelpAboutDlg::kWebLinkId));
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://ffmpeg.org/"}));
    // The licence is a file of the program folder: only opened when it is there.
    EXPECT_EQ(std::wstring(CHelpAboutDlg::LicenceFilePath().GetString()),
              GetProgramFolder() + L"/License.txt");
    opened.clear();
    // Whether the licence lies beside the running test depends on the build, so the expected count
    // of opened files follows the disk: one if it is there, none if not.
    const bool shipped =
        std::filesystem::is_regular_file(CHelpAboutDlg::LicenceFilePath().ToUtf8());
    Click(dlg.Control(CHelpAboutDlg::kAgreementId));
    EXPECT_EQ(opened.size(), shipped ? 1u : 0u);
    // Looks in the build's program directory, whatever the running test's own folder holds. The
    // macro must be a string literal, because it is joined with the file name at compile time.
    EXPECT_TRUE(std::filesystem::is_regular_file(RF_TEST_PROGRAM_DIR "/License.txt"));
    // Text around the links opens nothing.
    opened.clear();
    Click(dlg.Control(CHelpAboutDlg::kNoticeId));
    EXPECT_TRUE(opened.empty());
    dlg.DestroyWindow();
}

TEST_F(HelpAboutDlgTest, AWebLinkOfTheLanguageFileThatIsNoWebAddressIsNotOpened) {
    TempFolder folder;
    // Installed before the dialog is constructed, so the path is already in place whenever the
    // dialog reads the entry.
    UseLanguageFile(folder, "[AboutDlg]\nIDS_ABOUT_ENCODER_LINK=/bin/sh\n");
    CHelpAboutDlg dlg;
    ASSERT_TRUE(dlg.Create(CHelpAboutDlg::IDD, nullptr));
    dlg.ShowWindow(SW_SHOW);
    test::PumpMessages();
    Click(dlg.Control(CHelpAboutDlg::kWebLinkId));
    // The recording opener accepts any target, so an empty list means the dialog itself turned the
    // text down before calling it.
    EXPECT_TRUE(opened.empty());
    dlg.DestroyWindow();
    SetMultiLanguage(nullptr);
}

} // namespace
