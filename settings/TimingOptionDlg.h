// CTimingOptionDlg: the "Duration" page of the Options dialog. Six default durations of the
// timing group, each a decimal number of seconds typed into a field or stepped with a spin
// button. Typing shows the range hint while the value is outside its range; leaving the field
// clamps it. The group takes the values only in StoreValues, which the dialog calls on OK.
// Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "platform/mfc/Dialog.h"
#include "settings/TimingOptions.h"

#include <array>

class CTipWindow;

class CTimingOptionDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 32797;
    static constexpr UINT kGroupBoxId = 32798;
    static constexpr int kRowCount = 6;
    static constexpr double kMinimum = 0.1;

    struct Row {
        UINT labelId;
        LPCWSTR labelKey;
        LPCWSTR labelEnglish;
        UINT editId;
        UINT spinId;
        UINT unitId;
        double maximum;
        double CTimingDefaults::*duration;
    };
    // Top to bottom: transitions, images, captions, animations, freeze frames, mosaic.
    static const std::array<Row, kRowCount> kRows;

    CTimingOptionDlg();

    // The editor's shared tip window for the range hints (not owned); null shows none.
    void SetTipWindow(CTipWindow* tip) { m_tipWindow = tip; }

    // Each field from the timing group, in the page's number format.
    void LoadValues();
    // Each field's number into the timing group; no range test (the fields clamp themselves).
    void StoreValues();

    CRFNumberEdit& Edit(int row) { return m_rows[row].edit; }
    CSpinButton& Spin(int row) { return m_rows[row].spin; }
    CRFStatic& Label(int row) { return m_rows[row].label; }
    CRFStatic& Unit(int row) { return m_rows[row].unit; }
    CRFGroupBox& GroupBox() { return m_groupBox; }

    // The range hint of a row, read from the language file and filled with its ends.
    static CString RangeHint(int row);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A page lives inside the Options dialog: Enter and Escape are the dialog's to handle.
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct RowControls {
        CRFStatic label;
        CRFNumberEdit edit;
        CSpinButton spin;
        CRFStatic unit;
    };

    void InitControls();
    // The row whose field or spin button has this id; -1 when none.
    static int RowOfControl(UINT id);
    void ShowRangeTip(int row);
    void ClampEditText(int row);
    void OnSpinDelta(int row, int delta);
    void WriteNumber(int row, double value);
    double ReadNumber(int row) const;

    CRFGroupBox m_groupBox;
    std::array<RowControls, kRowCount> m_rows;
    CTipWindow* m_tipWindow = nullptr;
};
