// What the dialog tests share: a private registry and settings object, the theme the build
// draws, a chosen screen scale, the shared tip window, and input helpers that click and type
// as the user would.
#pragma once

#include "controls/DpiScale.h"
#include "controls/RFComboBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/UITheme.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WindowClass.h"
#include "settings/Options.h"
#include "tests/platform/mfc/DialogInput.h"
#include "tests/settings/SettingsFixture.h"

#include <functional>
#include <memory>

class DialogTest : public SettingsTest, protected DialogInput {
protected:
    // A key press, not the registry key of the settings fixture.
    using DialogInput::Key;

    void SetUp() override {
        SettingsTest::SetUp();
        rf::mfc::test::UseManualClock(true);
        rf::mfc::test::ClearAnswers();
        UseScale(96);
        options = std::make_unique<COptions>(kProductKey);
        SetOptions(options.get());
        ASSERT_TRUE(tipOwner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP,
                                      CRect(0, 0, 10, 10), nullptr, 0));
        ASSERT_TRUE(tip.Create(&tipOwner));
    }
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        if (tip.GetSafeHwnd())
            tip.DestroyWindow();
        if (tipOwner.GetSafeHwnd())
            tipOwner.DestroyWindow();
        SetOptions(nullptr);
        options.reset();
        UseScale(96);
        rf::mfc::test::UseManualClock(false);
        SettingsTest::TearDown();
    }

    // The theme at the scale of the dpi: sizes, fonts and pictures follow it.
    static void UseScale(int dpi) {
        CDpiScale::SetScreenDpi(dpi, dpi);
        CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
        CUITheme::Release();
        CUITheme::Initialize(0);
    }

    // Runs the script inside the dialog's modal loop, then ends a dialog the script left open
    // with -2 (and a failure), so that no test can hang.
    static void Answer(CDialog& dialog, std::function<void()> script) {
        rf::mfc::test::AnswerNextDialog([&dialog, script](HWND hwnd) {
            rf::mfc::test::PumpMessages();
            script();
            if (::IsWindow(hwnd) && dialog.ContinueModal()) {
                ADD_FAILURE() << "the dialog was still running";
                dialog.EndDialog(-2);
            }
        });
    }

    // Opens the list with a click on the box and clicks the entry's row.
    void ChooseEntry(CRFComboBox& box, int index) {
        Click(box);
        ASSERT_TRUE(box.GetDroppedState());
        CRFComboBox_ListBox& list = box.ListChild();
        CRect row;
        ASSERT_NE(list.GetItemRect(index, &row), LB_ERR);
        Click(ScreenPoint(list, row.left + 10, (row.top + row.bottom) / 2));
    }
    // The field's text replaced by typing (an empty text by Backspace).
    static void TypeInto(CRFNumberEdit& edit, const wchar_t* text) {
        edit.SetFocus();
        edit.SetSel(0, -1);
        Type(*text ? text : L"\b");
    }

    template <typename Group>
    static void WithGroup(LockedHolderHandle holder, const std::function<void(Group&)>& use) {
        LockedHolderGuard<Group> guard(std::move(holder));
        if (Group* group = guard.LockOptionsGroup())
            use(*group);
    }

    std::unique_ptr<COptions> options;
    CWnd tipOwner;
    CTipWindow tip;
};
