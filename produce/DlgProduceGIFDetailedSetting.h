// CDlgProduceGIFDetailedSetting: the "Detailed Settings" dialog of an animated GIF format: the
// profile's codec, frame size (or a size of one's own) and frame rate, and how often the
// animation loops (1 to 100, or forever). OK confirms a changed size with the dimension
// warning, then stores the picks and the loop count in the dialog's profile choices and in the
// produce options. Main thread only.
#pragma once

#include "controls/SpinButton.h"
#include "platform/mfc/GdiObject.h"
#include "produce/ProduceSettingDlgBase.h"

class CDlgProduceGIFDetailedSetting : public CProduceSettingDlgBase {
public:
    static constexpr UINT IDD = 34075;
    static constexpr UINT kLoopForeverId = 34076;
    static constexpr UINT kLoopLabelId = 34077;
    static constexpr UINT kLoopEditId = 34078;
    static constexpr UINT kLoopSpinId = 34079;
    static constexpr int kMinLoops = 1;
    static constexpr int kMaxLoops = 100;

    explicit CDlgProduceGIFDetailedSetting(CWnd* parent = nullptr);

    int GetLoopValue() const { return m_nLoop; }
    CRFNumberEdit& LoopEdit() { return m_editLoop; }
    CSpinButton& LoopSpin() { return m_spinLoop; }
    CThemedButton& LoopForeverCheck() { return m_chkLoopForever; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void FillLists() override;
    void LayoutControls() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    void OnLoopForever();
    void OnLoopSpin(int delta);

    CRFStatic m_lblLoop;
    CRFNumberEdit m_editLoop;
    int m_nLoop = kMinLoops;
    CSpinButton m_spinLoop;
    CThemedButton m_chkLoopForever;
    CBrush m_backgroundBrush;
};
