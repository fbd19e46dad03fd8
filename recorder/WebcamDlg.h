// recorder::CWebcamDlg: the "Webcam Settings" page of the Options dialog. It sets the grid cell
// of the webcam picture drawn into a recording and its width, 10 to 50 percent of the
// recording's, with a preview of the frame on a sample picture. A position (and the correction
// of a stored size out of range) is written at once; the size at apply. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFSlider.h"
#include "controls/RFStatic.h"
#include "recorder/OverlayPage.h"

namespace recorder {

class CWebcamDlg : public COverlayPage {
public:
    static constexpr UINT IDD = 179;
    static constexpr UINT kSliderId = 1214;

    explicit CWebcamDlg(CWnd* parent = nullptr);
    ~CWebcamDlg() override;

    BOOL OnInitDialog() override;
    void InitTexts();
    void LoadFromOptions();
    // The size of the slider (its position + 10) into the webcam group.
    void ApplyToOptions();
    // The slider's position while it is dragged and at its release: label and preview follow.
    LRESULT OnSizeChanged(WPARAM position, LPARAM);

    CRFSlider& Slider() { return m_slider; }
    CRFStatic& SizeLabel() { return m_sizeLabel; }
    CRFTextPosWnd& Preview() { return m_preview; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    CRFTextPosWnd& PositionPreview() override { return m_preview; }
    void StorePosition(int position) override;

private:
    void ShowSize(int size);

    CRFGroupBox m_webcamGroup;
    CRFGroupBox m_positionGroup;
    CRFGroupBox m_sizeGroup;
    CRFTextPosWnd m_preview;
    CRFStatic m_sizeLabel;
    CRFSlider m_slider;

    DECLARE_MESSAGE_MAP()
};

} // namespace recorder
