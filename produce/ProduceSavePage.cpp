/*
 * Lets the user choose the output file's name and folder and checks the choice before the wizard
 * moves on. The name lives in its edit field and is pulled into m_fileName by TakeFields, whereas
 * m_folder is itself the current value and its read-only field just displays it. Validate joins
 * both with the extension set by the wizard, then asks about a missing folder or an existing file.
 * The folder is read from the generic options in OnInitDialog and written back by the destructor.
 */
#include "produce/ProduceSavePage.h"

#include "controls/StartupLayout.h"
#include "controls/UITheme.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/GenericOptions.h"
#include "settings/OptionPage.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/PathHelpers.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"ProduceSavePage";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}
CString CommonText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"Common", key, english);
}
CString AppName() {
    return CommonText(L"IDS_APP_NAME", L"Kestra Reelforge 4");
}

// Both slashes count as separators here and in FolderPart, as a path may hold either.
bool EndsWithSeparator(const CString& path) {
    return !path.IsEmpty() && (path.Right(1) == L"/" || path.Right(1) == L"\\");
}

bool Exists(const CString& path) {
    return GetFileAttributes(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// Up to and including the last separator.
CString FolderPart(const CString& path) {
    // ReverseFind gives -1 when nothing is found, so the larger index is the last separator of
    // either sort. "/out/a.mp4" has it at 4 and yields "/out/"; a bare file name yields an empty
    // string.
    const int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return slash < 0 ? CString() : path.Left(slash + 1);
}

} // namespace

// The text is joined by hand and not used as a format, so a percent sign in a file name does no
// harm. A pattern without "%s" comes back unchanged, without the path.
CString FormatOverwriteQuestion(const CString& pattern, const CString& path) {
    const int at = pattern.Find(L"%s");
    if (at < 0)
        return pattern;
    return pattern.Left(at) + path + pattern.Mid(at + 2);
}

bool CanReplaceOutputFile(const CString& path) {
    const std::string target = WideToUtf8(path.str());
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or device
    // does not. A file that has vanished since the question was asked is refused too.
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LogWarning("produce", "save page: %s is no regular file", target.c_str());
        return false;
    }
    const std::string folder = WideToUtf8(FolderPart(path).str());
    // Renaming over a file needs write and search permission on its folder, not write permission
    // on the file, so a read-only file can still pass. An empty folder part means the current
    // directory.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
        LogWarning("produce", "save page: the folder of %s cannot be written", target.c_str());
        return false;
    }
    return true;
}

// The default folder holds until OnInitDialog has read the stored one.
CProduceSavePage::CProduceSavePage(CWnd* parent)
    : CDialog(IDD, parent), m_folder(DefaultOutputFolder()) {
    m_backgroundBrush.CreateSolidBrush(CUITheme::GetColor086());
}

CProduceSavePage::~CProduceSavePage() {
    const CString folder = m_folder;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.outputFolder = folder;
    });
}

void CProduceSavePage::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kGroupId, m_grpFolder);
    DDX_Control(dx, kNameLabelId, m_lblName);
    DDX_Control(dx, kNameEditId, m_editName);
    DDX_Control(dx, kFolderLabelId, m_lblFolder);
    DDX_Control(dx, kFolderEditId, m_editFolder);
    DDX_Control(dx, kBrowseId, m_btnBrowse);
    // Besides attaching the control, this carries m_fileName into the field when the dialog
    // starts, so a name set before the window existed is shown.
    DDX_Text(dx, kNameEditId, m_fileName);
}

BOOL CProduceSavePage::OnInitDialog() {
    CDialog::OnInitDialog();
    InitControls();
    const CString stored = ReadOptionsField<CGenericOptions>(
        &COptions::GetGenericOptions, &CGenericOptions::outputFolder, m_folder);
    m_folder = stored;
    // A stored folder that is gone is made again without asking. If that fails, the default takes
    // its place; whether the default exists is not checked here but in Validate.
    if (!Exists(m_folder) && !CreateFolderTree(m_folder.GetString())) {
        LogWarning("produce", "save page: the output folder cannot be made; the default is used");
        m_folder = DefaultOutputFolder();
    }
    m_editFolder.SetWindowText(m_folder);
    LayoutControls();
    return TRUE;
}

