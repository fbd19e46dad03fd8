/*
 * Runs the modal About box: it binds the static texts and the OK button, fills them from the
 * language file, lays them out in scaled units and paints a banner and two dividing lines.
 * kTextIds and m_texts run in parallel, and Control turns an id into its control, so texts and
 * layout are written against ids. OnInitDialog sets the texts before it sizes the window, and size
 * changes reach LayoutControls through OnSize. Clicks arrive in OnCommand, which closes the box or
 * opens the licence file or the credit address.
 */
#include "recorder/AboutDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"
#include "shell/UserLinks.h"

#include <ctime>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"About";
constexpr COLORREF kHoverColor = 0xFFFFFF;
// COLORREF keeps its bytes as 0x00BBGGRR, so 0x1C100E is red 14, green 16, blue 28. The row
// colours in ApplyTexts read the same way: 0xB28659 on the two links is a blue, not a brown.
constexpr COLORREF kLineColor = 0x1C100E;

int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// The link's visible text and the address a click opens both come from here, so they share one key
// and one fallback.
CString CreditLinkAddress() {
    return LoadLangIniString(kSection, L"IDS_ABOUT_CREDIT_LINK", L"https://ffmpeg.org/");
}

} // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    const int height = X(14);
    m_linkFont.CreateFont(height, 0, 0, 0, 100, FALSE, TRUE, FALSE, ANSI_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS,
                          L"Verdana");
    m_textFont.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                          OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                          L"Arial");
    m_underlinedFont.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, ANSI_CHARSET,
                                OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, DEFAULT_PITCH,
                                L"Arial");
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    // Pairs m_texts[i] with kTextIds[i]. Control relies on that order, so a new text needs its id
    // in the array and both array sizes raised.
    for (std::size_t i = 0; i < kTextIds.size(); ++i)
        DDX_Control(dx, static_cast<int>(kTextIds[i]), m_texts[i]);
    DDX_Control(dx, kOkId, m_okButton);
}

CRFStatic& CAboutDlg::Control(UINT id) {
    for (std::size_t i = 0; i < kTextIds.size(); ++i)
        if (kTextIds[i] == id)
            return m_texts[i];
    // An id outside kTextIds gets the product name's control, so a mistyped id would change that
    // text instead of failing.
    return m_texts[0];
}

BOOL CAboutDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(LoadLangIniString(kSection, L"IDS_ABOUT_TITLE", L"About Kestra Reelcapture 4"));
    ApplyTexts();
    // The size is set before centring, because CenterWindow works from the window's current size.
    MoveWindow(0, 0, X(491), Y(332), TRUE);
    CenterWindow();
    return TRUE;
}

CString CAboutDlg::WithYear(const CString& text, int year) {
    CString yearText;
    yearText.Format(L"%d", year);
    CString result = text;
    result.Replace(L"%Y", yearText);
    return result;
}

void CAboutDlg::ApplyTexts() {
    struct Row {
        UINT id;
        CString text;
        COLORREF color;
        bool centred;
        CFont* font;
        bool hand;
    };
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so a value of 130 gives 2030 and "2009-%Y" is shown as
    // "2009-2030".
    const CString copyright = WithYear(LoadLangIniString(kSection, L"IDS_ABOUT_COPYRIGHT",
                                                         L"Copyright \u00A9 2009-%Y Qor Systems."),
                                       local.tm_year + 1900);
    // Eight of the nine texts have a row. kHiddenId has none: it only gets the background colour
    // below and is then hidden. The two rows with a hand cursor are the ones whose clicks
    // OnCommand answers.
    const Row rows[] = {
        {kProductNameId,
         LoadLangIniString(kSection, L"IDS_ABOUT_PRODUCT_NAME", L"Kestra Reelforge 4"), 0xB5B0AA,
         false, &m_textFont, false},
        {kVersionLabelId, LoadLangIniString(kSection, L"IDS_ABOUT_VERSION", L"Version:"), 0xB5B0AA,
         false, &m_textFont, false},
        {kVersionId, L"4.0.0.930", 0xB5B0AA, true, &m_textFont, false},
        {kCopyrightId, copyright, 0xB5B0AA, false, &m_textFont, false},
        {kFirstCreditId,
         LoadLangIniString(kSection, L"IDS_ABOUT_CREDIT1",
                           L"Encoding by the FFmpeg libraries (LGPL 2.1)"),
         0x79736B, false, &m_textFont, false},
        {kSecondCreditId,
         LoadLangIniString(kSection, L"IDS_ABOUT_CREDIT2",
                           L"Copyright \u00A9 the FFmpeg developers"),
         0x79736B, false, &m_textFont, false},
        {kCreditLinkId, CreditLinkAddress(), 0xB28659, false, &m_underlinedFont, true},
        {kLicenceId,
         LoadLangIniString(kSection, L"IDS_ABOUT_LICENSE_AGGRENMENT", L"License Agreement"),
         0xB28659, false, &m_linkFont, true},
    };
    for (const Row& row : rows) {
        CRFStatic& text = Control(row.id);
        text.SetText(row.text);
        text.SetTextColors(row.color, kHoverColor);
        if (row.centred)
            text.SetCentered(TRUE);
        else
            text.SetLeftAligned(TRUE);
        text.SetFont(row.font);
        text.SetHandCursor(row.hand ? TRUE : FALSE);
    }
    for (CRFStatic& text : m_texts)
        text.SetBkColor(kBodyColor);
    Control(kHiddenId).ShowWindow(SW_HIDE);
    m_okButton.SetWindowText(LoadLangIniString(kSection, L"IDS_STATIC_OK", L"OK"));
    m_okButton.SetTheme(CThemedButton::kDarkTheme);
}

void CAboutDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CAboutDlg::LayoutControls() {
    // WM_SIZE can arrive while the dialog is still being created, so nothing is moved until every
    // control has a window.
    for (const CRFStatic& text : m_texts)
        if (!text.GetSafeHwnd())
            return;
    if (!m_okButton.GetSafeHwnd())
        return;
    // Left and top are passed already scaled, while width and height are passed in design units
    // and scaled here.
    const auto place = [](CWnd& w, int left, int top, int width, int height) {
        w.MoveWindow(left, top, X(width), Y(height), TRUE);
    };
    const int versionTop = Y(130) + Y(15) + Y(4);
    place(Control(kProductNameId), X(26), Y(130), 150, 15);
    place(Control(kVersionLabelId), X(26), versionTop, 55, 15);
    place(Control(kVersionId), X(26) + X(55), versionTop, 56, 15);
    place(Control(kCopyrightId), X(26), versionTop + Y(15) + Y(4), 280, 15);
    // This place overlaps the first credit line, which works only while ApplyTexts keeps the
    // control hidden.
    place(Control(kHiddenId), X(26), Y(224) + Y(4), 171, 15);
    place(Control(kFirstCreditId), X(26), Y(227), 280, 15);
    place(Control(kSecondCreditId), X(26), Y(227) + Y(15), 280, 15);
    place(Control(kCreditLinkId), X(26), Y(227) + Y(15) + Y(15), 280, 15);
    place(Control(kLicenceId), X(26), Y(297), 150, 21);
    // The width is the difference of two scaled edges, so the right edge lands exactly on X(476),
    // 15 units inside the 491-unit window.
    m_okButton.MoveWindow(X(409), Y(297), X(476) - X(409), Y(21), TRUE);
}

void CAboutDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
    if (const CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage banner = app->GetAboutBannerImage();
        if (banner.bitmap) {
            const CSize size = banner.Extent();
            CDC memory;
            memory.CreateCompatibleDC(&dc);
            const HGDIOBJ previous = memory.SelectObject(banner.bitmap);
            // Source and target sizes are equal, so the banner is not stretched; only its position
            // is scaled. m_blend uses the bitmap's own alpha at full constant opacity.
            dc.AlphaBlend(X(1), Y(30), size.cx, size.cy, &memory, 0, 0, size.cx, size.cy, m_blend);
            // A bitmap can be selected into only one DC at a time, so it is released here before
            // the memory DC goes away.
            memory.SelectObject(previous);
        }
    }
    CRect client;
    GetClientRect(&client);
    // Each line is Y(1) high and ends the given distance above the client's bottom edge. In a
    // client area 332 units high they end at 215 and 287, above the credits and above the licence
    // row.
    for (const int above : {117, 45}) {
        const int bottom = client.bottom - Y(above);
        dc.FillSolidRect(X(15), bottom - Y(1), client.Width() - X(15) - X(15), Y(1), kLineColor);
    }
}

CString CAboutDlg::LicenceFilePath() {
    const CKestraCaptureApp* app = GetKestraCaptureApp();
    return (app ? app->GetProgramFolder() : CString()) + L"/" + kLicenceFileName;
}

void CAboutDlg::OnLicenseAgreement() {
    OpenLocalFileForUser(LicenceFilePath());
}

void CAboutDlg::OnCreditLink() {
    // Read again, as the language file has it now; only a web address is opened.
    OpenWebAddress(CreditLinkAddress());
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // BN_CLICKED and STN_CLICKED are both 0, so it is the id that tells these clicks apart. kOkId
    // is not IDOK, so the box has to be closed here explicitly.
    if (id == kOkId && code == BN_CLICKED) {
        EndDialog(IDOK);
        return TRUE;
    }
    if (id == kLicenceId && code == STN_CLICKED) {
        OnLicenseAgreement();
        return TRUE;
    }
    if (id == kCreditLinkId && code == STN_CLICKED) {
        OnCreditLink();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

} // namespace recorder
