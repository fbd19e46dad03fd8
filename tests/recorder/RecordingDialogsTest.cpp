// The three dialogs around a recording, run modally with scripted answers: the countdown, the
// save progress and the About box.
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "recorder/AboutDlg.h"
#include "recorder/DlgProduceProcess.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/TimeDlg.h"
#include "shell/UserLinks.h"
#include "tests/recorder/RecorderDialogFixture.h"

#include <ctime>
#include <filesystem>
#include <fstream>

using namespace recorder;

namespace {

// Adds to the dialog fixture the two inputs these dialogs read, the save hotkey and a language
// file, and removes the link opener a test may have installed.
class RecordingDialogsTest : public RecorderDialogTest {
protected:
    void TearDown() override {
        // The opener of the About test captures a local vector by reference, so it must not
        // outlive the test.
        SetUserOpener(nullptr);
        RecorderDialogTest::TearDown();
    }
    // Stores the hotkey through the application's own options, so a dialog has to be created after
    // this call to be sure of seeing it.
    void SaveHotkey(int ctrl, int shift, int alt, const wchar_t* key) {
        With<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
            g.SetSaveCtrl(ctrl);
            g.SetSaveShift(shift);
            g.SetSaveAlt(alt);
            g.SetSaveKey(key);
        });
    }
    void UseLanguageFile(const std::string& text) {
        const std::string ini = folder.File("reelcapture.ini");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the application is given the path. A further call in the same test overwrites the
        // file.
        std::ofstream(ini) << text;
        app->SetLanguageFile(CString(ini.c_str()));
    }
};

// --- the countdown ------------------------------------------------------------------------------

