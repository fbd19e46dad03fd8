/*
 * Turns the raw choices of an output profile into readable list entries and, on OK, stores the
 * picked ones. The base class supplies the format, video codec, size and frame rate controls; this
 * class adds the video bit rate and the audio group. DoDataExchange has to attach the controls
 * before InitControls and FillLists work on them. The lists show formatted text while m_params
 * keeps the raw values, so FillLists and OnOK must name the same m_params vector for the same box.
 */
#include "produce/DlgProduceDetailedSetting.h"

#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/ProduceOptions.h"
#include "shell/MultiLanguage.h"

namespace page = rf::options::page;

CString NotAvailableText() {
    return GetMultiLanguage()->GetString(L"ProduceWelcomePage", L"IDS_STATIC_NOT_AVAILABLE",
                                         L"N/A");
}

// Compares with the literal profile text, not with the translated NotAvailableText, so pass it raw
// profile values and not list entries.
bool IsNotAvailable(const CString& value) {
    return value.IsEmpty() || value.CompareNoCase(L"N/A") == 0;
}

CDlgProduceDetailedSetting::CDlgProduceDetailedSetting(CWnd* parent)
    : CProduceSettingDlgBase(IDD, parent) {}

CString CDlgProduceDetailedSetting::VideoCodecText(const CString& value) {
    return IsNotAvailable(value) ? NotAvailableText() : value;
}

// The level is chosen by the leading number, but the value is shown as it stands: "8000" gives
// "Medium (8000 kbps)". A value whose number comes out as 0 reads as not available.
CString CDlgProduceDetailedSetting::VideoBitrateText(const CString& value) {
    const int rate = LeadingOptionInteger(value);
    if (value.CompareNoCase(L"N/A") == 0 || rate == 0)
        return NotAvailableText();
    CString level;
    // Tested from the highest bound down, so the first match wins. The bounds are exclusive: 5000
    // is still Low and 5001 is Medium, 70000 is Super and 70001 is Extreme.
    if (rate > 70000)
        level = ProduceDetailedText(L"IDS_VIDEO_BITRATE_EXTREME", L"Extreme");
    else if (rate > 30000)
        level = ProduceDetailedText(L"IDS_VIDEO_BITRATE_SUPER", L"Super");
    else if (rate > 10000)
        level = ProduceDetailedText(L"IDS_VIDEO_BITRATE_HIGH", L"High");
    else if (rate > 5000)
        level = ProduceDetailedText(L"IDS_VIDEO_BITRATE_MEDIUM", L"Medium");
    else
        level = ProduceDetailedText(L"IDS_VIDEO_BITRATE_LOW", L"Low");
    return level + L" (" + value + L" kbps)";
}

CString CDlgProduceDetailedSetting::FrameRateText(const CString& value) {
    if (IsNotAvailable(value))
        return NotAvailableText();
    return value + L" " + ProduceDetailedText(L"IDS_FRAME_RATE_UNIT", L"fps");
}

CString CDlgProduceDetailedSetting::SampleRateText(const CString& value) {
    return value + L" Hz";
}

// Only the exact texts "1" and "2" get a name, as in "2(stereo)"; any other value, such as "6", is
// shown bare.
CString CDlgProduceDetailedSetting::ChannelText(const CString& value) {
    if (value == L"1")
        return value + L"(" + ProduceDetailedText(L"IDS_AUDIO_MONO", L"mono") + L")";
    if (value == L"2")
        return value + L"(" + ProduceDetailedText(L"IDS_AUDIO_STEREO", L"stereo") + L")";
    return value;
}

CString CDlgProduceDetailedSetting::AudioBitrateText(const CString& value) {
    return value + L" kbps";
}

void CDlgProduceDetailedSetting::DoDataExchange(CDataExchange* dx) {
    CProduceSettingDlgBase::DoDataExchange(dx);
    DDX_Control(dx, kVideoBitrateLabelId, m_lblVideoBitrate);
    DDX_Control(dx, kVideoBitrateListId, m_cbVideoBitrate);
    DDX_Control(dx, kAudioGroupId, m_grpAudio);
    DDX_Control(dx, kAudioCodecLabelId, m_lblAudioCodec);
    DDX_Control(dx, kAudioCodecListId, m_cbAudioCodec);
    DDX_Control(dx, kSampleRateLabelId, m_lblSampleRate);
    DDX_Control(dx, kSampleRateListId, m_cbSampleRate);
    DDX_Control(dx, kChannelLabelId, m_lblChannel);
    DDX_Control(dx, kChannelListId, m_cbChannel);
    DDX_Control(dx, kAudioBitrateLabelId, m_lblAudioBitrate);
    DDX_Control(dx, kAudioBitrateListId, m_cbAudioBitrate);
}

