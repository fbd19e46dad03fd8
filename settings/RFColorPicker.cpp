#include "settings/RFColorPicker.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Log.h"
#include "settings/EnsureWindowClassRegistered.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace {

constexpr std::array<COLORREF, kColorPickerSwatchCount> kSwatchColors = {
    0x473DF9, 0xFFFFFF, 0x2EDDFE, 0xA4A4A4, 0x13872C, 0x444444,
    0xFDC133, 0x000000, 0xF75E43, 0xBE00BE, 0x8FAF1D, 0xC429FC};

constexpr UINT kChannelIds[3] = {kIdColorPickerRed, kIdColorPickerGreen, kIdColorPickerBlue};
constexpr UINT kLabelIds[3] = {kIdColorPickerRedLabel, kIdColorPickerGreenLabel,
                               kIdColorPickerBlueLabel};

int SX(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int SY(int v) {
    return CDpiScale::ScaleYByStep(v);
}

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

BYTE Channel(COLORREF c, int channel) {
    return channel == 0 ? GetRValue(c) : channel == 1 ? GetGValue(c) : GetBValue(c);
}

CString ByteText(int value) {
    CString text;
    text.Format(L"%d", value);
    return text;
}

CString HexText(COLORREF c) {
    CString text;
    text.Format(L"%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Exactly six digits of 0-9, A-F and a-f.
bool ParseHex(const CString& text, COLORREF& color) {
    if (text.GetLength() != 6)
        return false;
    unsigned value = 0;
    for (int i = 0; i < 6; ++i) {
        const wchar_t ch = text[i];
        int digit = 0;
        if (ch >= L'0' && ch <= L'9')
            digit = ch - L'0';
        else if (ch >= L'A' && ch <= L'F')
            digit = ch - L'A' + 10;
        else if (ch >= L'a' && ch <= L'f')
            digit = ch - L'a' + 10;
        else
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    color = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
}

// As _wtoi reads a number: leading blanks, a sign, digits; 0 without digits. Long digit runs
// stop growing rather than overflow.
int ToInt(const CString& text) {
    int i = 0;
    const int n = text.GetLength();
    while (i < n && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min(value * 10 + (text[i] - L'0'), 0x7FFFFFFFLL);
    return static_cast<int>(negative ? -value : value);
}

} // namespace

CRFColorPicker::CRFColorPicker() : CDialogEx(kColorPickerTemplate) {}

const CRect& CRFColorPicker::SwatchRect(int index) {
    // Computed once, at the scale the program started with.
    static const std::array<CRect, kColorPickerSwatchCount> rects = [] {
        std::array<CRect, kColorPickerSwatchCount> r;
        for (int i = 0; i < kColorPickerSwatchCount; ++i) {
            const int column = i / 2, row = i % 2;
            const int left = SX(12) + column * (SX(23) + SX(4));
            const int top = SY(12) + row * (SY(23) + SY(4));
            r[static_cast<size_t>(i)] = CRect(left, top, left + SX(23), top + SY(23));
        }
        return r;
    }();
    return rects[static_cast<size_t>(index)];
}

COLORREF CRFColorPicker::SwatchColor(int index) {
    return kSwatchColors[static_cast<size_t>(index)];
}

CRFNumberEdit& CRFColorPicker::GetChannelEdit(int channel) {
    return m_channelEdits[channel];
}

void CRFColorPicker::SetCallbacks(const ColorPickerCallbacks& callbacks) {
    m_callbacks = callbacks;
    m_field.m_callbacks = callbacks;
    m_hueSlider.m_callbacks = callbacks;
}

void CRFColorPicker::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kIdColorPickerEyedropper, m_eyedropper);
    DDX_Control(dx, kIdColorPickerHash, m_hash);
    DDX_Control(dx, kIdColorPickerHex, m_hexEdit);
    for (int i = 0; i < 3; ++i) {
        DDX_Control(dx, static_cast<int>(kLabelIds[i]), m_labels[i]);
        DDX_Control(dx, static_cast<int>(kChannelIds[i]), m_channelEdits[i]);
    }
}

BOOL CRFColorPicker::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    if (CThemeImage* straw = CUITheme::GetColorPickerStrawImage())
        m_eyedropper.SetImage(FALSE, straw->GetBitmap(), straw->GetSize(), straw->GetStateCount(),
                              straw->IsHorizontal(), CUITheme::GetColor155(), L"", 0);
    EnsureWindowClassRegistered(L"KestraRFGradientColorWnd");
    EnsureWindowClassRegistered(L"KestraRFHueSliderWnd");
    m_field.Create(CRect(0, 0, 0, 0), this, kIdColorPickerField);
    m_hueSlider.Create(CRect(0, 0, 0, 0), this, kIdColorPickerHue);
    m_field.m_callbacks = m_callbacks;
    m_hueSlider.m_callbacks = m_callbacks;
    const auto look = [](CRFStatic& label, const CString& text) {
        label.SetText(text);
        label.SetBkColor(CUITheme::GetColor155());
        label.SetTextColors(CUITheme::GetColor089(), RGB(255, 255, 255));
        label.SetLeftAligned(TRUE);
        label.SetFont(CUITheme::FontArial14);
    };
    look(m_hash, L"#");
    m_hexEdit.SetFont(CUITheme::FontTahoma13);
    m_hexEdit.SetMode(CRFNumberEdit::kFreeText);
    look(m_labels[0], Text(L"ColorPicker", L"IDS_COLOR_PICKER_R", L"R:"));
    look(m_labels[1], Text(L"ColorPicker", L"IDS_COLOR_PICKER_G", L"G:"));
    look(m_labels[2], Text(L"ColorPicker", L"IDS_COLOR_PICKER_B", L"B:"));
    for (CRFNumberEdit& edit : m_channelEdits) {
        edit.SetFont(CUITheme::FontTahoma13);
        edit.SetMode(CRFNumberEdit::kInteger);
        edit.SetIntRange(0, 255, 1, 1);
    }
    if (!m_magnifier.GetSafeHwnd())
        m_magnifier.Create(CToolTipDlg::IDD, this);
    m_magnifier.ShowWindow(SW_HIDE);
    const int size = CDpiScale::ScaleXByStep(16);
    m_eyedropperCursor = static_cast<HCURSOR>(
        LoadImage(nullptr, MAKEINTRESOURCE(kEyedropperCursorId), IMAGE_CURSOR, size, size, 0));
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    SetFocus();
    return FALSE;
}

void CRFColorPicker::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    if (!m_field.GetSafeHwnd() || !m_hueSlider.GetSafeHwnd() || !m_hash.GetSafeHwnd() ||
        !m_hexEdit.GetSafeHwnd())
        return;
    for (int i = 0; i < 3; ++i)
        if (!m_labels[i].GetSafeHwnd() || !m_channelEdits[i].GetSafeHwnd())
            return;
    CRect client;
    GetClientRect(&client);
    const int m = SY(10);
    m_eyedropper.MoveWindow(client.right - SX(12) - SX(48), client.top + SY(12) - SY(1), SX(48),
                            SY(48));
    const int fieldTop = client.top + SY(23) + SY(4) + SY(23) + SY(4) + SY(12);
    m_field.MoveWindow(client.left + SX(12) - m, fieldTop, SX(178), SY(140));
    m_hueSlider.MoveWindow(client.left + SX(12) + SX(178) - m + SX(9),
                           fieldTop + SY(10) - SY(8) / 2, SX(38), SY(128));
    const int rowTop = fieldTop + SY(140) + SY(4);
    int x = SX(12);
    for (int i = 0; i < 3; ++i) {
        m_labels[i].MoveWindow(x, rowTop, SX(12), SY(20));
        x += SX(12) + SX(4);
        m_channelEdits[i].MoveWindow(x, rowTop, SX(26), SY(20));
        x += SX(26) + SX(8);
    }
    x += SX(4);
    m_hash.MoveWindow(x, rowTop, SX(10), SY(20));
    x += SX(10) + SX(4) + SX(4);
    m_hexEdit.MoveWindow(x, rowTop, SX(50), SY(20));
    // The marker positions follow the new sizes.
    m_field.SetColor(m_color);
    m_hueSlider.SetColor(m_color);
}

