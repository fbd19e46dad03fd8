// The canvas view over a small scene with one layer selected under the move or the crop tool;
// with "drag" a press on the layer's body is held, so the alignment guides show:
//   tools/shot /tmp/tools.png --wait 3 -- build/bin/canvas_tool_gallery crop drag
#include "canvas/LayerDescription.h"
#include "canvas/LayerOutline.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFLayerView.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMultiLayerManager.h"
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
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Builds a small document and scene in memory, shows the scene in a layer view and puts one canvas
// tool to work on it. InitInstance goes in order of dependence: theme, picture factory and
// Direct2D, then the document and its layers, then the window, view, renderer and tool. The scene
// is the state they share: it takes its layers before the view exists, but its align points only
// after the canvas is centred, because they are in window coordinates. With "drag", a timer that
// fires once calls back into the app, which feeds the tool a press with no release.
constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 360;
constexpr UINT_PTR kPressTimer = 1;

// A picture clip of the gallery's document: an element with an image property.
class GalleryClip : public CTElement {
public:
    // The clip is not added to the document as a child; it reaches the scene through the layer
    // description that AddPicture fills.
    explicit GalleryClip(CTDocument* document) : CTElement(nullptr, document) {
        m_type = kElementImage;
        m_begin = CTimeStamp(0, 0);
        m_end = CTimeStamp(10, 0);
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    int IsMediaElement() const override { return 1; }
};

// A picture of one colour with a lighter band, so that its placement reads at a glance.
CDIBPtr MakePicture(int width, int height, UINT32 argb, UINT32 band) {
    CDIBPtr image = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    // The band covers the left third in stripes of 12 rows: rows 0 to 11 have it, 12 to 23 do not.
    // In a picture 240 wide it spans x 0 to 79. The cast to UINT32 holds because the picture was
    // asked for with 32 bits a pixel.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<UINT32*>(image->GetRow(y));
        for (int x = 0; x < width; ++x)
            row[x] = (y / 12) % 2 == 0 && x < width / 3 ? band : argb;
    }
    return image;
}

// Knows nothing of the tool: it only turns its timer into a call of onPress.
class CGalleryWnd : public CWnd {
public:
    std::function<void()> onPress;

protected:
    void OnTimer(UINT_PTR id) override {
        if (id != kPressTimer)
            return;
        // A window timer repeats until it is killed, so it is stopped before the callback and the
        // press happens once.
        KillTimer(kPressTimer);
        if (onPress)
            onPress();
    }
};

class CGalleryApp : public CWinApp {
public:
    CGalleryApp(int kind, bool drag)
        : CWinApp(L"canvas_tool_gallery"), m_kind(kind), m_drag(drag) {}

    BOOL InitInstance() override {
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        // Has to come before the first AddPicture, since MakePicture takes its bitmaps from this
        // factory.
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallD2DWindowPresenter();
        m_document.NewDocument();
        SetCurrentDocument(&m_document);
        m_document.GetCanvasSettings().width = kCanvasWidth;
        m_document.GetCanvasSettings().height = kCanvasHeight;
        m_document.GetCanvasSettings().backgroundColor = RGB(28, 44, 74);

        // The backdrop has the size of the canvas and sits at offset 0, 0. Its element is not
        // kept, because nothing below refers to it again.
        AddPicture(kCanvasWidth, kCanvasHeight, POINT{0, 0}, 0xFF2A3F5F, 0xFF324A6E);
        // The selected picture: centred across, its bottom on the other picture's bottom.
        m_selected = AddPicture(240, 135, POINT{200, 60}, 0xFFD9822B, 0xFFF0B070);
        m_other = AddPicture(160, 100, POINT{470, 60}, 0xFF2BA39A, 0xFF7AD6CE);
        // Needs the layer to be in the scene already, and has to precede SyncWithSelection, which
        // hands this selection to the tool.
        m_scene->SelectLayerOfElement(m_selected);

        m_window = std::make_unique<CGalleryWnd>();
        if (!m_window->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Canvas tool gallery",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 880, 560, nullptr,
                                nullptr))
            return FALSE;
        m_pMainWnd = m_window.get();
        CRect client;
        m_window->GetClientRect(&client);
        m_view = std::make_shared<CRFLayerView>();
        if (!m_view->CreateView(m_window.get(), WS_CHILD | WS_VISIBLE, client, 59648))
            return FALSE;
        m_renderer = std::make_shared<CRFLayerRenderer>();
        m_renderer->SetScene(m_scene);
        m_view->SetRenderer(m_renderer);
        m_view->SetZoom(10000);

