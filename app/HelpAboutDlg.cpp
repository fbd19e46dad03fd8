/*
 * Builds, lays out and paints the About box and answers its clicks. The constructor makes the
 * three fonts, and DoDataExchange ties eight statics and the OK button to their dialog controls by
 * the order of one id table. OnInitDialog then fills the statics from a table of texts, fonts and
 * colours and sets the window's size, while OnSize leads to Layout, which places the controls.
 * Painting adds the banner and the separator lines around them. Clicks on the two link texts come
 * through OnCommand and go to the web page or the licence file.
 */
#include "app/HelpAboutDlg.h"

#include "app/HelpLinks.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "shell/MultiLanguage.h"

#include <ctime>
#include <string>

namespace {

constexpr wchar_t kSection[] = L"AboutDlg";
constexpr COLORREF kCreditColour = RGB(0x6B, 0x73, 0x79);
constexpr COLORREF kLinkColour = RGB(0x59, 0x86, 0xB2);
constexpr COLORREF kHoverColour = RGB(255, 255, 255);

// The position of an id here is its index in m_statics, both when DoDataExchange attaches the
// controls and when Control looks one up. A new id also needs a larger m_statics, or the loops
// would index past its end.
constexpr std::array<UINT, 8> kStaticIds = {
    CHelpAboutDlg::kProductId, CHelpAboutDlg::kVersionLabelId, CHelpAboutDlg::kVersionId,
    CHelpAboutDlg::kNoticeId,  CHelpAboutDlg::kFirstCreditId,  CHelpAboutDlg::kSecondCreditId,
    CHelpAboutDlg::kWebLinkId, CHelpAboutDlg::kAgreementId,
};

// The section defaults to this dialog's own; NoticeText passes another one, because the notice is
// kept with the splash window's texts.
CString Text(LPCWSTR key, LPCWSTR english, LPCWSTR section = kSection) {
    return GetMultiLanguage()->GetString(section, key, english);
}

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// tm_year counts from 1900, so 126 gives 2026. Local time is used, so the year turns at the user's
// own midnight.
int ThisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The height is scaled when the font is made, so a font keeps the scale that held at construction.
// A font that cannot be made is only logged, and the dialog still opens.
void MakeFont(CFont& font, int weight, BYTE underline, BYTE outPrecision, BYTE clipPrecision,
              BYTE quality, BYTE pitchAndFamily, LPCWSTR face) {
    if (!font.CreateFont(SX(14), 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET,
                         outPrecision, clipPrecision, quality, pitchAndFamily, face))
        LogWarning("app", "the About box's font %ls cannot be made", face);
}

} // namespace

CHelpAboutDlg::CHelpAboutDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    MakeFont(m_textFont, 400, FALSE, 3, 2, 2, 0, L"Arial");
    MakeFont(m_linkFont, 400, TRUE, 3, 2, 2, 0, L"Arial");
    MakeFont(m_agreementFont, 100, TRUE, 0, 0, 0, 0x20, L"Verdana");
}

CHelpAboutDlg::~CHelpAboutDlg() {
    m_textFont.DeleteObject();
    m_linkFont.DeleteObject();
    m_agreementFont.DeleteObject();
}

CString CHelpAboutDlg::NoticeText(int year) {
    std::wstring notice =
        Text(L"IDS_SPLASH_COPYRIGHT", L"Copyright \u00A9 %d Qor Systems, Inc.", L"SplashWnd")
            .GetString();
    // Plain replacement: the text is never a format, whatever else it holds.
    if (const size_t token = notice.find(L"%d"); token != std::wstring::npos)
        notice.replace(token, 2, std::to_wstring(year));
    return CString(notice.c_str());
}

// The address and the link's visible text are separate language entries, so changing the page
// means changing both.
CString CHelpAboutDlg::WebLinkAddress() {
    return Text(L"IDS_ABOUT_ENCODER_LINK", L"https://ffmpeg.org/");
}

CString CHelpAboutDlg::LicenceFilePath() {
    return CString(GetProgramFolder().c_str()) + L"/" + kLicenceFileName;
}

CRFStatic& CHelpAboutDlg::Control(UINT id) {
    for (size_t i = 0; i < kStaticIds.size(); ++i)
        if (kStaticIds[i] == id)
            return m_statics[i];
    // A reference cannot be null, so an id outside the table yields the product name's control.
    return m_statics[0];
}

void CHelpAboutDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    for (size_t i = 0; i < kStaticIds.size(); ++i)
        DDX_Control(dx, static_cast<int>(kStaticIds[i]), m_statics[i]);
    DDX_Control(dx, kOkId, m_btnOK);
}

