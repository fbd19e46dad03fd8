/*
 * Shows one caption in a child window and turns mouse, keyboard and clipboard input into changes
 * of its CTextInfo. An edit copies the text first, changes the live object in place and then
 * issues a command with both states; the edit handlers do not lay out or repaint, which
 * RelayoutAndRedraw does in one call. Relayout stores the caret in text coordinates, and
 * m_scrollOffset turns these into window coordinates when drawing, placing the caret or reading
 * the mouse. Painting builds the Direct2D objects on demand and falls back to a plain GDI+ fill
 * when no frame could be presented.
 */
#include "canvas/CaptionEditWnd.h"

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CaptionTextMeasurer.h"
#include "document/CharacterInfo.h"
#include "document/CurrentDocument.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "editing/MergeableEdits.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "effects/Direct2DUtils.h"
#include "platform/d2d/DWrite.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/CaptionOptions.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Fixed labels handed to ReportD2DFailure; the two numbers tell a failed EndDraw from a failed
// Present1.
constexpr char kSourceName[] = "CaptionEditWnd";
constexpr int kEndDrawLine = 376;
constexpr int kPresentLine = 396;
constexpr char kDrawFunction[] = "CCaptionEditWnd::DrawEditText";

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Private message of the editor to itself: redraw at once.
constexpr UINT kMsgRedrawNow = WM_USER + 301;

// The code points of a wide text. A UTF-16 pair left in it is joined; a lone half or a value
// past the last code point is dropped, so that no character ever holds half a character.
std::vector<char32_t> CodePointsOf(const CString& text) {
    std::vector<char32_t> out;
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        // A high half followed by a low half becomes one entry, and the extra step of i keeps the
        // low half from being read again: 0xD83D, 0xDE00 gives the single code point 0x1F600.
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
            out.push_back(JoinSurrogates(c, static_cast<char32_t>(text[i + 1])));
            ++i;
        } else if (!IsHighSurrogate(c) && !IsLowSurrogate(c) && c <= kMaxCodePoint) {
            out.push_back(c);
        }
    }
    return out;
}

// Zero by zero when there are no canvas settings. The layout and measuring code tests for sizes
// below 1 before it divides, so a missing canvas means no layout rather than a division by zero.
SIZE CanvasSize() {
    if (const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting())
        return {canvas->width, canvas->height};
    return {0, 0};
}

int ScrollBarWidth() {
    return CDpiScale::ScaleXByStep(17);
}

// The top bit of the result says that the key is down now. The mask drops the low bit, which can
// be set by an earlier press.
bool ControlKeyDown() {
    return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

} // namespace

CCaptionEditWnd::CCaptionEditWnd() = default;

CCaptionEditWnd::~CCaptionEditWnd() {
    ReleaseDeviceResources();
    if (m_scrollBar.GetSafeHwnd())
        m_scrollBar.DestroyWindow();
}

// No window class is named here because PreCreateWindow supplies one before the window is made.
BOOL CCaptionEditWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
    return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id);
}

// The class asks for a full repaint on a change of width or height and gives the text cursor over
// the whole client area.
BOOL CCaptionEditWnd::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_IBEAM),
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return CWnd::PreCreateWindow(cs);
}

// Returning -1 makes the creation of the window fail, so an existing editor always got its scroll
// bar. The bar starts with no size, which OnSize gives it.
int CCaptionEditWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this,
                            kCaptionEditScrollBarId)) {
        LogError("canvas", "the caption editor's scroll bar could not be made");
        return -1;
    }
    // A page as large as the range leaves nothing to scroll. The bar stays hidden and disabled
    // until SetScrollPosition finds text taller than the view.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 100, 0, 0};
    m_scrollBar.SetScrollInfo(&info, FALSE);
    m_scrollBar.SetSkin(CGlobalMemoryDCManager::GetInstance()->GetSkin());
    m_scrollBar.EnableWindow(FALSE);
    m_scrollBar.ShowWindow(SW_HIDE);
    return 0;
}

// The swap chain is bound to this window, so it is let go while the handle still exists. The
// destructor repeats the call for an object whose window was never made or is already gone.
void CCaptionEditWnd::OnDestroy() {
    ReleaseDeviceResources();
    CWnd::OnDestroy();
}

// --- taking a caption --------------------------------------------------------------------------

