// recorder_gallery: the region frame over a desktop of test windows, the recording border, the
// on/off switches in their four looks and the overlay preview in its modes, as a user meets them.
#include "platform/mfc/Button.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/BitmapInfo.h"
#include "recorder/MaskWnd.h"
#include "recorder/RFSwitchButton.h"
#include "recorder/RFTextPosWnd.h"
#include "recorder/RegionWnd.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A window that fills itself with a colour and writes its caption in it.
class CPlainWnd : public CWnd {
public:
    CPlainWnd(COLORREF fill, COLORREF ink) : m_fill(fill), m_ink(ink) {}
    // The rectangle is in screen coordinates, since WS_POPUP makes this a top-level window, and
    // the text passed here is what OnPaint later reads back with GetWindowText. FALSE means that
    // no window was made.
    BOOL Make(const RECT& rect, CWnd* owner, const wchar_t* text) {
        return CreateEx(0, AfxRegisterWndClass(0), text, WS_POPUP | WS_VISIBLE, rect, owner, 0);
    }

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        // The fill has to cover the whole client area because OnEraseBkgnd paints nothing; only
        // the text below is inset.
        dc.FillSolidRect(&rc, m_fill);
        CString text;
        GetWindowText(text);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_ink);
        CRect line = rc;
        line.DeflateRect(12, 10);
        dc.DrawText(text, &line, DT_WORDBREAK);
    }
    // TRUE reports the background as done, so nothing is painted ahead of OnPaint's own fill and
    // the window does not flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    COLORREF m_fill;
    COLORREF m_ink;
};

// A 32-bit top-down picture drawn by a function of the pixel, premultiplied and opaque where
// the function says so.
HBITMAP Draw(int w, int h, const std::function<std::uint32_t(int, int)>& pixel) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // The negative height puts row 0 at the top, so p[y * w + x] is pixel (x, y); at four bytes a
    // pixel the rows need no padding.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = pixel(x, y);
    return bitmap;
}

// Clamps x to the line between the centres of the two round ends and tests the distance to that
// point. For 60 x 24 the radius is 12 and the centres are at 12 and 47: (30, 0) gives 0 + 144 and
// is inside, (0, 0) gives 288 and is outside.
bool InPill(int x, int y, int w, int h) {
    const int r = h / 2;
    const int cx = x < r ? r : (x >= w - r ? w - r - 1 : x);
    const int dx = x - cx, dy = y - r;
    return dx * dx + dy * dy <= r * r;
}

