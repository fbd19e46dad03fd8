/*
 * Lets the user pick an output type, a format and a frame size, sums up the chosen profile and
 * stores the result in the produce options. The choices form a chain: the type decides the
 * formats, the format decides the profile loaded into m_params, and the profile's lists fill the
 * size box and the summary, so a change rebuilds what lies below it. Stored options are marked in
 * the lists after a profile load, while the frame size is matched against the canvas instead.
 * ValidateAndStore is the gate at the end: it writes the profile choices only once its checks have
 * passed.
 */
#include "produce/ProduceWelcomePage.h"

#include "controls/DpiScale.h"
#include "controls/StartupLayout.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "produce/DimensionTooltip.h"
#include "produce/DlgProduceDetailedSetting.h"
#include "produce/DlgProduceDimensionWarning.h"
#include "produce/DlgProduceGIFDetailedSetting.h"
#include "produce/UploadServiceConfig.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "settings/ProduceOptions.h"
#include "shell/MultiLanguage.h"

#include <utility>

namespace page = rf::options::page;

namespace {

// The string section for this page's own texts. Type and format names come from the sections
// "ProduceType" and "MediaFormat", which FillIconList gets as an argument.
constexpr wchar_t kSection[] = L"ProduceWelcomePage";
// Unscaled height; it goes through CDpiScale::ScaleY wherever it is applied.
constexpr int kItemHeight = 22;
// The one canvas size, 480x270, to which CanvasSizeText adds the GIF suffix. Both numbers must
// match, so a canvas of 480x360 gets none.
constexpr int kGifWidth = 480;
constexpr int kGifHeight = 270;

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

CString NotAvailable() {
    return Text(L"IDS_STATIC_NOT_AVAILABLE", L"N/A");
}

// The entry at the list's current index; empty outside the list.
CString Current(const CProfileParamList& list) {
    // The sign test has to come before the cast: an index of -1, which means no choice, would turn
    // into a huge size_t.
    return list.current >= 0 && list.current < static_cast<int>(list.values.size())
               ? list.values[static_cast<size_t>(list.current)]
               : CString();
}

// The field is passed as a member pointer, so one function serves each text option. If there is no
// options group the lambda does not run, the choice is lost with a warning in the log, and the
// page carries on.
void StoreOption(CString CProduceOptions::*field, const CString& value) {
    if (!WithOptionsGroup<CProduceOptions>(&COptions::GetProduceOptions,
                                           [&](CProduceOptions& o) { o.*field = value; }))
        LogWarning("produce", "welcome page: no produce options to store a choice in");
}

// The service an output type uploads to; 0 for a file.
int ServiceOfType(const CString& typeId) {
    // The test is on the type's identifier, not on its translated name, so it holds in every
    // language. Both results other than 0 make ShowServiceState look for missing settings.
    if (typeId == L"IDS_SHARE_TO_YOUTUBE")
        return CUploadServiceConfig::kYouTube;
    if (typeId == L"IDS_SHARE_TO_VIMEO")
        return CUploadServiceConfig::kVimeo;
    return 0;
}

// What the service lacks and where an installation sets it.
CString ServiceNoteText(int service, const std::vector<std::wstring>& missing) {
    // Joins the names with a comma and a blank, without a leading separator: "a" and "b" give "a,
    // b".
    std::wstring names;
    for (const std::wstring& name : missing)
        names += (names.empty() ? L"" : L", ") + name;
    std::wstring text =
        Text(L"IDS_SERVICE_NOT_SET_UP",
             L"{service} uploads are not set up for this user, so no sign-in can open. "
             L"Missing: {missing}. An installation sets the hosts and the client identifier in "
             L"the settings store's key \"Software\\Qor Systems\\Kestra Reelforge\\40\\Upload\" "
             L"and the client secret in the keyring (see the README).")
            .str();
    // Replaces the first occurrence only. A translation that leaves a placeholder out is accepted:
    // find gives npos and the text stays as it is.
    const auto put = [&](const std::wstring& token, const std::wstring& value) {
        if (const std::size_t at = text.find(token); at != std::wstring::npos)
            text.replace(at, token.size(), value);
    };
    put(L"{service}", service == CUploadServiceConfig::kVimeo ? L"Vimeo" : L"YouTube");
    put(L"{missing}", names);
    return CString(text.c_str());
}

CString StoredOption(CString CProduceOptions::*field) {
    return ReadOptionsField<CProduceOptions>(&COptions::GetProduceOptions, field, CString());
}

CString SizeText(int width, int height) {
    CString text;
    text.Format(L"%dx%d", width, height);
    return text;
}

// The stored choice marked in the list, when the list has it.
void MarkStored(CProfileParamList& list, const CString& stored) {
    // Sets current and defaultIndex together, because OnFormatChanged reads the default while the
    // summary reads the current entry. When the stored value is not in the list, both keep what
    // the profile gave them, so a choice from another format does not spoil the new one.
    for (size_t i = 0; i < list.values.size(); ++i)
        if (list.values[i] == stored) {
            list.current = list.defaultIndex = static_cast<int>(i);
            return;
        }
}

} // namespace

