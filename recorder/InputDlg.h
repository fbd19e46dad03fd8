// recorder::CInputDlg: the "Input Settings" page of the Options dialog. The user sees the frame-
// rate limit of screen recordings; a hidden audio group still lists the formats and properties of
// the program's audio profile files ("Profiles/Index_sc.xml") and, when the page applies, takes
// the chosen property's channels, bits and rate from "Profiles/Data_sc.xml". Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "recorder/AudioProfiles.h"
#include "recorder/OptionPage.h"

#include <memory>
#include <vector>

namespace recorder {

class CInputDlg : public COptionPage {
public:
    static constexpr UINT IDD = 175;
    static constexpr int kFrameRateCount = 6;

    // Copies the three choices from the input group, one locked access each.
    explicit CInputDlg(CWnd* parent = nullptr);
    ~CInputDlg() override;

    // The folder that holds the two profile files; the program folder's "Profiles" unless set
    // before the page opens.
    void SetProfileFolder(const CString& folder) { m_profileFolder = folder; }
    CString ProfileFolder() const;

    // Writes the frame-rate choice and, as far as the data file answers, the audio values.
    void ApplyToOptions();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    CRFComboBox& FrameRateList() { return m_frameRateList; }
    CRFComboBox& FormatList() { return m_formatList; }
    CRFComboBox& PropertyList() { return m_propertyList; }
    CRFGroupBox& VideoGroup() { return m_videoGroup; }
    CRFGroupBox& AudioGroup() { return m_audioGroup; }
    CRFStatic& FrameRateLabel() { return m_frameRateLabel; }
    const std::vector<CString>& PropertyIds() const { return m_propertyIds; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;

private:
    void InitTexts();
    void FillLists();
    void OpenProfileIndex();
    void FillFormatList();
    void FillPropertyList();
    // The chosen format's text: the format list's item at the choice (0 outside the list).
    CString ChosenFormat() const;

    CRFGroupBox m_videoGroup;
    CRFStatic m_frameRateLabel;
    CRFComboBox m_frameRateList;
    CRFGroupBox m_audioGroup;
    CRFStatic m_formatLabel;
    CRFComboBox m_formatList;
    CRFStatic m_propertyLabel;
    CRFComboBox m_propertyList;
    CAudioProfileIndex m_profiles;
    std::vector<CString> m_frameRates;
    std::vector<CString> m_formatNames;
    std::vector<CString> m_propertyIds;
    int m_propertySel = 0;
    int m_formatSel = 0;
    int m_frameRateSel = 0;
    CString m_profileFolder;
};

} // namespace recorder
