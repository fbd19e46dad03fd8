// What the tests of the recorder's dialogs share: the application object started on a private
// registry, home and mount table, the theme pictures lent as the panel lends them, a chosen
// screen scale, scripted answers for modal loops and input helpers that click and type as the
// user would.
#pragma once

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TestSupport.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/Options.h"
#include "tests/platform/mfc/DialogInput.h"
#include "tests/recorder/RecorderFixture.h"

#include <functional>
#include <memory>

// A monitor of that place and size, its work area the whole of it.
inline TestMonitor Monitor(int left, int top, int width, int height, bool primary) {
    const RECT r{left, top, left + width, top + height};
    return TestMonitor{r, r, primary};
}

class RecorderDialogTest : public RecorderTest, protected DialogInput {
protected:
    // A key press, not the registry key of the settings fixture.
    using DialogInput::Key;

    void SetUp() override {
        RecorderTest::SetUp();
        rf::mfc::test::UseManualClock(true);
        rf::mfc::test::ClearAnswers();
        UseScale(96);
        BeforeStart();
        StartApplication();
    }
    // What a test's registry holds before the application starts.
    virtual void BeforeStart() {}
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        StopApplication();
        UseScale(96);
        rf::mfc::test::UseManualClock(false);
        RecorderTest::TearDown();
    }

    // A new application object over what the registry holds now, with the theme pictures lent.
    void StartApplication() {
        app = std::make_unique<CKestraCaptureApp>(WithoutPanel());
        app->InitInstance();
        LendPicture(SkinImageSlot::DialogClose, CUITheme::GetDialogCloseImage());
        LendPicture(SkinImageSlot::MsgError, CUITheme::GetMsgErrorImage());
        LendPicture(SkinImageSlot::MsgWarning, CUITheme::GetMsgWarningImage());
        LendPicture(SkinImageSlot::ComboArrow, CUITheme::GetComboBoxArrowImage());
    }
    void StopApplication() {
        if (app)
            app->ExitInstance();
        app.reset();
    }
    void LendPicture(SkinImageSlot slot, const CThemeImage* image) {
        ASSERT_NE(image, nullptr);
        const CSize size = image->GetSize();
        app->SetSkinImage(slot, SkinImage{image->GetBitmap(),
                                          (ULONGLONG(size.cy) << 32) | ULONGLONG(size.cx),
                                          image->GetStateCount(), image->IsHorizontal() ? 1 : 0});
    }

    // The theme at the scale of the dpi: sizes, fonts and pictures follow it.
    static void UseScale(int dpi) {
        CDpiScale::SetScreenDpi(dpi, dpi);
        CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
        CUITheme::Release();
        CUITheme::Initialize(0);
    }

    template <typename Group, typename Use>
    void With(LockedHolderHandle (recorder::COptions::*request)(), Use&& use) {
        ASSERT_TRUE(recorder::WithGroup<Group>(*app->GetOptions(), request, use));
    }

    // Runs the script inside the next dialog's modal loop, then ends a dialog the script left
    // open with -2 (and a failure), so that no test can hang.
    static void Answer(std::function<void(HWND)> script) {
        rf::mfc::test::AnswerNextDialog([script](HWND hwnd) {
            rf::mfc::test::PumpMessages();
            script(hwnd);
            rf::mfc::test::PumpMessages();
            if (::IsWindow(hwnd)) {
                if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd));
                    dialog && dialog->ContinueModal()) {
                    ADD_FAILURE() << "the dialog was still running";
                    dialog->EndDialog(-2);
                }
            }
        });
    }
    // The next message box: its text kept, then the answer given by pressing a key (VK_RETURN
    // or VK_ESCAPE) or clicking one of its buttons (IDOK, IDCANCEL or the close button).
    void AnswerMessageBox(UINT how, std::wstring* text = nullptr) {
        Answer([this, how, text](HWND hwnd) {
            CWnd* box = CWnd::FromHandle(hwnd);
            if (text)
                if (CWnd* shown = box->GetDlgItem(1056))
                    *text = TextOf(*shown).GetString();
            if (how == VK_RETURN || how == VK_ESCAPE)
                Key(how);
            else if (CWnd* button = box->GetDlgItem(how))
                Click(*button);
        });
    }

    std::unique_ptr<CKestraCaptureApp> app;
};
