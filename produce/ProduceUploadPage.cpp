/*
 * Collects the details of a video upload for YouTube or Vimeo and hands them over as one settings
 * record. A single combo box serves both services, holding categories for one and privacy levels
 * for the other, and m_serviceMode decides how its row is read. SetServiceMode swaps texts, rows
 * and visible controls, and LayoutControls then places them for that mode. Edit changes update two
 * length flags, which PreTranslateMessage consults to hold back keys. CommitUploadSettings reads
 * the controls, refuses with a message if something required is absent, and fills the record only
 * after its checks pass.
 */
#include "produce/ProduceUploadPage.h"

#include "controls/DpiScale.h"
#include "controls/StartupLayout.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "produce/UploadClient.h"
#include "produce/UploadServiceConfig.h"
#include "settings/OptionPage.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kYouTubeSection[] = L"UploadYoutube";
constexpr wchar_t kVimeoSection[] = L"UploadVimeo";
constexpr wchar_t kMessageCaption[] = L"Kestra Reelforge 4";
// Pairs of "id,short name;". Their order has to match kCategoryTexts, because CommitUploadSettings
// uses the row selected from those texts as an index into the pairs parsed from here. Row 0 is the
// prompt to choose.
constexpr wchar_t kDefaultCategories[] =
    L"-1, ;2,Autos;23,Comedy;27,Education;24,Entertainment;1,Film;20,Games;26,Howto;10,Music;"
    L"25,News;29,Nonprofit;22,People;15,Animals;28,Tech;17,Sports;19,Travel;";

CString YouTubeText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kYouTubeSection, key, english);
}
CString VimeoText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kVimeoSection, key, english);
}

// The category list's display texts, by position.
const struct {
    const wchar_t* key;
    const wchar_t* english;
} kCategoryTexts[] = {
    {L"IDS_CATEGORY_ZERO", L"Choose Category"},
    {L"IDS_CATEGORY_ONE", L"Autos & Vehicles"},
    {L"IDS_CATEGORY_TWO", L"Comedy"},
    {L"IDS_CATEGORY_Three", L"Education"},
    {L"IDS_CATEGORY_FOUR", L"Entertainment"},
    {L"IDS_CATEGORY_FIVE", L"Film & Animation"},
    {L"IDS_CATEGORY_SIX", L"Gaming"},
    {L"IDS_CATEGORY_SEVEN", L"Howto & Style"},
    {L"IDS_CATEGORY_EIGHT", L"Music"},
    {L"IDS_CATEGORY_NINE", L"News & Politics"},
    {L"IDS_CATEGORY_TEN", L"Nonprofits & Activism"},
    {L"IDS_CATEGORY_ELEVEN", L"People & Blogs"},
    {L"IDS_CATEGORY_TWELVE", L"Pets & Animals"},
    {L"IDS_CATEGORY_THIRTEEN", L"Science & Technology"},
    {L"IDS_CATEGORY_FOURTEEN", L"Sports"},
    {L"IDS_CATEGORY_FIFTEEN", L"Travel & Events"},
};

// The next token ending at the delimiter, leading delimiters skipped; empty, with the position at
// -1, once nothing is left (a string tokenizer's rules).
std::wstring NextToken(const std::wstring& text, wchar_t delimiter, long& position) {
    // A position of -1 marks a finished text, and further calls keep returning an empty token.
    if (position < 0)
        return {};
    size_t start = size_t(position);
    // Skipping delimiters means empty fields vanish: "a,,b" gives "a" and then "b".
    while (start < text.size() && text[start] == delimiter)
        ++start;
    if (start >= text.size()) {
        position = -1;
        return {};
    }
    size_t end = text.find(delimiter, start);
    if (end == std::wstring::npos)
        end = text.size();
    // Steps over the delimiter. For "2,Autos", a comma search returns "2" and leaves 2; a
    // semicolon search then returns "Autos" and leaves 8. That is past the end, so the next call
    // sets -1.
    position = long(end) + 1;
    return text.substr(start, end - start);
}

// Converts character by character with towlower, so the length does not change.
CString Lower(const CString& text) {
    std::wstring lower = text.str();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(wint_t(c))); });
    return CString(lower.c_str());
}