BOOL CHelpAboutDlg::OnInitDialog() {
    // The base call comes first because it leads to DoDataExchange, and the statics filled below
    // need their windows by then.
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(Text(L"IDS_ABOUT_TITLE", L"About Kestra Reelforge 4"));
    struct Fill {
        UINT id;
        CString text;
        CFont* font;
        COLORREF colour;
        bool centred;
        bool link;
    };
    // Rows are matched by id through Control, so their order is free, but each static needs a row
    // to get its text and colours. The font pointers refer to members, which live as long as the
    // dialog.
    const Fill fills[] = {
        {kProductId, L"Kestra Reelforge 4", &m_textFont, CUITheme::GetColor089(), false, false},
        {kVersionLabelId, Text(L"IDS_ABOUT_VERSION", L"Version:"), &m_textFont,
         CUITheme::GetColor089(), false, false},
        {kVersionId, L"4.0.0.933", &m_textFont, CUITheme::GetColor089(), true, false},
        {kNoticeId, NoticeText(ThisYear()), &m_textFont, CUITheme::GetColor089(), false, false},
        {kFirstCreditId,
         Text(L"IDS_ABOUT_ENCODER_CREDIT_1",
              L"Video and audio are decoded and encoded with libraries of the FFmpeg project,"),
         &m_textFont, kCreditColour, false, false},
        {kSecondCreditId,
         Text(L"IDS_ABOUT_ENCODER_CREDIT_2",
              L"licensed under the GNU Lesser General Public License, version 2.1 or later."),
         &m_textFont, kCreditColour, false, false},
        {kWebLinkId, Text(L"IDS_ABOUT_ENCODER_LINK_TEXT", L"ffmpeg.org"), &m_linkFont, kLinkColour,
         false, true},
        {kAgreementId, Text(L"IDS_ABOUT_LICENSE_AGREEMENT", L"License Agreement"), &m_agreementFont,
         kLinkColour, false, true},
    };
    for (const Fill& f : fills) {
        CRFStatic& s = Control(f.id);
        s.SetText(f.text);
        s.SetBkColor(CUITheme::GetColor086());
        // The hover colour is given to all eight statics, not just the links; what marks a link
        // here is its underlined font, its colour and the hand cursor.
        s.SetTextColors(f.colour, kHoverColour);
        s.SetCentered(f.centred ? TRUE : FALSE);
        s.SetLeftAligned(f.centred ? FALSE : TRUE);
        s.SetFont(f.font);
        s.SetHandCursor(f.link ? TRUE : FALSE);
    }
    m_btnOK.SetWindowText(Text(L"IDS_ABOUT_OK", L"OK"));
    m_btnOK.SetTheme(CThemedButton::kDarkTheme);
    m_btnOK.Invalidate();
    // Step 4 of the set-up has nothing to do.
    SetWindowPos(nullptr, 0, 0, SX(491), SY(428), SWP_NOZORDER);
    // Centring uses the window's current size, so it has to follow the resize above.
    CenterWindow();
    return TRUE;
}

void CHelpAboutDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    Layout();
}

void CHelpAboutDlg::Layout() {
    // Size messages can arrive before the controls are attached. One static without a window stops
    // the whole layout, the OK button included.
    for (const CRFStatic& s : m_statics)
        if (!s.GetSafeHwnd())
            return;
    // Takes x and width unscaled but y and height already scaled, so that callers can add up
    // scaled rows. A raw y passed here would stay unscaled.
    const auto place = [](CWnd& w, int x, int y, int width, int height) {
        w.MoveWindow(SX(x), y, SX(width), height, TRUE);
    };
    place(Control(kProductId), 26, SY(125), 150, SY(15));
    place(Control(kVersionLabelId), 26, SY(144), 55, SY(15));
    place(Control(kVersionId), 81, SY(144), 56, SY(15));
    place(Control(kNoticeId), 26, SY(163), 280, SY(15));
    // Each term scaled on its own, as the rows above it are.
    const int credits = SY(204) + SY(15) + SY(15) + SY(4) + SY(15) + SY(15) + SY(48);
    // Without scaling, credits is 204 + 15 + 15 + 4 + 15 + 15 + 48 = 316, which puts the three
    // lines at 316, 330 and 344. Rounding each term can make the sum differ slightly from SY(316).
    place(Control(kFirstCreditId), 26, credits, 450, SY(14));
    place(Control(kSecondCreditId), 26, credits + SY(14), 450, SY(14));
    place(Control(kWebLinkId), 26, credits + SY(14) + SY(14), 450, SY(14));
    place(Control(kAgreementId), 26, SY(383), 150, SY(21));
    // The width is the difference of two scaled edges, so the right edge lands exactly on SX(476)
    // whatever the rounding; unscaled it is 67.
    if (m_btnOK.GetSafeHwnd())
        m_btnOK.MoveWindow(SX(409), SY(383), SX(476) - SX(409), SY(21), TRUE);
}

void CHelpAboutDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
    const StripImage banner = StripImage::Of(CUITheme::GetAboutDlgBannerImage());
    // Only the banner's position is scaled; it is drawn at the bitmap's own size.
    if (banner.bitmap)
        banner.DrawPart(dc, CRect(CPoint(SX(1), SY(30)), banner.size),
                        CRect(CPoint(0, 0), banner.size), *CUITheme::GetAlphaBlendFunction(255));
    CRect client;
    GetClientRect(&client);
    for (const int y : {SY(194), SY(125), SY(57)})
        dc.FillSolidRect(SX(15), y, client.Width() - SX(15) - SX(15), SY(1),
                         CUITheme::GetColor087());
}

// STN_CLICKED and BN_CLICKED are both 0, so it is the id that tells these clicks apart. Whatever
// is not handled here goes on to the base class.
BOOL CHelpAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kWebLinkId && code == STN_CLICKED) {
        OpenWebLink();
        return TRUE;
    }
    if (id == kAgreementId && code == STN_CLICKED) {
        OpenLicence();
        return TRUE;
    }
    if (id == kOkId && code == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CHelpAboutDlg::OpenWebLink() {
    OpenWebAddress(WebLinkAddress());
}

void CHelpAboutDlg::OpenLicence() {
    OpenLocalFileForUser(LicenceFilePath());
}