// Splits at the last "x": "1280x720" hands "1280" to the width and "720" to the height. Without an
// "x" the whole text goes to the width and the height becomes 0. The results are not clamped here;
// ValidateAndStore does that for a custom size.
void SplitFrameSize(const CString& text, int& width, int& height) {
    const int x = text.ReverseFind(L'x');
    width = LeadingOptionInteger(x < 0 ? text : text.Left(x));
    height = x < 0 ? 0 : LeadingOptionInteger(text.Mid(x + 1));
}

// m_programFolder gets a trailing slash because the icon paths are appended to it directly, while
// m_profiles takes the folder without one. An empty argument means the running program's own
// folder for both.
CProduceWelcomePage::CProduceWelcomePage(CWnd* parent, const CString& programFolder)
    : CDialog(IDD, parent),
      m_programFolder(
          (programFolder.IsEmpty() ? CString(GetProgramFolder().c_str()) : programFolder) + L"/"),
      m_profiles(programFolder.IsEmpty() ? CString(GetProgramFolder().c_str()) : programFolder) {
    if (const auto canvas = GetCanvasScaleSetting()) {
        m_canvasWidth = canvas->width;
        m_canvasHeight = canvas->height;
    }
    // The custom size starts as the canvas size; ShowProfileSummary later replaces it with the
    // stored size when Custom is selected.
    m_customWidth = m_canvasWidth;
    m_customHeight = m_canvasHeight;
    // Only the type, the format and the loop count are taken here. The other stored choices need a
    // loaded profile to be looked up in, so SyncSelectionsFromOptions reads them later. Without an
    // options group the members keep their initial values.
    WithOptionsGroup<CProduceOptions>(&COptions::GetProduceOptions, [&](CProduceOptions& o) {
        m_typeIndex = o.outputType;
        m_formatText = o.outputFormat;
        m_params.loopCount = o.outputLoopCount;
    });
    // A failed load does not stop the page from being built. FillTypeList shows a notice in place
    // of an empty type list.
    if (!m_profiles.Load())
        LogWarning("produce", "welcome page: the profile index cannot be read");
    m_params.ResetLists();
}

CProduceWelcomePage::~CProduceWelcomePage() {
    // The tip window comes from the main frame and not from this page, so a tip still on display
    // would stay behind once the page is gone.
    if (m_tipShown)
        HideFieldRangeTip(m_tipWindow);
}

void CProduceWelcomePage::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kTitleId, m_stcTitle);
    DDX_Control(dx, kTypeLabelId, m_lblType);
    DDX_Control(dx, kTypeListId, m_cbType);
    DDX_Control(dx, kFormatLabelId, m_lblFormat);
    DDX_Control(dx, kFormatListId, m_cbFormat);
    DDX_Control(dx, kSizeLabelId, m_lblSize);
    DDX_Control(dx, kSizeListId, m_cbSize);
    DDX_Control(dx, kCustomWidthId, m_editWidth);
    DDX_Control(dx, kCustomXId, m_stcX);
    DDX_Control(dx, kCustomHeightId, m_editHeight);
    DDX_Control(dx, kVideoBitrateLabelId, m_lblVideoBitrate);
    DDX_Control(dx, kVideoBitrateValueId, m_stcVideoBitrate);
    DDX_Control(dx, kVideoCodecLabelId, m_lblVideoCodec);
    DDX_Control(dx, kVideoCodecValueId, m_stcVideoCodec);
    DDX_Control(dx, kAudioCodecLabelId, m_lblAudioCodec);
    DDX_Control(dx, kAudioCodecValueId, m_stcAudioCodec);
    DDX_Control(dx, kFileFormatLabelId, m_lblFileFormat);
    DDX_Control(dx, kFileFormatValueId, m_stcFileFormat);
    DDX_Control(dx, kNoTypesId, m_stcNoTypes);
    DDX_Control(dx, kServiceNoteId, m_stcServiceNote);
    DDX_Control(dx, kDetailedId, m_btnDetailed);
    // These two lines work in both directions: UpdateData(TRUE) reads both size fields into the
    // members and UpdateData(FALSE) writes both back. They come after the DDX_Control lines, so
    // the edit controls are attached before text moves through them.
    DDX_Text(dx, kCustomWidthId, m_customWidth);
    DDX_Text(dx, kCustomHeightId, m_customHeight);
}

BOOL CProduceWelcomePage::OnInitDialog() {
    // The base writes the fields before the page has set them up.
    m_writingFields = true;
    CDialog::OnInitDialog();
    m_writingFields = false;
    m_tipWindow = GetMainFrameTipWindow();
    // The order of these calls matters. FillTypeList sets m_typeId, which FillFormatList needs;
    // the format selected there tells LoadSelectedProfile what to load; SyncSelectionsFromOptions
    // marks entries in the loaded lists; and ShowProfileSummary displays the marked ones.
    // LayoutControls is called here because a size message that came before the controls were
    // attached did nothing.
    InitControls();
    FillTypeList();
    FillFormatList();
    LoadSelectedProfile();
    SyncSelectionsFromOptions();
    ShowProfileSummary();
    ShowServiceState();
    LayoutControls();
    return TRUE;
}

