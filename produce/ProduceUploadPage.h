// CProduceUploadPage: the produce wizard's last page for a video-sharing target. It takes the
// video's title, description and keywords, the YouTube category or the Vimeo privacy (with a
// password for "Password"), Private and the two share check boxes, checks them and keeps them as
// a CUploadSettings record for the job. The wizard switches it to a service (SetServiceMode)
// before it shows it, hands it the sign-in's code, and commits it when the user finishes.
// Main thread only.
#pragma once

#include "controls/HyperLink.h"
#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "produce/ProduceWindowsInterface.h"

#include <utility>
#include <vector>

class CProduceUploadPage : public CDialog {
public:
    static constexpr UINT IDD = 33870;
    static constexpr UINT kCategoryLabelId = 33871;
    static constexpr UINT kDescriptionLabelId = 33872;
    static constexpr UINT kKeywordsLabelId = 33873;
    static constexpr UINT kTitleLabelId = 33874;
    static constexpr UINT kTitleEditId = 33875;
    static constexpr UINT kKeywordsEditId = 33876;
    static constexpr UINT kDescriptionEditId = 33877;
    static constexpr UINT kListId = 33878;
    static constexpr UINT kPrivateId = 33879;
    static constexpr UINT kFacebookId = 33880;
    static constexpr UINT kTwitterId = 33881;
    static constexpr UINT kGroupId = 33882;
    static constexpr UINT kTermsTextId = 33883;
    static constexpr UINT kTermsLinkId = 33884;
    static constexpr UINT kPasswordEditId = 34038;

    // The longest title and the length a description stays below while typing goes on.
    static constexpr int kTitleLimit = 90;
    static constexpr int kDescriptionLimit = 5000;
    // The privacy list's position that asks for a password.
    static constexpr int kPasswordPrivacy = 3;

    // (identifier, short name), and (display text, value).
    using Category = std::pair<CString, CString>;
    using Privacy = std::pair<CString, CString>;

    explicit CProduceUploadPage(CWnd* parent = nullptr);
    ~CProduceUploadPage() override;

    // 1 YouTube, 2 Vimeo: switches texts, list and check boxes, then lays the page out again.
    void SetServiceMode(int mode);
    int GetServiceMode() const { return m_serviceMode; }
    // The sign-in's code, kept for the record.
    void SetAuthorizationCode(const CString& code) { m_authorizationCode = code; }
    // Checks the entries (a message box, owned by the page, names the first that is wrong) and
    // fills the record; false keeps the wizard open.
    bool CommitUploadSettings();
    CUploadSettings GetUploadSettings() const { return m_uploadSettings; }

    // The category pairs that a text of IDS_CATEGORY_COMMON's form gives.
    static std::vector<Category> ParseCategories(const CString& text);
    const std::vector<Category>& GetCategories() const { return m_categories; }
    const std::vector<Privacy>& GetPrivacies() const { return m_privacies; }

    CRFNumberEdit& TitleEdit() { return m_editTitle; }
    CRFNumberEdit& DescriptionEdit() { return m_editDescription; }
    CRFNumberEdit& KeywordsEdit() { return m_editKeywords; }
    CRFNumberEdit& PasswordEdit() { return m_editPassword; }
    CRFComboBox& List() { return m_cbList; }
    CThemedButton& PrivateBox() { return m_chkPrivate; }
    CThemedButton& FacebookBox() { return m_chkFacebook; }
    CThemedButton& TwitterBox() { return m_chkTwitter; }
    CRFStatic& CategoryLabel() { return m_lblCategory; }
    CRFStatic& TermsText() { return m_lblTerms; }
    CHyperLink& TermsLink() { return m_linkTerms; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    void SetUpLabel(CRFStatic& label, const CString& text);
    void FillCategoryList();
    void FillPrivacyList();
    void ShowYouTubeTexts();
    void ShowVimeoTexts();
    void OnSelectionChanged();
    void LayoutControls();
    bool Refuse(const CString& message);

    int m_serviceMode = static_cast<int>(ProduceTarget::YouTube);
    std::vector<Category> m_categories;
    std::vector<Privacy> m_privacies;
    int m_listIndex = -1;
    CString m_title;
    CString m_description;
    CString m_keywords;
    CString m_categoryOrPrivacy;
    CString m_password;
    CString m_authorizationCode;
    int m_private = 0;
    int m_shareOnFacebook = 0;
    int m_shareOnTwitter = 0;
    int m_titleLengthAllowed = 1;
    int m_descriptionLengthAllowed = 1;
    CUploadSettings m_uploadSettings;
    CBrush m_backgroundBrush;

    CRFGroupBox m_grpVideo;
    CRFStatic m_lblTitle;
    CRFStatic m_lblDescription;
    CRFStatic m_lblKeywords;
    CRFStatic m_lblCategory;
    CRFStatic m_lblTerms;
    CRFNumberEdit m_editTitle;
    CRFNumberEdit m_editKeywords;
    CRFNumberEdit m_editDescription;
    CRFNumberEdit m_editPassword;
    CRFComboBox m_cbList;
    CThemedButton m_chkPrivate;
    CThemedButton m_chkFacebook;
    CThemedButton m_chkTwitter;
    CHyperLink m_linkTerms;
};