// The installation's address of the service's terms; none ships. Only a web address is taken.
CString TermsAddress(ProduceTarget service) {
    const CString address =
        CUploadServiceConfig::Load().Service(static_cast<int>(service)).termsAddress;
    // An empty address passes through without a warning, since having none configured is a normal
    // state. The scheme is compared without regard to case.
    if (!address.IsEmpty() && address.Left(8).CompareNoCase(L"https://") != 0 &&
        address.Left(7).CompareNoCase(L"http://") != 0) {
        LogWarning("produce", "upload page: the configured terms address is no web address");
        return CString();
    }
    return address;
}

// IsChild is false for a window and itself, hence the separate equality test. Child windows count
// because a control's keyboard messages may go to a window inside it.
bool IsInside(HWND window, HWND page) {
    return window == page || ::IsChild(page, window);
}

} // namespace

// Alternates between the two delimiters, reading an id up to a comma and a name up to a semicolon,
// until no id is left. The default text gives (" -1", " "), ("2", "Autos"), ("23", "Comedy") and
// so on.
std::vector<CProduceUploadPage::Category> CProduceUploadPage::ParseCategories(const CString& text) {
    // The added space becomes part of the first id. It also means that an empty text still yields
    // one pair, made of a space and an empty name.
    const std::wstring spaced = L" " + text.str();
    std::vector<Category> pairs;
    std::wstring name;
    long position = 0;
    for (;;) {
        const std::wstring id = NextToken(spaced, L',', position);
        if (id.empty())
            break;
        const std::wstring shortName = NextToken(spaced, L';', position);
        // When the text ends right after an id there is no name to read, and the pair takes the
        // name of the one before it.
        if (!shortName.empty())
            name = shortName;
        pairs.emplace_back(CString(id.c_str()), CString(name.c_str()));
    }
    return pairs;
}

CProduceUploadPage::CProduceUploadPage(CWnd* parent) : CDialog(IDD, parent) {
    m_categories = ParseCategories(YouTubeText(L"IDS_CATEGORY_COMMON", kDefaultCategories));
    // The first text of each pair is translated for display, while the second stays English.
    // CommitUploadSettings compares and stores the second, so its result does not depend on the
    // interface language.
    m_privacies = {
        {VimeoText(L"IDS_PRIVACY_ANYBODY", L"Anybody"), L"Anybody"},
        {VimeoText(L"IDS_PRIVACY_NOBODY", L"Nobody"), L"Nobody"},
        {VimeoText(L"IDS_PRIVACY_CONTACTS", L"Contacts"), L"Contacts"},
        {VimeoText(L"IDS_PRIVACY_PASSWORD", L"Password"), L"Password"},
    };
    // Kept as a member because Windows goes on using a brush returned from OnCtlColor after the
    // handler has ended.
    m_backgroundBrush.CreateSolidBrush(CUITheme::GetColor086());
}

CProduceUploadPage::~CProduceUploadPage() {
    WipeUploadSecrets(m_uploadSettings);
}

void CProduceUploadPage::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kGroupId, m_grpVideo);
    DDX_Control(dx, kTitleLabelId, m_lblTitle);
    DDX_Control(dx, kDescriptionLabelId, m_lblDescription);
    DDX_Control(dx, kKeywordsLabelId, m_lblKeywords);
    DDX_Control(dx, kCategoryLabelId, m_lblCategory);
    DDX_Control(dx, kTermsTextId, m_lblTerms);
    DDX_Control(dx, kTitleEditId, m_editTitle);
    DDX_Control(dx, kKeywordsEditId, m_editKeywords);
    DDX_Control(dx, kDescriptionEditId, m_editDescription);
    DDX_Control(dx, kPasswordEditId, m_editPassword);
    DDX_Control(dx, kListId, m_cbList);
    DDX_Control(dx, kPrivateId, m_chkPrivate);
    DDX_Control(dx, kFacebookId, m_chkFacebook);
    DDX_Control(dx, kTwitterId, m_chkTwitter);
    DDX_Control(dx, kTermsLinkId, m_linkTerms);
}

// An empty text is replaced by the "N/A" string, so a label is not left blank.
void CProduceUploadPage::SetUpLabel(CRFStatic& label, const CString& text) {
    page::SetUpLabel(label, text.IsEmpty()
                                ? GetMultiLanguage()->GetString(L"ProduceWelcomePage",
                                                                L"IDS_STATIC_NOT_AVAILABLE", L"N/A")
                                : text);
    // Wrapped over as many lines as the label has.
    label.SetCentered(FALSE);
    label.SetLeftAligned(FALSE);
    label.SetRightAligned(FALSE);
    label.SetEndEllipsis(FALSE);
}

