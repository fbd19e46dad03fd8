// media_gallery [dpi]: the media bin's items of each kind drawn as thumbnail cells (loaded,
// selected, hovered, missing, unsupported) and list rows, two drag images with their count
// badges, and the three details dialogs beside them: a video without sound whose bit rate is
// below one kbps, a six-channel sound file and a 48-bit still. The facts are set as a probe
// would give them, so nothing needs a real file but the one the dialogs name.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/MediaInfo.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "library/MediaDetailsDialogs.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A picture with a sky, a sun and a field, as a first frame might look.
CDIBPtr Landscape(int width, int height) {
    // Landscape is called before any window exists, so it sets up the factory itself;
    // GetDIBFactory on the next line depends on that having been done.
    CreateDIBFactory();
    CDIBPtr picture = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y) {
        // The row number is widened to std::size_t first, so the offset is not worked out in int.
        // Going by the stride rather than width * 4 keeps rows right if they are padded.
        BYTE* row = picture->GetBits() + static_cast<std::size_t>(y) * picture->GetStride();
        // For a height of 68, y = 0 gives top = 67, the lowest line of the picture; the field, sun
        // and sky tests all work on top.
        const int top = height - 1 - y; // rows are stored bottom-up
        for (int x = 0; x < width; ++x) {
            const bool field = top > height * 2 / 3;
            const int dx = x - width * 3 / 4, dy = top - height / 4;
            const bool sun = dx * dx + dy * dy < (height / 8) * (height / 8);
            // The sky loses one step of blue per line going down. That fits a byte while the sky
            // is no more than 220 lines high, so keep these pictures thumbnail sized.
            const COLORREF c = sun     ? RGB(250, 210, 60)
                               : field ? RGB(60, 140, 60)
                                       : RGB(90, 150, 220 - top);
            // A 32-bit pixel is stored as blue, green, red, alpha, the reverse of the order in
            // RGB(); 255 makes it opaque.
            row[4 * x] = GetBValue(c);
            row[4 * x + 1] = GetGValue(c);
            row[4 * x + 2] = GetRValue(c);
            row[4 * x + 3] = 255;
        }
    }
    return picture;
}

// The items side by side: a row of cells, a column of list rows, two drag images.
class CItemsWnd : public CWnd {
public:
    // Must be filled before the window is created, and with at least two entries, because OnPaint
    // takes items[0] and items[1] for the drag images without checking.
    std::vector<std::shared_ptr<CMediaInfo>> items;

protected:
    // Each paint lays the items out afresh and then lets them draw themselves from the rectangles
    // stored in them, so no layout is kept between paints.
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, CUITheme::GetColor040());
        const int cellW = CDpiScale::ScaleXByStep(128), cellH = CDpiScale::ScaleYByStep(90);
        const int gap = CDpiScale::ScaleXByStep(12);
        for (size_t i = 0; i < items.size(); ++i) {
            CMediaInfo& item = *items[i];
            const int left = gap + int(i) * (cellW + gap);
            // The last argument is counted from below the row of cells, and Layout takes that
            // height off again. With a gap of 12 and cells 90 high, item 2 passes 12 + 90 + 12 +
            // 60 = 174, and its row ends up at 174 - 90 - 12 = 72.
            Layout(item, left, gap, cellW, cellH,
                   gap + cellH + gap + int(i) * CDpiScale::ScaleYByStep(30));
            item.DrawThumbnailItem(dc, 0);
            item.DrawListItem(dc, 0);
        }
        // The drag images, each drawn at its own origin.
        const int dragTop =
            gap + cellH + gap + int(items.size()) * CDpiScale::ScaleYByStep(30) + gap;
        // These come after the loop because DrawDrag takes its size from the rectangles Layout has
        // just stored. The counts 3 and 1200 show a short and a long badge.
        DrawDrag(dc, *items[0], TRUE, 3, gap, dragTop);
        DrawDrag(dc, *items[1], FALSE, 1200, gap + cellW + gap, dragTop);
    }

