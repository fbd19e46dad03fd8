// canvas_gallery [dpi]: the canvas pane showing a 1000 x 600 display area at fit zoom with three
// picture layers (one reaching past the area's edge, so the dimmed margin shows it faintly, one
// selected), and the display-area dialog beside it on a locked custom size. The settings live in
// a registry of their own under the temporary folder, so the user's are never touched.
#include "canvas/CanvasWnd.h"
#include "canvas/DimensionSettingsDlg.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "canvas/RFLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "settings/Options.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// A clip that carries an image property, so that its layer is placed as the editor places it.
class GalleryClip : public CTElement {
public:
    // An image clip from 0 to 10 s. The property controller is given a pointer back to the clip
    // that owns it, and AddLayers later asks it for the image property.
    explicit GalleryClip(CTDocument* document) : CTElement(nullptr, document) {
        m_type = kElementImage;
        m_begin = CTimeStamp(0, 0);
        m_end = CTimeStamp(10, 0);
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    int IsMediaElement() const override { return 1; }
};

// A picture with a diagonal gradient between two colours (0xRRGGBB).
CDIBPtr Gradient(int width, int height, UINT32 from, UINT32 to) {
    // Needs the factory from CreateDIBFactory, so InitInstance creates that before AddLayers runs.
    CDIBPtr image = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<UINT32*>(image->GetRow(y));
        for (int x = 0; x < width; ++x) {
            // The mean of the way across and the way down, each from 0 to 255. In a 5 x 3 picture
            // the middle pixel (2, 1) gives (127 + 127) / 2 = 127, and the last one 255. The max
            // keeps a picture one pixel wide or high from dividing by zero.
            const int t =
                (x * 255 / std::max(width - 1, 1) + y * 255 / std::max(height - 1, 1)) / 2;
            // Starts fully opaque; the loop then adds blue, green and red at shifts 0, 8 and 16.
            UINT32 pixel = 0xFF000000;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int a = int((from >> shift) & 0xFF);
                const int b = int((to >> shift) & 0xFF);
                // Signed arithmetic, so that a channel may also fall from one colour to the other.
                // For red from 0xC0 to 0xF5 at t = 127: 192 + 53 * 127 / 255 = 218.
                pixel |= UINT32(a + (b - a) * t / 255) << shift;
            }
            row[x] = pixel;
        }
    }
    return image;
}

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(int dpi) : CWinApp(L"canvas_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(kProductKey);
        // Registered as a raw pointer while m_options keeps the ownership; ExitInstance clears it
        // before the options are freed.
        SetOptions(m_options.get());
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallD2DWindowPresenter();

        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());
        // A reference into the document, so these lines change its settings in place. They come
        // before the pane and the dialog are created, so that both start from the finished values.
        CCanvasDimensionSettings& canvas = m_document->GetCanvasSettings();
        canvas.width = 1000;
        canvas.height = 600;
        canvas.backgroundColor = RGB(24, 40, 72);
        canvas.fitChecked = 1;
        canvas.lockRatio = 1;

        const int gap = CDpiScale::ScaleX(20);
        m_frame = std::make_unique<CWnd>();
        // A popup without borders, so its client area is the full 900 x 540 that the pane fills.
        // The sides are in the ratio 5 : 3, like the 1000 x 600 display area. These sizes are
        // plain pixels; the gap alone follows the DPI.
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(0), L"Canvas", WS_POPUP | WS_VISIBLE,
                               CRect(gap, gap, gap + 900, gap + 540), nullptr, 0))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_pane = std::make_unique<CCanvasWnd>();
        if (!m_pane->Create(L"RFCanvasPane", m_frame.get(), CRect(0, 0, 900, 540), 1999,
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
            return FALSE;
        // Needs the pane's preview controller for the scene and the document for the clips, hence
        // its place after both.
        AddLayers();
        m_pane->SetTool(0);
        // The canvas size was written straight into the settings, so the pane is told of it here,
        // once its layers are in.
        m_pane->OnDisplayAreaChanged();

        m_dialog =
            std::make_unique<CDimensionSettingsDlg>(nullptr, m_document->GetSharedCanvasSettings());
        if (!m_dialog->Create(CDimensionSettingsDlg::IDD, nullptr))
            return FALSE;
        // To the right of the frame: with a gap of 20, at x = 20 + 900 + 20 = 940. The zero sizes
        // are ignored because of SWP_NOSIZE.
        m_dialog->SetWindowPos(nullptr, gap + 900 + gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_dialog->ShowWindow(SW_SHOW);
        return TRUE;
    }

    // Takes things down against the order of their making: dialog, pane, frame, document, options.
    // Each global pointer is cleared before its object is freed. This also copes with a start that
    // failed halfway, as resetting an empty pointer does nothing.
    int ExitInstance() override {
        m_dialog.reset();
        // The controller is shut down while its pane still exists; the pane may be missing if the
        // frame could not be created.
        if (m_pane && m_pane->GetPreviewController())
            m_pane->GetPreviewController()->Shutdown();
        m_pane.reset();
        SetPreviewPlayer(nullptr);
        m_frame.reset();
        SetCurrentDocument(nullptr);
        m_document.reset();
        SetOptions(nullptr);
        m_options.reset();
        return CWinApp::ExitInstance();
    }

private:
    void AddLayers() {
        const std::shared_ptr<CRFMultiLayerManager> scene =
            m_pane->GetPreviewController()->GetScene();
        // The first picture is wider than the 1000-unit area. As y counts upwards, its -80 puts it
        // below the centre, while 90 and 40 lift the other two above it.
        const struct {
            int w, h;
            POINT offset;
            UINT32 from, to;
        } layers[] = {
            // Moved by the transform (display-area units, y upwards) from the centred layout.
            {1300, 320, POINT{-60, -80}, 0x1F4E79, 0x58A6D8},
            {360, 260, POINT{-230, 90}, 0xC0392B, 0xF5B041},
            {300, 300, POINT{250, 40}, 0x1E8449, 0xA9DFBF},
        };
        int group = 0;
        for (const auto& layer : layers) {
            auto clip = std::make_shared<GalleryClip>(m_document.get());
            // Added in table order, so an index into m_clips is also the row of the table.
            m_clips.push_back(clip);
            LayerDescription d;
            d.kind = kLayerKindImage;
            d.image = Gradient(layer.w, layer.h, layer.from, layer.to);
            d.offset = layer.offset;
            d.element = clip;
            // Each picture gets a group of its own: 0, 1 and 2.
            scene->AddLayer(d, group++, 0);
            if (const std::shared_ptr<CImageProperty> image =
                    clip->GetPropertyController()->GetImageProperty()) {
                // The same offset as in the layer description. Keep the two equal, so that the
                // clip's property and its layer agree on the position.
                image->m_transform.xoffset = float(layer.offset.x);
                image->m_transform.yoffset = float(layer.offset.y);
            }
        }
        // Row 1 of the table, the 360 x 260 picture. Selected after the loop, when its layer is
        // certain to have been added.
        scene->SelectLayerOfElement(m_clips[1]);
    }

    int m_dpi;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CTDocument> m_document;
    std::unique_ptr<CWnd> m_frame;
    std::unique_ptr<CCanvasWnd> m_pane;
    std::unique_ptr<CDimensionSettingsDlg> m_dialog;
    // Shares ownership of the clips, and lets AddLayers pick the one to select.
    std::vector<std::shared_ptr<GalleryClip>> m_clips;
};

} // namespace

int main(int argc, char** argv) {
    // The process id in the name keeps two galleries running at once from sharing a registry. The
    // path is put in the environment before the app object exists, so that it is in place when
    // InitInstance makes the options.
    const std::string registry = "/tmp/canvas_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CGalleryApp app(dpi > 0 ? dpi : 96);
    // The result is held back so that the registry file can be deleted first; by then ExitInstance
    // has released the options.
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
