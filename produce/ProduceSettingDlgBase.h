// CProduceSettingDlgBase: what the two detailed produce settings dialogs share: the format's
// profile choices, the format and video groups with the codec, size and frame-rate lists, the
// custom frame size and its range tip, the label grid they are laid out on, the dimension
// warning before a changed size is taken, and storing a pick into the produce options. Main
// thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "produce/ProfileParams.h"
#include "settings/CustomBaseDlg.h"

#include <functional>
#include <initializer_list>

class CProduceOptions;
class CTipWindow;

class CProduceSettingDlgBase : public CCustomBaseDlg {
public:
    static constexpr UINT kFormatGroupId = 32870;
    static constexpr UINT kFormatLabelId = 32871;
    static constexpr UINT kFormatNameId = 34080;
    static constexpr UINT kVideoGroupId = 32874;
    static constexpr UINT kVideoCodecLabelId = 32875;
    static constexpr UINT kVideoCodecListId = 32876;
    static constexpr UINT kSizeLabelId = 32877;
    static constexpr UINT kSizeListId = 32878;
    static constexpr UINT kCustomWidthId = 33898;
    static constexpr UINT kCustomXId = 33900;
    static constexpr UINT kCustomHeightId = 33899;
    static constexpr UINT kFrameRateLabelId = 32881;
    static constexpr UINT kFrameRateListId = 32882;
    static constexpr UINT kOkId = 32892;
    static constexpr UINT kCancelId = 32893;
    static constexpr int kRowHeight = 22;

    // The caller fills the choices before DoModal and reads them back after IDOK.
    CProfileParams& GetProfileParams() { return m_params; }
    const CProfileParams& GetProfileParams() const { return m_params; }

    int GetCustomWidth() const { return m_nCustomWidth; }
    int GetCustomHeight() const { return m_nCustomHeight; }
    int GetLeftLabelWidth() const { return m_nLeftLabelWidth; }
    int GetRightLabelWidth() const { return m_nRightLabelWidth; }

    CRFStatic& FormatName() { return m_stcFormatName; }
    CRFComboBox& VideoCodecList() { return m_cbVideoCodec; }
    CRFComboBox& SizeList() { return m_cbSize; }
    CRFComboBox& FrameRateList() { return m_cbFrameRate; }
    CRFNumberEdit& WidthEdit() { return m_editWidth; }
    CRFNumberEdit& HeightEdit() { return m_editHeight; }
    CRFStatic& CustomX() { return m_stcX; }
    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }
    // True while the custom width, "x" and height are shown.
    bool AreCustomEditsShown() const;

    // Only digits and Backspace reach the width and height edits.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    CProduceSettingDlgBase(UINT templateId, CWnd* parent);
    ~CProduceSettingDlgBase() override;

    // Base initialisation, the title, the custom size from the canvas, InitControls, FillLists,
    // the window's size, centred, and the custom size written into its edits.
    BOOL OnInitDialog() override;
    virtual void InitControls() = 0;
    virtual void FillLists() = 0;
    virtual void LayoutControls() = 0;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;

    // The controls both dialogs have, with texts, colours and fonts, and the widest label of
    // each column measured over the texts given.
    void InitCommonControls(std::initializer_list<CString> leftLabels,
                            std::initializer_list<CString> rightLabels);
    static void SetUpLabel(CRFStatic& label, const CString& text);
    // The list refilled with one entry per value, shown by `text`, selecting `defaultIndex`.
    static void FillList(CRFComboBox& box, const CProfileParamList& list,
                         const std::function<CString(const CString&)>& text);
    // The size list, "Custom" after two or more sizes, its selection and the custom edits'
    // visibility.
    void FillSizeList(const std::function<CString(const CString&)>& text);

    void OnCancel() override;
    void OnSizeChange();
    // For the width or the height edit (its id).
    void OnWidthChange(UINT id);
    void OnWidthKillFocus(UINT id);
    CRFNumberEdit& SizeEdit(UINT id);
    void ShowCustomEdits(bool show);
    bool IsCustomSelected() const;
    // "%dx%d" of the custom size (clamped into 52..4096) when "Custom" is chosen, else the
    // chosen size value.
    CString ChosenFrameSize();
    // True when the size is the stored one or the dimension warning was answered Continue.
    bool ConfirmFrameSize(const CString& frameSize);
    // The list's selection as its current and default index and its value into the option;
    // a list without a selection changes nothing.
    static void StoreChoice(const CRFComboBox& box, CProfileParamList& list,
                            CString CProduceOptions::*option);
    // The size as StoreChoice, with -1 and the custom size for "Custom".
    void StoreFrameSize(const CString& frameSize);
    // OK's first steps: the data from the controls, the chosen size confirmed, then the video
    // codec and the size stored; false, with nothing stored, when the warning was declined.
    bool StoreCodecAndConfirmedSize();
    static void StoreOption(CString CProduceOptions::*option, const CString& value);

    // The label grid: a left and a right label column, each followed by its list, over a
    // column unit of (client width - 2 x 53 - both label widths) / 5.
    struct Grid {
        int unit = 0;
        int leftLabel = 0, leftList = 0, rightLabel = 0, rightList = 0;
    };
    Grid ComputeGrid() const;
    void PlaceRow(const Grid& grid, int y, CWnd* leftLabel, CWnd* leftControl, CWnd* rightLabel,
                  CWnd* rightControl) const;
    // The custom size row under the size list, 8 below the row at `rowY`.
    void PlaceCustomSizeRow(const Grid& grid, int rowY);
    void PlaceGroup(CRFGroupBox& group, int y, int height);
    void PlaceOkCancel();

    CProfileParams m_params;
    CRFGroupBox m_grpFormat;
    CRFStatic m_lblFormat;
    CRFStatic m_stcFormatName;
    CRFGroupBox m_grpVideo;
    CRFStatic m_lblVideoCodec;
    CRFStatic m_lblSize;
    CRFStatic m_lblFrameRate;
    CRFComboBox m_cbVideoCodec;
    CRFComboBox m_cbSize;
    CRFComboBox m_cbFrameRate;
    CRFNumberEdit m_editWidth;
    CRFStatic m_stcX;
    CRFNumberEdit m_editHeight;
    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
    int m_nCustomWidth = 0;
    int m_nCustomHeight = 0;
    int m_nLeftLabelWidth = 0;
    int m_nRightLabelWidth = 0;

private:
    static int WidestText(CWnd& window, std::initializer_list<CString> texts);

    CTipWindow* m_tipWindow = nullptr;
    int m_bTipShown = 0;
    // While the dialog writes the edits itself, their changes show no tip.
    int m_bWritingEdits = 0;
};

// The text of the "ProduceDetailedDlg" section.
CString ProduceDetailedText(LPCWSTR key, LPCWSTR english);
