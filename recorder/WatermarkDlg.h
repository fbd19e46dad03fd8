// recorder::CWatermarkDlg: the "Watermark" page of the Options dialog. It chooses the picture
// drawn into a recording (PNG, BMP or GIF; a shortcut is refused), its grid cell and its
// opacity, with one preview of the picture in its cell and one at its opacity. A position is
// written at the click; path and opacity at apply (a stored opacity out of range is corrected
// at load). Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFSlider.h"
#include "controls/RFStatic.h"
#include "recorder/OverlayPage.h"

namespace recorder {

class CWatermarkDlg : public COverlayPage {
public:
    static constexpr UINT IDD = 169;
    static constexpr UINT kBrowseId = 1199;
    static constexpr UINT kSliderId = 1214;

    explicit CWatermarkDlg(CWnd* parent = nullptr);
    ~CWatermarkDlg() override;

    BOOL OnInitDialog() override;
    // Path and opacity into the annotation group, one value per lock.
    void ApplyToOptions();
    // "...": an open-file dialog for one picture, starting in the field's folder.
    void OnBrowse();
    // The slider's position while it is dragged and at its release; answers 1.
    LRESULT OnOpacityChanged(WPARAM position, LPARAM);

    // The folder the file dialog starts in: the text up to its last separator, or empty.
    static CString InitialFolderOf(const CString& path);

    CRFNumberEdit& PathField() { return m_pathField; }
    CThemedButton& BrowseButton() { return m_browseButton; }
    CRFSlider& Slider() { return m_slider; }
    CRFStatic& PercentLabel() { return m_percentLabel; }
    CRFTextPosWnd& PositionPreviewWnd() { return m_positionPreview; }
    CRFTextPosWnd& OpacityPreview() { return m_opacityPreview; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    CRFTextPosWnd& PositionPreview() override { return m_positionPreview; }
    void StorePosition(int position) override;
    void OnEnter(HWND focus) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitTexts();
    void LoadFromOptions();
    void ShowOpacity(int opacity);

    CRFGroupBox m_pageGroup;
    CRFStatic m_pathLabel;
    CRFNumberEdit m_pathField;
    CThemedButton m_browseButton;
    CRFGroupBox m_positionGroup;
    CRFTextPosWnd m_positionPreview;
    CRFGroupBox m_opacityGroup;
    CRFStatic m_percentLabel;
    CRFTextPosWnd m_opacityPreview;
    CRFSlider m_slider;

    DECLARE_MESSAGE_MAP()
};

// The slider of the watermark and webcam pages: the application's watermark-slider pictures on
// the window background, made as a visible child of ScaleX(89) x ScaleY(14) with the range given.
void CreateOverlaySlider(CRFSlider& slider, CWnd* parent, UINT id, int minimum, int maximum);

} // namespace recorder
