/*
 * Joins the pane's window events and the document's notifications to a preview controller and a
 * child view. Creation makes the controller, then the view, attaches them and publishes the pane
 * for GetCanvasPane. Size and settings changes end in ApplyZoom, while tool and selection changes
 * go to the controller first and then to the view or its tool. Either pointer may be null, so the
 * handlers test before use. The zoom choice lives in the shared dimension settings, not in the
 * pane.
 */
#include "canvas/CanvasWnd.h"

#include "canvas/RFEditablePreviewWnd.h"
#include "canvas/RFLayerViewTool.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/TDocument.h"
#include "editing/AppShellServices.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"

#include <algorithm>

namespace {

// A 10-pixel margin on every side when the display area is fitted.
constexpr int kFitMargin = 20;
// Handled like the caption restyle.
constexpr int kNotifyCaptionsRestyledToo = 16;

// Set at the end of OnCreate and cleared only by the pane it points to, so tearing down an older
// pane does not unregister a newer one.
CCanvasWnd* g_canvasPane = nullptr;

// Gives a copy, or defaults when there are no shared settings. Changing the result changes nothing
// elsewhere; ApplyZoom writes through the shared pointer for that reason.
CCanvasDimensionSettings CurrentSettings() {
    if (const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting())
        return *settings;
    return CCanvasDimensionSettings{};
}

// Null for an object that is not an element, as well as for a null object.
std::shared_ptr<CTElement> ElementOf(const std::shared_ptr<CTObject>& object) {
    return std::dynamic_pointer_cast<CTElement>(object);
}

} // namespace

CCanvasWnd* GetCanvasPane() {
    return g_canvasPane;
}

CCanvasWnd::CCanvasWnd() = default;

// Clears the global again in case OnDestroy never ran, then destroys the view's window while the
// controller still exists.
CCanvasWnd::~CCanvasWnd() {
    if (g_canvasPane == this)
        g_canvasPane = nullptr;
    if (m_view && m_view->GetSafeHwnd())
        m_view->DestroyWindow();
    m_controller.reset();
    m_view.reset();
}

std::shared_ptr<CRFEditablePreviewController> CCanvasWnd::GetPreviewController() const {
    return m_controller;
}

std::shared_ptr<CRFEditablePreviewController> CCanvasWnd::MakeController() {
    return MakeSharedPreviewController();
}

// A view that cannot be created is logged and dropped, yet the pane still opens; the other methods
// therefore have to work with a null m_view.
int CCanvasWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CCustomWnd::OnCreate(cs) == -1)
        return -1;
    m_controller = MakeController();
    SetPreviewPlayer(m_controller);
    if (!m_view) {
        m_view = std::make_shared<CRFEditablePreviewWnd>();
        if (!m_view->CreateView(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER,
                                CRect(0, 0, 0, 0), kCanvasViewId)) {
            LogError("canvas", "the canvas view could not be created");
            m_view.reset();
        } else {
            m_view->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
        }
    }
    if (m_controller)
        m_controller->Attach(m_view);
    g_canvasPane = this;
    return 0;
}

void CCanvasWnd::OnDestroy() {
    if (g_canvasPane == this)
        g_canvasPane = nullptr;
    CCustomWnd::OnDestroy();
}

void CCanvasWnd::ShowZoomText(const CString& text, bool fitChecked) {
    if (IAppShellServices* shell = GetAppShellServices()) {
        shell->CheckCanvasFitMenuItem(fitChecked);
        shell->SetTitleBarZoomText(text);
    }
}

CString CCanvasWnd::GetZoomText() const {
    const double num = m_view ? m_view->GetZoomNumerator() : 10000;
    const double den = m_view ? m_view->GetZoomDenominator() : 10000;
    CString text;
    // Half scale, 5000 over 10000, reads "50.0%"; a zero denominator gives "0.0%" instead of a
    // division by zero.
    text.Format(L"%.1lf", den != 0 ? num / den * 100.0 : 0.0);
    return text + L"%";
}