// The texts are fetched once and used twice: for the common setup, then for the labels of this
// class.
void CDlgProduceDetailedSetting::InitControls() {
    const CString format = ProduceDetailedText(L"IDS_STATIC_FORMAT", L"Format:");
    const CString videoCodec = ProduceDetailedText(L"IDS_STATIC_VIDEO_CODEC", L"Codec:");
    const CString videoBitrate = ProduceDetailedText(L"IDS_STATIC_VIDEO_BITRATE", L"Bitrate:");
    const CString audioCodec = ProduceDetailedText(L"IDS_STATIC_AUDIO_CODEC", L"Codec:");
    const CString channel = ProduceDetailedText(L"IDS_STATIC_CHANNEL", L"Channel:");
    const CString size = ProduceDetailedText(L"IDS_STATIC_SIZE", L"Size:");
    const CString frameRate = ProduceDetailedText(L"IDS_STATIC_FRAMERATE", L"Frame rate:");
    const CString sampleRate = ProduceDetailedText(L"IDS_STATIC_SAMPLERATE", L"Sample rate:");
    const CString audioBitrate = ProduceDetailedText(L"IDS_STATIC_AUDIO_BITRATE", L"Bitrate:");
    // The two lists follow the left and right label columns of LayoutControls, so the text of a
    // new row belongs in the list of its column.
    InitCommonControls({format, videoCodec, videoBitrate, audioCodec, channel},
                       {size, frameRate, sampleRate, audioBitrate});
    page::SetUpGroupBox(m_grpAudio, ProduceDetailedText(L"IDS_GROUP_AUDIO", L"Audio Parameters"));
    SetUpLabel(m_lblVideoBitrate, videoBitrate);
    SetUpLabel(m_lblAudioCodec, audioCodec);
    SetUpLabel(m_lblSampleRate, sampleRate);
    SetUpLabel(m_lblChannel, channel);
    SetUpLabel(m_lblAudioBitrate, audioBitrate);
    for (CRFComboBox* box :
         {&m_cbVideoBitrate, &m_cbAudioCodec, &m_cbSampleRate, &m_cbChannel, &m_cbAudioBitrate})
        page::SetUpComboBox(*box);
}

// Each list gets the raw values and a function that makes the entry text from one of them. Audio
// codecs need no rewording, hence the pass-through lambda.
void CDlgProduceDetailedSetting::FillLists() {
    m_stcFormatName.SetText(m_params.fileExt);
    const auto unchanged = [](const CString& value) { return value; };
    FillList(m_cbVideoCodec, m_params.videoCodecs, VideoCodecText);
    FillSizeList(VideoCodecText); // a size reads as it stands, "N/A" as the codec's does
    FillList(m_cbVideoBitrate, m_params.videoBitrates, VideoBitrateText);
    FillList(m_cbFrameRate, m_params.frameRates, FrameRateText);
    FillList(m_cbAudioCodec, m_params.audioCodecs, unchanged);
    FillList(m_cbSampleRate, m_params.audioSampleRates, SampleRateText);
    FillList(m_cbChannel, m_params.audioChannels, ChannelText);
    FillList(m_cbAudioBitrate, m_params.audioBitrates, AudioBitrateText);
}

void CDlgProduceDetailedSetting::OnOK() {
    // When the size is not confirmed the dialog stays open, and none of the picks below are
    // stored.
    if (!StoreCodecAndConfirmedSize())
        return;
    // Each call pairs a box with the vector that filled it and with the produce option that
    // receives the pick; a mismatched pair would compile and store the wrong setting.
    StoreChoice(m_cbVideoBitrate, m_params.videoBitrates, &CProduceOptions::outputVideoBitrate);
    StoreChoice(m_cbFrameRate, m_params.frameRates, &CProduceOptions::outputVideoFrameRate);
    StoreChoice(m_cbAudioBitrate, m_params.audioBitrates, &CProduceOptions::outputAudioBitrate);
    StoreChoice(m_cbChannel, m_params.audioChannels, &CProduceOptions::outputAudioChannel);
    StoreChoice(m_cbAudioCodec, m_params.audioCodecs, &CProduceOptions::outputAudioCodec);
    StoreChoice(m_cbSampleRate, m_params.audioSampleRates, &CProduceOptions::outputAudioSampleRate);
    EndDialog(IDOK);
}

// Groups stack with a gap of 15: the first spans 50 to 107, the second 122 to 237, the third 252
// to 367. Rows sit 24 and 76 below the top of the two tall groups, for example 146 and 198 in the
// second, so moving a group means moving its rows too.
void CDlgProduceDetailedSetting::LayoutControls() {
    const Grid grid = ComputeGrid();
    PlaceGroup(m_grpFormat, 50, 57);
    PlaceGroup(m_grpVideo, 50 + 57 + 15, 115);
    PlaceGroup(m_grpAudio, 50 + 57 + 15 + 115 + 15, 115);
    PlaceRow(grid, 69, &m_lblFormat, &m_stcFormatName, nullptr, nullptr);
    PlaceRow(grid, 146, &m_lblVideoCodec, &m_cbVideoCodec, &m_lblSize, &m_cbSize);
    // Shares row 146 with the size list, as the custom size belongs to the same setting.
    PlaceCustomSizeRow(grid, 146);
    PlaceRow(grid, 198, &m_lblVideoBitrate, &m_cbVideoBitrate, &m_lblFrameRate, &m_cbFrameRate);
    PlaceRow(grid, 276, &m_lblAudioCodec, &m_cbAudioCodec, &m_lblSampleRate, &m_cbSampleRate);
    PlaceRow(grid, 328, &m_lblChannel, &m_cbChannel, &m_lblAudioBitrate, &m_cbAudioBitrate);
    PlaceOkCancel();
}