        m_tool = MakeCanvasTool(m_kind);
        // The view gets a plain pointer while m_tool keeps ownership, so the view must be told to
        // drop the tool before it is freed.
        m_view->SetTool(m_tool.get());
        m_tool->Attach(m_view.get());
        // Zoom and centring come before StoreAlignPoints: the points it stores are window
        // coordinates and would be stale after a later change of either.
        m_view->CenterCanvas();
        // The layer offsets count up from the display area's bottom: 360 - 60 - 100 = 200.
        StoreAlignPoints(m_other, RECT{470, 200, 630, 300});
        const LayerAddress other = m_scene->FindLayerOfElement(m_other);
        // The tool may align to two things, the other picture's layer and the view itself.
        m_tool->SetAlignees({m_scene->GetLayerAt(other), m_view});
        m_tool->SyncWithSelection();

        m_window->onPress = [this] { PressOnBody(); };
        m_window->ShowWindow(SW_SHOW);
        m_window->UpdateWindow();
        // The timer message arrives only once the message loop runs, so the press comes after
        // InitInstance has returned.
        if (m_drag)
            m_window->SetTimer(kPressTimer, 500, nullptr);
        return TRUE;
    }

    int ExitInstance() override {
        // The view is still null if the window could not be made. Otherwise it lets go of the tool
        // first, as the next step destroys it.
        if (m_view)
            m_view->SetTool(nullptr);
        m_tool.reset();
        SetCurrentDocument(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    // Returns the element because the callers find the layer again by it, not by an index.
    std::shared_ptr<CTElement> AddPicture(int width, int height, POINT offset, UINT32 argb,
                                          UINT32 band) {
        auto clip = std::make_shared<GalleryClip>(&m_document);
        LayerDescription d;
        d.kind = kLayerKindImage;
        d.image = MakePicture(width, height, argb, band);
        d.element = clip;
        d.offset = offset;
        m_scene->AddLayer(d, -1, 0);
        return clip;
    }

    // The other picture's snapping points, from its rectangle on the canvas.
    void StoreAlignPoints(const std::shared_ptr<CTElement>& element, const RECT& canvas) {
        // The corners run clockwise from the top left.
        const D2D1_POINT_2F corners[4] = {
            m_view->CanvasToWindowF({float(canvas.left), float(canvas.top)}),
            m_view->CanvasToWindowF({float(canvas.right), float(canvas.top)}),
            m_view->CanvasToWindowF({float(canvas.right), float(canvas.bottom)}),
            m_view->CanvasToWindowF({float(canvas.left), float(canvas.bottom)})};
        m_scene->SetLayerAlignPoints(m_scene->FindLayerOfElement(element),
                                     OutlineAlignPoints(corners));
    }

    // Holds the button down on the selected picture's body, off its centre marker.
    void PressOnBody() {
        const D2D1_POINT_2F at = m_view->CanvasToWindowF({260.0f, 150.0f});
        POINT screen{static_cast<LONG>(at.x), static_cast<LONG>(at.y)};
        // Copied before ClientToScreen overwrites the same point: the tool wants client
        // coordinates, SetCursorPos wants screen ones.
        const CPoint client(screen);
        ::ClientToScreen(m_view->GetSafeHwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
        // The tool is called directly, in the order a real mouse would cause: cursor, press, move.
        // No button-up follows, so whatever the press starts stays open.
        m_tool->OnSetCursor(m_view.get(), HTCLIENT, WM_MOUSEMOVE);
        m_tool->OnLButtonDown(MK_LBUTTON, client);
        m_tool->OnMouseMove(MK_LBUTTON, client);
        m_view->Invalidate(FALSE);
    }

    int m_kind;
    bool m_drag;
    // Members are destroyed in reverse order, so the document outlives the scene, view and
    // elements below it; each clip was given a pointer to it.
    CTDocument m_document;
    std::shared_ptr<CRFMultiLayerManager> m_scene = MakeSharedMultiLayerManager();
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    std::shared_ptr<CRFLayerView> m_view;
    std::unique_ptr<CRFLayerViewTool> m_tool;
    std::unique_ptr<CGalleryWnd> m_window;
    std::shared_ptr<CTElement> m_selected;
    std::shared_ptr<CTElement> m_other;
};

} // namespace

int main(int argc, char** argv) {
    const bool crop = argc > 1 && std::strcmp(argv[1], "crop") == 0;
    // Looked for only as the second argument, so a tool name has to come first: "drag" alone gives
    // the move tool without a press.
    const bool drag = argc > 2 && std::strcmp(argv[2], "drag") == 0;
    CGalleryApp app(crop ? CRFLayerViewTool::kCropTool : CRFLayerViewTool::kMoveTool, drag);
    return AfxWinMain(argc, argv);
}