void CProduceSavePage::InitControls() {
    for (auto [label, text] :
         {std::pair{&m_lblName, Text(L"IDS_STATIC_NAME", L"RF_Name:")},
          std::pair{&m_lblFolder, Text(L"IDS_STATIC_FOLDER", L"RF_Folder:")}}) {
        page::SetUpLabel(*label, text);
        label->SetBkColor(CUITheme::GetColor086());
        label->SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
        label->SetEndEllipsis(TRUE);
    }
    for (CRFNumberEdit* edit : {&m_editName, &m_editFolder}) {
        edit->SetMode(CRFNumberEdit::kFreeText);
        edit->SetFont(CUITheme::FontTahoma14);
    }
    // The user can change the folder only through Browse, which is why TakeFields reads back the
    // name alone.
    m_editFolder.SetReadOnly(TRUE);
    m_btnBrowse.SetWindowText(Text(L"IDS_BUTTON_BROWSE", L"RF_Browse"));
    m_btnBrowse.SetTheme(CThemedButton::kDarkTheme);
    m_btnBrowse.SetChecked(FALSE);
    m_btnBrowse.SetFont(CUITheme::FontArial14);
    page::SetUpGroupBox(m_grpFolder, Text(L"IDS_GROUP_FOLDER", L"RF_File Name and Folder"));
}

// Before the window exists there is no field to read, and m_fileName keeps its value.
void CProduceSavePage::TakeFields() {
    if (m_editName.GetSafeHwnd())
        m_editName.GetWindowText(m_fileName);
}

void CProduceSavePage::SetExtension(const CString& extension) {
    // The typed name has to be fetched first: the field is rewritten from m_fileName below, and
    // the user's text would be lost.
    TakeFields();
    m_extension = extension;
    if (m_fileName.IsEmpty())
        m_fileName = Text(L"IDS_STATIC_OUTPUT_UNTITLED", L"Untitled");
    if (!m_editName.GetSafeHwnd())
        return;
    m_editName.SetWindowText(m_fileName);
    m_editName.SetFocus();
    m_editName.SetSel(0, -1);
}

CString CProduceSavePage::GetFullPath() const {
    // "/out" and "/out/" with the name "clip" and the extension ".mp4" both give "/out/clip.mp4".
    return m_folder + (EndsWithSeparator(m_folder) ? L"" : L"/") + m_fileName + m_extension;
}

