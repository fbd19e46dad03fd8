// CDC: a GDI device context. Window DCs draw into the window's surface, memory DCs into the
// bitmap selected into them; both can be read back (GetPixel, BitBlt to another DC).
// SelectObject returns the object that was selected before, so that it can be put back.
// Main thread only.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/String.h"

class CWnd;

class CDC {
public:
    CDC() = default;
    // Deletes a DC that this object created (CreateCompatibleDC); attached DCs are left alone.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC dc);
    BOOL Attach(HDC dc);
    HDC Detach();

    // A memory DC with a 1x1 bitmap selected, as Windows makes it. dc may be nullptr.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    int SaveDC();
    BOOL RestoreDC(int savedDC);
    int GetDeviceCaps(int index) const;

    // --- objects --------------------------------------------------------------------------------
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* region);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    // --- attributes -----------------------------------------------------------------------------
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT pt) { return SetViewportOrg(pt.x, pt.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT pt) { return SetWindowOrg(pt.x, pt.y); }
    CPoint GetWindowOrg() const;
    CPoint OffsetWindowOrg(int dx, int dy);

    // --- clipping -------------------------------------------------------------------------------
    // nullptr removes the clip region. Results: NULLREGION, SIMPLEREGION, COMPLEXREGION, ERROR.
    int SelectClipRgn(CRgn* region);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(LPCRECT rc);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rc);
    int GetClipBox(LPRECT rc) const;

    // --- drawing --------------------------------------------------------------------------------
    void FillSolidRect(LPCRECT rc, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillRect(LPCRECT rc, CBrush* brush);
    void FrameRect(LPCRECT rc, CBrush* brush);
    BOOL FrameRgn(CRgn* region, CBrush* brush, int width, int height);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rc);
    BOOL RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rc);
    BOOL Polygon(const POINT* points, int count);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF color);
    void DrawFocusRect(LPCRECT rc);

    // --- text -----------------------------------------------------------------------------------
    // The height of the text; with DT_CALCRECT rc is set to the text's extent and nothing drawn.
    int DrawText(const CString& text, LPRECT rc, UINT format);
    int DrawText(LPCWSTR text, int length, LPRECT rc, UINT format);
    BOOL TextOut(int x, int y, const CString& text);
    CSize GetTextExtent(const CString& text) const;
    CSize GetTextExtent(LPCWSTR text, int length) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    // A text of the kind DST_TEXT or DST_PREFIXTEXT ("&" underlines) at pt in a box of size
    // (0 x 0: the text's own extent). DSS_DISABLED embosses it: the button-highlight colour one
    // pixel down and right, then the button-shadow colour in place.
    BOOL DrawState(CPoint pt, CSize size, LPCWSTR text, UINT flags, BOOL prefixText = TRUE,
                   int textLength = 0, CBrush* brush = nullptr);

    // --- copying --------------------------------------------------------------------------------
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int wSrc,
                    int hSrc, DWORD rop);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int wSrc,
                    int hSrc, BLENDFUNCTION blend);

private:
    bool m_owned = false;
};

// The DC of a WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

// The client area of a window, outside WM_PAINT.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

// The whole window, non-client area included.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

private:
    HWND m_hWnd;
};
