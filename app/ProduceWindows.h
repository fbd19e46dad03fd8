// CProduceWindows: the program's produce windows, installed at start-up for the main frame: the
// progress window, and until the produce wizard comes, a save dialog in the wizard's place.
// Main thread only.
#pragma once

#include "produce/ProduceWindowsInterface.h"

class CProduceWindows : public IProduceWindows {
public:
    std::unique_ptr<CProduceWizard> MakeWizard(CWnd* parent) override;
    std::unique_ptr<IProduceProcessWindow> MakeProgressWindow() override;
};

// Until the produce wizard comes: the output file is asked for with the save dialog and
// produced as MP4 with the shipped MP4 format's defaults at the canvas size. Its "YouTube" and
// "Vimeo" types lead on to the upload page and the sign-in, and upload the file afterwards.
class CSaveAsProduceWizard : public CProduceWizard {
public:
    explicit CSaveAsProduceWizard(CWnd* parent) : m_parent(parent) {}
    INT_PTR DoModal() override;
    ProduceWizardResult GetResult() const override { return m_result; }

    // The settings of a file produced at that path for a canvas of that size.
    static CProduceSettings DefaultSettings(const CString& outputPath, int width, int height);

private:
    CWnd* m_parent;
    ProduceWizardResult m_result;
};