void CProduceWelcomePage::InitControls() {
    // Gives a label the page's common look, with the end ellipsis on. Controls that differ, such
    // as the two wrapping notices, must be changed after this call, or it would undo their
    // setting.
    const auto label = [](CRFStatic& control, const CString& text, bool leftAligned) {
        page::SetUpLabel(control, text);
        control.SetBkColor(CUITheme::GetColor086());
        control.SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
        control.SetEndEllipsis(TRUE);
        control.SetLeftAligned(leftAligned ? TRUE : FALSE);
    };
    label(m_stcTitle, Text(L"IDS_STATIC_WELCOME", L"Welcome"), true);
    m_stcTitle.SetFont(CUITheme::FontArial16);
    label(m_lblType, Text(L"IDC_STATIC_OUTPUTTYPE", L"Output Type:"), true);
    label(m_lblFormat, Text(L"IDS_STATIC_PROFILE", L"Output Format:"), true);
    label(m_lblSize, Text(L"IDS_WIZARDWELCOME_DIMENSIONS", L"Video Frame Size:"), true);
    label(m_lblVideoBitrate, Text(L"IDS_STWELCOME_VIDEOBITRATE", L"Video Bitrate:"), true);
    label(m_lblVideoCodec, Text(L"IDS_STWELCOME_VIDEOCODEC", L"Video Codec:"), true);
    label(m_lblAudioCodec, Text(L"IDS_STWELCOME_AUDIOCODEC", L"Audio Codec:"), true);
    label(m_lblFileFormat, Text(L"IDS_ST_WELCOME_FORMAT", L"File Format:"), true);
    for (CRFStatic* value :
         {&m_stcVideoBitrate, &m_stcVideoCodec, &m_stcAudioCodec, &m_stcFileFormat})
        label(*value, NotAvailable(), true);
    label(m_stcX, L"x", false);
    m_stcX.SetCentered(TRUE);
    label(m_stcNoTypes,
          Text(L"IDS_NO_OUTPUT_TYPES",
               L"No output formats can be read: the program's profiles are missing."),
          true);
    m_stcNoTypes.SetEndEllipsis(FALSE);
    // Hidden until FillTypeList finds that there are no types; it shares the place of the list
    // rows.
    m_stcNoTypes.ShowWindow(SW_HIDE);
    // Neither aligned nor cut: the note wraps over its lines.
    label(m_stcServiceNote, CString(), false);
    m_stcServiceNote.SetEndEllipsis(FALSE);
    m_stcServiceNote.ShowWindow(SW_HIDE);
    m_btnDetailed.SetWindowText(Text(L"IDS_BUTTON_DETAIL", L"Detailed Settings"));
    m_btnDetailed.SetTheme(CThemedButton::kDarkTheme);
    m_btnDetailed.SetChecked(FALSE);
    m_btnDetailed.SetFont(CUITheme::FontArial14);
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight}) {
        edit->SetMode(CRFNumberEdit::kInteger);
        // The same limits that ClampOutputDimension and the range tip work with, so the field, the
        // tip and the stored value are meant to agree.
        edit->SetIntRange(kMinOutputDimension, kMaxOutputDimension, 1, 1);
        edit->SetFont(CUITheme::FontTahoma14);
    }
    for (CRFComboBox* box : {&m_cbType, &m_cbFormat, &m_cbSize})
        page::SetUpComboBox(*box);
    m_cbType.SetHasIcons(TRUE);
    m_cbFormat.SetHasIcons(TRUE);
}

