// UpdateDisplayDlg: the update notice: a banner, the product's description, the change log and
// the answers Download, Remind me later and Ignore. Its texts are in the host's language, the
// program's own dialog and string resources giving the English defaults. It asks its controller for
// the change log once it is shown (1025) and takes the text when it comes (1026). Main thread only.
#pragma once

#include "notices/AppContext.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Image.h"

#include <string>

class UpdateDisplayDlg;

enum class UpdateAnswer : int { Download = 0, RemindLater = 1, Ignore = 2 };

class UpdateDisplayController {
public:
    virtual ~UpdateDisplayController() = default;
    virtual std::wstring GetProductName() = 0;
    // Hands the change log to the dialog with 1026, now or later; the dialog stays responsive.
    virtual void FetchChangeLog(UpdateDisplayDlg& dialog) = 0;
    virtual void OnDownload() = 0;
    virtual void OnRemindLater() = 0;
    virtual void OnIgnore() = 0;
};

inline constexpr UINT kUpdateNoUpdateString = 20020;
inline constexpr UINT kUpdateCaptionString = 20022;
inline constexpr UINT kUpdateDescriptionString = 20023;
inline constexpr UINT kUpdateNoChangeLogString = 20024;

class UpdateDisplayDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 20013;
    static constexpr UINT kBannerId = 20014;
    static constexpr UINT kChangeLogId = 20015;
    static constexpr UINT kDescriptionId = 20016;
    static constexpr UINT kDownloadId = 20017;
    static constexpr UINT kRemindLaterId = 20018;
    static constexpr UINT kIgnoreId = 20019;
    // WM_USER + 1: ask for the change log. WM_USER + 2: lParam a `new wchar_t[]` text that the
    // dialog frees.
    static constexpr UINT kRequestChangeLog = 1025;
    static constexpr UINT kChangeLogArrived = 1026;

    // `owner` gives the texts their language; null keeps the resources' English.
    UpdateDisplayDlg(UpdateDisplayController* controller, const QorID::AppContext* owner,
                     CWnd* parent);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    LRESULT OnRequestChangeLog(WPARAM, LPARAM);
    LRESULT OnChangeLogArrived(WPARAM, LPARAM text);
    void OnDownloadClicked();
    void OnRemindLaterClicked();
    void OnIgnoreClicked();

    DECLARE_MESSAGE_MAP()

private:
    UpdateDisplayController* m_controller;
    const QorID::AppContext* m_owner;
    CImage m_banner;
};

// The folder of the client's pictures: `folder`, and under it "images/<scale>" of the screen.
void SetClientUiFolder(const std::wstring& folder);
const std::wstring& ClientUiFolder();
const std::wstring& ClientImagesFolder();
// The screen's pixels per inch over 96, read once, snapped down to 1.0, 1.25, 1.5, 2.0 or 2.5.
double ScreenScale();
// Tests change the screen between cases; the next ScreenScale reads it again.
void ResetScreenScaleForTesting();
