// The main frame as an observer of the current document: the building blocks its steps use and
// the registration of the frame and the panes.
#include "app/EditWnd.h"
#include "app/FrameDocumentNotify.h"
#include "app/ReelforgeFrame.h"
#include "canvas/CanvasWnd.h"
#include "controls/RFScrollControl.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TimelineItems.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

namespace {

// The frame's building blocks over one document and its view.
class CFrameNotifySteps final : public IFrameNotifySteps {
public:
    // The view is looked up once, when the object is built. The cast leaves m_viewer null if the
    // document has no view or the view is not a CTrackViewer; the steps that need more than the
    // CTrackViewerLink interface test it and then do nothing.
    CFrameNotifySteps(CReelforgeFrame& frame, CTDocument& document)
        : m_frame(frame), m_document(document), m_view(document.GetView()),
          m_viewer(dynamic_cast<CTrackViewer*>(document.GetView())) {}

    void Stop() override {
        if (const auto controller = Controller())
            controller->Stop(0, 0);
    }
    void BuildGraph() override { m_document.BuildPlayGraph(); }
    void UpdateExtent() override { m_document.MoveTo(CTimeStamp(0, 0)); }
    void UpdateCaptions() override { m_document.UpdateCaptionLayout(); }
    // The rectangle starts out zeroed and GetCaptionDirtyRect fills it in through the reference.
    CRect CaptionArea() override {
        RECT area{};
        m_document.GetCaptionDirtyRect(area);
        return area;
    }
    void RefreshCaptionPane(int force) override { m_frame.RefreshCaptionPane(force); }
    void RebuildSnapPoints() override { m_document.RebuildSnapPoints(); }
    void UpdateHandles() override { m_document.UpdateRulerHandles(); }
    void SyncAnimations() override { m_document.SyncAnimationsToPlayhead(); }
    void Layout() override {
        if (m_view)
            m_view->LayoutDocument();
    }
    void Redraw(const CRect& rect) override {
        if (m_view)
            m_view->Invalidate(rect, 1);
    }
    // Applies the document's own scroll position again. SetTimelineScrollX clamps it and returns
    // false if the bar already has that range, page and position, so true means that the bar and
    // the document were updated.
    bool Scroll() override { return m_frame.SetTimelineScrollX(m_document.GetScrollX(), 0); }
    void Titles(const CRect& rect) override {
        CWnd* titles = TitleColumn();
        if (!titles)
            return;
        // A rectangle without width or height stands for the whole column: (0, 40, 0, 90) repaints
        // all of it, not nothing.
        if (rect.IsRectEmpty())
            titles->Invalidate(TRUE);
        else
            titles->InvalidateRect(&rect, TRUE);
        // Paints now instead of waiting for the next paint message in the queue.
        titles->UpdateWindow();
    }
    void Toolbar() override { m_frame.RefreshEditToolbar(); }
    // A null element means every envelope of the document; an object that is not a CTElement is
    // passed over.
    void UpdateEnvelopes(int full, CTObject* element) override {
        if (!element) {
            m_document.UpdateEnvelopeScreenPoints(full);
            return;
        }
        if (auto* e = dynamic_cast<CTElement*>(element))
            e->LayoutAudioEnvelope(full);
    }
    CRect ViewRect() override { return m_view ? m_view->GetViewRect() : CRect(); }
    CRect PlayheadRect() override {
        return m_document.GetPlayhead() ? m_document.GetPlayhead()->GetImageRect() : CRect();
    }
    int ScrollX() override { return m_document.GetScrollX(); }
    int DocumentScrollY() override { return m_document.GetScrollY(); }
    bool SetTimelineScrollX(int position) override {
        return m_frame.SetTimelineScrollX(position, 0);
    }
    // This and the other vertical scroll steps have no effect where the view is not a track
    // viewer.
    void ScrollForLayoutChange(int mode, int delta) override {
        if (m_viewer)
            m_viewer->ScrollForLayoutChange(mode, delta);
    }
    void ScrollAfterTrackAdded() override {
        if (m_viewer)
            m_viewer->ScrollAfterTrackAdded();
    }
    void ScrollAfterTrackInserted(int keep, int delta) override {
        if (m_viewer)
            m_viewer->ScrollAfterTrackInserted(keep, delta);
    }
    void ScrollBy(int delta) override {
        if (m_viewer)
            m_viewer->ScrollBy(delta);
    }
    void ScrollKeepBottom() override {
        if (m_viewer)
            m_viewer->ScrollKeepBottom();
    }
    void SetVerticalScroll(int position) override {
        if (m_viewer)
            m_viewer->SetVerticalScroll(position);
    }
    // Reads the position from the viewer's bar; 0 also stands for a missing viewer or a bar
    // without a window.
    int VerticalScrollPosition() override {
        if (!m_viewer || !m_viewer->GetScrollBar().GetSafeHwnd())
            return 0;
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
        m_viewer->GetScrollBar().GetScrollInfo(&info, SIF_POS);
        return info.nPos;
    }
    void RefreshLibraryPage(int index) override { m_frame.RefreshLibraryPage(index); }
    // Keeps only the objects that are CTElements, in their order. The cast pointers share
    // ownership, so the list handed on keeps its elements alive by itself.
    void DecodeTransitionFrames(const std::vector<std::shared_ptr<CTObject>>& objects) override {
        std::vector<std::shared_ptr<CTElement>> elements;
        for (const std::shared_ptr<CTObject>& object : objects)
            if (auto element = std::dynamic_pointer_cast<CTElement>(object))
                elements.push_back(std::move(element));
        StartTransitionFrameDecode(std::move(elements));
    }
    void SetRefreshOnPlay() override {
        if (const auto controller = Controller())
            controller->m_refreshOnPlay = 1;
    }

private:
    // Fetched anew for each step. The shared pointer holds the controller for as long as the
    // caller uses it, and is null without a canvas pane.
    std::shared_ptr<CRFEditablePreviewController> Controller() const {
        const CCanvasWnd* canvas = m_frame.GetCanvasWnd();
        return canvas ? canvas->GetPreviewController() : nullptr;
    }
    // The title column beside the track area in the edit pane.
    CWnd* TitleColumn() const {
        // The title column is a sibling of the viewer, so it is looked up by its id among the
        // children of the viewer's parent.
        if (!m_viewer || !m_viewer->GetSafeHwnd() || !m_viewer->GetParent())
            return nullptr;
        CWnd* titles = m_viewer->GetParent()->GetDlgItem(kTrackTitleId);
        return titles && titles->GetSafeHwnd() ? titles : nullptr;
    }

