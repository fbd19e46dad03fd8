/*
 * Puts up the start-up picture and takes it down again, all on the calling thread.
 * CSplashFactory::ShowSplash makes a CSplashThread and calls its InitInstance directly, which
 * makes the window object, the timer and the window. The timer and HideSplash close it the same
 * way: set m_closeAllowed, then post WM_CLOSE. The window's end reaches the thread object through
 * m_onDestroyed, and ExitInstance deletes the window object and sets m_ended, which is what
 * HideSplash waits for.
 */
#include "app/Splash.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

#include <cwchar>
#include <utility>
#include <vector>

IMPLEMENT_DYNCREATE(CSplashWnd, CWnd)
IMPLEMENT_DYNCREATE(CLoomSplashWnd, CSplashWnd)

namespace {

constexpr int kTextLeftMargin = 20;
constexpr int kTextBottomMargin = 13;
constexpr int kFontGrowth = 8;

// Waiting for an ended splash serves the event loop; a splash that never ends is a fault.
constexpr int kMaxEndSteps = 1000;

} // namespace

// --- CSplashWnd --------------------------------------------------------------------------------

CSplashWnd::CSplashWnd() = default;

// The splash goes before m_owner, because Windows destroys owned windows along with their owner.
// Either may already be gone, or not have been made if Create failed halfway, so each handle is
// tested.
CSplashWnd::~CSplashWnd() {
    if (m_palette)
        DeleteObject(m_palette);
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_owner.GetSafeHwnd())
        m_owner.DestroyWindow();
}

BOOL CSplashWnd::LoadSplashBitmap() {
    // LR_CREATEDIBSECTION keeps the picture's own depth and colour table; MakePalette needs that,
    // since GetDIBColorTable reads DIB sections only.
    auto bitmap =
        static_cast<HBITMAP>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(m_bitmapResource),
                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) {
        LogError("app", "splash picture %u cannot be loaded", m_bitmapResource);
        return FALSE;
    }
    m_bitmap.DeleteObject();
    m_bitmap.Attach(bitmap);
    BITMAP info{};
    m_bitmap.GetBitmap(&info);
    m_width = info.bmWidth;
    m_height = info.bmHeight;
    return TRUE;
}

BOOL CSplashWnd::MakePalette() {
    BITMAP info{};
    m_bitmap.GetBitmap(&info);
    if (info.bmBitsPixel > 8)
        return TRUE; // a true-colour screen needs no halftone palette
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    // The colour table can be read only through a DC that holds the bitmap. It must be selected
    // out again, since a bitmap fits in one DC at a time and OnPaint selects it too.
    CBitmap* previous = memory.SelectObject(&m_bitmap);
    RGBQUAD colors[256] = {};
    const UINT count = GetDIBColorTable(memory.GetSafeHdc(), 0, 256, colors);
    memory.SelectObject(previous);
    if (count == 0)
        return FALSE;
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (UINT i = 0; i < count; ++i)
        palette->palPalEntry[i] =
            PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    m_palette = CreatePalette(palette);
    return m_palette != nullptr;
}

// The picture comes first because its size is the window's size. A FALSE return can leave the
// owner or the splash already made; InitInstance then calls ExitInstance, whose delete destroys
// them.
BOOL CSplashWnd::Create() {
    if (!LoadSplashBitmap())
        return FALSE;
    LPCWSTR ownerClass = AfxRegisterWndClass(0, nullptr, nullptr, m_icon);
    if (!m_owner.CreateEx(0, ownerClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr)) {
        LogError("app", "the splash's owner window cannot be made");
        return FALSE;
    }
    LPCWSTR splashClass = nullptr;
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    try {
        splashClass = AfxRegisterWndClass(m_dropShadow ? CS_DROPSHADOW : 0, arrow, nullptr, m_icon);
    } catch (const CResourceException&) {
        splashClass = AfxRegisterWndClass(0, arrow, nullptr, m_icon);
    }
    if (!CreateEx(WS_EX_TOPMOST, splashClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, m_width, m_height,
                  m_owner.GetSafeHwnd(), nullptr)) {
        LogError("app", "the splash window cannot be made");
        return FALSE;
    }
    if (!MakePalette()) {
        LogError("app", "the splash's palette cannot be made");
        return FALSE;
    }
    return TRUE;
}

int CSplashWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CenterWindow();
    return 0;
}

BOOL CSplashWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CSplashWnd::SelectLoadingFont(CDC& dc, CFont& font) const {
    LOGFONTW face{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    // A negative lfHeight asks for a character height, so subtracting enlarges the font: -11 with
    // a scaled growth of 8 becomes -19.
    face.lfHeight -= CDpiScale::ScaleYByStep(kFontGrowth);
    wcscpy(face.lfFaceName, L"Century Gothic");
    font.CreateFontIndirect(&face);
    dc.SelectObject(&font);
}

CRect CSplashWnd::PlaceLoadingText(const CSize& measured) const {
    const int margin = CDpiScale::ScaleXByStep(kTextLeftMargin);
    const int bottom = m_height - CDpiScale::ScaleYByStep(kTextBottomMargin);
    // For a picture 300 high, margins of 20 and 13 after scaling and a text of 80 by 20, the
    // result is left 20, top 267, right 100, bottom 287.
    return CRect(margin, bottom - measured.cy, measured.cx + margin, bottom);
}

CRect CSplashWnd::MeasureLoadingText(CDC& dc, CFont& font) const {
    SelectLoadingFont(dc, font);
    const CString text =
        GetMultiLanguage()->GetString(L"Common", L"IDS_APP_LOADING", L"Loading...");
    CRect measured(0, 0, 0, 0);
    dc.DrawText(text, &measured, DT_CALCRECT);
    return PlaceLoadingText(CSize(measured.Width(), measured.Height()));
}

void CSplashWnd::OnPaint() {
    CPaintDC dc(this);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* previous = memory.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, m_width, m_height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);

    CFont font;
    // Besides giving the place, this leaves the font selected in dc, which the DrawText below
    // relies on; font must therefore live until the text is drawn.
    CRect place = MeasureLoadingText(dc, font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    const CString text =
        GetMultiLanguage()->GetString(L"Common", L"IDS_APP_LOADING", L"Loading...");
    dc.DrawText(text, &place, DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CSplashWnd::OnClose() {
    // Until the timer or HideSplash sets the flag, a WM_CLOSE from elsewhere, such as Alt+F4, does
    // nothing.
    if (!m_closeAllowed)
        return;
    // Closing the owner takes the splash with it, and the splash's end may delete this object:
    // only the handle is looked at afterwards.
    const HWND self = GetSafeHwnd();
    m_owner.SendMessage(WM_CLOSE);
    if (CWnd* still = CWnd::FromHandle(self))
        still->DestroyWindow();
}

LRESULT CSplashWnd::OnNcHitTest(CPoint screenPoint) {
    // Windows moves a window by its caption; answering HTCAPTION everywhere lets the user drag the
    // picture, which has no title bar.
    if (m_dragAnywhere)
        return HTCAPTION;
    return CWnd::OnNcHitTest(screenPoint);
}

// The callback is moved to a local first, because ExitInstance clears the member and deletes the
// window while the callback is still running.
void CSplashWnd::PostNcDestroy() {
    // The handler may delete this object: nothing of it is touched after the call.
    const std::function<void()> destroyed = std::exchange(m_onDestroyed, nullptr);
    CWnd::PostNcDestroy();
    if (destroyed)
        destroyed();
}

// --- CLoomSplashWnd ----------------------------------------------------------------------------

CLoomSplashWnd::CLoomSplashWnd() {
    m_bitmapResource = static_cast<UINT>(CDpiScale::PickByDpi(kSplashBitmap100, kSplashBitmap125,
                                                              kSplashBitmap150, kSplashBitmap200));
    m_dropShadow = 1;
}

// --- CSplashThread -----------------------------------------------------------------------------

CSplashThread::~CSplashThread() {
    if (!m_ended)
        ExitInstance();
}

BOOL CSplashThread::InitInstance() {
    m_window = m_windowClass ? static_cast<CSplashWnd*>(m_windowClass->CreateObject()) : nullptr;
    m_pMainWnd = m_window;
    if (m_window) {
        // Without a window, Windows picks the timer id itself and the WM_TIMER arrives with a null
        // hwnd, so it comes in through CSplashFactory::OnThreadMessage and is matched by the
        // returned id.
        m_timer = ::SetTimer(nullptr, 1, kSplashCloseMs, nullptr);
        m_window->m_onDestroyed = [this] { OnWindowGone(); };
        if (m_window->Create()) {
            m_created.exchange(1);
            return TRUE;
        }
    }
    LogError("app", "the splash is not shown");
    ExitInstance();
    return FALSE;
}

int CSplashThread::ExitInstance() {
    if (m_window) {
        // Cleared before the delete, whose DestroyWindow would otherwise call back into
        // ExitInstance and delete the window twice.
        m_window->m_onDestroyed = nullptr;
        delete m_window;
        m_window = nullptr;
    }
    m_pMainWnd = nullptr;
    if (m_timer) {
        ::KillTimer(nullptr, m_timer);
        m_timer = 0;
    }
    m_ended = true;
    return CWinThread::ExitInstance();
}

void CSplashThread::OnWindowGone() {
    // The window is the thread's main window: once it is gone the thread ends.
    ExitInstance();
}

bool CSplashThread::OnThreadTimer(UINT_PTR id) {
    // m_timer is 0 once the timer is stopped, so an id of 0 must be turned away before the
    // comparison.
    if (id == 0 || id != m_timer)
        return false;
    ::KillTimer(nullptr, m_timer);
    m_timer = 0;
    if (m_window) {
        m_window->m_closeAllowed = 1;
        m_window->PostMessage(WM_CLOSE);
    }
    return true;
}

// --- CSplashFactory ----------------------------------------------------------------------------

CSplashFactory::~CSplashFactory() {
    HideSplash(nullptr);
}

bool CSplashFactory::ShowSplash(const CRuntimeClass* windowClass, int /*priority*/) {
    if (m_thread)
        return m_thread->IsCreated();
    auto thread = std::make_unique<CSplashThread>();
    thread->m_windowClass = windowClass;
    thread->m_bAutoDelete = FALSE;
    thread->InitInstance();
    const bool created = thread->IsCreated();
    // Kept even when creation failed: further calls return the same answer without another try
    // until HideSplash drops it.
    m_thread = std::move(thread);
    return created;
}

bool CSplashFactory::HideSplash(CWnd* focus) {
    if (!m_thread)
        return false;
    CWnd* target = focus;
    if (!target && AfxGetApp())
        target = AfxGetApp()->m_pMainWnd;
    if (target && target->GetSafeHwnd()) {
        target->SetFocus();
        ::SetForegroundWindow(target->GetSafeHwnd());
    }
    if (CSplashWnd* window = m_thread->GetWindow(); window && window->GetSafeHwnd()) {
        window->m_closeAllowed = 1;
        window->PostMessage(WM_CLOSE);
    }
    // The posted WM_CLOSE is handled only when messages are served, so this loop must serve them.
    // After 1000 rounds it gives up, and the reset below ends the thread object through its
    // destructor.
    for (int step = 0; !m_thread->HasEnded() && step < kMaxEndSteps; ++step)
        AfxServePendingMessages();
    if (!m_thread->HasEnded())
        LogError("app", "the splash did not close; it goes with its thread");
    m_thread.reset();
    return true;
}

bool CSplashFactory::OnThreadMessage(const MSG& msg) {
    return msg.message == WM_TIMER && msg.hwnd == nullptr && m_thread &&
           m_thread->OnThreadTimer(msg.wParam);
}
