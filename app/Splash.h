// The start-up splash: a picture with "Loading..." in its lower left corner, shown while the
// editor starts and closed once the main frame exists, or by itself after five seconds.
// Every window lives on the main thread here, so the splash "thread" runs its window there and
// start-up serves the event loop between its steps to let the splash paint.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/RuntimeClass.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/mfc/Wnd.h"

#include <atomic>
#include <functional>
#include <memory>

class CDC;

inline constexpr UINT kSplashBitmap100 = 10001;
inline constexpr UINT kSplashBitmap125 = 10002;
inline constexpr UINT kSplashBitmap150 = 10003;
inline constexpr UINT kSplashBitmap200 = 10004;
inline constexpr UINT kSplashCloseMs = 5000;

class CSplashWnd : public CWnd {
    DECLARE_DYNCREATE(CSplashWnd)

public:
    CSplashWnd();
    ~CSplashWnd() override;

    using CWnd::Create;
    // Loads the picture and makes the hidden owner and the splash, centred on the screen.
    virtual BOOL Create();
    virtual BOOL LoadSplashBitmap();

    // Where the loading text goes for a text of that measured size, in client coordinates.
    CRect PlaceLoadingText(const CSize& measured) const;
    // Selects the loading text's font (made in `font`) into dc and gives the text's place.
    CRect MeasureLoadingText(CDC& dc, CFont& font) const;
    CWnd& Owner() { return m_owner; }

    int m_closeAllowed = 0;
    CBitmap m_bitmap;
    HPALETTE m_palette = nullptr;
    int m_height = 0;
    int m_width = 0;
    UINT m_bitmapResource = kSplashBitmap100;
    HICON m_icon = nullptr;
    int m_dragAnywhere = 1;
    int m_dropShadow = 0;
    // Called once the window is gone (the splash thread's end).
    std::function<void()> m_onDestroyed;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnClose() override;
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void PostNcDestroy() override;

private:
    BOOL MakePalette();
    void SelectLoadingFont(CDC& dc, CFont& font) const;

    CWnd m_owner;
};

// The editor's splash: the picture for the screen scale, with a drop shadow.
class CLoomSplashWnd : public CSplashWnd {
    DECLARE_DYNCREATE(CLoomSplashWnd)

public:
    CLoomSplashWnd();
};

// The splash's "thread": it makes the window of its class and ends when the window is gone.
class CSplashThread : public CWinThread {
public:
    CSplashThread() = default;
    ~CSplashThread() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // The thread's WM_TIMER: true when it was its own five-second timer (which closes the splash).
    bool OnThreadTimer(UINT_PTR id);

    bool IsCreated() const { return m_created.load() != 0; }
    bool HasEnded() const { return m_ended; }
    CSplashWnd* GetWindow() const { return m_window; }
    UINT_PTR GetTimerId() const { return m_timer; }

    const CRuntimeClass* m_windowClass = nullptr;
    BOOL m_bAutoDelete = TRUE;

private:
    void OnWindowGone();

    std::atomic<int> m_created{0};
    CSplashWnd* m_window = nullptr;
    UINT_PTR m_timer = 0;
    bool m_ended = false;
};

// Shows and hides the splash; one of it lives in the application object.
class CSplashFactory : public CWinThread {
public:
    CSplashFactory() = default;
    ~CSplashFactory() override;

    // True when the splash window was made. The priority is kept for the record.
    virtual bool ShowSplash(const CRuntimeClass* windowClass, int priority);
    // Gives the focus to `focus` (the main window when null), closes the splash and waits for
    // it to end. False when no splash was shown.
    virtual bool HideSplash(CWnd* focus);

    using CWinThread::OnThreadMessage;
    // The application passes its thread messages here: the splash's timer is one.
    bool OnThreadMessage(const MSG& msg);
    CSplashThread* GetThread() const { return m_thread.get(); }

private:
    std::unique_ptr<CSplashThread> m_thread;
};
