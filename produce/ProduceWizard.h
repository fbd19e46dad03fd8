// CProduceWizard: the modal "Production Assistant" that Produce and Share runs. Its pages, held
// inside it, ask for the output type, format and frame size (welcome page), the file's name and
// folder (save page) and, for a video service, the upload's entries (upload page), with the
// service's sign-in between the save and the upload page. After OK its result carries the
// target, the produce settings and for an upload the upload record. Enter is Next and Escape is
// Cancel on every page. Main thread only.
//
//     CProduceWizard wizard(frame);
//     if (wizard.DoModal() == IDOK) Produce(wizard.GetResult());
#pragma once

#include "controls/ThemedButton.h"
#include "produce/ProduceSavePage.h"
#include "produce/ProduceUploadPage.h"
#include "produce/ProduceWelcomePage.h"
#include "produce/ProduceWindowsInterface.h"
#include "settings/CustomBaseDlg.h"

class CProduceWizard : public CCustomBaseDlg, public IProduceWizard {
public:
    static constexpr UINT IDD = 32829;
    static constexpr UINT kBackId = 32831;
    static constexpr UINT kNextId = 32832;
    static constexpr UINT kCancelId = 2;

    // Stores the project's canvas size as the produce options' frame size, so that every
    // production starts from it. The profiles are read from the program folder's "Profiles"
    // (the running program's unless a folder is given).
    explicit CProduceWizard(CWnd* parent = nullptr, const CString& programFolder = CString());

    INT_PTR DoModal() override { return CCustomBaseDlg::DoModal(); }
    ProduceWizardResult GetResult() const override;
    CProduceSettings BuildProduceSettings() const;
    // The settings of the profile's chosen entries: the frame size is the chosen listed size
    // past the first, else the stored one; integers are the texts' leading digits.
    static CProduceSettings BuildProduceSettings(const CProfileParams& params,
                                                 const CString& storedFrameSize,
                                                 const CString& outputPath);
    // Where a type identifier produces to.
    static ProduceTarget TargetOfType(const CString& typeId);

    // 0 welcome, 1 save, 2 upload.
    int GetPageIndex() const { return m_pageIndex; }
    CProduceWelcomePage& WelcomePage() { return m_welcomePage; }
    CProduceSavePage& SavePage() { return m_savePage; }
    CProduceUploadPage& UploadPage() { return m_uploadPage; }
    CThemedButton& BackButton() { return m_btnBack; }
    CThemedButton& NextButton() { return m_btnNext; }
    CThemedButton& CancelButton() { return m_btnCancel; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    void CreatePages();
    void LayoutControls(const CRect& area);
    void ShowPage(int index);
    void OnNext();
    void OnBack();
    // Back loses and Next gets the checked look, and Next the focus.
    void FocusNext();
    ProduceTarget Target() const { return TargetOfType(m_welcomePage.GetTypeId()); }

    CProduceWelcomePage m_welcomePage;
    CProduceSavePage m_savePage;
    CProduceUploadPage m_uploadPage;
    int m_pageIndex = 0;
    CThemedButton m_btnBack;
    CThemedButton m_btnNext;
    CThemedButton m_btnCancel;
};
