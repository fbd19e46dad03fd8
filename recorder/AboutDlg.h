// recorder::CAboutDlg: the recorder's About box: the banner, the product name and version, the
// copyright line, two credit lines with the credit link of the outside encoding component and
// the licence agreement link. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/GdiObject.h"
#include "recorder/CustomBaseDlg.h"

#include <array>

namespace recorder {

class CAboutDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 100;
    static constexpr UINT kProductNameId = 1112;
    static constexpr UINT kVersionLabelId = 1115;
    static constexpr UINT kVersionId = 1283;
    static constexpr UINT kCopyrightId = 1114;
    static constexpr UINT kFirstCreditId = 1287;
    static constexpr UINT kSecondCreditId = 1288;
    static constexpr UINT kCreditLinkId = 1289;
    static constexpr UINT kHiddenId = 1127;
    static constexpr UINT kLicenceId = 1135;
    static constexpr UINT kOkId = 1284;
    // The suite's licence agreement in the program folder.
    static constexpr const wchar_t* kLicenceFileName = L"License.txt";

    explicit CAboutDlg(CWnd* parent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts();
    void LayoutControls();
    void OnLicenseAgreement();
    void OnCreditLink();

    // The copyright text with every "%Y" made the year; the rest is shown as it stands.
    static CString WithYear(const CString& text, int year);
    static CString LicenceFilePath();

    CRFStatic& Control(UINT id);
    CThemedButton& OkButton() { return m_okButton; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr std::array<UINT, 9> kTextIds{kProductNameId, kVersionLabelId, kVersionId,
                                                  kCopyrightId,   kFirstCreditId,  kSecondCreditId,
                                                  kCreditLinkId,  kHiddenId,       kLicenceId};
    std::array<CRFStatic, 9> m_texts;
    CFont m_linkFont;
    CFont m_textFont;
    CFont m_underlinedFont;
    CThemedButton m_okButton;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
};

} // namespace recorder
