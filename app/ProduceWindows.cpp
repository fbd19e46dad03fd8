#include "app/ProduceWindows.h"

#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/CommonDialogs.h"
#include "produce/DlgProduceProcess.h"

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
                       L"MP4 (*.mp4)|*.mp4||", m_parent);
    if (dialog.DoModal() != IDOK)
        return IDCANCEL;
    int width = 1280;
    int height = 720;
    if (CTDocument* document = GetCurrentDocument()) {
        width = document->GetCanvasSettings().width;
        height = document->GetCanvasSettings().height;
    }
    m_result = {};
    m_result.target = ProduceTarget::File;
    m_result.settings = DefaultSettings(dialog.GetPathName(), width, height);
    return IDOK;
}
