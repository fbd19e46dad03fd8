#include "app/ProduceWindows.h"

#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/Dialog.h"
#include "produce/DlgProduceProcess.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/ProduceUploadPage.h"

namespace {

// The save dialog's types, in its filter's order (one-based, as the dialog counts them).
constexpr wchar_t kSaveTypes[] = L"MP4 (*.mp4)|*.mp4|YouTube (*.mp4)|*.mp4|Vimeo (*.mp4)|*.mp4||";

ProduceTarget TargetOfType(DWORD filterIndex) {
    switch (filterIndex) {
    case 2:
        return ProduceTarget::YouTube;
    case 3:
        return ProduceTarget::Vimeo;
    default:
        return ProduceTarget::File;
    }
}

// The upload page on a window of its own, for the code of a finished sign-in. Produce commits
// the page.
class CInterimUploadStep : public CDialog {
public:
    static constexpr UINT IDD = 39870;
    static constexpr int kPageId = 1000;

    CInterimUploadStep(ProduceTarget target, const CString& code, CWnd* parent)
        : CDialog(IDD, parent), m_target(target), m_code(code) {}
    CUploadSettings GetUploadSettings() const { return m_page.GetUploadSettings(); }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(m_target == ProduceTarget::Vimeo ? L"Upload to Vimeo" : L"Upload to YouTube");
        m_page.Create(CProduceUploadPage::IDD, this);
        m_page.SetDlgCtrlID(kPageId);
        m_page.SetServiceMode(static_cast<int>(m_target));
        m_page.SetAuthorizationCode(m_code);
        CRect client, button;
        GetClientRect(&client);
        if (CWnd* produce = GetDlgItem(IDOK))
            produce->GetWindowRect(&button);
        ScreenToClient(&button);
        m_page.MoveWindow(0, 0, client.Width(), button.top - 8);
        m_page.ShowWindow(SW_SHOW);
        return TRUE;
    }
    void OnOK() override {
        if (m_page.CommitUploadSettings())
            EndDialog(IDOK);
    }

private:
    ProduceTarget m_target;
    CString m_code;
    CProduceUploadPage m_page;
};

} // namespace

std::unique_ptr<CProduceWizard> CProduceWindows::MakeWizard(CWnd* parent) {
    return std::make_unique<CSaveAsProduceWizard>(parent);
}

std::unique_ptr<IProduceProcessWindow> CProduceWindows::MakeProgressWindow() {
    return std::make_unique<CDlgProduceProcess>();
}

CProduceSettings CSaveAsProduceWizard::DefaultSettings(const CString& outputPath, int width,
                                                       int height) {
    CProduceSettings settings;
    settings.container = L"mp4";
    settings.videoCodec = L"h264";
    settings.audioCodec = L"aac";
    settings.outputPath = outputPath;
    settings.frameRate = L"30";
    settings.videoBitrate = 8000;
    settings.audioBitrate = 192;
    settings.audioSampleRate = 44100;
    settings.audioChannels = 2;
    settings.width = width;
    settings.height = height;
    return settings;
}

INT_PTR CSaveAsProduceWizard::DoModal() {
    CFileDialog dialog(FALSE, L"mp4", L"Untitled.mp4", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       kSaveTypes, m_parent);
    if (dialog.DoModal() != IDOK)
        return IDCANCEL;
    const ProduceTarget target = TargetOfType(dialog.m_ofn.nFilterIndex);
    CUploadSettings upload;
    if (target != ProduceTarget::File) {
        // The sign-in first: any end but OK produces nothing.
        COAuth2LoginDlg signIn(m_parent);
        signIn.SetServiceKind(target);
        if (signIn.DoModal() != IDOK)
            return IDCANCEL;
        CInterimUploadStep step(target, signIn.GetAuthorizationCode(), m_parent);
        if (step.DoModal() != IDOK)
            return IDCANCEL;
        upload = step.GetUploadSettings();
        upload.filePath = dialog.GetPathName();
    }
    int width = 1280;
    int height = 720;
    if (CTDocument* document = GetCurrentDocument()) {
        width = document->GetCanvasSettings().width;
        height = document->GetCanvasSettings().height;
    }
    m_result = {};
    m_result.target = target;
    m_result.settings = DefaultSettings(dialog.GetPathName(), width, height);
    m_result.upload = upload;
    return IDOK;
}