private:
    // Fills in the rectangles a media item draws from, for both its cell and its list row, so the
    // items can be drawn without a media bin window. It must run before any of the item's draw
    // calls.
    static void Layout(CMediaInfo& item, int left, int top, int w, int h, int rowTop) {
        item.m_cellRect = CRect(left, top, left + w, top + h);
        item.m_pictureRect = CRect(left, top, left + w, top + h - CDpiScale::ScaleYByStep(20));
        const int icon = CDpiScale::ScaleXByStep(16);
        const int below = item.m_pictureRect.bottom + CDpiScale::ScaleYByStep(2);
        // The icon sits in the 20-unit strip under the picture. For a cell at 12, 12 of 128 by 90,
        // the picture ends at 82, the icon covers 16, 85 to 32, 101 and the label starts at x =
        // 36.
        item.m_thumbIconRect = CRect(left + CDpiScale::ScaleXByStep(4), below + 1,
                                     left + CDpiScale::ScaleXByStep(4) + icon, below + 1 + icon);
        item.m_thumbLabelRect = CRect(item.m_thumbIconRect.right + CDpiScale::ScaleXByStep(4),
                                      below, left + w, top + h);
        item.m_thumbScreenRect = item.m_cellRect;
        const int rowH = CDpiScale::ScaleYByStep(30);
        // The list starts to the right of six cells: 12 + 6 * (128 + 12) = 852, while the sixth
        // cell ends at 840. The 6 is the number of items InitInstance makes, so change both
        // together.
        const int rowLeft = CDpiScale::ScaleXByStep(12) + 6 * (w + CDpiScale::ScaleXByStep(12));
        item.m_rowRect = CRect(rowLeft, rowTop - h - top, rowLeft + CDpiScale::ScaleXByStep(300),
                               rowTop - h - top + rowH);
        item.m_drawnRowRect = item.m_rowRect;
        // Centres the icon in the row's height: (30 - 16) / 2 leaves 7 above and 7 below.
        item.m_listIconRect =
            CRect(rowLeft + CDpiScale::ScaleXByStep(12), item.m_rowRect.top + (rowH - icon) / 2,
                  rowLeft + CDpiScale::ScaleXByStep(12) + icon,
                  item.m_rowRect.top + (rowH - icon) / 2 + icon);
        item.m_listLabelRect =
            CRect(item.m_listIconRect.right + CDpiScale::ScaleXByStep(8), item.m_rowRect.top,
                  item.m_rowRect.right, item.m_rowRect.bottom);
    }
    // Draws one drag image into a bitmap of its own and copies it to x, y, since the item draws it
    // from the origin. A single image has the size of the cell, otherwise that of the list row. If
    // the bitmap can't be made, this image is left out and the paint goes on.
    static void DrawDrag(CDC& dc, CMediaInfo& item, BOOL single, int count, int x, int y) {
        const CRect& shape = single ? item.m_cellRect : item.m_rowRect;
        CDC picture;
        CBitmap bitmap;
        if (!picture.CreateCompatibleDC(&dc) ||
            !bitmap.CreateCompatibleBitmap(&dc, shape.Width(), shape.Height()))
            return;
        CBitmap* previous = picture.SelectObject(&bitmap);
        item.DrawDragImage(&picture, single, count);
        dc.BitBlt(x, y, shape.Width(), shape.Height(), &picture, 0, 0, SRCCOPY);
        // The bitmap is declared after the DC and so destroyed before it; it has to be deselected
        // first.
        picture.SelectObject(previous);
    }
};