// The page opens with YouTube's texts and categories; calling SetServiceMode once the window
// exists switches it to Vimeo.
BOOL CProduceUploadPage::OnInitDialog() {
    CDialog::OnInitDialog();
    page::SetUpGroupBox(m_grpVideo, YouTubeText(L"IDS_GROUP_TEXT", L"Enter video information"));
    SetUpLabel(m_lblTitle, YouTubeText(L"IDS_TITLE", L"Title"));
    SetUpLabel(m_lblDescription, YouTubeText(L"IDS_DESCRIPTION", L"Description"));
    SetUpLabel(m_lblCategory, YouTubeText(L"IDS_Category", L"Category"));
    SetUpLabel(m_lblKeywords, YouTubeText(L"IDS_KEYWORDS", L"Keywords"));
    m_linkTerms.SetBackgroundColor(CUITheme::GetColor086());
    m_linkTerms.SetColors(RGB(0x23, 0x70, 0xC1), RGB(0x23, 0x70, 0xC1), RGB(0x37, 0xA6, 0xD5));
    m_linkTerms.SetFont(CUITheme::FontArial14);
    ShowYouTubeTexts();
    for (CThemedButton* box : {&m_chkPrivate, &m_chkFacebook, &m_chkTwitter})
        page::SetUpCheckBox(*box, CString(), CUITheme::FontArial14);
    m_chkPrivate.SetWindowText(YouTubeText(L"IDS_PRIVATE", L"Private"));
    m_chkPrivate.SetCheck(m_private ? BST_CHECKED : BST_UNCHECKED);
    m_chkFacebook.SetCheck(m_shareOnFacebook ? BST_CHECKED : BST_UNCHECKED);
    m_chkTwitter.SetCheck(m_shareOnTwitter ? BST_CHECKED : BST_UNCHECKED);
    for (CRFNumberEdit* edit :
         {&m_editTitle, &m_editKeywords, &m_editDescription, &m_editPassword}) {
        edit->SetMode(CRFNumberEdit::kFreeText);
        edit->SetFont(CUITheme::FontArial14);
        edit->SetWindowText(L"");
    }
    // The field belongs to Vimeo's password privacy alone, and OnSelectionChanged brings it up
    // when that row is picked.
    m_editPassword.ShowWindow(SW_HIDE);
    page::SetUpComboBox(m_cbList);
    FillCategoryList();
    // Sizing during window creation came too early for LayoutControls, which returns until the
    // edits are attached, so the first real placement happens here.
    LayoutControls();
    return TRUE;
}

void CProduceUploadPage::ShowYouTubeTexts() {
    m_lblCategory.SetText(YouTubeText(L"IDS_Category", L"Category"));
    m_chkFacebook.SetWindowText(
        YouTubeText(L"IDS_SHARE_FACEBOOK", L"Share YouTube link on Facebook"));
    m_chkTwitter.SetWindowText(YouTubeText(L"IDS_SHARE_TWITTER", L"Share YouTube link on Twitter"));
    SetUpLabel(m_lblTerms,
               YouTubeText(L"IDS_YOUTUBE_TERMS_WARNING",
                           L"By clicking \"Produce,\" you certify that you own all rights to the "
                           L"content or that you are authorized by the owner to make the content "
                           L"publicly available on YouTube, and that it otherwise complies with "
                           L"the following:"));
    m_linkTerms.SetLinkText(
        YouTubeText(L"IDS_YOUTUBE_TERMS_OF_SERVICE", L"YouTube Terms of Service"));
    m_linkTerms.SetAddress(TermsAddress(ProduceTarget::YouTube));
}