bool CProduceSavePage::Validate() {
    TakeFields();
    if (m_fileName.IsEmpty()) {
        MessageBox(GetSafeHwnd(),
                   Text(L"IDS_INVALID_FILE_NAME", L"RF_Please input valid file name!").GetString(),
                   AppName().GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const CString path = GetFullPath();
    // The folder is taken from the full path and not from m_folder, because the name may contain a
    // separator: "trip/clip" in "/out" makes "/out/trip/" the folder to check.
    const CString folder = FolderPart(path);
    // A missing folder cannot hold a file to overwrite, so the answer to this question alone
    // decides.
    if (!Exists(folder))
        return AskToCreateFolder(folder);
    if (Exists(path))
        return AskToOverwrite(path);
    return true;
}

// On Yes the folder is made at once, not when the render starts, so it stays even if the wizard is
// cancelled later. No, or a failure to make it, keeps the wizard on the page.
bool CProduceSavePage::AskToCreateFolder(const CString& folder) {
    const CString question = Text(L"IDS_STATIC_FOLDER", L"Folder:") + folder + L" " +
                             Text(L"IDS_STATIC_FOLDER_NOT_EXIST", L"Does not exist.") +
                             L"\r\n\r\n" + Text(L"IDS_STATIC_CREATE_FOLDER", L"Create Folder?");
    if (MessageBox(GetSafeHwnd(), question.GetString(), L"", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (CreateFolderTree(folder.GetString()))
        return true;
    LogWarning("produce", "save page: the folder %s cannot be made",
               WideToUtf8(folder.str()).c_str());
    const CString failure =
        Text(L"IDS_STATIC_UNABLE_CREATE_FOLDER", L"Unable to create folder:") + L" " + folder;
    MessageBox(GetSafeHwnd(), failure.GetString(), L"", MB_OK | MB_ICONQUESTION);
    return false;
}

bool CProduceSavePage::AskToOverwrite(const CString& path) {
    const CString pattern =
        Text(L"IDS_OVERWRITE_PROMPT1", L"A file with the same name already exists.") + L"\n\n" +
        Text(L"IDS_OVERWRITE_PROMPT2", L"Choose Yes to overwrite the file, and continue.") +
        L"\n\n" +
        Text(L"IDS_OVERWRITE_PROMPT3",
             L"Choose No to rename the file, or choose a new folder location.");
    // Yes is not enough by itself: the target must still pass CanReplaceOutputFile. With No the
    // page stays open for another name or folder.
    if (MessageBox(GetSafeHwnd(), FormatOverwriteQuestion(pattern, path).GetString(),
                   AppName().GetString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // The old file stays until the render has written the new one.
    if (CanReplaceOutputFile(path))
        return true;
    // The box gives one text for each cause; the log line written by CanReplaceOutputFile tells
    // which test failed.
    MessageBox(GetSafeHwnd(),
               Text(L"IDS_OVERWRITE_FAILED",
                    L"The file you are trying to overwrite is currently in use, and therefore, "
                    L"cannot be overwritten.")
                   .GetString(),
               AppName().GetString(), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void CProduceSavePage::OnBrowse() {
    CFolderPickerDialog browser(m_folder.GetString(), 0, this);
    browser.SetCaption(CommonText(L"IDS_BROWSE_FOLDER", L"Browse For Folder").GetString());
    browser.SetPrompt(Text(L"IDS_BROSE_TITLE", L"Select Your Directory").GetString());
    // Cancelling, or a dialog that returns no path, keeps the previous folder; the field is then
    // just rewritten with the same text.
    if (browser.DoModal() == IDOK && !browser.GetFolderPath().IsEmpty())
        m_folder = browser.GetFolderPath();
    m_editFolder.SetWindowText(m_folder);
}

BOOL CProduceSavePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kBrowseId && HIWORD(wParam) == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CProduceSavePage::PreTranslateMessage(MSG* msg) {
    // The keys are posted to the parent and swallowed here. Passed on to the dialog, they would
    // become its own OK or Cancel and could end this page alone inside the wizard.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        if (CWnd* wizard = GetParent())
            wizard->PostMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CProduceSavePage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

void CProduceSavePage::LayoutControls() {
    // Sizing can occur before the controls are attached. The Browse button is the last one
    // DoDataExchange attaches, so once it has a window the others have theirs.
    if (!m_btnBrowse.GetSafeHwnd())
        return;
    const ProduceWizardLayout& w = GetStartupLayout().produceWizard;
    CRect client;
    GetClientRect(&client);
    // The group box takes half the client height, 200 of 400 for instance, and keeps the same
    // margin on the left and the right.
    const CRect group(client.left + w.saveLeft, client.top + w.saveTop, client.right - w.saveLeft,
                      client.top + w.saveTop + client.Height() / 2);
    m_grpFolder.MoveWindow(&group);
    const int left = group.left + w.saveLeft;
    const int right = group.right - w.saveLeft;
    // y runs down the rows: each label is followed by its field after saveRowGap, and the larger
    // step of saveTop separates the name from the folder.
    int y = group.top + w.saveTop;
    m_lblName.MoveWindow(left, y, w.saveLabelWidth, w.saveRowHeight);
    y += w.saveRowHeight + w.saveRowGap;
    m_editName.MoveWindow(left, y, right - left, w.saveRowHeight);
    y += w.saveRowHeight + w.saveTop;
    m_lblFolder.MoveWindow(left, y, w.saveLabelWidth, w.saveRowHeight);
    y += w.saveRowHeight + w.saveRowGap;
    // The button is placed from the right edge and the folder field takes what remains. With left
    // 20, right 420, a button of 80 and a gap of 10, the button starts at 340 and the field is 310
    // wide.
    const int browseLeft = right - w.saveBrowseWidth;
    m_btnBrowse.MoveWindow(browseLeft, y, w.saveBrowseWidth, w.saveSecondRowHeight);
    m_editFolder.MoveWindow(left, y, browseLeft - w.saveBrowseGap - left, w.saveSecondRowHeight);
}

HBRUSH CProduceSavePage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // A null brush means the helper does not handle this control type, and the base class chooses
    // the colours.
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_backgroundBrush))
        return brush;
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Reporting the background as erased without drawing avoids a flash before OnPaint, which
// therefore has to cover the whole client area.
BOOL CProduceSavePage::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CProduceSavePage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, CUITheme::GetColor054());
}