void CCanvasWnd::OnSize(UINT type, int cx, int cy) {
    CCustomWnd::OnSize(type, cx, cy);
    if (!m_view)
        return;
    m_view->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Only the fitted zoom depends on the pane's size. It is applied before the text is read back
    // from the view, and before the layout runs.
    if (CurrentSettings().fitChecked) {
        ApplyZoom(false);
        ShowZoomText(GetZoomText(), true);
    }
    if (m_controller)
        m_controller->LayoutView();
}

// Zoom is counted in ten-thousandths. A client area of 820 x 620 leaves 800 x 600 after the
// margin; a 1600 x 900 display area then gives min(0.5, 0.667), so zoom 5000. Fitting only
// shrinks: a smaller display area stays at 10000.
void CCanvasWnd::ApplyZoom(bool resetPan) {
    if (!m_view)
        return;
    const std::shared_ptr<CCanvasDimensionSettings> shared = GetCanvasScaleSetting();
    CCanvasDimensionSettings settings = shared ? *shared : CCanvasDimensionSettings{};
    int zoom = 0;
    if (settings.fitChecked) {
        CRect client;
        GetClientRect(&client);
        const int mw = std::max(0, client.Width() - kFitMargin);
        const int mh = std::max(0, client.Height() - kFitMargin);
        const int w = std::max(settings.width, 1);
        const int h = std::max(settings.height, 1);
        const float f = std::min(float(mw) / float(w), float(mh) / float(h));
        zoom = f < 1.0f ? static_cast<int>(f * 10000.0f) : 10000;
        // The fitted level goes back to the shared settings as a whole percentage, 50 in the
        // example above.
        if (shared)
            shared->secondFlag = static_cast<int>(std::min(f, 1.0f) * 100.0f);
    } else {
        // The stored level is a percentage: 75 becomes 7500, and zero or less falls back to 10000.
        const double d = settings.scaleValue / 100.0;
        zoom = d > 0 ? static_cast<int>(d * 10000.0) : 10000;
    }
    // A pane no larger than the margin fits to 0; the view then keeps its earlier zoom.
    if (zoom > 0)
        m_view->SetZoom(zoom);
    if (resetPan) {
        m_view->SetPan(CPoint(0, 0));
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

// Layers are refreshed before the tool syncs with them, and the zoom is set before the canvas is
// centred and the title text is read from the view.
void CCanvasWnd::OnDisplayAreaChanged() {
    if (m_controller)
        m_controller->RefreshLayers();
    if (m_view && m_view->GetTool()) {
        m_view->GetTool()->SyncWithSelection();
        if (m_controller)
            m_controller->RefreshToolAlignees();
    }
    ApplyZoom(false);
    if (m_view)
        m_view->CenterCanvas();
    const CCanvasDimensionSettings settings = CurrentSettings();
    if (settings.fitChecked)
        ShowZoomText(GetZoomText(), true);
    else
        ShowZoomText(settings.scaleText, false);
    // The qualified calls pick CWnd's own Invalidate, whatever a derived class declares under that
    // name.
    CWnd::Invalidate(FALSE);
    if (m_view)
        m_view->CWnd::Invalidate(FALSE);
}

void CCanvasWnd::SetTool(int kind) {
    if (m_controller)
        m_controller->SetTool(kind);
    if (m_view) {
        m_view->SetPanMode(0);
        m_view->CWnd::Invalidate(TRUE);
        // Play state 1 counts as stopped; without a controller nothing can be playing, so the tool
        // is enabled as well.
        if (!m_controller || m_controller->m_playState == 1)
            m_view->SetToolEnabled(1);
    }
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyCanvasToolChanged();
}

// The controller selects the layer first, so that the tool syncs with the new selection. A null
// element is passed on too. The redraw is immediate, not queued.
void CCanvasWnd::OnCaptionEditStart(const std::shared_ptr<CTElement>& element) {
    if (m_controller)
        m_controller->SelectElementLayer(element);
    if (m_view && m_view->GetTool()) {
        m_view->GetTool()->SyncWithSelection();
        m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (m_controller)
            m_controller->RefreshToolAlignees();
    }
}

// Selects no layer itself, unlike OnCaptionEditStart: it only brings the tool and its alignees
// into line, and queues the repaint.
void CCanvasWnd::OnViewSelectionChanged() {
    if (!m_view || !m_view->GetTool())
        return;
    m_view->GetTool()->SyncWithSelection();
    m_view->CWnd::Invalidate(FALSE);
    if (m_controller)
        m_controller->RefreshToolAlignees();
}

int CCanvasWnd::Notify(CObservable* source, CObserverNotificationData* data) {
    // Ignoring its own notifications keeps the pane from reacting to changes it announced itself.
    if (!data || data->origin == static_cast<void*>(this))
        return 0;
    const auto refreshListed = [this, data] {
        if (m_controller)
            for (const std::shared_ptr<CTObject>& object : data->objects)
                if (const std::shared_ptr<CTElement> element = ElementOf(object))
                    m_controller->RefreshElementLayer(element);
    };
    const auto repaint = [this] {
        CWnd::Invalidate(TRUE);
        if (m_view)
            m_view->CWnd::Invalidate(TRUE);
    };
    switch (data->kind) {
    // Uses only the first listed object, whereas the style kinds below refresh every listed
    // element.
    case kNotifyCaptionTextChanged:
        if (!data->objects.empty() && m_controller)
            if (const std::shared_ptr<CTElement> element = ElementOf(data->objects.front()))
                m_controller->RefreshElementLayer(element);
        repaint();
        break;
    case kNotifyPropertiesChanged:
        repaint();
        break;
    case kNotifyCaptionStyleChanged:
    case kNotifyCaptionsRestyledToo:
        refreshListed();
        repaint();
        break;
    case kNotifyImagePropertyChanged:
    case kNotifyImageBlendChanged:
        if (m_view) {
            CRFLayerViewTool* tool = m_view->GetTool();
            // A tool that caused the change is not told about it again, so its own edit does not
            // come back to it.
            if (tool && data->origin != static_cast<void*>(tool) &&
                (tool->GetKind() == CRFLayerViewTool::kMoveTool ||
                 tool->GetKind() == CRFLayerViewTool::kCropTool)) {
                tool->OnDocumentNotify(source, data);
                m_view->CWnd::Invalidate(TRUE);
            }
        }
        break;
    case kNotifySelectionChanged:
        // Anything but exactly one selected object is passed on as null, as is a single object
        // that is not an element.
        OnCaptionEditStart(data->objects.size() == 1 ? ElementOf(data->objects.front()) : nullptr);
        break;
    default:
        break;
    }
    return 0;
}

// TRUE tells Windows that the background is done, so no default erase follows.
BOOL CCanvasWnd::OnEraseBkgnd(CDC* dc) {
    if (dc) {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, CUITheme::GetColor021());
    }
    return TRUE;
}

void CCanvasWnd::OnClose() {
    if (m_view && GetPreviewPlayer() && m_controller)
        m_controller->Shutdown();
    CCustomWnd::OnClose();
}

void CCanvasWnd::OnKeyDown(UINT key, UINT repeatCount, UINT flags) {
    if (m_view)
        m_view->OnKeyDown(key, repeatCount, flags);
}

void CCanvasWnd::OnKeyUp(UINT key, UINT repeatCount, UINT flags) {
    if (m_view)
        m_view->OnKeyUp(key, repeatCount, flags);
}

LRESULT CCanvasWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgCanvasSelectionChanged:
        OnViewSelectionChanged();
        return 0;
    case kMsgCanvasRelayout:
        if (m_controller)
            m_controller->LayoutView();
        return 0;
    default:
        return CCustomWnd::WindowProc(message, wParam, lParam);
    }
}
