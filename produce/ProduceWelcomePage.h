// CProduceWelcomePage: the produce wizard's first page. The user picks the output type (a file,
// or an upload to a video service), the output format of that type and the frame size (one the
// format lists, or a width and height of one's own), sees the format's summary and may open the
// detailed settings on a copy of its choices. The page is driven by the output profiles and keeps
// the user's picks in the produce options, so that the next production starts from them. On Next
// it asks before a frame size other than the project's is taken, and stores the choices.
// Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ImageList.h"
#include "produce/ProfileManager.h"
#include "produce/ProfileParams.h"

#include <vector>

class CTipWindow;

class CProduceWelcomePage : public CDialog {
public:
    static constexpr UINT IDD = 32830;
    static constexpr UINT kTypeLabelId = 32833;
    static constexpr UINT kTypeListId = 32834;
    static constexpr UINT kFormatLabelId = 32835;
    static constexpr UINT kFormatListId = 32836;
    static constexpr UINT kSizeLabelId = 32837;
    static constexpr UINT kSizeListId = 32838;
    static constexpr UINT kFileFormatLabelId = 32839;
    static constexpr UINT kFileFormatValueId = 32840;
    static constexpr UINT kVideoBitrateLabelId = 32841;
    static constexpr UINT kVideoBitrateValueId = 32842;
    static constexpr UINT kVideoCodecLabelId = 32843;
    static constexpr UINT kVideoCodecValueId = 32844;
    static constexpr UINT kAudioCodecLabelId = 32845;
    static constexpr UINT kAudioCodecValueId = 32846;
    static constexpr UINT kDetailedId = 32847;
    static constexpr UINT kTitleId = 32848;
    static constexpr UINT kCustomWidthId = 32922;
    static constexpr UINT kCustomXId = 32923;
    static constexpr UINT kCustomHeightId = 32924;
    // Shown instead of the lists when no output type can be read.
    static constexpr UINT kNoTypesId = 32925;
    // Shown instead of the format's summary while the chosen type is a service that this
    // installation has not set up: what is missing and where it is set.
    static constexpr UINT kServiceNoteId = 32926;

    // The profiles are read from the program folder's "Profiles" (the running program's unless
    // a folder is given).
    explicit CProduceWelcomePage(CWnd* parent = nullptr, const CString& programFolder = CString());
    ~CProduceWelcomePage() override;

    // The chosen output type's identifier; empty when there is none.
    const CString& GetTypeId() const { return m_typeId; }
    const CProfileParams& GetProfileParams() const { return m_params; }
    // The wizard's Next: false keeps the wizard on this page.
    bool ValidateAndStore();

    CRFComboBox& TypeList() { return m_cbType; }
    CRFComboBox& FormatList() { return m_cbFormat; }
    CRFComboBox& SizeList() { return m_cbSize; }
    CRFNumberEdit& WidthEdit() { return m_editWidth; }
    CRFNumberEdit& HeightEdit() { return m_editHeight; }
    CRFStatic& VideoBitrateValue() { return m_stcVideoBitrate; }
    CRFStatic& VideoCodecValue() { return m_stcVideoCodec; }
    CRFStatic& AudioCodecValue() { return m_stcAudioCodec; }
    CRFStatic& FileFormatValue() { return m_stcFileFormat; }
    CRFStatic& NoTypesNote() { return m_stcNoTypes; }
    CRFStatic& ServiceNote() { return m_stcServiceNote; }
    // Whether the chosen type is an upload to a service that is not set up (Next is refused).
    bool IsServiceUnavailable() const { return m_serviceUnavailable; }
    // Shows the service note, or the summary, for the chosen type, as the settings are now.
    void ShowServiceState();
    CThemedButton& DetailedButton() { return m_btnDetailed; }
    bool AreCustomFieldsShown() const;

    // Enter and Escape go to the wizard.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    void InitControls();
    void FillTypeList();
    void FillFormatList();
    bool LoadSelectedProfile();
    void SyncSelectionsFromOptions();
    void ShowProfileSummary();
    void OnTypeChanged();
    void OnFormatChanged();
    void OnFrameSizeChanged();
    void OnCustomSizeEdited(UINT id);
    void OnCustomSizeKillFocus(UINT id);
    void OnDetailedSettings();
    void LayoutControls();
    // The list refilled with the texts of the identifiers (looked up in the section) and their
    // icons, loaded from the program folder into the image list.
    void FillIconList(CRFComboBox& box, CImageList& images, const std::vector<CString>& ids,
                      const std::vector<CString>& icons, LPCWSTR section);
    void ShowCustomFields(bool show);
    bool HasUsableSizes() const;
    bool IsCustomSelected() const;
    // "%dx%d" of the project's canvas, with "(GIF)" after 480 x 270.
    CString CanvasSizeText(bool withGifSuffix) const;
    void WriteCustomFields();

    CString m_programFolder; // with a trailing separator
    CProfileManager m_profiles;
    CProfileParams m_params;
    std::vector<CString> m_typeIds;
    std::vector<CString> m_typeIcons;
    std::vector<CString> m_formatIds;
    std::vector<CString> m_formatIcons;
    std::vector<CString> m_profileNames;
    CImageList m_typeImages;
    CImageList m_formatImages;
    int m_typeIndex = 0;
    int m_formatIndex = 0;
    CString m_typeId;
    CString m_formatText;
    CString m_definitionFile;
    CString m_profileName;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_customWidth = 0;
    int m_customHeight = 0;
    CTipWindow* m_tipWindow = nullptr;
    bool m_tipShown = false;
    // While the page writes the fields itself, their changes show no tip.
    bool m_writingFields = false;

    CRFStatic m_stcTitle;
    CRFStatic m_lblType;
    CRFComboBox m_cbType;
    CRFStatic m_lblFormat;
    CRFComboBox m_cbFormat;
    CRFStatic m_lblSize;
    CRFComboBox m_cbSize;
    CRFNumberEdit m_editWidth;
    CRFStatic m_stcX;
    CRFNumberEdit m_editHeight;
    CRFStatic m_lblVideoBitrate;
    CRFStatic m_stcVideoBitrate;
    CRFStatic m_lblVideoCodec;
    CRFStatic m_stcVideoCodec;
    CRFStatic m_lblAudioCodec;
    CRFStatic m_stcAudioCodec;
    CRFStatic m_lblFileFormat;
    CRFStatic m_stcFileFormat;
    CRFStatic m_stcNoTypes;
    CRFStatic m_stcServiceNote;
    bool m_serviceUnavailable = false;
    // The frame size taken with the warning's Continue: each choice is asked about once.
    CString m_confirmedSize;
    bool m_warningOpen = false;
    CThemedButton m_btnDetailed;
};

// The width and height of a "<width>x<height>" text, split at its last "x", each its leading
// decimal integer (a suffix such as "(GIF)" ignored; no digits give 0).
void SplitFrameSize(const CString& text, int& width, int& height);
