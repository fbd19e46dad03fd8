#include "recorder/InputDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "recorder/InputOptions.h"
#include "recorder/LangText.h"

#include <climits>
#include <cwctype>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"InputOptionDlg";
constexpr const wchar_t* kFrameRateNumbers[CInputDlg::kFrameRateCount] = {L"120 ", L"60 ", L"30 ",
                                                                          L"15 ",  L"10 ", L"1 "};

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

template <typename Use>
void WithInput(Use&& use) {
    WithAppGroup<CInputOptions>(&COptions::GetInputOptions, std::forward<Use>(use));
}

const xmlChar* Name(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, Name(name)) == 0;
}

bool HasAttribute(xmlNode* node, const char* attribute) {
    return xmlHasProp(node, Name(attribute)) != nullptr;
}

// The attribute's text (empty when missing).
CString Attribute(xmlNode* node, const char* attribute) {
    xmlChar* value = xmlGetProp(node, Name(attribute));
    if (!value)
        return CString();
    const CString text(Utf8ToWide(reinterpret_cast<const char*>(value)).c_str());
    xmlFree(value);
    return text;
}

bool AttributeIs(xmlNode* node, const char* attribute, const CString& expected) {
    return HasAttribute(node, attribute) && Attribute(node, attribute) == expected;
}

// Of the node and its following siblings, the last element with the name whose attribute is the
// value.
xmlNode* LastAmong(xmlNode* first, const char* name, const char* attribute, const CString& value) {
    xmlNode* found = nullptr;
    for (xmlNode* node = first; node; node = node->next)
        if (IsElement(node, name) && AttributeIs(node, attribute, value))
            found = node;
    return found;
}

xmlNode* LastChild(xmlNode* parent, const char* name, const char* attribute, const CString& value) {
    return parent ? LastAmong(parent->children, name, attribute, value) : nullptr;
}

xmlNode* FirstChild(xmlNode* parent, const char* name, const char* attribute,
                    const CString& value) {
    for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next)
        if (IsElement(node, name) && AttributeIs(node, attribute, value))
            return node;
    return nullptr;
}

