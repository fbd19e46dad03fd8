// The colour picker open under its swatch button, and a drag feedback window over the same
// window, at a DPI given on the command line; tools/shot photographs it:
//   tools/shot /tmp/picker.png -- build/bin/picker_gallery 96
#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"
#include "settings/DragDropWnd.h"
#include "settings/RFColorPicker.h"
#include "settings/RFColorPickerButton.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// X and Y scale by the DPI set in InitInstance, so they must not be used before SetScreenDpi has
// run.
int X(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int Y(int v) {
    return CDpiScale::ScaleYByStep(v);
}

class CGalleryWnd : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, CUITheme::GetColor003());
        // A strip of colours the eyedropper could take.
        const COLORREF colors[] = {RGB(0xE0, 0x3A, 0x3A), RGB(0x2D, 0x73, 0xE5),
                                   RGB(0x3A, 0xC0, 0x5A), RGB(0xF0, 0xC0, 0x30)};
        // The step is scaled once and multiplied, so the patches stay evenly spaced at any DPI:
        // unscaled, they start at 20, 80, 140 and 200, each 50 wide with 10 between.
        for (int i = 0; i < 4; ++i)
            dc.FillSolidRect(X(20) + i * X(60), client.bottom - Y(70), X(50), Y(50), colors[i]);
    }
};

// A dragged item's picture: a clip thumbnail with its name.
class CClipPicture : public IDragDropRender {
public:
    // Paints the same 120 x 68 area that InitInstance sets as m_rcItem; keep the two sizes equal.
    // A count of 2 gives the label "2 clips".
    void DrawDragImage(CDC* dc, BOOL, int count) override {
        dc->FillSolidRect(0, 0, X(120), Y(68), RGB(0x2D, 0x73, 0xE5));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        CRect text(X(6), Y(6), X(114), Y(62));
        CString label;
        label.Format(L"%d clips", count);
        dc->DrawText(label, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
};

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(int dpi) : CWinApp(L"picker_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // Has to precede every X() and Y() below, which would otherwise scale by another DPI.
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        InitPopupHookConfig();
        m_window = std::make_unique<CGalleryWnd>();
        if (!m_window->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Colour picker gallery",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, X(700), Y(520), nullptr,
                                nullptr))
            return FALSE;
        m_pMainWnd = m_window.get();
        m_tip = std::make_unique<CTipWindow>();
        // The tip window is made before the button, which is handed a pointer to it.
        m_tip->Create(m_window.get());
        m_button = std::make_unique<CRFColorPickerButton>();
        m_button->Create(L"", 0, CRect(X(160), Y(30), X(206), Y(54)), m_window.get(), 100);
        m_button->SetTipWindow(m_tip.get());
        // Without a theme image for the arrow the button keeps its own defaults and the gallery
        // still opens.
        if (CThemeImage* arrow = CUITheme::GetComboBoxArrowImage()) {
            m_button->m_arrowBitmap = arrow->GetBitmap();
            m_button->m_arrowStateCount = arrow->GetStateCount();
            m_button->m_arrowHorizontal = arrow->IsHorizontal();
            const CSize size = arrow->GetSize();
            // The image holds one frame per state, side by side or stacked, so only that direction
            // is divided: a 64 x 16 horizontal strip of 4 states gives 16 x 16 frames. The max
            // keeps a count of zero from dividing by zero.
            m_button->m_arrowFrameSize =
                arrow->IsHorizontal()
                    ? CSize(size.cx / std::max(1, arrow->GetStateCount()), size.cy)
                    : CSize(size.cx, size.cy / std::max(1, arrow->GetStateCount()));
        }
        // The button keeps its colour as HSV, hence the conversion; it is set before the picker
        // opens so that both start from the same orange.
        m_button->m_currentColor = RgbToHsv(RGB(0xE0, 0x8A, 0x2F));
        m_window->ShowWindow(SW_SHOW);
        // Paints the window now instead of when the message loop starts, so its contents are there
        // before the picker opens over it.
        m_window->UpdateWindow();
        m_button->OpenPicker();

        // A drag of two clips, its feedback window where the cursor would be.
        CRect frame;
        // The drag window is placed in screen coordinates, so its offsets are added to the
        // window's screen position.
        m_window->GetWindowRect(&frame);
        CDragDropWndManager* drag = CDragDropWndManager::GetInstance();
        drag->m_rcItem = CRect(0, 0, X(120), Y(68));
        // The manager keeps a plain pointer, so the picture is a member of the app and not a local
        // of this method, which returns while the drag window is still up.
        drag->m_pRender = &m_picture;
        drag->ShowDragWindow(m_window.get(), 1, 2);
        drag->MoveDragWindow(POINT{frame.left + X(520), frame.top + Y(150)});
        return TRUE;
    }

private:
    int m_dpi;
    // Members are destroyed from the last up: the button, then the tip it points to, then their
    // parent window, and the picture after them.
    CClipPicture m_picture;
    std::unique_ptr<CGalleryWnd> m_window;
    std::unique_ptr<CTipWindow> m_tip;
    std::unique_ptr<CRFColorPickerButton> m_button;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    // atoi gives 0 for text that is not a number, so such input falls back to 96, as do zero and
    // negative values.
    CGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