TEST_F(RecordingDialogsTest, TheCountdownSitsInTheRegionAtItsScaleWithTheSaveHotkeyInItsHint) {
    // The full window is 480 x 270, centred in the region: (1920 - 480) / 2 = 720 and (1080 - 270)
    // / 2 = 405. At 144 dpi it grows to 720 x 405, which puts it at 600 and 337, and the fonts of
    // 86 and 30 become 129 and 45. The region of 240 x 135 is filled completely, with fonts of 43
    // and 15.
    const struct {
        const char* what;
        int dpi;
        CRect target;
        int ctrl, shift, alt;
        const wchar_t* key;
        CRect window;
        CRect hint;
        CPoint number;
        int numberFont, hintFont;
        const wchar_t* keys;
    } cases[] = {
        {"a large region keeps the full size in its centre", 96, CRect(0, 0, 1920, 1080), 1, 0, 0,
         L"F10", CRect(720, 405, 1200, 675), CRect(0, 21, 480, 80), CPoint(216, 125), 86, 30,
         L"Ctrl+F10"},
        {"240 x 135 units: half the size, fonts at half height", 96, CRect(100, 50, 340, 185), 0, 1,
         1, L"S", CRect(100, 50, 340, 185), CRect(0, 11, 240, 41), CPoint(108, 64), 43, 15,
         L"Shift+Alt+S"},
        {"at 150 % the units are stepped", 144, CRect(0, 0, 1920, 1080), 1, 1, 1, L"F9",
         CRect(600, 337, 1320, 742), CRect(0, 31, 720, 119), CPoint(324, 186), 129, 45,
         L"Ctrl+Shift+Alt+F9"},
        {"no modifier and no key: no hint", 96, CRect(0, 0, 1920, 1080), 0, 0, 0, L"None",
         CRect(720, 405, 1200, 675), CRect(0, 21, 480, 80), CPoint(216, 125), 86, 30, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scale is set before the dialog is constructed, because this call releases the theme
        // and builds it anew.
        UseScale(c.dpi);
        SaveHotkey(c.ctrl, c.shift, c.alt, c.key);
        CTimeDlg countdown;
        countdown.SetTargetRect(c.target);
        // The script is only queued here and runs inside DoModal below, so it must be registered
        // first. Its captures by reference hold because DoModal returns before the loop body ends.
        Answer([&](HWND hwnd) {
            CRect window;
            ::GetWindowRect(hwnd, &window);
            EXPECT_EQ(window, c.window);
            EXPECT_EQ(countdown.GetHintRect(), c.hint);
            EXPECT_EQ(countdown.GetNumberPosition(), c.number);
            EXPECT_EQ(countdown.GetNumberFontHeight(), c.numberFont);
            EXPECT_EQ(countdown.GetHintFontHeight(), c.hintFont);
            EXPECT_EQ(countdown.GetKeyText(), CString(c.keys));
            // Without a hotkey the key text is empty and no hint sentence is expected, although
            // the hint's rectangle keeps its place.
            if (*c.keys) {
                EXPECT_EQ(countdown.GetHintText(),
                          CString(L"Press ") + c.keys + L" to stop recording");
            }
            // The script has to end the dialog itself; one left running is recorded as a failure
            // and closed with -2.
            countdown.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(countdown.DoModal(), IDCANCEL);
    }
}

// The fixture's manual clock makes the countdown independent of real time: a second passes only
// when the script advances it.
TEST_F(RecordingDialogsTest, TheCountdownCountsFourToOneAndEndsWithTenWhateverEnterAndEscapeDo) {
    SaveHotkey(1, 0, 0, L"F10");
    CTimeDlg countdown;
    countdown.SetTargetRect(CRect(0, 0, 1280, 720));
    std::vector<int> shown;
    Answer([&](HWND hwnd) {
        BYTE alpha = 0;
        ::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr);
        // The window is translucent, at 200 of 255.
        EXPECT_EQ(alpha, 200);
        // Both keys come before the first second passes, so the list below, starting at 4, also
        // shows that they did not shorten the count.
        Key(VK_RETURN);
        Key(VK_ESCAPE);
        EXPECT_TRUE(countdown.ContinueModal()) << "Enter and Escape end nothing";
        // Each number is noted before its second passes, so the fourth step takes the count from 1
        // to the end. Should the dialog end early, the loop stops and the list comes out too
        // short.
        for (int second = 0; second < 4 && countdown.ContinueModal(); ++second) {
            shown.push_back(countdown.GetCount());
            rf::mfc::test::AdvanceClock(1000);
        }
    });
    // The script never calls EndDialog, so this result can only come from the countdown itself.
    EXPECT_EQ(countdown.DoModal(), CTimeDlg::kCountdownDone);
    EXPECT_EQ(shown, (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(RecordingDialogsTest, TheHintDrawsTheKeysInRedAndTheRestInWhite) {
    SaveHotkey(1, 0, 0, L"F10");
    CTimeDlg countdown;
    countdown.SetTargetRect(CRect(0, 0, 1920, 1080));
    int red = 0;
    int white = 0;
    Answer([&](HWND hwnd) {
        const CRect hint = countdown.GetHintRect();
        // Looks at every second pixel in both directions, which for the hint of 480 x 59 makes 240
        // x 30 = 7200 samples.
        for (int y = hint.top; y < hint.bottom; y += 2)
            for (int x = 0; x < hint.right; x += 2) {
                // The pixel holds red in bits 16 to 23 and blue in the lowest byte, the reverse of
                // a COLORREF.
                const DWORD p = rf::mfc::test::WindowPixel(hwnd, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // The comparisons add 0 or 1. Limits stand in for exact colours, and a pixel
                // blended between text and backdrop may fall into neither count.
                red += r > 150 && g < 60 && b < 60;
                white += r > 200 && g > 200 && b > 200;
            }
        countdown.EndDialog(IDCANCEL);
    });
    countdown.DoModal();
    EXPECT_GT(red, 20);
    EXPECT_GT(white, red) << "Press and to stop recording outweigh Ctrl+F10";
}

TEST_F(RecordingDialogsTest, ALongHintInASmallRegionBreaksOntoASecondLine) {
    SaveHotkey(1, 1, 1, L"Print Screen");
    CTimeDlg countdown;
    // The region is smaller than the full 480 x 270, while three modifiers and a key name of two
    // words make the hint long.
    countdown.SetTargetRect(CRect(0, 0, 400, 225));
    Answer([&](HWND hwnd) {
        rf::mfc::test::WindowPixel(hwnd, 0, 0); // paints what is pending
        EXPECT_EQ(countdown.GetHintLineCount(), 2);
        countdown.EndDialog(IDCANCEL);
    });
    countdown.DoModal();
}

// --- the save progress --------------------------------------------------------------------------

// The main window as the progress dialog sees it: it counts the cancel requests.
class ProgressOwner : public CWnd {
public:
    // One owner serves all the cases, so the count is set back to 0 before each dialog.
    int cancelRequests = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CANCEL_SAVING)
            ++cancelRequests;
        // The request is counted and still passed on, so the window otherwise behaves like a plain
        // CWnd.
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Each case runs one dialog from its initial look to its end and then compares two things: the
// modal result and how many cancel requests reached the owner. The second separates a cancelled
// save from a failed one, since both end with IDCANCEL.
TEST_F(RecordingDialogsTest, TheProgressDialogClosesWithOkOrCancelOrTurnsIntoItsFailureLook) {
    ProgressOwner owner;
    // The owner needs a real window, since the cancel request reaches it as a window message.
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP, CRect(0, 0, 10, 10),
                               nullptr, 0));
    const struct {
        const char* what;
        std::function<void(CDlgProduceProcess&)> script;
        INT_PTR result;
        int cancelRequests;
    } cases[] = {
        {"saved",
         [](CDlgProduceProcess& d) {
             d.SetPercent(40);
             d.EndProduce(true);
         },
         IDOK, 0},
        {"cancel asks and waits, then the session's end closes it",
         [this](CDlgProduceProcess& d) {
             Click(d.Button());
             // Cancel only asks: the dialog stays until the session reports its end through
             // EndProduce.
             EXPECT_TRUE(d.ContinueModal());
             d.EndProduce(false);
         },
         IDCANCEL, 1},
        {"failed: the notice and Finish, which closes it",
         [this](CDlgProduceProcess& d) {
             d.SetPercent(70);
             EXPECT_FALSE(d.FailureText().IsWindowVisible());
             d.ShowFailed();
             EXPECT_TRUE(d.FailureText().IsWindowVisible());
             EXPECT_EQ(d.FailureText().GetText(), CString(L"Producing Failed!"));
             EXPECT_EQ(TextOf(d.Button()), CString(L"Finish"));
             EXPECT_EQ(d.Progress().GetPos(), 70) << "the bar stays where it was";
             Key(VK_ESCAPE);
             EXPECT_TRUE(d.ContinueModal()) << "only the button closes it";
             // The same button now closes the dialog at once and sends no cancel request, hence
             // the expected count of 0.
             Click(d.Button());
         },
         IDCANCEL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        owner.cancelRequests = 0;
        CDlgProduceProcess dialog(&owner);
        Answer([&](HWND hwnd) {
            CRect window;
            ::GetWindowRect(hwnd, &window);
            // The size, title and button text are checked before the case's script can change
            // them.
            EXPECT_EQ(window.Size(), CSize(430, 135));
            EXPECT_EQ(TextOf(dialog), CString(L"Kestra Reelforge 4"));
            EXPECT_EQ(TextOf(dialog.Button()), CString(L"Cancel"));
            c.script(dialog);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(owner.cancelRequests, c.cancelRequests);
    }
    // Destroyed while the object is still whole, so the window's last messages reach its own
    // WindowProc.
    owner.DestroyWindow();
}

// --- the About box ------------------------------------------------------------------------------

TEST_F(RecordingDialogsTest, TheAboutBoxAt150PercentIsSteppedUpAndLaysOutItsLines) {
    UseScale(144);
    CAboutDlg about;
    Answer([&](HWND hwnd) {
        CRect window;
        ::GetWindowRect(hwnd, &window);
        EXPECT_EQ(window.Size(), CSize(736, 498));
        EXPECT_EQ(TextOf(about), CString(L"About Kestra Reelcapture 4"));
        // Gives a control's place in the dialog's client area, so the expected numbers do not
        // depend on where the dialog stands on the screen.
        const auto placed = [&](UINT id) {
            CRect r;
            about.Control(id).GetWindowRect(&r);
            about.ScreenToClient(&r);
            return r;
        };
        EXPECT_EQ(placed(CAboutDlg::kProductNameId), CRect(39, 195, 39 + 225, 195 + 22));
        // 195 + 22 + 6 for the version line, each term scaled on its own.
        EXPECT_EQ(placed(CAboutDlg::kVersionId), CRect(39 + 82, 223, 39 + 82 + 84, 223 + 22));
        EXPECT_EQ(placed(CAboutDlg::kLicenceId), CRect(39, 445, 39 + 225, 445 + 31));
        EXPECT_EQ(about.Control(CAboutDlg::kVersionId).GetText(), CString(L"4.0.0.930"));
        EXPECT_FALSE(about.Control(CAboutDlg::kHiddenId).IsWindowVisible());
        // A COLORREF has blue in its highest byte, so this is red 0x59, green 0x86, blue 0xB2.
        EXPECT_EQ(about.Control(CAboutDlg::kCreditLinkId).GetTextColor(), COLORREF(0xB28659));
        Click(about.OkButton());
    });
    EXPECT_EQ(about.DoModal(), IDOK);
}

// WithYear takes the year as an argument, so the test needs neither clock nor dialog. The row with
// %d, %s and %n would come out changed if the text went through a general date formatter such as
// strftime.
TEST(AboutYearTest, PercentYBecomesTheYearAndEverythingElseStaysAsItIs) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L"Copyright 2009-%Y Qor", L"Copyright 2009-2031 Qor"},
        {L"No year here", L"No year here"},
        {L"%Y and %Y", L"2031 and 2031"},
        {L"100% %d %s %n", L"100% %d %s %n"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAboutDlg::WithYear(c.text, 2031), CString(c.shown)) << CString(c.text).ToUtf8();
}

TEST_F(RecordingDialogsTest, TheAboutBoxShowsThisYearAndOpensOnlyWebAddressesAndTheLicence) {
    std::vector<std::wstring> opened;
    // Records the targets in place of opening them, and reports success as if each had been
    // opened.
    SetUserOpener([&](std::wstring_view target) {
        opened.emplace_back(target);
        return true;
    });
    const struct {
        const char* link;
        bool opens;
    } links[] = {{"https://credits.example/encoder", true},
                 {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false}};
    // The licence ships in the program folder; the test program's folder gets one for the test.
    const std::string licence = CAboutDlg::LicenceFilePath().ToUtf8();
    // Remembered so that the clean-up at the end removes the licence only if this test wrote it.
    const bool shipped = std::filesystem::exists(licence);
    if (!shipped)
        std::ofstream(licence) << "licence\n";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (const auto& link : links) {
        SCOPED_TRACE(link.link);
        // The language file is replaced before the dialog is constructed, so each round shows its
        // own credit link.
        UseLanguageFile(std::string("[About]\nIDS_ABOUT_COPYRIGHT=(c) %Y Qor\n"
                                    "IDS_ABOUT_CREDIT_LINK=") +
                        link.link + "\n");
        opened.clear();
        CAboutDlg about;
        Answer([&](HWND) {
            CString year;
            // tm_year counts from 1900.
            year.Format(L"(c) %d Qor", local.tm_year + 1900);
            EXPECT_EQ(about.Control(CAboutDlg::kCopyrightId).GetText(), year);
            // The credit link is clicked before the licence, which fixes the order in the expected
            // list.
            Click(about.Control(CAboutDlg::kCreditLinkId));
            Click(about.Control(CAboutDlg::kLicenceId));
            Click(about.OkButton());
        });
        about.DoModal();
        std::vector<std::wstring> expected;
        if (link.opens)
            expected.push_back(Utf8ToWide(link.link));
        expected.emplace_back(CAboutDlg::LicenceFilePath().GetString());
        // Comparing the whole list also proves the refusals: for a link that must not open, the
        // licence is the only entry.
        EXPECT_EQ(opened, expected);
    }
    if (!shipped)
        std::filesystem::remove(licence);
}

} // namespace