// Decimal digits after optional blanks and a sign, up to the first other character; 0 without
// digits.
int ReadLeadingInt(const CString& text) {
    const wchar_t* p = text.GetString();
    while (*p && std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
        value = std::min<long long>(value * 10 + (*p - L'0'), INT_MAX + 1LL);
    value = negative ? -value : value;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

// The file read with libxml2 as GB2312, recovering from errors; null when it cannot be read.
xmlDoc* ReadProfile(const CString& path) {
    xmlDoc* document =
        xmlReadFile(WideToUtf8(path.GetString()).c_str(), "GB2312",
                    XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        LogWarning("recorder", "audio profile %s could not be read",
                   WideToUtf8(path.GetString()).c_str());
    return document;
}

} // namespace

void CInputDlg::DocumentFree::operator()(_xmlDoc* document) const {
    xmlFreeDoc(document);
}

CInputDlg::CInputDlg(CWnd* parent) : COptionPage(IDD, parent) {
    WithInput([&](CInputOptions& g) { m_propertySel = g.GetAudioPropertySel(); });
    WithInput([&](CInputOptions& g) { m_formatSel = g.GetAudioFormatSel(); });
    WithInput([&](CInputOptions& g) { m_frameRateSel = g.GetVideoFrameRateSel(); });
}

CInputDlg::~CInputDlg() = default;

CString CInputDlg::ProfileFolder() const {
    if (!m_profileFolder.IsEmpty())
        return m_profileFolder;
    const CKestraCaptureApp* app = GetKestraCaptureApp();
    return (app ? app->GetProgramFolder() : CString()) + L"/Profiles";
}

void CInputDlg::DoDataExchange(CDataExchange* dx) {
    COptionPage::DoDataExchange(dx);
    DDX_Control(dx, 1228, m_videoGroup);
    DDX_Control(dx, 1229, m_frameRateLabel);
    DDX_Control(dx, 1101, m_frameRateList);
    DDX_Control(dx, 1230, m_audioGroup);
    DDX_Control(dx, 1231, m_formatLabel);
    DDX_Control(dx, 1167, m_formatList);
    DDX_Control(dx, 1232, m_propertyLabel);
    DDX_Control(dx, 1233, m_propertyList);
}

BOOL CInputDlg::OnInitDialog() {
    COptionPage::OnInitDialog();
    InitTexts();
    FillLists();
    return TRUE;
}

void CInputDlg::InitTexts() {
    SetUpGroupBox(m_videoGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_VIDEO_GROUP", L"Video"));
    SetUpGroupBox(m_audioGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_GROUP", L"Audio"));
    SetUpLabel(m_frameRateLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_LIMIT_RATE",
                                 L"Limit screen recording frame rate to:"),
               0xFFFFFF);
    SetUpLabel(m_formatLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_FORMAT", L"Format:"),
               0xFFFFFF);
    SetUpLabel(m_propertyLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_PROPERTY", L"Property:"),
               0xFFFFFF);
    m_formatLabel.SetLeftAligned(TRUE);
    m_propertyLabel.SetLeftAligned(TRUE);
    for (CRFComboBox* list : {&m_frameRateList, &m_formatList, &m_propertyList})
        SetUpComboBox(*list);
    for (CWnd* hidden : std::initializer_list<CWnd*>{&m_audioGroup, &m_formatLabel, &m_formatList,
                                                     &m_propertyLabel, &m_propertyList})
        hidden->ShowWindow(SW_HIDE);
}

void CInputDlg::FillLists() {
    const CString fps = LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_FPS", L"fps");
    m_frameRates.clear();
    for (const wchar_t* number : kFrameRateNumbers)
        m_frameRates.push_back(CString(number) + fps);
    FillComboBox(m_frameRateList, m_frameRates);
    if (m_frameRateSel < 0 || m_frameRateSel >= m_frameRateList.GetCount())
        m_frameRateSel = 0;
    m_frameRateList.SetCurSel(m_frameRateSel);

    OpenProfileIndex();
    FillFormatList();
    FillPropertyList();
    if (m_formatSel < 0 || m_formatSel >= m_formatList.GetCount())
        m_formatSel = 0;
    m_formatList.SetCurSel(m_formatSel);
    if (m_propertySel < 0 || m_propertySel >= m_propertyList.GetCount())
        m_propertySel = 0;
    m_propertyList.SetCurSel(m_propertySel);
}

void CInputDlg::OpenProfileIndex() {
    m_indexStart = nullptr;
    m_index.reset(ReadProfile(ProfileFolder() + L"/Index_sc.xml"));
    xmlNode* root = m_index ? xmlDocGetRootElement(m_index.get()) : nullptr;
    if (root && IsElement(root, "Input"))
        m_indexStart = root->children;
    else
        m_index.reset();
}

xmlNode* CInputDlg::IndexAudio() const {
    return m_indexStart ? LastAmong(m_indexStart, "Audio", "Id", L"0") : nullptr;
}

void CInputDlg::FillFormatList() {
    m_formatNames.clear();
    xmlNode* format = LastChild(IndexAudio(), "Control", "Name", L"Format");
    for (xmlNode* node = format ? format->children : nullptr; node; node = node->next)
        if (IsElement(node, "Position") && HasAttribute(node, "ProfID"))
            m_formatNames.emplace_back(L"PCM");
    FillComboBox(m_formatList, m_formatNames);
}

CString CInputDlg::ChosenFormat() const {
    if (m_formatNames.empty())
        return CString();
    const bool inside = m_formatSel >= 0 && m_formatSel < static_cast<int>(m_formatNames.size());
    return m_formatNames[inside ? static_cast<size_t>(m_formatSel) : 0];
}

void CInputDlg::FillPropertyList() {
    m_propertyIds.clear();
    const CString format = ChosenFormat();
    if (format.IsEmpty())
        return;
    xmlNode* property = LastChild(IndexAudio(), "Control", "Name", L"Property");
    xmlNode* sub = LastChild(property, "SubProperty", "Name", format);
    for (xmlNode* node = sub ? sub->children : nullptr; node; node = node->next)
        if (IsElement(node, "Position") && HasAttribute(node, "ProfID"))
            m_propertyIds.push_back(Attribute(node, "LangID"));
    std::vector<CString> labels;
    for (const CString& id : m_propertyIds)
        labels.push_back(LoadLangIniString(format.GetString(), id.GetString(), id.GetString()));
    FillComboBox(m_propertyList, labels);
}

void CInputDlg::ApplyToOptions() {
    const int frameRate = m_frameRateList.GetCurSel();
    WithInput([&](CInputOptions& g) { g.SetVideoFrameRateSel(frameRate); });

    const Document data(ReadProfile(ProfileFolder() + L"/Data_sc.xml"));
    xmlNode* root = data ? xmlDocGetRootElement(data.get()) : nullptr;
    if (!root || !IsElement(root, "DATA"))
        return;
    xmlNode* audio = LastChild(root, "Audio", "Id", L"0");
    const int formatSel = m_formatList.GetCurSel();
    WithInput([&](CInputOptions& g) { g.SetAudioFormatSel(formatSel); });
    const CString formatText = SelectedText(m_formatList);
    xmlNode* control = FirstChild(audio, "Control", "Name", formatText);
    const int propertySel = m_propertyList.GetCurSel();
    WithInput([&](CInputOptions& g) { g.SetAudioPropertySel(propertySel); });
    if (!control || propertySel < 0 || propertySel >= static_cast<int>(m_propertyIds.size()))
        return;
    const CString& wanted = m_propertyIds[static_cast<size_t>(propertySel)];
    xmlNode* position = FirstChild(control, "Position", "LangID", wanted);
    if (!position)
        return;
    const int channels = ReadLeadingInt(Attribute(position, "Channel"));
    const int bits = ReadLeadingInt(Attribute(position, "BitsPerSample"));
    const int rate = ReadLeadingInt(Attribute(position, "SamplesPerSeconds"));
    WithInput([&](CInputOptions& g) { g.SetAudioChannel(channels); });
    WithInput([&](CInputOptions& g) { g.SetAudioBitPerSample(bits); });
    WithInput([&](CInputOptions& g) { g.SetAudioSamplePerSecond(rate); });
}

BOOL CInputDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return COptionPage::PreTranslateMessage(msg);
}

void CInputDlg::LayoutControls() {
    if (!m_videoGroup.GetSafeHwnd() || !m_audioGroup.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left + X(5);
    const int T = r.top + Y(5);
    const int RR = r.right - X(5);
    const int L2 = L + X(16);
    m_videoGroup.MoveWindow(L, T, RR - L, Y(97), TRUE);
    m_frameRateLabel.MoveWindow(L2, T + Y(29), RR - X(16) - L2, Y(30), TRUE);
    m_frameRateList.MoveWindow(L2, T + Y(29) + Y(30) + Y(6), RR - X(16) - L2, Y(22), TRUE);
    const int A = T + Y(97) + Y(20);
    m_audioGroup.MoveWindow(L, A, RR - L, Y(95), TRUE);
    const int B = A + Y(27);
    const int listLeft = L2 + X(70);
    m_formatLabel.MoveWindow(L2, B, X(70), Y(22), TRUE);
    m_formatList.MoveWindow(listLeft, B, RR - X(16) - listLeft, Y(22), TRUE);
    const int P = B + Y(22) + Y(11);
    m_propertyLabel.MoveWindow(L2, P, X(70), Y(22), TRUE);
    m_propertyList.MoveWindow(listLeft, P, RR - X(16) - listLeft, Y(22), TRUE);
}

} // namespace recorder