// Builds six media items from made-up facts, shows them in a CItemsWnd and opens three details
// dialogs under it, on the same item objects.
class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(int dpi) : CWinApp(L"media_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // The DPI comes first because every size below, the thumbnails included, is scaled by it;
        // the theme is ready before any window paints.
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        const std::string file = "/tmp/media_gallery_holiday.mp4";
        // The stream is a temporary, closed at the end of the statement, so all 123456 bytes are
        // on disk before RefreshFileState looks at the file.
        std::ofstream(file, std::ios::binary) << std::string(123456, 'x');
        const CString path(file.c_str());

        auto video = std::make_shared<CVideoInfo>(path);
        // The qualified name calls the base class's version directly, passing over any override in
        // CVideoInfo; the media facts come from TakeProbeResult instead.
        video->CMediaInfo::RefreshFileState();
        CMediaProbeResult facts;
        facts.duration = 83.4;
        facts.width = 1920;
        facts.height = 1080;
        facts.frameRate = 29.97;
        facts.bitRate = 999;
        facts.format = L"h264";
        // Keeps the shape of the 1920 x 1080 frame: 120 * 9 / 16 is 67.5, rounded up to 68. The
        // still's 93 x 70 does the same for 4000 x 3000.
        facts.thumbnail = Landscape(CDpiScale::ScaleXByStep(120), CDpiScale::ScaleYByStep(68));
        video->TakeProbeResult(facts);
        std::ofstream("/tmp/Beach sunset.png", std::ios::binary) << std::string(2345678, 'x');
        auto selected = std::make_shared<CImageInfo>(CString(L"/tmp/Beach sunset.png"));
        selected->CMediaInfo::RefreshFileState();
        CMediaProbeResult still;
        still.width = 4000;
        still.height = 3000;
        still.bitDepth = 48;
        still.format = ImageFormatText(selected->GetPath());
        still.thumbnail = Landscape(CDpiScale::ScaleXByStep(93), CDpiScale::ScaleYByStep(70));
        selected->TakeProbeResult(still);
        selected->m_selected = 1;
        // The sound item shares the video's file, so it too has a real file behind it.
        auto hovered = std::make_shared<CAudioInfo>(path);
        hovered->CMediaInfo::RefreshFileState();
        CMediaProbeResult sound;
        sound.duration = 200.0;
        // The values go in by position, so their order must follow the members of the struct. The
        // length is the same 200 seconds as the duration above.
        sound.sound = {200.0, 44100, 320000, 6, L"ac3"};
        hovered->TakeProbeResult(sound);
        hovered->m_hover = 1;
        auto missing = std::make_shared<CVideoInfo>(CString(L"/tmp/gone away.mp4"));
        // The last three items get a load state and the probed mark but no probe result, so they
        // have neither facts nor a thumbnail.
        missing->SetLoadState(MediaLoadState::Missing);
        missing->SetProbed(1);
        auto unsupported = std::make_shared<CImageInfo>(CString(L"/tmp/broken.png"));
        unsupported->SetLoadState(MediaLoadState::Unsupported);
        unsupported->SetProbed(1);
        auto unreadable = std::make_shared<CAudioInfo>(CString(L"/tmp/locked.wav"));
        unreadable->SetLoadState(MediaLoadState::Unreadable);
        unreadable->SetProbed(1);
        // The order matters: it is the order on screen, and OnPaint uses the first as the single
        // drag image and the second as the row-shaped one.
        m_items = {video, selected, hovered, missing, unsupported, unreadable};

        m_view = std::make_unique<CItemsWnd>();
        m_view->items = m_items;
        const int gap = CDpiScale::ScaleX(10);
        if (!m_view->CreateEx(
                0, AfxRegisterWndClass(0), L"Media items", WS_POPUP | WS_VISIBLE,
                CRect(gap, gap, gap + CDpiScale::ScaleX(1180), gap + CDpiScale::ScaleY(420)),
                nullptr, 0))
            return FALSE;
        m_pMainWnd = m_view.get();

        m_videoDlg = std::make_unique<CVideoDetailsDialog>();
        // The dialogs get plain pointers; m_items shares ownership of the items and keeps them
        // alive as long as the app.
        m_videoDlg->SetMediaInfo(video.get());
        m_audioDlg = std::make_unique<CAudioDetailsDialog>();
        m_audioDlg->SetMediaInfo(hovered.get());
        m_imageDlg = std::make_unique<CImageDetailsDialog>();
        m_imageDlg->SetMediaInfo(selected.get());
        // The items window ends at gap + 420, so the dialogs start 10 units below it.
        const int top = gap + CDpiScale::ScaleY(430);
        int left = gap;
        for (CMediaDetailsDialogBase* dialog :
             {static_cast<CMediaDetailsDialogBase*>(m_videoDlg.get()),
              static_cast<CMediaDetailsDialogBase*>(m_audioDlg.get()),
              static_cast<CMediaDetailsDialogBase*>(m_imageDlg.get())}) {
            // IDD belongs to each class and can't be had through the base pointer, so the template
            // is picked by comparing addresses.
            const UINT id = dialog == m_videoDlg.get()   ? CVideoDetailsDialog::IDD
                            : dialog == m_audioDlg.get() ? CAudioDetailsDialog::IDD
                                                         : CImageDetailsDialog::IDD;
            // A dialog that can't be created is skipped without moving left, so the next one takes
            // its place.
            if (!dialog->Create(id, nullptr))
                continue;
            dialog->SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            dialog->ShowWindow(SW_SHOWNOACTIVATE);
            // The width is known only once the dialog exists, so the next left edge is taken from
            // the placed window.
            CRect placed;
            dialog->GetWindowRect(&placed);
            left = placed.right + gap;
        }
        return TRUE;
    }

private:
    int m_dpi;
    // Declared before the window and the dialogs, so these are destroyed first, while the items
    // still exist.
    std::vector<std::shared_ptr<CMediaInfo>> m_items;
    std::unique_ptr<CItemsWnd> m_view;
    std::unique_ptr<CVideoDetailsDialog> m_videoDlg;
    std::unique_ptr<CAudioDetailsDialog> m_audioDlg;
    std::unique_ptr<CImageDetailsDialog> m_imageDlg;
};

} // namespace

int main(int argc, char** argv) {
    CGalleryApp app(argc > 1 ? std::atoi(argv[1]) : 96);
    return AfxWinMain(argc, argv);
}
