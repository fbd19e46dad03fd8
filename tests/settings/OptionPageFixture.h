// The Options dialog opened modeless on one page, so that a test can drive the page between
// its own steps, with the helpers that type into a field, leave it and step its spin button.
#pragma once

#include "controls/RFComboBox_ListBox.h"
#include "settings/OptionDlg.h"
#include "tests/settings/DialogFixture.h"

#include <functional>

class OptionPageTest : public DialogTest {
protected:
    void TearDown() override {
        if (dialog.GetSafeHwnd())
            dialog.DestroyWindow();
        DialogTest::TearDown();
    }
    void Open(int page) {
        dialog.SetTipWindow(&tip);
        ASSERT_TRUE(dialog.Create(COptionDlg::IDD, nullptr));
        // At the screen's top left, so that a hint at a field's corner fits on the screen.
        dialog.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dialog.ShowWindow(SW_SHOW);
        dialog.ShowPage(page);
        rf::mfc::test::PumpMessages();
    }
    // Moves the focus out of a field, as a click elsewhere would.
    static void FocusTo(CWnd& other) {
        other.SetFocus();
        rf::mfc::test::PumpMessages();
    }
    void ClickSpin(CSpinButton& spin, bool up) {
        CRect client;
        spin.GetClientRect(&client);
        Click(ScreenPoint(spin, client.Width() / 2, up ? 3 : client.Height() - 3));
    }
    // Runs the script with the dialog modal and returns its result.
    INT_PTR RunModal(COptionDlg& modal, std::function<void()> script) {
        Answer(modal, std::move(script));
        return modal.DoModal();
    }
    template <typename Group, typename Value>
    Value Read(LockedHolderHandle holder, Value Group::*field) {
        Value value{};
        WithGroup<Group>(std::move(holder), [&](Group& group) { value = group.*field; });
        return value;
    }

    COptionDlg dialog;
};
