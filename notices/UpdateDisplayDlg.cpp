/*
 * Shows the notice and passes the user's choice to the controller, and keeps the picture folder
 * and screen scale that the banner is found with. Opening the dialog posts a request to itself;
 * handling it calls the controller, which later sends the change log back as a message. Each way
 * out tells the controller before ending the dialog. SetClientUiFolder has to run before a dialog
 * opens, because the banner's path comes from the folder it keeps.
 */
#include "notices/UpdateDisplayDlg.h"

#include "notices/MandatoryUpdateDlg.h"
#include "notices/NoticeTexts.h"
#include "notices/UpdateFolder.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/Static.h"

#include <memory>

BEGIN_MESSAGE_MAP(UpdateDisplayDlg, CDialog)
ON_MESSAGE(UpdateDisplayDlg::kRequestChangeLog, OnRequestChangeLog)
ON_MESSAGE(UpdateDisplayDlg::kChangeLogArrived, OnChangeLogArrived)
ON_BN_CLICKED(UpdateDisplayDlg::kDownloadId, OnDownloadClicked)
ON_BN_CLICKED(UpdateDisplayDlg::kRemindLaterId, OnRemindLaterClicked)
ON_BN_CLICKED(UpdateDisplayDlg::kIgnoreId, OnIgnoreClicked)
END_MESSAGE_MAP()

namespace {

struct UiFolders {
    std::wstring ui;
    std::wstring images;
};

UiFolders& Folders() {
    static UiFolders folders;
    return folders;
}

// Gives out a reference so that ScreenScale can fill the value in and the test reset can clear it.
double& KeptScale() {
    static double scale = 0; // 0 until read
    return scale;
}

} // namespace

UpdateDisplayDlg::UpdateDisplayDlg(UpdateDisplayController* controller,
                                   const QorID::AppContext* owner, CWnd* parent)
    : CDialog(kTemplateId, parent), m_controller(controller), m_owner(owner) {}

BOOL UpdateDisplayDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Posted, not sent, so it is handled from the message loop after this method has filled the
    // controls, and the fetch cannot delay the texts.
    PostMessage(kRequestChangeLog, 0, 0);
    SetWindowText(QorID::NoticeString(m_owner, kUpdateCaptionString).c_str());
    const std::wstring name = m_controller ? m_controller->GetProductName() : std::wstring();
    SetDlgItemText(kDescriptionId, QorID::FillDisplayName(
                                       QorID::NoticeString(m_owner, kUpdateDescriptionString), name)
                                       .c_str());
    QorID::ApplyNoticeTexts(*this, m_owner,
                            {{kDownloadId, L"IDS_UPDATE_DOWNLOAD"},
                             {kRemindLaterId, L"IDS_UPDATE_REMIND_LATER"},
                             {kIgnoreId, L"IDS_UPDATE_IGNORE"}});
    const std::wstring banner = JoinPath(ClientImagesFolder(), L"update_banner.bmp");
    // A banner that cannot be loaded leaves the dialog usable without it. The image is a member,
    // so it lives as long as the dialog that shows it.
    if (SUCCEEDED(m_banner.Load(banner.c_str()))) {
        if (auto* picture = dynamic_cast<CStatic*>(GetDlgItem(kBannerId)))
            picture->SetBitmap(m_banner);
    }
    if (CWnd* download = GetDlgItem(kDownloadId))
        GotoDlgCtrl(download);
    // FALSE tells the dialog manager that the focus was set here; TRUE would make it choose the
    // control itself.
    return FALSE;
}

LRESULT UpdateDisplayDlg::OnRequestChangeLog(WPARAM, LPARAM) {
    if (m_controller)
        m_controller->FetchChangeLog(*this);
    return 0;
}

LRESULT UpdateDisplayDlg::OnChangeLogArrived(WPARAM, LPARAM lParam) {
    // Takes ownership at once, so the text is freed on every path. The sender must have allocated
    // it with new wchar_t[] and must not touch it afterwards.
    const std::unique_ptr<wchar_t[]> text(reinterpret_cast<wchar_t*>(lParam));
    if (text)
        SetDlgItemText(kChangeLogId, text.get());
    return 0;
}

// The controller comes first: it stops the fetch while the window still exists, and only then may
// the dialog end.
void UpdateDisplayDlg::OnDownloadClicked() {
    if (m_controller)
        m_controller->OnDownload();
    EndDialog(kDownloadId);
}

void UpdateDisplayDlg::OnRemindLaterClicked() {
    if (m_controller)
        m_controller->OnRemindLater();
    EndDialog(kRemindLaterId);
}

void UpdateDisplayDlg::OnIgnoreClicked() {
    if (m_controller)
        m_controller->OnIgnore();
    EndDialog(kIgnoreId);
}

void UpdateDisplayDlg::OnOK() {
    // Enter presses the default button, Download.
    OnDownloadClicked();
}

// Escape or closing the window counts as Remind me later for the controller, though DoModal
// returns IDCANCEL.
void UpdateDisplayDlg::OnCancel() {
    if (m_controller)
        m_controller->OnRemindLater();
    EndDialog(IDCANCEL);
}

void SetClientUiFolder(const std::wstring& folder) {
    // Adding 0.5 rounds to the nearest whole number, since the cast alone cuts off. A scale of
    // 1.25 gives 125, so "C:/ui" leads to "C:/ui/images/125".
    const int percent = static_cast<int>(ScreenScale() * 100 + 0.5);
    Folders().ui = folder;
    Folders().images = JoinPath(JoinPath(folder, L"images"), std::to_wstring(percent));
}

const std::wstring& ClientUiFolder() {
    return Folders().ui;
}

const std::wstring& ClientImagesFolder() {
    return Folders().images;
}

double ScreenScale() {
    double& scale = KeptScale();
    // 0 can mark "not read" because every snapped scale is at least 1.0.
    if (scale == 0) {
        const double ratio = GetScreenDpi() / 96.0;
        // 168 dpi gives 1.75 and so 1.5; 120 dpi gives exactly 1.25 and keeps it. Below 96 dpi the
        // result is 1.0, and from 240 dpi up it stays 2.5.
        scale = ratio < 1.25  ? 1.0
                : ratio < 1.5 ? 1.25
                : ratio < 2.0 ? 1.5
                : ratio < 2.5 ? 2.0
                              : 2.5;
    }
    return scale;
}

void ResetScreenScaleForTesting() {
    KeptScale() = 0;
}