void CProduceUploadPage::ShowVimeoTexts() {
    // The same label stands beside the shared list, so it has to change along with the list's
    // meaning.
    m_lblCategory.SetText(VimeoText(L"IDS_PRIVACY", L"Privacy"));
    SetUpLabel(m_lblTerms,
               VimeoText(L"IDS_VIMEO_TERMS_WARNING",
                         L"By clicking \"Produce,\" you certify that you own all rights to the "
                         L"content or that you are authorized by the owner to make the content "
                         L"publicly available on Vimeo, and that it otherwise complies with the "
                         L"following:"));
    m_linkTerms.SetLinkText(YouTubeText(L"IDS_VIMEO_TERMS_TEXT", L"Vimeo Terms of Service"));
    m_linkTerms.SetAddress(TermsAddress(ProduceTarget::Vimeo));
    m_chkFacebook.SetWindowText(VimeoText(L"IDS_SHARE_FACEBOOK", L"Share Vimeo link on Facebook"));
    m_chkTwitter.SetWindowText(VimeoText(L"IDS_SHARE_TWITTER", L"Share Vimeo link on Twitter"));
}

void CProduceUploadPage::FillCategoryList() {
    m_cbList.ResetContent();
    for (const auto& text : kCategoryTexts)
        m_cbList.AddString(YouTubeText(text.key, text.english).GetString());
    // A negative index stands for no earlier choice and selects row 0, the prompt that
    // CommitUploadSettings refuses.
    m_cbList.SetCurSel(m_listIndex >= 0 ? m_listIndex : 0);
}

void CProduceUploadPage::FillPrivacyList() {
    m_cbList.ResetContent();
    for (const Privacy& privacy : m_privacies)
        m_cbList.AddString(privacy.first.GetString());
    // Starts on "Anybody", which needs no password and so agrees with the hidden password field.
    m_cbList.SetCurSel(0);
}

// Before the window exists only the mode is remembered. Afterwards the list is refilled, which
// drops the previous selection, and a mode that is neither service changes no texts or rows.
void CProduceUploadPage::SetServiceMode(int mode) {
    m_serviceMode = mode;
    if (!GetSafeHwnd())
        return;
    if (mode == static_cast<int>(ProduceTarget::YouTube)) {
        FillCategoryList();
        m_chkPrivate.ShowWindow(SW_SHOW);
        m_editPassword.ShowWindow(SW_HIDE);
        ShowYouTubeTexts();
    } else if (mode == static_cast<int>(ProduceTarget::Vimeo)) {
        m_chkPrivate.ShowWindow(SW_HIDE);
        ShowVimeoTexts();
        FillPrivacyList();
        // Hidden explicitly because selecting a row from code sends no CBN_SELCHANGE, so
        // OnSelectionChanged does not run after the refill.
        m_editPassword.ShowWindow(SW_HIDE);
    }
    // The check boxes sit in different places in the two modes, so a switch needs a new layout as
    // well as new texts.
    LayoutControls();
    Invalidate();
}

void CProduceUploadPage::OnSelectionChanged() {
    if (m_serviceMode != static_cast<int>(ProduceTarget::Vimeo))
        return;
    // kPasswordPrivacy has to stay the row of the "Password" entry in m_privacies; reordering that
    // list means changing the constant too.
    m_editPassword.ShowWindow(m_cbList.GetCurSel() == kPasswordPrivacy ? SW_SHOW : SW_HIDE);
}

