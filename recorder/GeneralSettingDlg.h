// recorder::CGeneralSettingDlg: the "General Settings" page of the Options dialog. It edits the
// general group: the screen-saver block, the output folder, the save prompt, the temporary
// folder and hardware encoding with the encoder the engine reported. It keeps the two folders
// apart while the user edits them, and before it writes asks whether an output folder on a
// network or USB drive should be changed. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "recorder/OptionPage.h"
#include "settings/HardwareEncoders.h"

#include <vector>

namespace recorder {

// The folder browser's callback: it opens the browser at the folder in parameter and enables OK
// only for a folder with a file-system path. Answers 0.
int BrowseFolderCallback(HWND browser, UINT message, LPARAM item, LPARAM parameter);

class CGeneralSettingDlg : public COptionPage {
public:
    static constexpr UINT IDD = 135;

    explicit CGeneralSettingDlg(CWnd* parent = nullptr);
    ~CGeneralSettingDlg() override;

    // FALSE (nothing written) when the user wants to change an output folder on a network or
    // USB drive; otherwise writes every value, one per lock, and answers TRUE.
    BOOL ApplyToOptions();

    // The folder the browser opens at for a field's text: made absolute, without a trailing
    // separator unless it is the root.
    static CString BrowserStartFolder(const CString& fieldText);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CThemedButton& ScreensaverBox() { return m_screensaverBox; }
    CThemedButton& PromptBox() { return m_promptBox; }
    CThemedButton& HardwareBox() { return m_hardwareBox; }
    CRFNumberEdit& OutputField() { return m_outputField; }
    CRFNumberEdit& TempField() { return m_tempField; }
    CThemedButton& OutputBrowseButton() { return m_outputBrowse; }
    CThemedButton& TempBrowseButton() { return m_tempBrowse; }
    CRFComboBox& EncoderList() { return m_encoderList; }
    CRFStatic& OutputLabel() { return m_outputLabel; }
    CRFGroupBox& RecordGroup() { return m_recordGroup; }
    CRFGroupBox& SavingGroup() { return m_savingGroup; }
    CRFGroupBox& TempGroup() { return m_tempGroup; }
    CRFGroupBox& HardwareGroup() { return m_hardwareGroup; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitTexts();
    void LoadValues();
    void OnHardwareCheck();
    void OnBrowseOutput();
    void OnBrowseTemp();
    void BrowseInto(CRFNumberEdit& field);
    void OnOutputChanged();
    void OnTempChanged();
    // The field equals the other one (letter case aside): the warning, then the field goes
    // back to its stored folder without a second check.
    void KeepFoldersApart(CRFNumberEdit& field, const CRFNumberEdit& other,
                          CString (CGeneralOptions::*stored)());

    CRFGroupBox m_recordGroup;
    CThemedButton m_screensaverBox;
    CRFGroupBox m_savingGroup;
    CRFStatic m_outputLabel;
    CRFNumberEdit m_outputField;
    CThemedButton m_outputBrowse;
    CThemedButton m_promptBox;
    CRFGroupBox m_tempGroup;
    CRFNumberEdit m_tempField;
    CThemedButton m_tempBrowse;
    CRFGroupBox m_hardwareGroup;
    CThemedButton m_hardwareBox;
    CRFComboBox m_encoderList;
    std::vector<CHardwareEncoder> m_encoders;
    bool m_resettingField = false;
};

} // namespace recorder