// A COLORREF keeps red in its lowest byte, a 32-bit bitmap pixel keeps blue there, so the channels
// are swapped: RGB(0, 140, 230) becomes 0xFF008CE6. At full alpha the premultiplied and the
// straight value are the same.
std::uint32_t Argb(COLORREF c) {
    return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A 24-bit bitmap file with a coloured frame and a diagonal.
std::string WritePicture(int w, int h) {
    const std::string path = "/tmp/recorder_gallery_picture.bmp";
    // Bitmap rows are padded to a multiple of four bytes: 200 pixels give 600 bytes as they are,
    // 201 would give 603 and be stored in 604.
    const int row = (w * 3 + 3) / 4 * 4;
    // 54 bytes are the 14-byte file header and the 40-byte info header. Header fields not set
    // below stay zero, which for the compression field means plain pixels.
    std::vector<std::uint8_t> file(54 + row * h, 0);
    // Copied byte by byte because offsets such as 2 and 10 are not aligned for a 32-bit store.
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With a positive height the file's first row is the bottom one, so y counts upwards
            // here and the diagonal rises from the lower left to the upper right of the picture.
            std::uint8_t* p = &file[54 + y * row + x * 3];
            const bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            const bool diagonal = std::abs(x * h / w - y) < 3;
            p[0] = edge ? 40 : 230;                    // blue
            p[1] = edge ? 200 : (diagonal ? 60 : 160); // green
            p[2] = edge ? 255 : 30;                    // red
        }
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed to the previews.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

class CRecorderGalleryApp : public CWinApp {
public:
    CRecorderGalleryApp() : CWinApp(L"recorder_gallery") {}

    BOOL InitInstance() override {
        m_desktop = std::make_unique<CPlainWnd>(RGB(70, 110, 150), RGB(255, 255, 255));
        m_desktop->Make(RECT{0, 0, 1400, 900}, nullptr,
                        L"A stand-in desktop: the frame and the border show only their lines, "
                        L"the rest of the screen stays visible.");
        m_note = std::make_unique<CPlainWnd>(RGB(245, 240, 220), RGB(40, 40, 40));
        m_note->Make(RECT{140, 180, 470, 330}, nullptr,
                     L"Another program's window, seen through the region frame.");
        m_panel = std::make_unique<CPlainWnd>(RGB(0x1E, 0x25, 0x2B), RGB(200, 200, 200));
        m_panel->Make(RECT{620, 400, 1380, 880}, nullptr,
                      L"Switches: off, on, disabled off, disabled on. Previews: caption top left "
                      L"and centre, time stamp bottom right, picture top right, picture centred "
                      L"at 50 % opacity.");
        // The switches and previews are child windows of m_panel, so the panel has to exist by
        // now.
        MakeSwitches();
        MakePreviews();

        m_frame = std::make_unique<recorder::CRegionWnd>();
        m_frame->Create(m_panel.get(), RECT{60, 60, 560, 420});
        std::vector<CRect> monitors{{0, 0, 1400, 900}};
        m_frame->SetBounds(monitors);
        m_frame->ShowWindow(SW_SHOW);

        m_border = std::make_unique<recorder::CMaskWnd>();
        m_border->SetBounds(RECT{0, 0, 1400, 900});
        m_border->Create(RECT{680, 80, 1040, 320});
        m_border->ShowWindow(SW_SHOW);
        m_pMainWnd = m_panel.get();
        return TRUE;
    }

private:
    void MakeSwitches() {
        const int w = 60, h = 24, k = 22;
        // A COLORREF again: red 0x1E, green 0x25, blue 0x2B, the same colour as the panel's fill,
        // so the corners outside the pill blend into it. Change both together.
        const COLORREF back = 0x2B251E;
        auto pill = [&](COLORREF fill, int frames) {
            return Draw(w, h * frames, [=](int x, int y) {
                const COLORREF c = (frames == 2 && y >= h) ? RGB(70, 70, 74) : fill;
                return InPill(x, y % h, w, h) ? Argb(c) : 0u;
            });
        };
        // The picture of the off state holds its own knob: a circle of radius 11 centred at 12,
        // one pixel inside the pill. The upper frame is the normal look, the lower one the
        // disabled look.
        const HBITMAP off = Draw(w, 2 * h, [=](int x, int y) {
            const int fy = y % h;
            const bool disabled = y >= h;
            const int dx = x - (1 + k / 2), dy = fy - (1 + k / 2);
            if (dx * dx + dy * dy <= (k / 2) * (k / 2))
                return Argb(disabled ? RGB(140, 140, 140) : RGB(250, 250, 250));
            return InPill(x, fy, w, h) ? Argb(disabled ? RGB(60, 60, 64) : RGB(100, 104, 110)) : 0u;
        });
        const HBITMAP track = pill(RGB(0, 140, 230), 1);
        const HBITMAP knob = Draw(k, 2 * k, [=](int x, int y) {
            const int dx = x - k / 2, dy = y % k - k / 2;
            const bool disabled = y >= k;
            return dx * dx + dy * dy <= (k / 2) * (k / 2) - 1
                       ? Argb(disabled ? RGB(140, 140, 140) : RGB(250, 250, 250))
                       : 0u;
        });
        m_bitmaps.insert(m_bitmaps.end(), {off, track, knob});
        for (int i = 0; i < 4; ++i) {
            auto plain = std::make_unique<CButton>();
            const int x = 20 + i * 90;
            plain->Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{x, 90, x + w, 90 + h},
                          m_panel.get(), 1095 + static_cast<UINT>(i));
            auto button = std::make_unique<recorder::CRFSwitchButton>();
            // From here two objects refer to one window, the plain button that created it and the
            // switch that takes over its messages. Both are kept in the members for that reason.
            button->SubclassWindow(plain->GetSafeHwnd());
            button->SetImages(off, CSize(w, 2 * h), 2, 0, back, track, CSize(w, h), knob,
                              CSize(k, 2 * k), 2, 0);
            // The counter runs through the four looks in the order of the panel's text: 0 off, 1
            // on, 2 disabled off, 3 disabled on.
            button->SetEnabled(i < 2);
            button->SetState(i % 2 == 1 ? recorder::CRFSwitchButton::kStateOn
                                        : recorder::CRFSwitchButton::kStateOff);
            button->Invalidate();
            m_plainButtons.push_back(std::move(plain));
            m_switches.push_back(std::move(button));
        }
    }

    // Makes an empty preview in a grid of 180 x 150 cells; column 3, row 1 starts at (560, 290)
    // and still fits the 760 x 480 panel. The reference stays valid as more previews are added,
    // because the vector moves the owning pointers and not the objects.
    recorder::CRFTextPosWnd& Preview(int column, int row) {
        auto plain = std::make_unique<CStatic>();
        const int x = 20 + column * 180, y = 140 + row * 150;
        plain->Create(L"", WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{x, y, x + 160, y + 120},
                      m_panel.get());
        auto preview = std::make_unique<recorder::CRFTextPosWnd>();
        preview->SubclassWindow(plain->GetSafeHwnd());
        m_plainStatics.push_back(std::move(plain));
        m_previews.push_back(std::move(preview));
        return *m_previews.back();
    }

    void MakePreviews() {
        const CString picture(WritePicture(200, 100).c_str());
        LOGFONTW small{};
        // A negative height asks for the size of the characters, not of the line cell, so this is
        // 16 pixels of type.
        small.lfHeight = -16;
        small.lfWeight = 700;
        std::wcscpy(small.lfFaceName, L"Tahoma");
        recorder::CRFTextPosWnd& caption = Preview(0, 0);
        caption.SetFont(small);
        caption.SetText(L"Caption");
        caption.SetTextColor(0x00FF00);
        caption.SetPosition(1);
        recorder::CRFTextPosWnd& centre = Preview(1, 0);
        centre.SetText(L"Centre");
        centre.SetPosition(5);
        recorder::CRFTextPosWnd& stamp = Preview(2, 0);
        LOGFONTW stampFont = small;
        // Only the height differs; the weight and the face name come with the copy.
        stampFont.lfHeight = -11;
        stamp.SetFont(stampFont);
        stamp.SetText(L"2026-12-19 19:30:00");
        stamp.SetTransparent(TRUE);
        // Red and green both full in a COLORREF, which is yellow.
        stamp.SetTextColor(0x00FFFF);
        stamp.SetPosition(9);
        recorder::CRFTextPosWnd& mark = Preview(3, 0);
        mark.SetImageFile(picture);
        mark.SetPosition(3);
        recorder::CRFTextPosWnd& big = Preview(0, 1);
        big.SetImageFile(picture);
        big.SetSizePercent(50);
        big.SetPosition(7);
        recorder::CRFTextPosWnd& blended = Preview(1, 1);
        blended.SetMode(recorder::CRFTextPosWnd::kModeCentred);
        blended.SetImageFile(picture);
        blended.SetOpacity(50);
        recorder::CRFTextPosWnd& solid = Preview(2, 1);
        solid.SetMode(recorder::CRFTextPosWnd::kModeCentred);
        solid.SetImageFile(picture);
        Preview(3, 1); // nothing to show: the black fill alone
    }

    // Members are destroyed from the last to the first: each switch and preview goes before the
    // plain control that made its window, and all of them before the panel that is their parent.
    // Keep this order when adding members.
    std::unique_ptr<CPlainWnd> m_desktop, m_note, m_panel;
    std::vector<HBITMAP> m_bitmaps;
    std::vector<std::unique_ptr<CButton>> m_plainButtons;
    std::vector<std::unique_ptr<recorder::CRFSwitchButton>> m_switches;
    std::vector<std::unique_ptr<CStatic>> m_plainStatics;
    std::vector<std::unique_ptr<recorder::CRFTextPosWnd>> m_previews;
    std::unique_ptr<recorder::CRegionWnd> m_frame;
    std::unique_ptr<recorder::CMaskWnd> m_border;
};

} // namespace

int main(int argc, char** argv) {
    // The application object has to exist before AfxWinMain, which finds it through the framework
    // and runs its InitInstance.
    CRecorderGalleryApp app;
    return AfxWinMain(argc, argv);
}