BOOL CProduceUploadPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE && id == kTitleEditId) {
        CString text;
        m_editTitle.GetWindowText(text);
        // The flag is still 1 at exactly kTitleLimit characters and drops to 0 with the next one.
        m_titleLengthAllowed = text.GetLength() <= kTitleLimit ? 1 : 0;
        return TRUE;
    }
    if (code == EN_CHANGE && id == kDescriptionEditId) {
        CString text;
        m_editDescription.GetWindowText(text);
        // The comparison is strict here, so the flag drops to 0 as soon as the text reaches
        // kDescriptionLimit.
        m_descriptionLengthAllowed = text.GetLength() < kDescriptionLimit ? 1 : 0;
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == kListId) {
        OnSelectionChanged();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Sees keys before the focused control does. Returning TRUE for a WM_KEYDOWN also stops it from
// being translated into a character, which is how typing is held back.
BOOL CProduceUploadPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && IsInside(msg->hwnd, GetSafeHwnd())) {
        const HWND target = msg->hwnd;
        const UINT key = UINT(msg->wParam);
        // Backspace is let through so that a text at its limit can be shortened, after which
        // EN_CHANGE sets the flag again.
        if (key != VK_BACK) {
            if (!m_titleLengthAllowed && IsInside(target, m_editTitle.GetSafeHwnd()))
                return TRUE;
            if (!m_descriptionLengthAllowed && IsInside(target, m_editDescription.GetSafeHwnd()))
                return TRUE;
        }
        const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // The Twitter box and the title are the two ends of the tab order here. Tab on the one and
        // Shift+Tab on the other are swallowed, so the focus stays where it is.
        if (key == VK_TAB && !shift && IsInside(target, m_chkTwitter.GetSafeHwnd()))
            return TRUE;
        if (key == VK_TAB && shift && IsInside(target, m_editTitle.GetSafeHwnd()))
            return TRUE;
        // Escape too, so that it cancels the wizard here as on its other pages.
        if (key == VK_RETURN || key == VK_ESCAPE) {
            // Posted rather than sent, so the wizard handles the key after this message is
            // finished. The page consumes the key even when it has no parent.
            if (CWnd* wizard = GetParent())
                wizard->PostMessage(WM_KEYDOWN, key, 0);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// The result is false in every case, which lets a caller show the message and fail in one return
// statement.
bool CProduceUploadPage::Refuse(const CString& message) {
    MessageBox(GetSafeHwnd(), message.GetString(), kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// The members change as the controls are read, but a refusal returns before the record is touched,
// so m_uploadSettings keeps its earlier content. The list is checked before the title, so with
// both absent the user hears about the list first.
bool CProduceUploadPage::CommitUploadSettings() {
    m_editTitle.GetWindowText(m_title);
    m_editDescription.GetWindowText(m_description);
    m_editKeywords.GetWindowText(m_keywords);
    m_private = page::CheckOf(m_chkPrivate);
    const int position = m_cbList.GetCurSel();
    if (m_serviceMode == static_cast<int>(ProduceTarget::Vimeo)) {
        m_listIndex = position;
        const CString value = position >= 0 && size_t(position) < m_privacies.size()
                                  ? m_privacies[size_t(position)].second
                                  : CString();
        // Compares the untranslated value rather than the row text, so it works in every interface
        // language.
        if (value == L"Password") {
            m_editPassword.GetWindowText(m_password);
            if (m_password.IsEmpty())
                return Refuse(VimeoText(L"IDS_MESSAGE_PASSWORD", L"A password is required."));
        } else {
            // Drops a password left over from an earlier commit, so it does not travel with
            // another privacy level.
            m_password.Empty();
        }
        // The record carries the privacy in lower case, so "Contacts" becomes "contacts".
        m_categoryOrPrivacy = Lower(value);
    } else {
        // The row is an index into the parsed pairs: with the default list, row 4 shows
        // "Entertainment" and gives "24".
        m_categoryOrPrivacy = position >= 0 && size_t(position) < m_categories.size()
                                  ? m_categories[size_t(position)].first
                                  : CString();
        if (position == 0)
            return Refuse(YouTubeText(L"IDS_MESSAGE_CATEGORY", L"Please select a category."));
    }
    m_shareOnFacebook = page::CheckOf(m_chkFacebook);
    m_shareOnTwitter = page::CheckOf(m_chkTwitter);
    if (m_title.IsEmpty())
        return Refuse(YouTubeText(L"IDS_MESSAGE_TITLE1", L"A title is required."));
    m_uploadSettings.authorizationCode = m_authorizationCode;
    m_uploadSettings.title = m_title;
    m_uploadSettings.description = m_description;
    m_uploadSettings.categoryOrPrivacy = m_categoryOrPrivacy;
    m_uploadSettings.keywords = m_keywords;
    m_uploadSettings.password = m_password;
    m_uploadSettings.isPrivate = m_private;
    m_uploadSettings.shareOnFacebook = m_shareOnFacebook;
    m_uploadSettings.shareOnTwitter = m_shareOnTwitter;
    return true;
}

void CProduceUploadPage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

void CProduceUploadPage::LayoutControls() {
    // WM_SIZE arrives during creation as well, before DoDataExchange has attached the controls.
    if (!m_editTitle.GetSafeHwnd())
        return;
    const ProduceWizardLayout& w = GetStartupLayout().produceWizard;
    CRect client;
    GetClientRect(&client);
    const int inset = CDpiScale::ScaleX(16);
    const CRect group(client.left + CDpiScale::ScaleX(8), client.top + CDpiScale::ScaleY(4),
                      client.right - CDpiScale::ScaleX(8), client.bottom - w.uploadBottomGap);
    m_grpVideo.MoveWindow(&group);
    const int left = group.left + inset;
    const int right = group.right - inset;
    // The labels get a third more than the shared label width: "Description" in Arial 14 needs it.
    const int labelWidth = w.uploadLabelWidth * 4 / 3;
    const int fieldLeft = left + labelWidth + CDpiScale::ScaleX(6);
    const int rowHeight = w.uploadRowHeight;
    const int gap = w.uploadBottomGap;
    // The list is aligned to the right edge, and the cap keeps a narrow page from pushing it left
    // over the label column.
    const int listWidth = std::min(w.uploadWideBlock + w.uploadLabelWidth, right - fieldLeft);
    int y = group.top + CDpiScale::ScaleY(24);
    // Labels start a little lower, level with the text of their one-line fields.
    const int labelDrop = CDpiScale::ScaleY(3);
    // Captures y by reference and moves it down after each row, so the order of the calls is the
    // order on the page. The label keeps the height of one row even beside the three-row
    // description.
    const auto row = [&](CWnd& label, CWnd& field, int height) {
        label.MoveWindow(left, y + labelDrop, labelWidth, rowHeight);
        field.MoveWindow(fieldLeft, y, right - fieldLeft, height);
        y += height + gap;
    };
    row(m_lblTitle, m_editTitle, rowHeight);
    row(m_lblDescription, m_editDescription, rowHeight * 3);
    row(m_lblKeywords, m_editKeywords, rowHeight);
    // Placed by hand because the list is narrower than the fields above and starts from the right
    // edge.
    m_lblCategory.MoveWindow(left, y + labelDrop, labelWidth, rowHeight);
    m_cbList.MoveWindow(right - listWidth, y, listWidth, rowHeight);
    y += rowHeight + gap;

    // The check boxes: Private and Facebook on the first row, Twitter below (in Vimeo mode
    // Facebook starts the second row and Twitter ends it); the password field ends the first.
    const int boxHeight = w.uploadLowerRowHeight;
    const int shareWidth = w.uploadWideBlock + CDpiScale::ScaleX(75);
    const int secondRow = y + boxHeight + gap;
    // Lies directly below the list with the same width, next to the choice that makes it appear.
    m_editPassword.MoveWindow(right - listWidth, y, listWidth, rowHeight);
    // Private is not moved in this branch, since SetServiceMode hides it for Vimeo.
    if (m_serviceMode == static_cast<int>(ProduceTarget::Vimeo)) {
        m_chkFacebook.MoveWindow(left, secondRow, shareWidth, boxHeight);
        const int twitterWidth = CDpiScale::ScaleX(200);
        m_chkTwitter.MoveWindow(right - twitterWidth, secondRow, twitterWidth, boxHeight);
    } else {
        m_chkPrivate.MoveWindow(left, y, w.uploadWideLabelWidth, boxHeight);
        // The password field is hidden here: Facebook may run to the right edge.
        const int facebookLeft = left + w.uploadWideLabelWidth;
        m_chkFacebook.MoveWindow(facebookLeft, y, std::max(shareWidth, right - facebookLeft),
                                 boxHeight);
        m_chkTwitter.MoveWindow(left, secondRow, shareWidth, boxHeight);
    }

    // The terms text and its link at the bottom of the group.
    const int linkTop = group.bottom - inset / 2 - rowHeight;
    m_linkTerms.MoveWindow(left, linkTop, right - left, rowHeight);
    // The text gets three rows above the link unless the check boxes reach further down. With a
    // row height of 20 and the link at 400 it would start at 340; if the boxes and their gap end
    // at 355, it starts there and is 45 high.
    const int termsTop = std::max(secondRow + boxHeight + gap, linkTop - rowHeight * 3);
    m_lblTerms.MoveWindow(left, termsTop, right - left, linkTop - termsTop);
}

HBRUSH CProduceUploadPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // A null brush means the helper does not handle this kind of control, and the base class then
    // picks the colours.
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_backgroundBrush))
        return brush;
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CProduceUploadPage::OnEraseBkgnd(CDC*) {
    // Reports the background as erased without drawing, because OnPaint fills the whole client
    // area; erasing first would add flicker.
    return TRUE;
}

void CProduceUploadPage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, CUITheme::GetColor054());
}