void CCaptionEditWnd::SetCaption(std::shared_ptr<CTCaption> caption, int focus) {
    // m_text points into the caption and m_caption keeps that caption alive, so the two must
    // change together. A null caption leaves both null, which the input handlers test before they
    // touch the text.
    m_caption = std::move(caption);
    m_text = m_caption ? &m_caption->GetTextInfo() : nullptr;
    // A first surrogate half typed into the previous caption must not join with a character typed
    // into the new one.
    m_pendingHighSurrogate = 0;
    if (!GetSafeHwnd())
        return;
    if (!m_text) {
        SetScrollPosition(0);
        Invalidate(TRUE);
        UpdateWindow();
        return;
    }
    // A text without paragraphs is split once before the caret is moved to its end. No edit
    // command is issued for it.
    if (m_text->GetParagraphCount() == 0)
        m_text->SplitParagraph();
    m_text->MoveCaretToEnd();
    if (focus) {
        // The order matters: Relayout computes the caret coordinates, EnsureCaretVisible settles
        // the scroll offset, and PlaceCaret subtracts that offset. Placing the caret earlier would
        // put it where the previous text had it.
        SetFocus();
        ::DestroyCaret();
        CreateSolidCaret(0, GetLineHeight());
        Relayout();
        EnsureCaretVisible();
        PlaceCaret();
    } else {
        Relayout();
    }
    // The branch without focus needs this to scroll to the end of the text; after the other branch
    // the caret is already in view and nothing moves.
    EnsureCaretVisible();
    Invalidate(TRUE);
    UpdateWindow();
}

// The caret is rebuilt rather than moved because its height follows the caption font, which may
// have changed. That happens only with the focus, since the system has one caret per message queue
// and another window may own it.
void CCaptionEditWnd::RelayoutAndRedraw() {
    Relayout();
    EnsureCaretVisible();
    if (GetFocus() == this) {
        ::DestroyCaret();
        m_caretShown = 1;
        CreateSolidCaret(0, GetLineHeight());
        PlaceCaret();
    }
    Repaint();
}

// Sets the style both as the pending one and on the text itself, then issues the command.
// SetPendingStyle takes all three flags at once, so the two that do not change are read back and
// passed again.
void CCaptionEditWnd::ApplyCharacterStyle(int which, int value) {
    if (!m_text)
        return;
    if (which == kCaptionStyleBold) {
        m_text->SetPendingStyle(value, m_text->GetPendingItalic(), m_text->GetPendingUnderline());
        m_text->SetBold(value);
    } else if (which == kCaptionStyleItalic) {
        m_text->SetPendingStyle(m_text->GetPendingBold(), value, m_text->GetPendingUnderline());
        m_text->SetItalic(value);
    } else if (which == kCaptionStyleUnderline) {
        m_text->SetPendingStyle(m_text->GetPendingBold(), m_text->GetPendingItalic(), value);
        m_text->SetUnderline(value);
    }
    IssueEditCharacterInfoCommand(m_caption, value, which);
}

// --- device resources --------------------------------------------------------------------------

bool CCaptionEditWnd::EnsureRenderTarget() {
    // The context alone decides whether everything exists. ReleaseDeviceResources clears it, so
    // the next paint after a lost device or a failed resize builds context, target and swap chain
    // again.
    if (m_renderContext)
        return true;
    m_target.Reset();
    const D2DManagerRef manager = CDirect2DManager::GetOrCreateInstance();
    if (!manager)
        return false;
    m_renderContext = manager->CreateDirect2DDeviceContextForWindow(
        GetSafeHwnd(), m_target, m_swapChain, DXGI_SWAP_EFFECT_SEQUENTIAL);
    if (!m_renderContext) {
        LogError("canvas", "no drawing context for the caption editor");
        // One call fills both the target and the swap chain, so a failure drops whatever it left
        // in them and the next attempt starts from nothing.
        m_target.Reset();
        m_swapChain.Reset();
        return false;
    }
    return true;
}

bool CCaptionEditWnd::EnsureDWriteFactory() {
    if (m_dwriteFactory)
        return true;
    IUnknown* unknown = nullptr;
    const HRESULT hr =
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown);
    // On failure the member stays null, so the next layout or paint tries again. Callers treat
    // false as "no text can be measured or drawn now".
    if (FAILED(hr) || !unknown) {
        LogError("canvas", "the caption editor has no text factory: 0x%08x",
                 static_cast<unsigned>(hr));
        return false;
    }
    // DWriteCreateFactory hands over a reference that the caller owns; the smart pointer takes it
    // over and releases it later.
    m_dwriteFactory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    return true;
}

// The device context is told to forget the target first, because it holds its own reference to the
// bitmap over the swap chain's buffer. A second call finds only null members and does nothing. The
// text factory goes too, which is why each user asks EnsureDWriteFactory first.
void CCaptionEditWnd::ReleaseDeviceResources() {
    if (m_renderContext)
        if (const ComPtr<ID2D1DeviceContext> dc = m_renderContext->GetDeviceContext())
            dc->SetTarget(nullptr);
    m_target.Reset();
    m_renderContext.reset();
    m_swapChain.Reset();
    m_dwriteFactory.Reset();
}

void CCaptionEditWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // The size can change before OnCreate has made the bar, so its handle is tested.
    if (m_scrollBar.GetSafeHwnd())
        m_scrollBar.MoveWindow(client.right - ScrollBarWidth(), 0, ScrollBarWidth(),
                               client.Height(), TRUE);
    // Before the first paint there is nothing to resize; the swap chain is made for the window on
    // demand.
    if (!m_swapChain || !m_renderContext)
        return;
    const ComPtr<ID2D1DeviceContext> dc = m_renderContext->GetDeviceContext();
    if (dc)
        dc->SetTarget(nullptr);
    m_target.Reset();
    // ResizeBuffers fails while anything still refers to a back buffer, so the context's target
    // and m_target were dropped above. A count of 0 and the unknown format keep the present buffer
    // count and format.
    const HRESULT resized =
        m_swapChain->ResizeBuffers(0, UINT(std::max(client.Width(), 0)),
                                   UINT(std::max(client.Height(), 0)), DXGI_FORMAT_UNKNOWN, 0);
    if (FAILED(resized) ||
        !CreateSwapChainBitmap(m_swapChain.Get(), m_renderContext.get(), m_target)) {
        LogError("canvas", "the caption editor's buffers could not follow the size %d x %d", cx,
                 cy);
        // After a failed resize no half-built state is kept; the next paint creates all of it
        // again.
        ReleaseDeviceResources();
        return;
    }
    if (dc)
        dc->SetTarget(m_target.Get());
}

// --- painting ----------------------------------------------------------------------------------

BOOL CCaptionEditWnd::OnEraseBkgnd(CDC*) {
    // OnPaint fills the client area itself, so an erase before it would only flash the class
    // background.
    return FALSE;
}

void CCaptionEditWnd::OnPaint() {
    // The paint DC is made even when Direct2D does the drawing, because it validates the window;
    // without it WM_PAINT would keep coming.
    CPaintDC paint(this);
    if (DrawEditText())
        return;
    CRect client;
    GetClientRect(&client);
    FillWithGdiPlus(paint, client);
}

// Fills an off-screen bitmap with the caption background and copies it over in one step. It draws
// no text, so this is what shows without a caption or when Direct2D fails.
void CCaptionEditWnd::FillWithGdiPlus(CDC& dc, const CRect& client) {
    if (client.IsRectEmpty())
        return;
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(&dc) ||
        !bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) {
        LogError("canvas", "the caption editor's background buffer could not be made");
        return;
    }
    CBitmap* previous = memory.SelectObject(&bitmap);
    const CCaptionAttributes attributes = CurrentCaptionAttributes();
    {
        // The inner scope ends the Graphics object, and with it its hold on the memory DC, before
        // the bitmap is copied.
        Gdiplus::Graphics graphics(memory.GetSafeHdc());
        // Opacity is a percentage and alpha runs to 255: 50 gives 12750 / 100 = 127, and 100 gives
        // 255. The clamp below covers percentages outside 0 to 100.
        const int alpha = attributes.opacity * 255 / 100;
        const Gdiplus::SolidBrush brush(Gdiplus::Color(
            static_cast<BYTE>(std::clamp(alpha, 0, 255)), GetRValue(attributes.bkgColor),
            GetGValue(attributes.bkgColor), GetBValue(attributes.bkgColor)));
        graphics.FillRectangle(&brush, Gdiplus::Rect(0, 0, client.Width(), client.Height()));
    }
    dc.BitBlt(client.left, client.top, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
    // before both are destroyed.
    memory.SelectObject(previous);
}

// True only when a frame has been presented; with false OnPaint fills the window through GDI+.
// After BeginDraw each early return calls EndDraw, because the context must not stay in a drawing
// state.
bool CCaptionEditWnd::DrawEditText() {
    if (!EnsureRenderTarget() || !m_target || !EnsureDWriteFactory())
        return false;
    const ComPtr<ID2D1DeviceContext> dc = m_renderContext->GetDeviceContext();
    if (!dc)
        return false;
    const CCaptionAttributes attributes = CurrentCaptionAttributes();
    dc->SetTarget(m_target.Get());
    m_renderContext->BeginDraw();
    // The background may be translucent. Without clearing to transparent it would blend with what
    // the buffer already holds and grow denser from frame to frame.
    dc->Clear(D2D1::ColorF(0, 0, 0, 0));
    ComPtr<ID2D1SolidColorBrush> background;
    if (FAILED(dc->CreateSolidColorBrush(
            ColorRefToD2DColor(attributes.bkgColor, attributes.opacity), &background))) {
        m_renderContext->EndDraw();
        return false;
    }
    CRect area;
    GetClientRect(&area);
    // The area drawn on narrows only while the bar is visible, whereas ComputeLayoutBox leaves
    // room for the bar at all times.
    if (IsScrollBarShown())
        area.right -= ScrollBarWidth();
    dc->FillRectangle(ToD2DRectF(area), background.Get());
    // Without a caption the frame is ended but not presented, and the false result makes OnPaint
    // show the plain fill.
    if (!m_text) {
        m_renderContext->EndDraw();
        return false;
    }
    // The hint shows only without focus and with an empty text of at most one paragraph. Two empty
    // paragraphs are already something the user entered, so they are drawn as text.
    const bool placeholder =
        m_text->GetText().IsEmpty() && m_text->GetParagraphCount() < 2 && GetFocus() != this;
    if (placeholder) {
        DrawPlaceholder(dc.Get(), area);
    } else {
        m_text->DrawDirect2D(dc.Get(), m_dwriteFactory.Get(), m_scrollOffset, area);
        // The selection is a translucent layer over the glyphs, so it has to be drawn after the
        // text.
        DrawSelection(dc.Get());
    }
    const HRESULT ended = m_renderContext->EndDraw();
    if (FAILED(ended)) {
        ReportD2DFailure(ended, kSourceName, kEndDrawLine, kDrawFunction);
        OutputDebugString(L"DIRECT2D DRAWING FAILED!!!\n");
        if (ended == D2DERR_RECREATE_TARGET) {
            ReleaseDeviceResources();
            // The window layer validates the window when its paint handler returns, which
            // would drop an invalidation made here: the redraw follows this paint instead.
            PostMessage(kMsgRedrawNow);
        }
        return false;
    }
    // Zeroed parameters name no dirty or scrolled regions, so the whole frame is presented. The
    // sync interval of 1 waits for the next vertical blank.
    DXGI_PRESENT_PARAMETERS parameters{};
    const HRESULT presented = m_swapChain->Present1(1, 0, &parameters);
    if (FAILED(presented)) {
        ReportD2DFailure(presented, kSourceName, kPresentLine, kDrawFunction);
        return false;
    }
    return true;
}

