// CDlgProduceDetailedSetting: the "Detailed Settings" dialog of an output format other than
// GIF: one pick of each of the profile's choices (video codec, frame size or a size of one's
// own, video bit rate, frame rate, audio codec, sample rate, channels, audio bit rate). OK
// confirms a changed size with the dimension warning, then stores the picks in the dialog's
// profile choices and in the produce options. Main thread only.
//
//     CDlgProduceDetailedSetting dialog(parent);
//     dialog.GetProfileParams() = params;
//     if (dialog.DoModal() == IDOK) params = dialog.GetProfileParams();
#pragma once

#include "produce/ProduceSettingDlgBase.h"

class CDlgProduceDetailedSetting : public CProduceSettingDlgBase {
public:
    static constexpr UINT IDD = 32869;
    static constexpr UINT kVideoBitrateLabelId = 32879;
    static constexpr UINT kVideoBitrateListId = 32880;
    static constexpr UINT kAudioGroupId = 32883;
    static constexpr UINT kAudioCodecLabelId = 32884;
    static constexpr UINT kAudioCodecListId = 32885;
    static constexpr UINT kSampleRateLabelId = 32886;
    static constexpr UINT kSampleRateListId = 32887;
    static constexpr UINT kChannelLabelId = 32888;
    static constexpr UINT kChannelListId = 32889;
    static constexpr UINT kAudioBitrateLabelId = 32890;
    static constexpr UINT kAudioBitrateListId = 32891;

    explicit CDlgProduceDetailedSetting(CWnd* parent = nullptr);

    // The entry texts of the lists for a profile value.
    static CString VideoCodecText(const CString& value);
    static CString VideoBitrateText(const CString& value);
    static CString FrameRateText(const CString& value);
    static CString SampleRateText(const CString& value);
    static CString ChannelText(const CString& value);
    static CString AudioBitrateText(const CString& value);

    CRFComboBox& VideoBitrateList() { return m_cbVideoBitrate; }
    CRFComboBox& AudioCodecList() { return m_cbAudioCodec; }
    CRFComboBox& SampleRateList() { return m_cbSampleRate; }
    CRFComboBox& ChannelList() { return m_cbChannel; }
    CRFComboBox& AudioBitrateList() { return m_cbAudioBitrate; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void FillLists() override;
    void LayoutControls() override;
    void OnOK() override;

private:
    CRFStatic m_lblVideoBitrate;
    CRFComboBox m_cbVideoBitrate;
    CRFGroupBox m_grpAudio;
    CRFStatic m_lblAudioCodec;
    CRFComboBox m_cbAudioCodec;
    CRFStatic m_lblSampleRate;
    CRFComboBox m_cbSampleRate;
    CRFStatic m_lblChannel;
    CRFComboBox m_cbChannel;
    CRFStatic m_lblAudioBitrate;
    CRFComboBox m_cbAudioBitrate;
};

// The "N/A" of the welcome page, for a choice the format lacks.
CString NotAvailableText();
// True for an empty value or "N/A" in any case.
bool IsNotAvailable(const CString& value);