    CReelforgeFrame& m_frame;
    CTDocument& m_document;
    CTrackViewerLink* m_view;
    CTrackViewer* m_viewer;
};

} // namespace

int CReelforgeFrame::Notify(CObservable* source, CObserverNotificationData* data) {
    return OnDocumentNotify(source, data);
}

// Returns 0 in every case, handled or not. A null source is accepted as coming from the current
// document.
int CReelforgeFrame::OnDocumentNotify(CObservable* source, CObserverNotificationData* data) {
    if (!data)
        return 0;
    // The frame follows the current document only; one that is going may still tell.
    CTDocument* document = GetCurrentDocument();
    if (!document || (source && source != static_cast<CObservable*>(document)))
        return 0;
    // The steps object holds references to the frame and the document and lives for this one
    // notification only, so it never outlasts a change of the current document.
    CFrameNotifySteps steps(*this, *document);
    RunDocumentNotifySteps(steps, *data);
    return 0;
}

// The frame registers before the panes. A pane that is null or is not a CObserver gives a null
// cast and is skipped, so the panes must be created before this call if they are to be registered
// by it.
void CReelforgeFrame::RegisterDocumentObservers(CTDocument& document) {
    document.Register(this);
    CWnd* playerToolbar = GetEditWnd() ? GetEditWnd()->GetPlayerToolbar() : nullptr;
    for (CWnd* pane : {playerToolbar, m_canvasPane, m_propertiesPane, m_captionPane, m_libraryPane})
        if (auto* observer = dynamic_cast<CObserver*>(pane))
            document.Register(observer);
}