void CCaptionEditWnd::DrawPlaceholder(ID2D1DeviceContext* dc, const RECT& area) {
    const SIZE canvas = CanvasSize();
    const int width = area.right - area.left;
    if (canvas.cx < 1 || width < 1)
        return;
    const CString text = GetMultiLanguage()->GetString(L"CaptionEditWnd", L"IDS_CAPTION_EDIT_ENTER",
                                                       L"Enter Caption Text");
    // Canvas pixels per editor pixel: a canvas 1920 wide in an area 480 wide gives 4. The check
    // above keeps the divisor at 1 or more.
    const float scale = static_cast<float>(canvas.cx) / static_cast<float>(width);
    const CCaptionAttributes attributes = CurrentCaptionAttributes();
    ComPtr<IDWriteTextFormat> format =
        CreateCaptionTextFormat(m_dwriteFactory.Get(), attributes, 0, 1, scale);
    if (!format)
        return;
    // With neither wrapping nor trimming, a long translation runs past the right edge on one line
    // instead of breaking or ending in an ellipsis.
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    const DWRITE_TRIMMING noTrimming{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    format->SetTrimming(&noTrimming, nullptr);
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(m_dwriteFactory->CreateTextLayout(
            text.GetString(), static_cast<UINT32>(text.GetLength()), format.Get(),
            static_cast<float>(width), static_cast<float>(area.bottom - area.top), &layout))) {
        LogError("canvas", "the caption editor's placeholder could not be laid out");
        return;
    }
    ComPtr<ID2D1SolidColorBrush> brush;
    // The text colour is used at 100 percent; the opacity option affects only the background here.
    if (FAILED(dc->CreateSolidColorBrush(ColorRefToD2DColor(attributes.textColor, 100), &brush)))
        return;
    dc->DrawTextLayout(D2D1::Point2F(0, 0), layout.Get(), brush.Get());
}

// Needs a caption, which DrawEditText has checked. The rectangles come in text coordinates, so the
// scroll offset is taken off: a top of 120 with an offset of 100 is drawn at 20.
void CCaptionEditWnd::DrawSelection(ID2D1DeviceContext* dc) {
    const std::vector<D2D1_RECT_F> rects = m_text->GetSelectionRects();
    if (rects.empty())
        return;
    ComPtr<ID2D1SolidColorBrush> brush;
    if (FAILED(dc->CreateSolidColorBrush(D2D1::ColorF(249 / 255.f, 194 / 255.f, 3 / 255.f, 0.59f),
                                         &brush)))
        return;
    const float offset = static_cast<float>(m_scrollOffset);
    for (D2D1_RECT_F r : rects) {
        r.top -= offset;
        r.bottom -= offset;
        dc->FillRectangle(r, brush.Get());
    }
}

void CCaptionEditWnd::Repaint() {
    Invalidate(TRUE);
    UpdateWindow();
}

// --- layout ------------------------------------------------------------------------------------

bool CCaptionEditWnd::ComputeLayoutBox(CRect& box, float& scale) const {
    GetClientRect(&box);
    // The bar's width is reserved even while it is hidden, so lines do not break differently when
    // it appears.
    box.right -= ScrollBarWidth();
    const SIZE canvas = CanvasSize();
    if (box.Width() < 1 || canvas.cx < 1 || canvas.cy < 1)
        return false;
    scale = static_cast<float>(canvas.cx) / static_cast<float>(box.Width());
    // With a canvas of 1920 x 1080 and a box 480 wide, scale is 4 and the box is 1080 * 4 * 0.8 =
    // 3456 high. That is far more than the view, so long text has room and is scrolled.
    box.bottom = box.top + static_cast<int>(static_cast<float>(canvas.cy) * scale * 0.8);
    return true;
}

