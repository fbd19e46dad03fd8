/*
 * Shows a countdown over the capture region and closes itself when the count runs out. The order
 * of set-up matters: the constructor sets the full-size font heights, the target rectangle has to
 * be supplied before the dialog opens, and initialisation then lays out the window, builds the
 * hint and starts the timer. Each tick but the last lowers the count and invalidates the window.
 * The whole picture is drawn while the background is erased, which leaves the paint handler
 * nothing to draw.
 */
#include "recorder/TimeDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "recorder/HotkeyOptions.h"
#include "recorder/LangText.h"
#include "recorder/OptionPage.h"

#include <algorithm>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"TimeDlg";

int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// A size scaled down by the region's factor, never below one pixel.
int Shrink(int size, float factor) {
    // Adding 0.5 before the cast rounds to the nearest pixel: 59 at factor 0.5 gives 29.5 + 0.5 =
    // 30.
    return std::max(1, static_cast<int>(static_cast<float>(size) * factor + 0.5f));
}

} // namespace

CTimeDlg::CTimeDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    SetHasCloseButton(0);
    m_numberFontHeight = Y(86);
    m_hintFontHeight = Y(30);
}

CTimeDlg::~CTimeDlg() = default;

void CTimeDlg::SetBackground(HBITMAP bitmap, int width, int height) {
    m_background = bitmap;
    m_backgroundWidth = width;
    m_backgroundHeight = height;
}

void CTimeDlg::MakeFont(CFont& font, int height) {
    // CreateFont needs a CFont with no font attached, so the old one is deleted first.
    font.DeleteObject();
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                    OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, L"Arial");
}

BOOL CTimeDlg::OnInitDialog() {
    // The plain dialog's initialisation: the countdown has no frame of the recorder's dialogs.
    CDialogEx::OnInitDialog();
    m_firstLineOffset = 0;
    m_firstLineMeasured = 0;
    // The layered style has to be set before the attributes can apply; 200 of 255 makes the window
    // about 78 percent opaque.
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(0, 200, LWA_ALPHA);
    Layout();
    BuildTexts();
    SetTimer(kTimerId, 1000, nullptr);
    return TRUE;
}

void CTimeDlg::Layout() {
    const int tw = m_targetRect.Width();
    const int th = m_targetRect.Height();
    // The tighter dimension decides. With unscaled units, a 240 by 270 region gives min(0.5, 1.0)
    // = 0.5 and a window of 240 by 135; a region of at least 480 by 270 keeps the full size.
    const float factor = std::min(static_cast<float>(tw) / static_cast<float>(X(480)),
                                  static_cast<float>(th) / static_cast<float>(Y(270)));
    int w = X(480);
    int h = Y(270);
    int hintTop = Y(21);
    int hintHeight = Y(59);
    int numberLeft = X(216);
    int numberGap = Y(45);
    if (factor < 1.0f) {
        w = Shrink(w, factor);
        h = Shrink(h, factor);
        hintTop = Shrink(hintTop, factor);
        hintHeight = Shrink(hintHeight, factor);
        numberLeft = Shrink(numberLeft, factor);
        numberGap = Shrink(numberGap, factor);
        // The heights are shrunk in place, so Layout relies on running once after the constructor
        // set them.
        m_numberFontHeight = static_cast<int>(static_cast<float>(m_numberFontHeight) * factor);
        m_hintFontHeight = static_cast<int>(static_cast<float>(m_hintFontHeight) * factor);
    }
    MakeFont(m_numberFont, m_numberFontHeight);
    MakeFont(m_hintFont, m_hintFontHeight);
    m_hintRect = CRect(0, hintTop, w, hintTop + hintHeight);
    m_numberPosition = CPoint(numberLeft, m_hintRect.bottom + numberGap);
    MoveWindow(m_targetRect.left + (tw - w) / 2, m_targetRect.top + (th - h) / 2, w, h, TRUE);
}

void CTimeDlg::BuildTexts() {
    int ctrl = 0;
    int shift = 0;
    int alt = 0;
    CString key;
    WithAppGroup<CHotkeyOptions>(&COptions::GetHotkeyOptions, [&](CHotkeyOptions& g) {
        ctrl = g.GetSaveCtrl();
        shift = g.GetSaveShift();
        alt = g.GetSaveAlt();
        key = g.GetSaveKey();
    });
    CString keys;
    const auto add = [&keys](const CString& part) {
        // The plus goes only between parts: Ctrl and F2 without Shift or Alt give "Ctrl+F2".
        if (!keys.IsEmpty())
            keys += L"+";
        keys += part;
    };
    if (ctrl)
        add(LoadLangIniString(kSection, L"IDS_STATIC_TIME_CTRL", L"Ctrl"));
    if (shift)
        add(LoadLangIniString(kSection, L"IDS_STATIC_TIME_SHIFT", L"Shift"));
    if (alt)
        add(LoadLangIniString(kSection, L"IDS_STATIC_TIME_ALT", L"Alt"));
    // A key equal to the language's word for "None" counts as no key. With no modifiers either,
    // m_keyText stays empty and OnEraseBkgnd draws no hint.
    if (!key.IsEmpty() && key != LoadLangIniString(kSection, L"IDS_STATIC_TIME_NONE", L"None"))
        add(key);
    m_keyText = keys;
    m_hintBefore = LoadLangIniString(kSection, L"IDS_STATIC_TIME_PRESS", L"Press") + L" ";
    m_hintAfter = CString(L" ") +
                  LoadLangIniString(kSection, L"IDS_STATIC_TIME_TOSTOP", L"to stop recording");
    m_hintText = m_hintBefore + m_keyText + m_hintAfter;
}