void CProduceWelcomePage::FillIconList(CRFComboBox& box, CImageList& images,
                                       const std::vector<CString>& ids,
                                       const std::vector<CString>& icons, LPCWSTR section) {
    images.Create(CDpiScale::ScaleXByStep(16), CDpiScale::ScaleYByStep(16), ILC_COLOR32 | ILC_MASK,
                  static_cast<int>(ids.size()), 1);
    // Maps each entry to its picture, since the two counts drift apart when an icon is absent.
    // With three entries and no icon for the second, the image list holds two pictures and the map
    // reads 0, -1, 1.
    std::vector<int> imageOf(ids.size(), -1);
    for (size_t i = 0; i < ids.size() && i < icons.size(); ++i) {
        if (icons[i].IsEmpty())
            continue;
        const CString path = m_programFolder + icons[i];
        const auto icon = static_cast<HICON>(
            LoadImage(nullptr, path.GetString(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
        if (!icon) {
            // An icon that cannot be loaded costs only the picture: the entry keeps -1 and is
            // still added to the box with its text.
            LogWarning("produce", "welcome page: the icon %s cannot be loaded",
                       WideToUtf8(path.str()).c_str());
            continue;
        }
        imageOf[i] = images.Add(icon);
        // The image list has its own copy of the picture after Add, so the loaded handle is
        // released here; otherwise each refill would leak one per entry.
        DestroyIcon(icon);
    }
    box.ResetContent();
    box.ClearItemIcons();
    for (size_t i = 0; i < ids.size(); ++i) {
        // The entries are added in the order of ids, so a selected position can be used directly
        // as an index into m_typeIds or m_formatIds. The identifier also serves as the fallback
        // text. A sorted box would break this.
        const int index = box.AddString(GetMultiLanguage()->GetString(section, ids[i], ids[i]));
        if (imageOf[i] >= 0)
            box.SetItemIcon(index, images.ExtractIcon(imageOf[i]));
    }
    box.SetItemHeight(CDpiScale::ScaleY(kItemHeight));
}

void CProduceWelcomePage::FillTypeList() {
    m_typeIds.clear();
    m_typeIcons.clear();
    m_profiles.ReadCategories(m_typeIds, m_typeIcons);
    FillIconList(m_cbType, m_typeImages, m_typeIds, m_typeIcons, L"ProduceType");
    const bool none = m_typeIds.empty();
    m_stcNoTypes.ShowWindow(none ? SW_SHOW : SW_HIDE);
    // The empty identifier must not be left as the old type, because FillFormatList and
    // ShowServiceState both go by m_typeId.
    if (none) {
        m_typeId.Empty();
        return;
    }
    // The type is stored as a position, so it may not fit the profiles now installed: a stored 7
    // with five types falls back to 0.
    if (m_typeIndex < 0 || m_typeIndex >= static_cast<int>(m_typeIds.size()))
        m_typeIndex = 0;
    m_cbType.SetCurSel(m_typeIndex);
    m_typeId = m_typeIds[static_cast<size_t>(m_typeIndex)];
}

// Refills the format box for m_typeId and tries to keep the format text chosen before. The text
// compared is the displayed, translated one, so a text stored under another language finds no
// match; then the first entry is taken and m_formatText follows it.
void CProduceWelcomePage::FillFormatList() {
    m_cbFormat.ShowDropDown(FALSE);
    m_formatIds.clear();
    m_profileNames.clear();
    m_formatIcons.clear();
    m_profiles.ReadCategoryProfiles(m_typeId, m_formatIds, m_profileNames, m_formatIcons);
    FillIconList(m_cbFormat, m_formatImages, m_formatIds, m_formatIcons, L"MediaFormat");
    if (m_formatIds.empty()) {
        m_formatText.Empty();
    } else {
        // With no remembered text the first entry is selected and m_formatText stays empty.
        m_formatIndex = 0;
        if (!m_formatText.IsEmpty()) {
            int found = -1;
            for (int i = 0; i < m_cbFormat.GetCount() && found < 0; ++i) {
                CString text;
                m_cbFormat.GetLBText(i, text);
                if (text == m_formatText)
                    found = i;
            }
            if (found >= 0)
                m_formatIndex = found;
            else
                m_cbFormat.GetLBText(0, m_formatText);
        }
        m_cbFormat.SetCurSel(m_formatIndex);
    }
    m_cbFormat.Invalidate();
}

// Goes from the selected position to the format identifier, from there to the profile name at the
// same index, and loads that profile from the type's definition file into m_params. The result is
// not looked at by the callers on this page, which show whatever m_params then holds.
bool CProduceWelcomePage::LoadSelectedProfile() {
    const int selected = m_cbFormat.GetCurSel();
    const CString id = selected >= 0 && selected < static_cast<int>(m_formatIds.size())
                           ? m_formatIds[static_cast<size_t>(selected)]
                           : CString();
    for (size_t i = 0; i < m_formatIds.size() && i < m_profileNames.size(); ++i)
        if (m_formatIds[i] == id) {
            m_profileName = m_profileNames[i];
            break;
        }
    if (m_profileName.IsEmpty()) {
        // Without an extension the summary shows the file format as not available.
        m_params.fileExt.Empty();
        return false;
    }
    m_definitionFile = m_profiles.GetCategoryDefinitionFile(m_typeId);
    return m_profiles.LoadProfile(m_profileName, m_definitionFile, m_params);
}

// A profile without picture output may give no sizes at all or the single entry "N/A"; both count
// as having none.
bool CProduceWelcomePage::HasUsableSizes() const {
    const auto& sizes = m_params.frameSizes.values;
    return !sizes.empty() && !(sizes.size() == 1 && sizes.front() == L"N/A");
}

// Custom is the one entry beyond the profile's own sizes. With three sizes the box holds four
// entries and Custom is at position 3. The count is checked too, so a box that has not been filled
// for this profile does not pass.
bool CProduceWelcomePage::IsCustomSelected() const {
    const int listed = static_cast<int>(m_params.frameSizes.values.size());
    return HasUsableSizes() && m_cbSize.GetCount() == listed + 1 && m_cbSize.GetCurSel() == listed;
}

// The form with the suffix is for comparing with the profile's sizes, where a 480x270 canvas reads
// "480x270(GIF)" in English. The plain form is the one stored, since it is split back into two
// numbers later.
CString CProduceWelcomePage::CanvasSizeText(bool withGifSuffix) const {
    CString text = SizeText(m_canvasWidth, m_canvasHeight);
    if (withGifSuffix && m_canvasWidth == kGifWidth && m_canvasHeight == kGifHeight)
        text += Text(L"IDS_GIF_SUFFIX", L"(GIF)");
    return text;
}

void CProduceWelcomePage::SyncSelectionsFromOptions() {
    // Call this after the profile is loaded and before ShowProfileSummary. It marks the stored
    // choices in the new lists and rebuilds the size box.
    MarkStored(m_params.videoCodecs, StoredOption(&CProduceOptions::outputVideoCodec));
    CProfileParamList& sizes = m_params.frameSizes;
    m_cbSize.ResetContent();
    if (!HasUsableSizes()) {
        m_cbSize.AddString(NotAvailable());
        m_cbSize.SetCurSel(0);
        m_cbSize.EnableWindow(FALSE);
        ShowCustomFields(false);
    } else {
        m_cbSize.EnableWindow(TRUE);
        for (const CString& size : sizes.values)
            m_cbSize.AddString(size);
        m_cbSize.SetItemHeight(CDpiScale::ScaleY(kItemHeight));
        // The preselected size is the one equal to the canvas, not the stored one. With 1920x1080
        // and 1280x720 listed, a 1280x720 canvas selects position 1; a 1000x700 canvas matches
        // nothing, so Custom at position 2 is selected and the fields appear.
        const CString canvas = CanvasSizeText(true);
        int found = -1;
        for (size_t i = 0; i < sizes.values.size() && found < 0; ++i)
            if (sizes.values[i].CompareNoCase(canvas) == 0)
                found = static_cast<int>(i);
        // Added last, so that the positions before it equal the indexes in sizes.values.
        m_cbSize.AddString(ProduceDetailedText(L"IDS_VIDEO_SIZE_CUSTOM", L"Custom"));
        if (found >= 0) {
            sizes.current = sizes.defaultIndex = found;
            m_cbSize.SetCurSel(found);
            ShowCustomFields(false);
        } else {
            // -1 stands for a custom size and tells ShowProfileSummary to fill the fields from the
            // stored size.
            sizes.current = sizes.defaultIndex = -1;
            m_cbSize.SetCurSel(m_cbSize.GetCount() - 1);
            ShowCustomFields(true);
        }
    }
    MarkStored(m_params.videoBitrates, StoredOption(&CProduceOptions::outputVideoBitrate));
    MarkStored(m_params.frameRates, StoredOption(&CProduceOptions::outputVideoFrameRate));
    MarkStored(m_params.audioCodecs, StoredOption(&CProduceOptions::outputAudioCodec));
    MarkStored(m_params.audioSampleRates, StoredOption(&CProduceOptions::outputAudioSampleRate));
    MarkStored(m_params.audioChannels, StoredOption(&CProduceOptions::outputAudioChannel));
    MarkStored(m_params.audioBitrates, StoredOption(&CProduceOptions::outputAudioBitrate));
}

void CProduceWelcomePage::ShowProfileSummary() {
    const CProfileParamList& sizes = m_params.frameSizes;
    if (!sizes.values.empty() && sizes.values.front() != L"N/A") {
        m_cbSize.EnableWindow(TRUE);
        // A negative index means Custom. The numbers then come from the stored frame size, which
        // is why OnTypeChanged and OnFormatChanged store the canvas size before they get here.
        if (sizes.current < 0) {
            m_cbSize.SetCurSel(m_cbSize.GetCount() - 1);
            ShowCustomFields(true);
            SplitFrameSize(StoredOption(&CProduceOptions::outputVideoFrameSize), m_customWidth,
                           m_customHeight);
        } else {
            m_cbSize.SetCurSel(sizes.current);
        }
    } else {
        m_cbSize.SetCurSel(0);
        m_cbSize.EnableWindow(FALSE);
        ShowCustomFields(false);
    }
    // Without a loaded profile every value is empty, and shows as not available.
    const auto shown = [](const CString& value) {
        return IsNotAvailable(value) ? NotAvailable() : value;
    };
    CString fileFormat = m_params.fileExt;
    fileFormat.MakeUpper();
    m_stcFileFormat.SetText(shown(fileFormat));
    const CString bitrate = Current(m_params.videoBitrates);
    // The unit is added only to a real value, so that the text never reads "N/A kbps".
    m_stcVideoBitrate.SetText(IsNotAvailable(bitrate) ? NotAvailable() : bitrate + L" kbps");
    m_stcVideoCodec.SetText(shown(Current(m_params.videoCodecs)));
    m_stcAudioCodec.SetText(shown(Current(m_params.audioCodecs)));
    // Has to come last, as the custom size may have been replaced above.
    WriteCustomFields();
}

// Setting an edit's text raises EN_CHANGE while UpdateData is still running. The flag makes
// OnCustomSizeEdited ignore it; otherwise it would read the fields back half written and could
// show the range tip without any typing.
void CProduceWelcomePage::WriteCustomFields() {
    m_writingFields = true;
    UpdateData(FALSE);
    m_writingFields = false;
}

void CProduceWelcomePage::ShowCustomFields(bool show) {
    for (CWnd* control : {static_cast<CWnd*>(&m_editWidth), static_cast<CWnd*>(&m_stcX),
                          static_cast<CWnd*>(&m_editHeight)})
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// IsWindowVisible also takes the parent windows into account, so this is false while the page
// itself is hidden, even if the fields are switched on.
bool CProduceWelcomePage::AreCustomFieldsShown() const {
    return m_editWidth.IsWindowVisible() && m_stcX.IsWindowVisible() &&
           m_editHeight.IsWindowVisible();
}

// Rebuilds everything that depends on the type. Choosing the same type again returns early and so
// keeps the format and size already picked.
void CProduceWelcomePage::OnTypeChanged() {
    const int selected = m_cbType.GetCurSel();
    if (selected < 0 || selected >= static_cast<int>(m_typeIds.size()) ||
        m_typeIds[static_cast<size_t>(selected)] == m_typeId)
        return;
    // Must precede the rebuild: if the new profile does not list the canvas size,
    // ShowProfileSummary reads this value into the custom fields. A 1000x700 canvas thus appears
    // as 1000 and 700 rather than as the previous type's size.
    StoreOption(&CProduceOptions::outputVideoFrameSize, CanvasSizeText(false));
    m_typeIndex = selected;
    m_typeId = m_typeIds[static_cast<size_t>(selected)];
    FillFormatList();
    LoadSelectedProfile();
    SyncSelectionsFromOptions();
    ShowProfileSummary();
    ShowServiceState();
    WithOptionsGroup<CProduceOptions>(&COptions::GetProduceOptions,
                                      [&](CProduceOptions& o) { o.outputType = selected; });
}

// Swaps the profile summary for the service note when the chosen type's service lacks settings.
// The configuration is loaded anew on each call, so settings added while the page is open are
// noticed. A file type has service 0 and therefore nothing missing.
void CProduceWelcomePage::ShowServiceState() {
    const int service = ServiceOfType(m_typeId);
    const std::vector<std::wstring> missing =
        service != 0 ? CUploadServiceConfig::Load().MissingSettings(service)
                     : std::vector<std::wstring>();
    m_serviceUnavailable = !missing.empty();
    if (m_serviceUnavailable) {
        m_stcServiceNote.SetText(ServiceNoteText(service, missing));
        LogWarning("produce", "welcome page: service %d is not set up (%zu settings missing)",
                   service, missing.size());
    }
    // The summary and the note use the same area, so exactly one of them is shown. The Detailed
    // Settings button goes with the summary.
    const int summary = m_serviceUnavailable ? SW_HIDE : SW_SHOW;
    for (CWnd* control :
         std::initializer_list<CWnd*>{&m_lblVideoBitrate, &m_stcVideoBitrate, &m_lblVideoCodec,
                                      &m_stcVideoCodec, &m_lblAudioCodec, &m_stcAudioCodec,
                                      &m_lblFileFormat, &m_stcFileFormat, &m_btnDetailed})
        control->ShowWindow(summary);
    m_stcServiceNote.ShowWindow(m_serviceUnavailable ? SW_SHOW : SW_HIDE);
    Invalidate();
}

void CProduceWelcomePage::OnFormatChanged() {
    const int selected = m_cbFormat.GetCurSel();
    if (selected < 0)
        return;
    CString text;
    m_cbFormat.GetLBText(selected, text);
    // Picking the entry already chosen must not reload the profile, which would discard changes
    // made in the detailed settings.
    if (text.CompareNoCase(m_formatText) == 0)
        return;
    m_formatIndex = selected;
    LoadSelectedProfile();
    m_formatText = text;
    StoreOption(&CProduceOptions::outputFormat, text);
    // The new profile's default frame rate is stored before SyncSelectionsFromOptions runs, so
    // that call marks this rate instead of the one from the previous format. Codecs, bitrates and
    // the sound settings are not reset this way: an earlier choice is kept if the new profile
    // offers it.
    const CProfileParamList& rates = m_params.frameRates;
    if (rates.defaultIndex >= 0 && rates.defaultIndex < static_cast<int>(rates.values.size()))
        StoreOption(&CProduceOptions::outputVideoFrameRate,
                    rates.values[static_cast<size_t>(rates.defaultIndex)]);
    StoreOption(&CProduceOptions::outputVideoFrameSize, CanvasSizeText(false));
    SyncSelectionsFromOptions();
    ShowProfileSummary();
}

void CProduceWelcomePage::OnFrameSizeChanged() {
    const int selected = m_cbSize.GetCurSel();
    if (selected < 0)
        return;
    // For Custom this index equals the number of listed sizes, one past the last value, so it must
    // not be used on sizes.values without a range check. ValidateAndStore turns it into -1.
    m_params.frameSizes.current = m_params.frameSizes.defaultIndex = selected;
    ShowCustomFields(HasUsableSizes() && selected == m_cbSize.GetCount() - 1);
}

// Runs at each keystroke and only shows or hides the tip. The text is left alone, because a number
// is often out of range while it is being typed; clamping waits until the field loses the focus.
void CProduceWelcomePage::OnCustomSizeEdited(UINT id) {
    if (m_writingFields)
        return;
    CRFNumberEdit& edit = id == kCustomHeightId ? m_editHeight : m_editWidth;
    CString text;
    edit.GetWindowText(text);
    bool outside = true;
    // An empty field counts as outside the range without being put through the exchange.
    if (!text.IsEmpty()) {
        UpdateData(TRUE);
        const int value = id == kCustomHeightId ? m_customHeight : m_customWidth;
        outside = value < kMinOutputDimension || value > kMaxOutputDimension;
    }
    if (outside) {
        ShowDimensionTooltip(m_tipWindow, edit);
        m_tipShown = true;
    } else if (m_tipShown) {
        HideFieldRangeTip(m_tipWindow);
        m_tipShown = false;
    }
}

void CProduceWelcomePage::OnCustomSizeKillFocus(UINT id) {
    CString text;
    (id == kCustomHeightId ? m_editHeight : m_editWidth).GetWindowText(text);
    (id == kCustomHeightId ? m_customHeight : m_customWidth) =
        ClampOutputDimension(LeadingOptionInteger(text));
    // Puts the clamped number back into the field. The value is now in range, so a tip still on
    // display can go.
    WriteCustomFields();
    if (m_tipShown) {
        HideFieldRangeTip(m_tipWindow);
        m_tipShown = false;
    }
}

void CProduceWelcomePage::OnDetailedSettings() {
    // The dialog works on a copy of the parameters, and only OK copies it back, so Cancel leaves
    // the page's choices untouched. Both dialogs share this base, which lets one lambda serve
    // them.
    const auto edit = [this](CProduceSettingDlgBase& dialog) {
        dialog.GetProfileParams() = m_params;
        if (dialog.DoModal() == IDOK)
            m_params = dialog.GetProfileParams();
    };
    if (m_params.fileExt.CompareNoCase(L"gif") == 0) {
        CDlgProduceGIFDetailedSetting dialog(this);
        edit(dialog);
    } else {
        CDlgProduceDetailedSetting dialog(this);
        edit(dialog);
    }
    ShowProfileSummary();
}

// Checks the page and then stores its choices; false means that Next is refused. Every refusal
// comes before the first StoreOption call, so a cancelled warning leaves the stored options as
// they were.
bool CProduceWelcomePage::ValidateAndStore() {
    if (m_typeIds.empty()) {
        LogWarning("produce", "welcome page: Next refused, no output type can be read");
        return false;
    }
    // Checked again: the installation may have changed since the type was chosen.
    ShowServiceState();
    if (m_serviceUnavailable) {
        LogWarning("produce", "welcome page: Next refused, the chosen service is not set up");
        return false;
    }
    const bool custom = IsCustomSelected();
    if (custom) {
        // Next can be reached without the edited field having lost the focus, so the fields are
        // read and clamped again here and the corrected numbers are shown.
        UpdateData(TRUE);
        m_customWidth = ClampOutputDimension(m_customWidth);
        m_customHeight = ClampOutputDimension(m_customHeight);
        WriteCustomFields();
    }
    const int selected = m_cbSize.GetCurSel();
    CProfileParamList& sizes = m_params.frameSizes;
    const bool listed = selected >= 0 && selected < static_cast<int>(sizes.values.size());
    const CString chosen = custom   ? SizeText(m_customWidth, m_customHeight)
                           : listed ? sizes.values[static_cast<size_t>(selected)]
                                    : CString();
    // A format without frame sizes (sound only) has no size to confirm; a size confirmed once
    // is not asked again.
    if (HasUsableSizes() && chosen.CompareNoCase(CanvasSizeText(true)) != 0 &&
        chosen.CompareNoCase(m_confirmedSize) != 0) {
        // DoModal runs its own message loop, so a second Next can arrive while the warning is
        // open. Without this test it would open another warning on top of the first.
        if (m_warningOpen) {
            LogInfo("produce", "welcome page: Next while the size warning is open; ignored");
            return false;
        }
        // Owned by the assistant itself, so that it stays above it.
        CDlgProduceDimensionWarning warning(GetTopLevelParent());
        m_warningOpen = true;
        const bool taken = warning.DoModal() == IDOK;
        m_warningOpen = false;
        if (!taken)
            return false;
        // Holds the latest confirmed size only, as text, so choosing a different size brings the
        // warning up again.
        m_confirmedSize = chosen;
    }
    StoreOption(&CProduceOptions::outputVideoCodec, Current(m_params.videoCodecs));
    if (listed && !custom) {
        sizes.current = sizes.defaultIndex = selected;
        StoreOption(&CProduceOptions::outputVideoFrameSize, chosen);
    } else {
        // Back to the marker for a custom size, in place of the position past the end that
        // OnFrameSizeChanged may have left.
        sizes.current = sizes.defaultIndex = -1;
        StoreOption(&CProduceOptions::outputVideoFrameSize,
                    SizeText(m_customWidth, m_customHeight));
    }
    StoreOption(&CProduceOptions::outputVideoBitrate, Current(m_params.videoBitrates));
    StoreOption(&CProduceOptions::outputVideoFrameRate, Current(m_params.frameRates));
    StoreOption(&CProduceOptions::outputAudioBitrate, Current(m_params.audioBitrates));
    StoreOption(&CProduceOptions::outputAudioChannel, Current(m_params.audioChannels));
    StoreOption(&CProduceOptions::outputAudioCodec, Current(m_params.audioCodecs));
    StoreOption(&CProduceOptions::outputAudioSampleRate, Current(m_params.audioSampleRates));
    return true;
}

BOOL CProduceWelcomePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool sizeField = id == kCustomWidthId || id == kCustomHeightId;
    if (code == CBN_SELCHANGE && id == kTypeListId) {
        OnTypeChanged();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == kFormatListId) {
        OnFormatChanged();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == kSizeListId) {
        OnFrameSizeChanged();
        return TRUE;
    }
    if (sizeField && code == EN_CHANGE) {
        OnCustomSizeEdited(id);
        return TRUE;
    }
    if (sizeField && code == EN_KILLFOCUS) {
        OnCustomSizeKillFocus(id);
        return TRUE;
    }
    if (id == kDetailedId && code == BN_CLICKED) {
        OnDetailedSettings();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CProduceWelcomePage::PreTranslateMessage(MSG* msg) {
    // Enter and Escape belong to the wizard. In a plain dialog they would trigger OK or Cancel and
    // end this page alone, so they are posted to the parent and swallowed here, even if there is
    // no parent.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        if (CWnd* wizard = GetParent())
            wizard->PostMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CProduceWelcomePage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

void CProduceWelcomePage::LayoutControls() {
    // A size message can arrive before the controls are attached. This button is the last one
    // DoDataExchange attaches, so its handle shows that the others are there too.
    if (!m_btnDetailed.GetSafeHwnd())
        return;
    const ProduceWizardLayout& w = GetStartupLayout().produceWizard;
    const auto Y = [](int y) { return CDpiScale::ScaleYByStep(y); };
    CRect client;
    GetClientRect(&client);
    const int left = w.welcomeLeft;
    const int listLeft = client.right - w.welcomeLeft - w.welcomeRightBlockWidth;
    m_stcTitle.MoveWindow(left, w.welcomeTop, client.Width() - 2 * left, w.welcomeRowHeight);
    const auto row = [&](CWnd& label, CWnd& list, int y) {
        label.MoveWindow(left, Y(y), w.welcomeLabelWidth, w.welcomeRowHeight);
        // Centres the list on its label's height. With a row of 20 and a list of 26 the offset is
        // -3, so the list starts 3 above the label and ends 3 below it.
        const int listTop = Y(y) + (w.welcomeRowHeight - w.welcomeRightBlockHeight) / 2;
        list.MoveWindow(listLeft, listTop, w.welcomeRightBlockWidth, w.welcomeRightBlockHeight);
    };
    row(m_lblType, m_cbType, 100);
    row(m_lblFormat, m_cbFormat, 130);
    row(m_lblSize, m_cbSize, 160);
    m_stcNoTypes.MoveWindow(left, Y(100), client.Width() - 2 * left, 3 * w.welcomeRowHeight);
    // Takes the summary's place: from 245 to 370 unscaled, between the separators that OnPaint
    // draws at 230 and 374.
    m_stcServiceNote.MoveWindow(left, Y(245), client.Width() - 2 * left, Y(125));
    // The custom size row, 10 below the size list.
    const int customTop =
        Y(160) + (w.welcomeRowHeight + w.welcomeRightBlockHeight) / 2 + w.welcomeRowGap;
    const int fieldWidth = CDpiScale::ScaleXByStep(80);
    const int xWidth = CDpiScale::ScaleXByStep(40);
    m_editWidth.MoveWindow(listLeft, customTop, fieldWidth, w.welcomeUnderRightBlock);
    m_stcX.MoveWindow(listLeft + fieldWidth, customTop, xWidth, w.welcomeUnderRightBlock);
    m_editHeight.MoveWindow(listLeft + fieldWidth + xWidth, customTop, fieldWidth,
                            w.welcomeUnderRightBlock);
    const int valueWidth = w.welcomeLabelWidth;
    const int valueLeft = client.right - w.welcomeLeft - valueWidth;
    // The four summary rows start at 251, 281, 311 and 341 before scaling. After the loop y is one
    // step past the last row, and the button's position is worked out from there.
    int y = Y(251);
    for (auto [label, value] : {std::pair{&m_lblVideoBitrate, &m_stcVideoBitrate},
                                std::pair{&m_lblVideoCodec, &m_stcVideoCodec},
                                std::pair{&m_lblAudioCodec, &m_stcAudioCodec},
                                std::pair{&m_lblFileFormat, &m_stcFileFormat}}) {
        label->MoveWindow(left, y, w.welcomeLabelWidth, w.welcomeRowHeight);
        value->MoveWindow(valueLeft, y, valueWidth, w.welcomeRowHeight);
        y += Y(30);
    }
    const int buttonWidth = w.welcomeButtonWidth + w.welcomeButtonExtraWidth;
    m_btnDetailed.MoveWindow(client.right - w.welcomeLeft - buttonWidth,
                             y - Y(30) + w.welcomeRowHeight + Y(30), buttonWidth,
                             w.welcomeButtonHeight);
}

BOOL CProduceWelcomePage::OnEraseBkgnd(CDC*) {
    // OnPaint fills the whole client area itself, so erasing first would only add flicker.
    return TRUE;
}

void CProduceWelcomePage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, CUITheme::GetColor054());
    const int left = CDpiScale::ScaleXByStep(40);
    const int width = CDpiScale::ScaleXByStep(338);
    // Separators one pixel thick at any scale: under the title, between the choices and the
    // summary, and below the summary. Their positions are fixed here, so they have to be changed
    // together with the row positions in LayoutControls.
    for (int y : {83, 230, 374})
        dc.FillSolidRect(left, CDpiScale::ScaleYByStep(y), width, 1, CUITheme::GetColor087());
}