BOOL CRFColorPicker::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CRFColorPicker::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemoryCanvas canvas(dc, client.Width(), client.Height());
    CDC& memory = canvas.DC();
    memory.FillSolidRect(&client, CUITheme::GetColor155());
    const COLORREF border = CUITheme::GetColor156();
    memory.FillSolidRect(0, 0, client.Width(), SY(1), border);
    memory.FillSolidRect(client.Width() - SX(1), 0, SX(1), client.Height(), border);
    memory.FillSolidRect(0, client.Height() - SY(1), client.Width(), SY(1), border);
    memory.FillSolidRect(0, 0, CDpiScale::ScaleX(1), client.Height(), border);
    for (int i = 0; i < kColorPickerSwatchCount; ++i)
        memory.FillSolidRect(&SwatchRect(i), SwatchColor(i));
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

int CRFColorPicker::SwatchAt(CPoint point) const {
    for (int i = 0; i < kColorPickerSwatchCount; ++i)
        if (SwatchRect(i).PtInRect(point))
            return i;
    return -1;
}

void CRFColorPicker::OnLButtonDown(UINT, CPoint point) {
    if (m_eyedropperActive)
        return;
    SetFocus();
    SetCapture();
    m_pressedSwatch = SwatchAt(point);
}

void CRFColorPicker::OnLButtonUp(UINT, CPoint point) {
    if (GetCapture() != this)
        return;
    const int swatch = m_pressedSwatch;
    m_pressedSwatch = -1;
    ReleaseCapture();
    if (swatch < 0 || SwatchAt(point) != swatch)
        return;
    if (m_callbacks.colorChanged)
        m_callbacks.colorChanged(GetSafeHwnd(), RgbToHsv(SwatchColor(swatch)));
    if (m_callbacks.close)
        m_callbacks.close(TRUE);
}

