// A window of the platform layer alone, without the editor: it shows that windows, messages
// and drawing work on this desktop, and which files it was given.
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"

#include <vector>

namespace {

constexpr COLORREF kBackground = RGB(0x26, 0x27, 0x2B);
constexpr COLORREF kText = RGB(0xE6, 0xE6, 0xE6);
constexpr COLORREF kAccent = RGB(0x4F, 0xA3, 0xF7);

class CDemoWnd : public CWnd {
public:
    explicit CDemoWnd(std::vector<CString> files) : m_files(std::move(files)) {}

protected:
    // Draws everything into a bitmap in memory and copies it to the window in one step, so no
    // half-drawn state is seen.
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        // A new memory DC starts with a one-pixel monochrome bitmap, so the full-size one must be
        // selected before anything is drawn.
        CBitmap* oldBitmap = memory.SelectObject(&bitmap);
        memory.FillSolidRect(&client, kBackground);
        memory.SetBkMode(TRANSPARENT);

        CFont title, body;
        // Point fonts are given in tenths of a point: 160 is 16 points and 100 is 10.
        title.CreatePointFont(160, L"Arial", &memory);
        body.CreatePointFont(100, L"Tahoma", &memory);
        CFont* oldFont = memory.SelectObject(&title);
        memory.SetTextColor(kAccent);
        CRect line(24, 20, client.right - 24, 60);
        memory.DrawText(CString(L"Kestra Reelforge 4"), &line,
                        DT_LEFT | DT_SINGLELINE | DT_VCENTER);

        memory.SelectObject(&body);
        memory.SetTextColor(kText);
        CRect text(24, 72, client.right - 24, client.bottom - 20);
        // DT_NOPREFIX keeps an ampersand in a file name visible instead of turning it into an
        // underline.
        memory.DrawText(Message(), &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);

        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        // The fonts and the bitmap are destroyed before the memory DC, so the old objects go back
        // in first.
        memory.SelectObject(oldFont);
        memory.SelectObject(oldBitmap);
    }

    // Reports the background as erased without drawing, since OnPaint covers the whole client
    // area; erasing first would flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    void OnKeyDown(UINT key, UINT, UINT) override {
        // Escape only destroys the window; that leads to OnNcDestroy, which ends the program.
        if (key == VK_ESCAPE)
            DestroyWindow();
    }

    void OnNcDestroy() override {
        CWnd::OnNcDestroy();
        // Posting the quit message here ends the message loop however the window was closed, by
        // Escape or by its frame.
        PostQuitMessage(0);
    }

private:
    CString Message() const {
        CString text = L"This window comes from the platform layer alone: windows, messages and "
                       L"drawing over Qt. The editor itself is the program reelforge "
                       L"(tools/run).\n\nPress Escape to close.";
        // The heading and list appear only if files were given. Each name goes on its own line,
        // indented by two spaces.
        if (!m_files.empty()) {
            text += L"\n\nFiles given (not opened):";
            for (const CString& file : m_files)
                text += L"\n  " + file;
        }
        return text;
    }

    std::vector<CString> m_files;
};

class CDemoApp : public CWinApp {
public:
    CDemoApp(int argc, char** argv) : CWinApp(L"reelforge") {
        // Starts at 1 to leave out the program's own name.
        for (int i = 1; i < argc; ++i)
            m_files.emplace_back(argv[i]);
    }

    BOOL InitInstance() override {
        // The window gets its own copy of the list, which its constructor moves into place.
        m_window = std::make_unique<CDemoWnd>(m_files);
        // Position and size are plain pixels here; this window does no DPI scaling.
        if (!m_window->CreateEx(0, AfxRegisterWndClass(0), L"Kestra Reelforge 4",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120, 720, 420, nullptr,
                                nullptr))
            return FALSE;
        m_pMainWnd = m_window.get();
        m_window->ShowWindow(SW_SHOW);
        m_window->UpdateWindow();
        return TRUE;
    }

private:
    std::vector<CString> m_files;
    std::unique_ptr<CDemoWnd> m_window;
};

} // namespace

int main(int argc, char** argv) {
    CDemoApp app(argc, argv);
    return AfxWinMain(argc, argv);
}
