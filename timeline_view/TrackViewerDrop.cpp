// The track area as a drop target: media files from the desktop and the libraries' items. While
// a drag goes on, media-bin items, an overlay or an annotation follow the pointer as ghost clips,
// and an effect shows as a preview on the clip under the pointer; the drop commits them.
#include "document/DragKinds.h"
#include "document/DroppedMediaFiles.h"
#include "document/TDocument.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "settings/DragDropWnd.h"
#include "timeline_view/LibraryDropPayload.h"
#include "timeline_view/TrackViewer.h"

#include <cstdint>
#include <vector>

namespace {

// Turns drag-and-drop callbacks into previews on the timeline and, on release, into document
// changes. Plain functions cast the window to CTrackViewer and pass the call on. DragEnter
// prepares the document and hands over to DragOver, which decodes the library payload on each move
// and sends ghost kinds to the document and effect kinds to PreviewDropOn. DropEx reads the
// payload again and commits it. The document's preview flag and m_lastDropHover carry state
// between these calls, so a drop or a leave has to reset them. Desktop files are tested before a
// library payload.
DROPEFFECT EnterCallback(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    auto* self = dynamic_cast<CTrackViewer*>(wnd);
    return self ? self->DragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT OverCallback(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
    auto* self = dynamic_cast<CTrackViewer*>(wnd);
    return self ? self->DragOver(data, keyState, point) : DROPEFFECT_NONE;
}

// The two unnamed effects are not passed on, so DropEx decides from the data, the point and the
// document alone.
DROPEFFECT DropExCallback(CWnd* wnd, COleDataObject* data, DROPEFFECT, DROPEFFECT, CPoint point) {
    auto* self = dynamic_cast<CTrackViewer*>(wnd);
    return self ? self->DropEx(data, point) : DROPEFFECT_NONE;
}

void LeaveCallback(CWnd* wnd) {
    if (auto* self = dynamic_cast<CTrackViewer*>(wnd))
        self->DragLeave();
}

// These kinds become clips of their own, so the document moves and commits their ghosts; the other
// kinds need a clip under the pointer. DragOver and DropEx must split on the same test, or a drop
// would commit something other than what was shown.
bool IsGhostKind(int kind) {
    return kind == kDragKindMediaThumbnails || kind == kDragKindMediaList ||
           kind == kDragKindOverlay || kind == kDragKindAnnotation;
}

// A payload the drag may go on with: a kind and at least one item.
bool IsUsablePayload(const std::vector<std::int32_t>& words) {
    // The words are the kind, a count, then the ids: {kind, 1, 42} passes, while {kind, 0, 42} and
    // {kind, 1} fail. The size test comes first, so the reads after it stay in range.
    return words.size() >= 3 && words[0] != 0 && words[1] >= 1;
}

// An effect drag uses just the first id, however many the payload holds; -1 means that there is
// none.
int FirstId(const std::vector<std::int32_t>& words) {
    return words.size() >= 3 ? words[2] : -1;
}

void HideDragWindow() {
    CDragDropWndManager* feedback = CDragDropWndManager::GetInstance();
    if (feedback && feedback->m_pDragWnd && feedback->m_pDragWnd->GetSafeHwnd())
        feedback->m_pDragWnd->ShowWindow(SW_HIDE);
}

// Files from the desktop: copy when at least one has a known media kind, else no drop.
DROPEFFECT FileEffect(const COleDataObject* data) {
    // The names serve this one test; DropEx reads them again when the files are dropped.
    std::vector<CString> files;
    return GetDroppedMediaFiles(data, files) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

bool HasFiles(const COleDataObject* data) {
    return data && data->IsDataAvailable(CF_HDROP);
}

} // namespace

// The callbacks are set before Register, so no drag event can reach the target without them. The
// window has to exist by then, because registration is tied to its handle.
void CTrackViewer::RegisterDropTarget() {
    m_dropTarget.m_pfnDragEnter = &EnterCallback;
    m_dropTarget.m_pfnDragOver = &OverCallback;
    m_dropTarget.m_pfnDropEx = &DropExCallback;
    m_dropTarget.m_pfnDragLeave = &LeaveCallback;
    if (!m_dropTarget.Register(this))
        LogError("timeline", "the track area could not be registered as a drop target");
}

DROPEFFECT CTrackViewer::DragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
    CTDocument* document = Doc();
    if (!document)
        return DROPEFFECT_NONE;
    // The ghosts count in the duration from now on.
    document->SetDropPreviewShown(1);
    HideDragWindow();
    if (HasFiles(data))
        return FileEffect(data);
    if (HasLibraryPayload(data)) {
        const std::vector<std::int32_t> words = ReadLibraryPayload(data);
        if (!IsUsablePayload(words))
            return DROPEFFECT_NONE;
        // A new drag must not inherit the last hover: if the old clip were still remembered, the
        // first move onto it would count as no change and skip the clearing.
        m_lastDropHover = nullptr;
        // Makes the ghosts of media-bin items, an overlay or an annotation; nothing else.
        document->BeginLibraryDrag(words);
    }
    // Entering counts as the first move too, so a preview shows at once and the effect follows the
    // same rules as later moves.
    return DragOver(data, keyState, point);
}

// Null data, or data in neither known format, still answers copy. No drop is the answer to an
// unusable payload, a missing document, or files without a known media kind.
DROPEFFECT CTrackViewer::DragOver(COleDataObject* data, DWORD keyState, CPoint point) {
    if (!data)
        return DROPEFFECT_COPY;
    if (HasFiles(data))
        return FileEffect(data);
    if (!HasLibraryPayload(data))
        return DROPEFFECT_COPY;
    const std::vector<std::int32_t> words = ReadLibraryPayload(data);
    if (!IsUsablePayload(words))
        return DROPEFFECT_NONE;
    CTDocument* document = Doc();
    if (!document)
        return DROPEFFECT_NONE;
    const int kind = words[0];
    // Just these kinds pass their id to the preview; an audio effect and clip speed are previewed
    // with -1.
    const bool idKind = kind == kDragKindTransition || kind == kDragKindFilter ||
                        kind == kDragKindAnimation || kind == kDragKindBehavior;
    const int itemId = idKind ? FirstId(words) : -1;
    // Hit tests and ghosts use content coordinates, while the feedback window is placed from the
    // client point, so both are kept.
    const POINT content = ClientToContent(point);
    if (kind < kDragKindMediaThumbnails || kind > kDragKindAnnotation)
        return DROPEFFECT_COPY;
    if (IsGhostKind(kind)) {
        // The ghosts repaint through the layout notification this sends.
        document->DragLibraryOver(keyState, content);
        return DROPEFFECT_COPY;
    }
    PreviewDropOn(*document, kind, itemId, content, point);
    Invalidate(CRect(0, 0, 0, 0), TRUE);
    // The answer stays copy even over a clip that refuses the effect; the refusal shows only in
    // the feedback window following the pointer.
    return DROPEFFECT_COPY;
}

// Takes off the old target mark, finds the clip under the pointer, then either previews the effect
// on it or lets the feedback window follow. With no clip there, the handled kinds take the second
// way.
void CTrackViewer::PreviewDropOn(CTDocument& document, int kind, int itemId, POINT content,
                                 CPoint client) {
    document.SetDropTarget(0);
    CTElement* element = document.ElementFromPoint(content);
    const auto follow = [this, client] {
        CPoint screen = client;
        ClientToScreen(&screen);
        CDragDropWndManager::GetInstance()->MoveDragWindow(screen);
    };
    const auto preview = [&](int id) {
        HideDragWindow();
        document.PreviewEffectDrop(kind, element, content.x, id);
    };
    switch (kind) {
    case kDragKindTransition:
    case kDragKindAnimation: {
        // For these two kinds the old preview goes on every move, even within one clip, so it is
        // built anew from the current x.
        document.ClearDropPreview(kind);
        const bool accepts = element && (kind == kDragKindTransition ? element->CanAddTransition()
                                                                     : element->CanAddAnimation());
        if (!accepts) {
            follow();
            return;
        }
        element->SetDropTarget(1);
        preview(itemId);
        return;
    }
    case kDragKindFilter:
    case kDragKindClipSpeed:
    case kDragKindBehavior: {
        // Cleared only when the clip under the pointer changes: starting from null, moves over A,
        // A and B clear at the first A and at B.
        if (element != m_lastDropHover)
            document.ClearDropPreview(kind);
        m_lastDropHover = element;
        bool accepts = false;
        if (element)
            accepts = kind == kDragKindFilter     ? element->CanAddFilter(itemId) != 0
                      : kind == kDragKindBehavior ? element->CanAddBehavior(itemId) != 0
                                                  : element->CanAddClipSpeed() != 0;
        if (accepts)
            preview(kind == kDragKindClipSpeed ? -1 : itemId);
        else
            follow();
        return;
    }
    case kDragKindAudioEffect:
        if (element && element->CanAddAudioEffect())
            preview(-1);
        else
            follow();
        return;
    default:
        return;
    }
}

// Tests the drop anew instead of relying on the last move. No branch returns early, because the
// clean-up at the end has to run for all of them.
DROPEFFECT CTrackViewer::DropEx(COleDataObject* data, CPoint point) {
    CTDocument* document = Doc();
    DROPEFFECT result = DROPEFFECT_COPY;
    if (!document) {
        result = DROPEFFECT_NONE;
    } else if (HasFiles(data)) {
        std::vector<CString> files;
        const POINT content = ClientToContent(point);
        if (GetDroppedMediaFiles(data, files))
            document->DropMediaOnTimeline(files, content);
        else
            result = DROPEFFECT_NONE;
    } else if (HasLibraryPayload(data)) {
        const std::vector<std::int32_t> words = ReadLibraryPayload(data);
        // Zero stands for an unusable payload; the element then stays null, so no effect can be
        // dropped.
        const int kind = IsUsablePayload(words) ? words[0] : 0;
        const POINT content = ClientToContent(point);
        // A behaviour is tested with the preset that the drag over tested, so a clip that has
        // it already refuses the drop as it refused the preview.
        const int itemId = FirstId(words);
        CTElement* element = kind ? document->ElementFromPoint(content) : nullptr;
        if (kind < kDragKindMediaThumbnails || kind > kDragKindAnnotation) {
            result = DROPEFFECT_NONE;
        } else if (IsGhostKind(kind)) {
            // The commit uses the ghosts, so it has to come before they are cleared.
            document->CommitDropPreview();
            document->ClearDropPreview();
            document->SetTrackPlaceholderName(1);
        } else {
            if (element) {
                switch (kind) {
                case kDragKindTransition:
                    // DropTransition gets neither clip nor id, and the filter, animation and
                    // behaviour drops get no id, so they depend on what the document or the clip
                    // already holds from the drag.
                    if (element->AcceptsTransition())
                        document->DropTransition();
                    break;
                case kDragKindFilter:
                    if (element->AcceptsFilter(itemId))
                        document->DropFilter(element);
                    break;
                case kDragKindAudioEffect:
                    if (element->AcceptsAudioEffect())
                        document->DropAudioEffect(element, itemId);
                    break;
                case kDragKindClipSpeed:
                    if (element->AcceptsClipSpeed())
                        document->AddClipSpeed(element, 0);
                    break;
                case kDragKindAnimation:
                    if (element->AcceptsAnimation())
                        document->DropAnimation(element);
                    break;
                case kDragKindBehavior:
                    if (element->AcceptsBehavior(itemId))
                        document->DropBehavior(element);
                    break;
                default:
                    break;
                }
            }
            document->SetDropTarget(0);
        }
    }
    // Every drop ends the drag's state, a file drop and a refused one included.
    m_lastDropHover = nullptr;
    if (document) {
        document->SetDropPreviewShown(0);
        document->ClearDropPreview(kDragKindTransition);
    }
    SetFocus();
    return result;
}

void CTrackViewer::DragLeave() {
    m_lastDropHover = nullptr;
    CTDocument* document = Doc();
    if (!document)
        return;
    // Toward the title column the ghosts stay: the column goes on with the drag.
    POINT cursor{};
    GetCursorPos(&cursor);
    CWnd* parent = GetParent();
    CWnd* title = parent ? parent->GetDlgItem(kTrackTitleId) : nullptr;
    // Without a title column this stays empty, and PtInRect is false for an empty rectangle, so
    // the ghosts are cleared. The cursor and the window rectangle are both in screen coordinates.
    CRect titleArea(0, 0, 0, 0);
    if (title && title->GetSafeHwnd())
        title->GetWindowRect(&titleArea);
    if (!titleArea.PtInRect(cursor)) {
        document->ClearDropPreview();
        document->SetTrackPlaceholderName(1);
        document->SetDropPreviewShown(0);
    }
    // From here on the title column makes no difference: effect previews belong to clips in the
    // track area, so they go wherever the pointer went.
    document->SetDropTarget(0);
    for (const int kind :
         {kDragKindTransition, kDragKindFilter, kDragKindBehavior, kDragKindAnimation})
        document->RemoveDropPreview(kind);
    // The duration no longer counts what left; the scroll range shrinks back.
    document->UpdateDuration(CTimeStamp());
    document->NotifyTimelineLayoutChanged();
    // The layout comes before the scroll position is read, so the value sent is the one valid
    // after it.
    LayoutDocument();
    SendScrollX(document->GetScrollX());
    Invalidate(CRect(0, 0, 0, 0), TRUE);
}