void CRFColorPicker::SetColor(HWND sender, const HSVColor& color) {
    m_color = color;
    if (m_hueSlider.GetSafeHwnd() && sender != m_hueSlider.GetSafeHwnd())
        m_hueSlider.SetColor(color);
    if (m_field.GetSafeHwnd() && sender != m_field.GetSafeHwnd())
        m_field.SetColor(color);
    const COLORREF rgb = HsvToRgb(color);
    m_updating = 1;
    if (m_hexEdit.GetSafeHwnd() && sender != m_hexEdit.GetSafeHwnd())
        m_hexEdit.SetWindowText(HexText(rgb));
    for (int i = 0; i < 3; ++i)
        if (m_channelEdits[i].GetSafeHwnd() && sender != m_channelEdits[i].GetSafeHwnd())
            m_channelEdits[i].SetWindowText(ByteText(Channel(rgb, i)));
    m_updating = 0;
}

BOOL CRFColorPicker::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE)) {
        if (m_callbacks.close)
            m_callbacks.close(TRUE);
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

BOOL CRFColorPicker::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == kIdColorPickerEyedropper && code == BN_CLICKED) {
        RunEyedropper();
        return TRUE;
    }
    for (UINT channel : kChannelIds)
        if (id == channel && (code == EN_CHANGE || code == EN_KILLFOCUS)) {
            code == EN_CHANGE ? OnChannelChanged(id) : OnChannelKillFocus(id);
            return TRUE;
        }
    if (id == kIdColorPickerHex && (code == EN_CHANGE || code == EN_KILLFOCUS)) {
        code == EN_CHANGE ? OnHexChanged() : OnHexKillFocus();
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

LRESULT CRFColorPicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The eyedropper button's hover and leave: its tooltip in the shared tip window.
    if (message == WM_ROUNDBUTTON_HOVER && m_eyedropper.GetSafeHwnd()) {
        CRect rect;
        m_eyedropper.GetWindowRect(&rect);
        ShowTipWindowText(m_tip, POINT{rect.right, rect.bottom},
                          Text(L"AdvancePropertyWindow", L"IDS_PROPERTY_REMOVE_STRAW_TOOLTIP",
                               L"Select color from image"),
                          L"", 500, 5000, 0);
        return 0;
    }
    if (message == WM_ROUNDBUTTON_LEAVE) {
        HideTipWindowText(m_tip);
        return 0;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

// --- entries -----------------------------------------------------------------------------------

void CRFColorPicker::ApplyChannels(HWND sender) {
    BYTE bytes[3];
    for (int i = 0; i < 3; ++i) {
        CString text;
        m_channelEdits[i].GetWindowText(text);
        bytes[i] = static_cast<BYTE>(ToInt(text) & 0xFF);
    }
    if (m_callbacks.colorChanged)
        m_callbacks.colorChanged(sender, RgbToHsv(RGB(bytes[0], bytes[1], bytes[2])));
}

void CRFColorPicker::OnChannelChanged(UINT id) {
    if (m_updating)
        return;
    CWnd* entry = GetDlgItem(static_cast<int>(id));
    CString text;
    entry->GetWindowText(text);
    const int value = ToInt(text);
    if (!text.IsEmpty() && value >= 0 && value <= 255) {
        HideErrorTip();
        ApplyChannels(entry->GetSafeHwnd());
        return;
    }
    ShowErrorTip(*entry, FillTextPlaceholders(Text(L"COLOR_PICKER_LANG_SECTION",
                                                   L"IDS_COLOR_PICKER_TOOLTIP1",
                                                   L"Please enter a number between %d and %d"),
                                              {L"0", L"255"}));
}

void CRFColorPicker::OnHexChanged() {
    if (m_updating)
        return;
    CString text;
    m_hexEdit.GetWindowText(text);
    COLORREF color = 0;
    if (ParseHex(text, color)) {
        HideErrorTip();
        if (m_callbacks.colorChanged)
            m_callbacks.colorChanged(m_hexEdit.GetSafeHwnd(), RgbToHsv(color));
        return;
    }
    ShowErrorTip(m_hexEdit, Text(L"ColorPicker", L"IDS_COLOR_PICKER_TOOLTIP2",
                                 L"Enter a color in the format 'RRGGBB'"));
}

void CRFColorPicker::OnChannelKillFocus(UINT id) {
    HideErrorTip();
    CWnd* entry = GetDlgItem(static_cast<int>(id));
    int channel = 0;
    while (channel < 2 && kChannelIds[channel] != id)
        ++channel;
    CString text;
    entry->GetWindowText(text);
    if (text.IsEmpty()) {
        m_updating = 1;
        entry->SetWindowText(ByteText(Channel(HsvToRgb(m_color), channel)));
        m_updating = 0;
        return;
    }
    if (ToInt(text) > 255) {
        m_updating = 1;
        entry->SetWindowText(L"255");
        m_updating = 0;
        ApplyChannels(entry->GetSafeHwnd());
    }
}

void CRFColorPicker::OnHexKillFocus() {
    HideErrorTip();
    CString text;
    m_hexEdit.GetWindowText(text);
    COLORREF color = 0;
    if (ParseHex(text, color))
        return;
    m_updating = 1;
    m_hexEdit.SetWindowText(HexText(HsvToRgb(m_color)));
    m_updating = 0;
}

void CRFColorPicker::ShowErrorTip(CWnd& entry, const CString& text) {
    if (!m_tip || !m_tip->GetSafeHwnd())
        return;
    CRect rect;
    entry.GetWindowRect(&rect);
    int width = 0;
    {
        CClientDC dc(m_tip);
        CFont* old = m_tip->GetFont() ? dc.SelectObject(m_tip->GetFont()) : nullptr;
        width = dc.GetTextExtent(text).cx;
        if (old)
            dc.SelectObject(old);
    }
    const int left = rect.left - (width + CDpiScale::ScaleX(2) + 2 * CDpiScale::ScaleX(4));
    ShowTipWindowText(m_tip, POINT{left, rect.top}, text, L"", 0, 0, 0);
}

void CRFColorPicker::HideErrorTip() {
    HideTipWindowText(m_tip);
}

// --- eyedropper --------------------------------------------------------------------------------

void CRFColorPicker::SendEyedropperState(WPARAM state) {
    if (HWND parent = ::GetParent(m_owner))
        ::SendMessage(parent, WM_USER + 303, state, 0);
}

void CRFColorPicker::RunEyedropper() {
    if (m_eyedropperActive)
        return;
    const HSVColor restore = m_color;
    if (m_callbacks.close)
        m_callbacks.close(FALSE);
    m_eyedropperActive = 1;
    ::SetCursor(m_eyedropperCursor ? m_eyedropperCursor : LoadCursor(nullptr, IDC_CROSS));
    SendEyedropperState(1);
    Sample();
    ::SetForegroundWindow(GetSafeHwnd());
    SetCapture();
    MSG msg{};
    while (m_eyedropperActive) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            LogInfo("settings", "eyedropper: the message loop was told to quit");
            FinishEyedropper();
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE && m_callbacks.colorChanged)
                m_callbacks.colorChanged(GetSafeHwnd(), restore);
            if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)
                FinishEyedropper();
            break; // other keys are swallowed
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (m_callbacks.colorChanged)
                m_callbacks.colorChanged(GetSafeHwnd(), restore);
            FinishEyedropper();
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            FinishEyedropper();
            break;
        case WM_MOUSEMOVE: {
            POINT cursor{};
            GetCursorPos(&cursor);
            CRect main;
            CWnd* mainWnd = AfxGetMainWnd();
            if (mainWnd)
                mainWnd->GetWindowRect(&main);
            if (mainWnd && main.PtInRect(cursor))
                Sample();
            else
                m_magnifier.ShowWindow(SW_HIDE);
            break;
        }
        default: {
            CWinApp* app = AfxGetApp();
            if (!app || !app->PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            break;
        }
        }
    }
    ReleaseCapture();
    m_eyedropperActive = 0;
}

void CRFColorPicker::Sample() {
    POINT cursor{};
    GetCursorPos(&cursor);
    m_magnifier.ShowAt(POINT{cursor.x + CDpiScale::ScaleY(20), cursor.y - CDpiScale::ScaleY(10)});
    HDC screen = ::GetDC(nullptr);
    const COLORREF pixel = screen ? ::GetPixel(screen, cursor.x, cursor.y) : CLR_INVALID;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    if (pixel == CLR_INVALID)
        return;
    if (pixel != m_magnifier.color) {
        m_magnifier.color = pixel;
        m_magnifier.Invalidate(FALSE);
    }
    if (pixel != HsvToRgb(m_color) && m_callbacks.colorChanged)
        m_callbacks.colorChanged(GetSafeHwnd(), RgbToHsv(pixel));
}

void CRFColorPicker::FinishEyedropper() {
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    m_magnifier.ShowWindow(SW_HIDE);
    m_eyedropperActive = 0;
    if (m_callbacks.eyedropperEnd)
        m_callbacks.eyedropperEnd();
    SendEyedropperState(0);
}
