// CHelpAboutDlg: the editor's About box. The banner, the product name and version, the notice
// with this year, the credit lines of the encoding libraries with a link to their web page, a
// link that opens the licence agreement of the program folder, and OK. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/GdiObject.h"
#include "settings/CustomBaseDlg.h"

#include <array>

class CHelpAboutDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 32861;
    static constexpr UINT kProductId = 32862;
    static constexpr UINT kVersionLabelId = 32863;
    static constexpr UINT kVersionId = 32864;
    static constexpr UINT kNoticeId = 32865;
    static constexpr UINT kAgreementId = 32867;
    static constexpr UINT kOkId = 32868;
    static constexpr UINT kFirstCreditId = 33891;
    static constexpr UINT kSecondCreditId = 33892;
    static constexpr UINT kWebLinkId = 33893;
    // The licence agreement's file in the program folder.
    static constexpr const wchar_t* kLicenceFileName = L"License.txt";

    explicit CHelpAboutDlg(CWnd* parent = nullptr);
    ~CHelpAboutDlg() override;

    BOOL OnInitDialog() override;

    // The language file's notice with the year in place of its one token "%d"; a text without
    // it is kept as it is.
    static CString NoticeText(int year);
    static CString WebLinkAddress();
    static CString LicenceFilePath();

    CRFStatic& Control(UINT id);
    CThemedButton& OkButton() { return m_btnOK; }
    CFont& TextFont() { return m_textFont; }
    CFont& LinkFont() { return m_linkFont; }
    CFont& AgreementFont() { return m_agreementFont; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The encoder libraries' web page and the licence agreement, through the user opener.
    void OpenWebLink();
    void OpenLicence();
    void Layout();

    CFont m_textFont;
    CFont m_linkFont;
    CFont m_agreementFont;
    // In the order of kStaticIds.
    std::array<CRFStatic, 8> m_statics;
    CThemedButton m_btnOK;
};