// Lays the text out, refreshes the stored caret coordinates and tells the parent whether the text
// is too tall. It neither scrolls nor repaints; callers follow with EnsureCaretVisible and
// PlaceCaret where they need them. Without a factory, a caption or a usable canvas the last
// coordinates stay.
void CCaptionEditWnd::Relayout() {
    if (!EnsureDWriteFactory() || !m_text)
        return;
    CRect box;
    float scale = 1;
    if (!ComputeLayoutBox(box, scale))
        return;
    m_text->SetScale(scale);
    const CDWriteCaptionMeasurer measurer(m_dwriteFactory.Get());
    m_text->Layout(measurer, box);
    // Caret paragraphs count from 1; below that there is no caret position to compute. The
    // coordinates kept here do not include scrolling.
    if (m_text->GetCaretParagraph() >= 1) {
        POINT caret{};
        m_text->ComputeCaretPosition(box, caret);
        m_caretX = caret.x;
        m_caretY = caret.y;
    }
    const int height = m_text->GetTextHeight();
    const SIZE canvas = CanvasSize();
    // The limit is 80 percent of the canvas height less 40, converted to editor pixels. For a
    // height of 1080 and scale 4 it is (864 - 40) / 4 = 206, and a text of 207 is over. The parent
    // hears 0 as well as 1, so a warning can be taken back.
    const int limit = static_cast<int>((canvas.cy * 0.8 - 40.0) / static_cast<double>(scale));
    if (CWnd* parent = GetParent())
        parent->SendMessage(kMsgCaptionOverHeight, height > limit ? 1 : 0, 0);
}

// Measures a single "A" in the current caption font to get the height of the caret. A result of 0
// means it could not be measured; CreateSolidCaret then takes the system's border height, just as
// it takes the border width for a width of 0.
int CCaptionEditWnd::GetLineHeight() {
    if (!EnsureDWriteFactory())
        return 0;
    CRect client;
    GetClientRect(&client);
    const SIZE canvas = CanvasSize();
    if (client.Width() < 1 || canvas.cx < 1)
        return 0;
    const float scale = static_cast<float>(canvas.cx) / static_cast<float>(client.Width());
    ComPtr<IDWriteTextFormat> format =
        CreateCaptionTextFormat(m_dwriteFactory.Get(), CurrentCaptionAttributes(), 0, 1, scale);
    if (!format)
        return 0;
    ComPtr<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(m_dwriteFactory->CreateTextLayout(L"A", 1, format.Get(),
                                                 static_cast<float>(client.Width()),
                                                 static_cast<float>(client.Height()), &layout)) ||
        FAILED(layout->GetMetrics(&metrics)))
        return 0;
    // Adding a half before the cut rounds to the nearest pixel: 18.6 becomes 19.
    return static_cast<int>(metrics.height + 0.5f);
}

// --- scrolling ---------------------------------------------------------------------------------

bool CCaptionEditWnd::IsScrollBarShown() const {
    // Reads the bar's own style bit instead of asking whether it is visible on screen, so the
    // answer does not depend on whether the parent is hidden.
    return m_scrollBar.GetSafeHwnd() && (m_scrollBar.GetStyle() & WS_VISIBLE) != 0;
}

// Scrolls by the least amount that brings the caret into view, and back to 0 when the text is
// lower than the view. It moves only the text, so a visible caret has to be placed afterwards.
void CCaptionEditWnd::EnsureCaretVisible() {
    CRect client;
    GetClientRect(&client);
    const int view = client.Height();
    const int height = m_text ? m_text->GetTextHeight() : 0;
    if (height < view) {
        SetScrollPosition(0);
        return;
    }
    const CRect caret = m_text ? m_text->GetCaretRect() : CRect();
    const int top = caret.top;
    const int bottom = caret.bottom;
    const int offset = m_scrollOffset;
    if (bottom < offset + view) {
        if (top < offset)
            SetScrollPosition(top);
    } else if (bottom > offset + view) {
        // A caret taller than the view shows its top.
        SetScrollPosition(top > offset ? bottom - view : top);
    }
}