BOOL CTimeDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    // Escape reaches the window, not the dialog's own key handling, so it ends nothing.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

void CTimeDlg::OnTimer(UINT_PTR id) {
    if (id != kTimerId) {
        CCustomBaseDlg::OnTimer(id);
        return;
    }
    // Tests the old value and then lowers it: the first three ticks leave 3, 2 and 1 to be shown,
    // and the fourth finds 1 and ends the dialog.
    if (m_count-- == 1) {
        KillTimer(kTimerId);
        EndDialog(kCountdownDone);
        return;
    }
    Invalidate(TRUE);
}

// The CPaintDC is needed although nothing is drawn with it: it validates the window, without which
// WM_PAINT would keep coming, and sets off the erase that Invalidate(TRUE) asked for.
void CTimeDlg::OnPaint() {
    // Everything is drawn with the background.
    CPaintDC dc(this);
}

BOOL CTimeDlg::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    if (m_background) {
        CDC memory;
        memory.CreateCompatibleDC(dc);
        const HGDIOBJ previous = memory.SelectObject(m_background);
        dc->SetStretchBltMode(COLORONCOLOR);
        dc->StretchBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, m_backgroundWidth,
                       m_backgroundHeight, SRCCOPY);
        // The borrowed bitmap is taken out of the memory DC before that DC is destroyed.
        memory.SelectObject(previous);
    } else {
        dc->FillSolidRect(client, kBodyColor);
    }
    dc->SetBkMode(TRANSPARENT);
    CFont* previousFont = dc->SelectObject(&m_hintFont);
    if (!m_keyText.IsEmpty())
        DrawHint(*dc, client.Width());
    dc->SelectObject(&m_numberFont);
    dc->SetTextColor(kTextColor);
    CString number;
    number.Format(L"%d", m_count);
    dc->TextOut(m_numberPosition.x, m_numberPosition.y, number);
    dc->SelectObject(previousFont);
    return TRUE;
}

void CTimeDlg::DrawHint(CDC& dc, int w) {
    const int before = dc.GetTextExtent(m_hintBefore).cx;
    const int keys = dc.GetTextExtent(m_keyText).cx;
    const int after = dc.GetTextExtent(m_hintAfter).cx;
    const int whole = before + keys + after;
    CString firstAfter = m_hintAfter;
    CString secondLine;
    // With w = 480 and whole = 300 the offset is (480 - 300 - 20) / 2 + 10 = 90, which centres the
    // line. It is computed at the first drawing only, so repaints do not shift the text.
    if (whole < w - 20) {
        if (!m_firstLineMeasured)
            m_firstLineOffset = (w - whole - 20) / 2 + 10;
        m_hintLines = 1;
    } else {
        if (!m_firstLineMeasured)
            m_firstLineOffset = 10;
        // The cut is estimated from the text's average character width, then moved back to
        // the last space before it.
        const int room = m_hintRect.right - 10 - m_firstLineOffset - before - keys;
        // Both max calls prevent a division by zero. With " to stop recording" 160 pixels wide
        // over 18 characters the average is 8; a room of 120 gives a cut at 15, inside
        // "recording", which moves back to the space at 8. A negative room clamps to 0 and sends
        // the whole text to the second line.
        const int average = std::max(1, after / std::max(1, m_hintAfter.GetLength()));
        const int length = m_hintAfter.GetLength();
        int cut = std::clamp(room / average, 0, length);
        while (cut > 0 && cut < length && m_hintAfter[cut] != L' ')
            --cut;
        firstAfter = m_hintAfter.Left(cut);
        secondLine = m_hintAfter.Mid(cut);
        secondLine.Trim();
        m_hintLines = secondLine.IsEmpty() ? 1 : 2;
    }
    m_firstLineMeasured = 1;
    int x = m_firstLineOffset;
    const int y = m_hintRect.top;
    dc.SetTextColor(kTextColor);
    dc.TextOut(x, y, m_hintBefore);
    x += before;
    // The key colour alone is hard to read on the grey picture: a dark rim gives it the
    // theme's contrast.
    dc.SetTextColor(kKeyRimColor);
    for (const POINT offset : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
        dc.TextOut(x + offset.x, y + offset.y, m_keyText);
    dc.SetTextColor(kKeyColor);
    dc.TextOut(x, y, m_keyText);
    x += keys;
    dc.SetTextColor(kTextColor);
    dc.TextOut(x, y, firstAfter);
    if (!secondLine.IsEmpty()) {
        const CSize size = dc.GetTextExtent(secondLine);
        dc.TextOut((w - size.cx) / 2, y + size.cy + 4, secondLine);
    }
}

} // namespace recorder
