// CDurationSettingDlg: the small modal dialog in which the user types a duration in seconds with
// two decimals, between a minimum and a maximum. Every keystroke is checked; while the text is
// out of range a tip shows the allowed range and OK is disabled. The answer is a time at 30
// frames per second. Main thread only.
//
//     CDurationSettingDlg dialog(mixed, current, minimum, maximum);
//     dialog.SetFreezeFrameMode(1);                // optional: no Cancel, OK centred
//     if (dialog.DoModal() == IDOK) use(dialog.GetResultDuration());
#pragma once

#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "document/TimeStamp.h"
#include "settings/CustomBaseDlg.h"

class CTipWindow;

class CDurationSettingDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 10041;
    static constexpr UINT kSpinId = 10042;
    static constexpr UINT kLabelId = 10043;
    static constexpr UINT kEditId = 10044;
    // The rate every typed duration is counted at.
    static constexpr int kRate = 30;

    // mixed: the durations to be changed differ, so OK answers IDOK even for an unchanged
    // value. The current duration is the initial and the starting result.
    CDurationSettingDlg(int mixed, const CTimeStamp& duration, const CTimeStamp& minimum,
                        const CTimeStamp& maximum, CWnd* parent = nullptr);
    ~CDurationSettingDlg() override;

    // Set before DoModal: Cancel hidden and OK centred.
    void SetFreezeFrameMode(int on) { m_bFreezeFrameMode = on; }
    int GetFreezeFrameMode() const { return m_bFreezeFrameMode; }
    int IsMixed() const { return m_bMixed; }
    const CTimeStamp& GetInitialDuration() const { return m_initialDuration; }
    // The answer after IDOK: within [minimum, maximum], normalised at 30 per second.
    const CTimeStamp& GetResultDuration() const { return m_resultDuration; }
    const CTimeStamp& GetMinimum() const { return m_minDuration; }
    const CTimeStamp& GetMaximum() const { return m_maxDuration; }

    // --- the conversions the dialog uses, locale-independent ('.' only)
    // "%.2lf" of the time in seconds.
    static CString FormatDuration(const CTimeStamp& time);
    // Not empty, at most one '.', not starting with '.'.
    static bool IsWellFormed(const CString& text);
    // The number as whole seconds and rounded frames at 30 per second, normalised so that 30
    // frames carry into a second (3.99 is 4 s).
    static CTimeStamp ToDuration(double seconds);
    // The leading number of the text as the runtime's wide-text conversion reads it.
    static double ReadNumber(const CString& text);
    // The range tip's text for the bounds: one of four language texts by which bound is a whole
    // number of seconds, the bounds put in its two placeholders.
    static CString RangeTipText(const CTimeStamp& minimum, const CTimeStamp& maximum);
    // Whether the two lengths are the same, across rates and thousandths.
    static bool IsSameLength(const CTimeStamp& a, const CTimeStamp& b);

    // Well formed and within [minimum, maximum]; the parsed time into `time` when it parses.
    bool ParseInRange(const CString& text, CTimeStamp* time = nullptr) const;
    // True while the range tip is up (OK is disabled exactly then).
    int IsRangeTipShown() const { return m_bTipShown; }

    CRFStatic& Label() { return m_lblDuration; }
    CRFNumberEdit& DurationEdit() { return m_editDuration; }
    CSpinButton& Spin() { return m_spin; }
    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnEditChange();
    void OnEditKillFocus();
    void OnSpinDelta(int delta);
    void ShowRangeTip();
    void HideRangeTip();
    void Layout();
    // Width of the text in the font (the window's own when null), unscaled pixels.
    static int TextWidth(CWnd& window, CFont* font);

    CString m_strDuration;
    CTimeStamp m_initialDuration;
    CTimeStamp m_resultDuration;
    CTimeStamp m_minDuration;
    CTimeStamp m_maxDuration;
    int m_bMixed = 0;
    CRFStatic m_lblDuration;
    CRFNumberEdit m_editDuration;
    CSpinButton m_spin;
    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
    int m_bFreezeFrameMode = 0;

    int m_bTipShown = 0;
    CTipWindow* m_tipWindow = nullptr;
};