void CCaptionEditWnd::SetScrollPosition(int position) {
    if (!m_scrollBar.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int view = client.Height();
    const int height = m_text ? m_text->GetTextHeight() : 0;
    // Keeps the end of the text from rising above the bottom of the view: with a height of 300 and
    // a view of 100, a position of 250 becomes 200.
    if (view < height && height < position + view)
        position = height - view;
    SCROLLINFO info{};
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = SIF_ALL;
    m_scrollBar.GetScrollInfo(&info, SIF_ALL);
    // The bar and m_scrollOffset are written together, here and in OnVScroll. If the bar already
    // shows these values the offset is right too, and skipping the call saves a redraw of the bar.
    if (info.nMin != 0 || info.nMax != height || static_cast<int>(info.nPage) != view ||
        info.nPos != position) {
        SCROLLINFO set{sizeof(SCROLLINFO),
                       SIF_RANGE | SIF_PAGE | SIF_POS,
                       0,
                       height,
                       static_cast<UINT>(std::max(view, 0)),
                       position,
                       0};
        m_scrollBar.SetScrollInfo(&set, TRUE);
        m_scrollOffset = position;
    }
    // The bar's visibility is also the switch for scrolling: while it is hidden, OnVScroll and
    // OnMouseWheel leave the offset alone.
    if (view < height) {
        m_scrollBar.ShowWindow(SW_SHOW);
        m_scrollBar.EnableWindow(TRUE);
    } else {
        m_scrollBar.ShowWindow(SW_HIDE);
    }
}

// Handles messages from the bar and those that OnMouseWheel sends. Codes without a case, such as
// the end of a scroll, keep the current position and only repaint.
void CCaptionEditWnd::OnVScroll(UINT code, int position) {
    SetFocus();
    if (!IsScrollBarShown())
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = SIF_ALL;
    m_scrollBar.GetScrollInfo(&info, SIF_ALL);
    const int page = static_cast<int>(info.nPage);
    const int current = info.nPos;
    const int maximum = info.nMax;
    int target = current;
    switch (code) {
    case SB_LINEUP:
        target = current - CDpiScale::ScaleY(20);
        break;
    case SB_LINEDOWN:
        target = current + CDpiScale::ScaleY(20);
        break;
    case SB_PAGEUP:
        target = current - page;
        break;
    case SB_PAGEDOWN:
        target = current + page;
        break;
    case SB_TOP:
        target = 0;
        break;
    case SB_BOTTOM:
        target = maximum - page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        target = position;
        break;
    default:
        break;
    }
    // The lower bound is applied last, so a page larger than the range still gives 0. With a
    // maximum of 300 and a page of 100, a target of 320 becomes 200.
    target = std::max(0, std::min(target, maximum - page));
    SCROLLINFO set{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, target, 0};
    m_scrollBar.SetScrollInfo(&set, TRUE);
    m_scrollOffset = target;
    if (m_caretShown)
        PlaceCaret();
    Repaint();
}

BOOL CCaptionEditWnd::OnMouseWheel(UINT, short delta, CPoint) {
    if (!IsScrollBarShown())
        return FALSE;
    // Movements below one notch are ignored. Larger ones count whole notches, each one line step:
    // a delta of 250 scrolls two lines.
    if (delta > -WHEEL_DELTA && delta < WHEEL_DELTA)
        return FALSE;
    const WORD code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    const int notches = (delta > 0 ? delta : -delta) / WHEEL_DELTA;
    for (int i = 0; i < notches; ++i)
        SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
    SendMessage(WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    return FALSE;
}

LRESULT CCaptionEditWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgRedrawNow) {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return 0;
    }
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- caret and mouse ---------------------------------------------------------------------------

void CCaptionEditWnd::PlaceCaret() {
    // The stored caret lies in text coordinates, so the offset is subtracted: y 130 with an offset
    // of 100 is shown at 30. ShowCaret undoes only one HideCaret, because hiding is counted.
    SetCaretPos(POINT{m_caretX, m_caretY - m_scrollOffset});
    ShowCaret();
}

void CCaptionEditWnd::OnLButtonDown(UINT, CPoint point) {
    SetFocus();
    m_mouseDown = 1;
    // With the capture, a drag that leaves the window still reports its moves and its button
    // release here.
    SetCapture();
    m_caretShown = 1;
    if (m_text) {
        m_text->SetSelected(0);
        // The layout must be current before the click is matched against it, and it refreshes the
        // caret coordinates that are passed in below.
        Relayout();
        CRect box;
        float scale = 1;
        if (ComputeLayoutBox(box, scale)) {
            POINT caret{m_caretX, m_caretY};
            // The point is moved into text coordinates first: a click at y 30 with an offset of
            // 100 means y 130 of the text. The caret variable brings the new position back.
            m_text->SetCaretFromPoint(POINT{point.x, point.y + m_scrollOffset}, box, caret);
            m_caretX = caret.x;
            m_caretY = caret.y;
        }
        EnsureCaretVisible();
    }
    // Creating a caret replaces the old one and leaves the new one hidden, so PlaceCaret has to
    // follow to show it.
    CreateSolidCaret(0, GetLineHeight());
    PlaceCaret();
    Repaint();
}

void CCaptionEditWnd::OnMouseMove(UINT flags, CPoint point) {
    // A leave request works once, so the flag avoids asking again at each move until OnMouseLeave
    // clears it. It is set only if the request succeeded.
    if (!m_mouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        if (TrackMouseEvent(&track))
            m_mouseTracking = 1;
    }
    // The button state is checked besides m_mouseDown, so a release that never reached this window
    // does not leave plain moves selecting text.
    if (!m_mouseDown || !(flags & MK_LBUTTON) || !m_text)
        return;
    CRect client;
    GetClientRect(&client);
    CRect box;
    float scale = 1;
    if (!ComputeLayoutBox(box, scale))
        return;
    // The drag point is held inside the text area's left and right edges and at or below the top
    // of the text. The inner maximum keeps the upper bound from falling under 0 in a very narrow
    // window, which std::clamp does not allow.
    const POINT at{std::clamp<LONG>(point.x, 0, std::max<LONG>(0, client.right - ScrollBarWidth())),
                   std::max<LONG>(0, point.y + m_scrollOffset)};
    const int changed = m_text->DragTo(at, box);
    EnsureCaretVisible();
    // Hiding is counted by the system, so the flag makes sure a drag hides the caret once, however
    // many moves it takes.
    if (changed && m_caretShown) {
        HideCaret();
        m_caretShown = 0;
    }
    Repaint();
}

void CCaptionEditWnd::OnLButtonUp(UINT, CPoint) {
    m_mouseDown = 0;
    // Releases the capture only if this window holds it, so another window's capture is left
    // alone.
    if (GetCapture() == this)
        ::ReleaseCapture();
}

void CCaptionEditWnd::OnMouseLeave() {
    m_mouseTracking = 0;
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// The caret belongs to the message queue, so it is given up for the next window with the focus.
// The repaint is needed because the placeholder depends on the focus.
void CCaptionEditWnd::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    HideCaret();
    ::DestroyCaret();
    Invalidate(TRUE);
    UpdateWindow();
}

// --- keyboard ----------------------------------------------------------------------------------

void CCaptionEditWnd::OnChar(UINT ch, UINT, UINT) {
    // On Windows a key that the editor consumed with Control never reaches translation; here
    // its character still arrives and is dropped the same way.
    if (!m_text || ControlKeyDown())
        return;
    auto codePoint = static_cast<char32_t>(ch);
    // A character outside the basic plane may arrive as two messages. The first half waits, and
    // the second completes it: 0xD83D and then 0xDE00 type 0x1F600. A second half with nothing
    // waiting is dropped.
    if (IsHighSurrogate(codePoint)) {
        m_pendingHighSurrogate = codePoint;
        return;
    }
    if (IsLowSurrogate(codePoint)) {
        if (!m_pendingHighSurrogate)
            return;
        codePoint = JoinSurrogates(m_pendingHighSurrogate, codePoint);
    }
    // Any other character also discards a waiting half, so a lone first half followed by "a" types
    // just "a".
    m_pendingHighSurrogate = 0;
    if (codePoint > kMaxCodePoint)
        return;
    HideCaret();
    CTextInfo before;
    // The copy has to be taken before TypeCodePoint touches the live text, since it is the
    // "before" state of the command.
    before.Assign(*m_text);
    TypeCodePoint(codePoint, before);
}

// Takes 8 as Backspace, 13 as Enter and values from 32 up as text; other control characters return
// without a command. A selection is removed first when text is typed, and both changes share one
// command.
void CCaptionEditWnd::TypeCodePoint(char32_t codePoint, const CTextInfo& before) {
    int kind = kCaptionEditTyped;
    if (codePoint == 8) {
        if (m_text->GetParagraphCount() == 0) {
            // With no paragraph there is nothing to delete; the caret that OnChar hid is shown
            // again and no command is issued.
            PlaceCaret();
            return;
        }
        if (m_text->HasSelection()) {
            m_caretShown = 1;
            m_text->DeleteSelection();
            ShowCaret();
            kind = kCaptionEditDeleteOne;
        } else {
            m_text->Backspace();
            kind = kCaptionEditBackspace;
        }
    } else if (codePoint == 13) {
        m_text->SplitParagraph();
    } else if (codePoint >= 32) {
        if (m_text->HasSelection()) {
            m_text->DeleteSelection();
            m_caretShown = 1;
            ShowCaret();
            kind = kCaptionEditTypedOverSelection;
        }
        InsertCodePoint(codePoint);
    } else {
        return;
    }
    IssueEdit(before, kind);
}

// The character is stored in one wchar_t, so callers pass whole code points. OnChar and
// CodePointsOf have joined or dropped surrogate halves by then.
void CCaptionEditWnd::InsertCodePoint(char32_t codePoint) {
    CCharacterInfo prototype(nullptr);
    prototype.SetText(CString(static_cast<wchar_t>(codePoint), 1));
    m_text->InsertCharacter(prototype);
}

// Must run after the change: the command is given the earlier copy and the live text, which
// already holds the result.
void CCaptionEditWnd::IssueEdit(const CTextInfo& before, int kind) {
    IssueEditCaptionInfoCommand(m_caption, before, *m_text, kind);
}

// Takes editing keys before they are translated or offered to the parent windows. TRUE means
// consumed, so no character message follows from such a key.
BOOL CCaptionEditWnd::PreTranslateMessage(MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(msg);
    const auto key = static_cast<UINT>(msg->wParam);
    if (GetFocus() == this && ControlKeyDown()) {
        switch (key) {
        case 'A':
            SelectAll();
            break;
        case 'V':
            PasteClipboard();
            break;
        case 'C':
            CopySelection();
            break;
        case 'X':
            CutSelection();
            break;
        default:
            break;
        }
        // With the focus here, each key pressed with Control is consumed, including those without
        // a case, so it does not go on to a parent's shortcuts.
        return TRUE;
    }
    switch (key) {
    case VK_END:
    case VK_HOME:
        if (m_text) {
            if (key == VK_END)
                m_text->MoveCaretToLineEnd();
            else
                m_text->MoveCaretToLineStart();
            // Moving the caret changes only the text's own record of it; Relayout turns that into
            // the coordinates PlaceCaret uses.
            Relayout();
            PlaceCaret();
        }
        return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        MoveCaretByKey(key);
        return TRUE;
    case VK_DELETE:
        DeleteForward();
        return TRUE;
    default:
        return CWnd::PreTranslateMessage(msg);
    }
}

void CCaptionEditWnd::MoveCaretByKey(UINT key) {
    if (!m_text)
        return;
    // Taken before the move, because going up or down starts from the caret's present place on
    // screen, while left and right need only the text.
    const POINT caret{m_caretX, m_caretY};
    if (key == VK_LEFT)
        m_text->MoveCaretLeft();
    else if (key == VK_UP)
        m_text->MoveCaretUp(caret);
    else if (key == VK_RIGHT)
        m_text->MoveCaretRight();
    else
        m_text->MoveCaretDown(caret);
    Relayout();
    EnsureCaretVisible();
    PlaceCaret();
    Repaint();
}

void CCaptionEditWnd::DeleteForward() {
    if (!m_text)
        return;
    CTextInfo before;
    // Copied before it is known whether anything will be deleted. If nothing follows the caret,
    // the copy is dropped and no command is issued.
    before.Assign(*m_text);
    int kind = kCaptionEditDeleteSelection;
    if (m_text->HasSelection()) {
        m_text->DeleteSelection();
        m_caretShown = 1;
    } else {
        // Delete at a paragraph's end does not join paragraphs.
        if (!m_text->HasNextCharacter())
            return;
        m_text->DeleteNextCharacter();
        kind = kCaptionEditDeleteOne;
    }
    IssueEdit(before, kind);
}

// Changes only the selection, so no command is issued. The caret is hidden while the whole text is
// marked.
void CCaptionEditWnd::SelectAll() {
    if (!m_text)
        return;
    m_text->SetSelected(1);
    HideCaret();
    Repaint();
}

// --- clipboard ---------------------------------------------------------------------------------

void CCaptionEditWnd::CopySelection() {
    if (!m_text || !m_text->HasSelection())
        return;
    const CString text = m_text->GetSelectedText();
    // An empty selection text leaves the clipboard's contents as they were.
    if (!text.IsEmpty())
        PutTextOnClipboard(GetSafeHwnd(),
                           std::wstring_view(text.GetString(), std::size_t(text.GetLength())));
}

void CCaptionEditWnd::CutSelection() {
    if (!m_text || !m_text->HasSelection())
        return;
    CTextInfo before;
    before.Assign(*m_text);
    // The copy reads the selection, so it has to come before the deletion.
    CopySelection();
    m_text->DeleteSelection();
    m_caretShown = 1;
    IssueEdit(before, kCaptionEditCut);
}

void CCaptionEditWnd::PasteClipboard() {
    if (!m_text)
        return;
    CTextInfo before;
    // One copy, taken before the selection is deleted, covers the deletion and the insertion, so a
    // paste over a selection is a single command.
    before.Assign(*m_text);
    int kind = kCaptionEditTyped;
    if (m_text->GetParagraphCount() >= 1 && m_text->HasSelection()) {
        m_text->DeleteSelection();
        m_caretShown = 1;
        ShowCaret();
        kind = kCaptionEditPasteOverSelection;
    }
    PasteText();
    IssueEdit(before, kind);
}

// Inserts the clipboard text one character at a time and issues no command itself; PasteClipboard
// does that once at the end. An empty clipboard leaves the text as it is.
void CCaptionEditWnd::PasteText() {
    const std::wstring pasted = ClipboardText(GetSafeHwnd());
    if (pasted.empty())
        return;
    HideCaret();
    const CString text(pasted.c_str(), int(pasted.size()));
    bool carriageReturn = false;
    for (const char32_t c : CodePointsOf(text)) {
        // A carriage return is only remembered, not inserted, and the line feed after it starts a
        // new paragraph: "ab\r\ncd" inserts two characters, splits, and inserts two more.
        if (c == U'\r') {
            carriageReturn = true;
        } else if (c == U'\n' && carriageReturn) {
            m_text->SplitParagraph();
        } else {
            InsertCodePoint(c);
        }
    }
}
