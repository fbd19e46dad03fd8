/*
 * Carries OLE-style drag and drop over Qt's drag events. COleDropTarget installs an event filter
 * on a window's widget and translates enter, move, leave and drop into its virtual calls.
 * COleDataSource::DoDragDrop copies its cached formats into a QMimeData and runs DragLoop, which
 * polls the drop source on mouse and key input and sends Qt drag events to the widget under the
 * cursor. Drags within the program and those made by the test helpers thus reach a target through
 * the same filter. File lists travel as a DROPFILES block in global memory.
 */
#include "platform/mfc/DragDrop.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/ClipboardFormats.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/Log.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <cstring>
#include <optional>
#include <utility>

using namespace rf::mfc::detail;

// --- file lists ---------------------------------------------------------------------------------

namespace {

// A drop handle's contents copied out, so nothing points into the global block once it is
// unlocked.
struct DropList {
    std::vector<std::wstring> names;
    POINT pt{0, 0};
};

// Reads the block's layout; a block that does not hold a whole list yields nothing.
std::optional<DropList> ReadDropList(HDROP drop) {
    const auto block = reinterpret_cast<HGLOBAL>(drop);
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const char*>(GlobalLock(block));
    if (!p)
        return std::nullopt;
    DropList list;
    DROPFILES header{};
    bool whole = size >= sizeof(header);
    if (whole) {
        std::memcpy(&header, p, sizeof(header));
        // pFiles is the byte offset of the names and must lie between the header's end and the
        // block's end. Lists of narrow characters are refused.
        whole = header.pFiles >= sizeof(header) && header.pFiles <= size && header.fWide;
    }
    if (whole) {
        list.pt = header.pt;
        const std::size_t chars = (size - header.pFiles) / sizeof(wchar_t);
        std::vector<wchar_t> text(chars);
        // Copied rather than read in place, since the offset need not be aligned for wchar_t.
        std::memcpy(text.data(), p + header.pFiles, chars * sizeof(wchar_t));
        std::size_t i = 0;
        // Each name ends in a null and an empty name ends the list: a, null, b, null, null gives
        // "a" and "b". Both loops also stop at the block's end.
        while (i < chars && text[i] != L'\0') {
            std::size_t end = i;
            while (end < chars && text[end] != L'\0')
                ++end;
            list.names.emplace_back(text.data() + i, end - i);
            i = end + 1;
        }
    }
    GlobalUnlock(block);
    return whole ? std::optional<DropList>(std::move(list)) : std::nullopt;
}

} // namespace

// The caller owns the returned block and releases it with DragFinish. An empty string among the
// paths would end the list there for a reader.
HDROP CreateDropFiles(const std::vector<std::wstring>& paths, POINT pt) {
    std::wstring names;
    for (const std::wstring& path : paths) {
        names += path;
        names += L'\0';
    }
    // The second null in a row closes the list: one path of 3 characters takes 5 in all.
    names += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    auto* p = static_cast<char*>(GlobalLock(block));
    if (!p)
        return nullptr;
    // The names start right after the header, the point is in client coordinates and the text is
    // wide.
    DROPFILES header{static_cast<DWORD>(sizeof(DROPFILES)), pt, FALSE, TRUE};
    std::memcpy(p, &header, sizeof(header));
    std::memcpy(p + sizeof(header), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return reinterpret_cast<HDROP>(block);
}

// Index 0xFFFFFFFF asks for the number of files, a null buffer for a name's length without the
// terminator. The block is parsed anew on each call.
UINT DragQueryFile(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
    const std::optional<DropList> list = ReadDropList(drop);
    if (!list)
        return 0;
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(list->names.size());
    if (index >= list->names.size())
        return 0;
    const std::wstring& name = list->names[index];
    if (!buffer)
        return static_cast<UINT>(name.size());
    if (size == 0)
        return 0;
    // One place is kept for the terminator: a name of 10 characters in a buffer of 5 gives 4
    // characters and returns 4.
    const UINT n = std::min(static_cast<UINT>(name.size()), size - 1);
    std::copy_n(name.data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
    const std::optional<DropList> list = ReadDropList(drop);
    if (!list || !pt)
        return FALSE;
    *pt = list->pt;
    return TRUE;
}

// Frees the block, so the handle must not be used afterwards.
void DragFinish(HDROP drop) {
    GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

// --- data objects -------------------------------------------------------------------------------

struct COleDataObject::Data {
    // Borrowed from the drag event; the data object must not be used after the callback that
    // received it.
    const QMimeData* mime = nullptr;
};

COleDataObject::COleDataObject() = default;
COleDataObject::~COleDataObject() = default;

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
    return m_data && m_data->mime && MimeHasFormat(*m_data->mime, format);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
    if (!IsDataAvailable(format))
        return nullptr;
    return GlobalFromBytes(MimeBytes(*m_data->mime, format));
}

// --- drop targets ------------------------------------------------------------------------------

namespace {

// A Qt event carries a single action, so of several effects copy wins over move and move over
// link.
Qt::DropAction ActionOf(DROPEFFECT effect) {
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Takes a set of actions, but also serves for the single action of an answered event.
DROPEFFECT EffectsOf(Qt::DropActions actions) {
    DROPEFFECT e = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        e |= DROPEFFECT_LINK;
    return e;
}

// The middle button is left out here; KeysOf adds it for the drag loop.
DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    DWORD k = 0;
    if (buttons & Qt::LeftButton)
        k |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        k |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier)
        k |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        k |= MK_CONTROL;
    return k;
}

// Widget coordinates are window coordinates; the target speaks client coordinates.
CPoint ClientPoint(CWnd* wnd, QPointF widgetPos) {
    const RECT client = ClientAreaOf(wnd);
    // With the client area at (4, 24) in the window, the widget point (10, 30) becomes (6, 6).
    return CPoint(static_cast<int>(widgetPos.x()) - client.left,
                  static_cast<int>(widgetPos.y()) - client.top);
}

} // namespace

class COleDropTarget::Filter : public QObject {
public:
    // The handle is kept instead of the CWnd, so each event looks the window up again and notices
    // when it is gone.
    Filter(COleDropTarget* target, CWnd* wnd) : m_target(target), m_hwnd(wnd->GetSafeHwnd()) {}

    HWND Window() const { return m_hwnd; }

protected:
    // Returning true keeps the drag events from the widget's own handlers; other events pass
    // through.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        // Handled apart because a leave event is not a QDropEvent and has no position or data for
        // the code below.
        case QEvent::DragLeave:
            if (CWnd* wnd = CWnd::FromHandle(m_hwnd))
                m_target->OnDragLeave(wnd);
            return true;
        default:
            return false;
        }
        CWnd* wnd = CWnd::FromHandle(m_hwnd);
        auto* ev = static_cast<QDropEvent*>(e);
        if (!wnd) {
            ev->ignore();
            return true;
        }
        // Lives on the stack for this one event, and the data object handed to the target refers
        // to it.
        COleDataObject::Data data{ev->mimeData()};
        COleDataObject object;
        object.Bind(&data);
        const CPoint point = ClientPoint(wnd, ev->position());
        // A target asking where the cursor is (a leave toward a neighbour) gets the drag's point.
        NoteDragCursorPos(WindowOriginOnScreen(wnd) + ev->position().toPoint());
        const DWORD keys = KeyStateOf(ev->buttons(), ev->modifiers());
        const DROPEFFECT allowed = EffectsOf(ev->possibleActions());
        DROPEFFECT effect = DROPEFFECT_NONE;
        if (e->type() == QEvent::DragEnter) {
            effect = m_target->OnDragEnter(wnd, &object, keys, point);
            m_lastEffect = effect;
        } else if (e->type() == QEvent::DragMove) {
            m_target->OnDragScroll(wnd, keys, point);
            effect = m_target->OnDragOver(wnd, &object, keys, point);
            m_lastEffect = effect;
        } else {
            // A drop offers the target's last answer to enter or over, limited to what the source
            // allows.
            const DROPEFFECT offered = m_lastEffect & allowed;
            effect = m_target->OnDropEx(wnd, &object, offered, allowed, point);
            // -1 from OnDropEx means it did not handle the drop. OnDrop is then asked, but only
            // when an effect was on offer, and success counts as that effect.
            if (effect == static_cast<DROPEFFECT>(-1))
                effect =
                    offered != DROPEFFECT_NONE && m_target->OnDrop(wnd, &object, offered, point)
                        ? offered
                        : DROPEFFECT_NONE;
        }
        // An effect the source does not allow counts as a refusal: MOVE against a copy-only source
        // becomes NONE.
        effect &= allowed;
        if (effect == DROPEFFECT_NONE) {
            ev->setDropAction(Qt::IgnoreAction);
            ev->ignore();
            // Qt sends no moves to a widget that rejects the enter, yet the target may accept at a
            // later point. The action stays IgnoreAction, by which EffectOfEvent still recognises
            // the refusal.
            if (e->type() == QEvent::DragEnter)
                static_cast<QDragEnterEvent*>(e)->setAccepted(true); // keep receiving drag-over
        } else {
            ev->setDropAction(ActionOf(effect));
            ev->accept();
        }
        return true;
    }

private:
    COleDropTarget* m_target;
    HWND m_hwnd;
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
};

COleDropTarget::COleDropTarget() = default;
// Revoking also turns acceptDrops off, which destroying the filter alone would leave on.
COleDropTarget::~COleDropTarget() {
    Revoke();
}

// The window must already have its widget. A target serves one window at a time, so a second call
// fails until Revoke.
BOOL COleDropTarget::Register(CWnd* wnd) {
    if (m_filter || !wnd || !wnd->GetSafeHwnd())
        return FALSE;
    QWidget* widget = WndAccess::State(wnd).widget;
    if (!widget)
        return FALSE;
    m_filter = std::make_unique<Filter>(this, wnd);
    widget->setAcceptDrops(true);
    widget->installEventFilter(m_filter.get());
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!m_filter)
        return;
    // When the window is already gone there is nothing to undo on it, and just the filter is
    // released. Repeated calls do nothing.
    if (CWnd* wnd = CWnd::FromHandle(m_filter->Window()))
        if (QWidget* widget = WndAccess::State(wnd).widget) {
            widget->removeEventFilter(m_filter.get());
            widget->setAcceptDrops(false);
        }
    m_filter.reset();
}

// The defaults refuse everything, so a derived target must override enter or over before a drop
// can be offered to OnDrop.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
    return FALSE;
}
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    // Tells the filter to fall back to OnDrop.
    return static_cast<DROPEFFECT>(-1);
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

// --- drop sources -------------------------------------------------------------------------------

COleDropSource::COleDropSource() = default;
COleDropSource::~COleDropSource() = default;

// Escape or a cancel button ends the drag first. With no drop button held any more, the result is
// a drop if the drag had started and a cancel if not; otherwise the drag goes on.
SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed || (keyState & m_dwButtonCancel) != 0) {
        m_bDragStarted = FALSE;
        return DRAGDROP_S_CANCEL;
    }
    if ((keyState & m_dwButtonDrop) == 0)
        return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) {
    return m_bDragStarted ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK;
}

// The drag counts as started at once, without a delay or a minimum distance. An override that
// returns FALSE makes DoDragDrop give up before its loop.
BOOL COleDropSource::OnBeginDrag(CWnd*) {
    m_bDragStarted = TRUE;
    return TRUE;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    // Clearing the fields makes a second release harmless; a medium of another kind is cleared
    // without freeing anything.
    medium->hGlobal = nullptr;
    medium->tymed = 0;
}

// --- the drag loop ------------------------------------------------------------------------------

namespace {

DWORD KeysNow() {
    DWORD k = 0;
    // GetKeyState sets the high bit while a key is down, which makes the value negative.
    if (GetKeyState(VK_LBUTTON) < 0)
        k |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        k |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0)
        k |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0)
        k |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        k |= MK_CONTROL;
    return k;
}

DWORD KeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    DWORD k = KeyStateOf(buttons, mods);
    if (buttons & Qt::MiddleButton)
        k |= MK_MBUTTON;
    return k;
}

// The drop-target window at the point: the last-made visible window whose widget takes drops.
QWidget* DropWidgetAt(QPoint global) {
    QWidget* best = nullptr;
    // The search does not stop at the first hit, so where windows overlap the later one in the
    // list wins.
    for (HWND h : LiveWindows()) {
        CWnd* wnd = LookupWindow(h);
        QWidget* widget = wnd ? static_cast<QWidget*>(WndAccess::State(wnd).widget) : nullptr;
        if (!widget || !widget->isVisible() || !widget->acceptDrops())
            continue;
        if (QRect(WindowOriginOnScreen(wnd), widget->size()).contains(global))
            best = widget;
    }
    return best;
}

// Uses the same window origin the target's filter adds back, so the screen point survives the
// round trip.
QPoint LocalOf(QWidget* widget, QPoint global) {
    auto* ww = dynamic_cast<WndWidget*>(widget);
    CWnd* wnd = ww ? ww->Window() : nullptr;
    return wnd ? global - WindowOriginOnScreen(wnd) : widget->mapFromGlobal(global);
}

DROPEFFECT EffectOfEvent(const QDropEvent& e) {
    // Both tests are needed: a refused enter is still marked accepted and shows its refusal in the
    // action alone.
    return e.isAccepted() && e.dropAction() != Qt::IgnoreAction ? EffectsOf(e.dropAction())
                                                                : DROPEFFECT_NONE;
}

class DragLoop;
// The innermost running loop, through which test scripts step the drag.
DragLoop* g_loop = nullptr;

// Holds at most one script for the next drag; Run takes it out before calling it.
std::function<void()>& NextScript() {
    static std::function<void()> next;
    return next;
}

// OLE's modal drag loop: every mouse and key event goes to the drop source first and never to
// the windows; the target under the cursor gets enter, over, leave and drop.
class DragLoop : public QObject {
public:
    // Data and source are held by reference and must outlive Run.
    DragLoop(const QMimeData& mime, Qt::DropActions allowed, COleDropSource& source)
        : m_mime(mime), m_allowed(allowed), m_source(source) {}

    // Blocks until the drag is dropped or cancelled and returns the effect. The former loop is put
    // back at the end, so a drag started inside another one leaves the outer loop reachable.
    DROPEFFECT Run() {
        DragLoop* outer = std::exchange(g_loop, this);
        // A filter on the application sees events before the objects they are meant for, which is
        // how the windows are kept out of the drag.
        qApp->installEventFilter(this);
        m_keys = KeysNow();
        // A script replaces the event loop. It is cleared before the call so that a drag begun
        // inside it does not run it again.
        if (std::function<void()> script = std::exchange(NextScript(), nullptr)) {
            script();
            if (!m_done) {
                LogWarning("mfc", "drag loop: the test script left the drag running; cancelled");
                Cancel();
            }
        } else {
            m_loop.exec();
        }
        qApp->removeEventFilter(this);
        g_loop = outer;
        return m_result;
    }

    // One poll of the loop at the cursor point; forced names the target instead of the point.
    void Step(QPoint global, DWORD keys, bool escape, QWidget* forced = nullptr) {
        // The source or target may already have ended the drag, and input can still arrive before
        // the event loop returns.
        if (m_done)
            return;
        m_keys = keys;
        // The source decides before the target hears of the new point. A drop therefore uses the
        // target, effect and position of the last Track, not the point passed with the release.
        const SCODE verdict = m_source.QueryContinueDrag(escape ? TRUE : FALSE, keys);
        if (verdict == DRAGDROP_S_DROP) {
            Drop();
            return;
        }
        if (verdict != S_OK) {
            Cancel();
            return;
        }
        Track(global, keys, forced ? forced : DropWidgetAt(global));
        if (m_source.GiveFeedback(m_effect) == DRAGDROP_S_USEDEFAULTCURSORS)
            ::SetCursor(LoadCursor(nullptr, m_effect == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW));
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(e);
            // On a release, buttons() no longer holds the released button. Its key bit disappears
            // and the source can answer with a drop.
            Step(mouse->globalPosition().toPoint(), KeysOf(mouse->buttons(), mouse->modifiers()),
                 false);
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(e);
            // A key event has no cursor point, so the last one is polled again with the last known
            // keys; Escape is what makes a difference.
            Step(m_position, m_keys, key->key() == Qt::Key_Escape);
            return true;
        }
        // Swallowed without a poll, so neither scrolls nor acts on a window during the drag.
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    void Track(QPoint global, DWORD keys, QWidget* widget) {
        m_position = global;
        NoteDragCursorPos(global);
        const Qt::MouseButtons buttons = (keys & MK_LBUTTON) ? Qt::LeftButton : Qt::NoButton;
        // The old target hears its leave before the new one gets its enter. Over no target, the
        // leave has already set the effect to NONE.
        if (widget != m_target) {
            Leave();
            m_target = widget;
            if (!widget)
                return;
            QDragEnterEvent enter(LocalOf(widget, global), m_allowed, &m_mime, buttons,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &enter);
            m_effect = EffectOfEvent(enter);
        }
        // Handling the enter may have destroyed the widget, which empties the QPointer.
        if (!m_target)
            return;
        // Also sent right after an enter, so the answer to the move is the one that counts.
        QDragMoveEvent move(LocalOf(m_target, global), m_allowed, &m_mime, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_target, &move);
        m_effect = EffectOfEvent(move);
    }

    void Leave() {
        if (m_target) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(m_target, &leave);
        }
        m_target = nullptr;
        m_effect = DROPEFFECT_NONE;
    }

    void Drop() {
        DROPEFFECT result = DROPEFFECT_NONE;
        // A target whose last answer was NONE gets a leave instead of a drop.
        if (m_target && m_effect != DROPEFFECT_NONE) {
            QDropEvent drop(QPointF(LocalOf(m_target, m_position)), m_allowed, &m_mime,
                            Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_target, &drop);
            result = EffectOfEvent(drop);
            // The drop itself ends the visit, so no leave follows it.
            m_target = nullptr;
        } else {
            Leave();
        }
        Finish(result);
    }

    void Cancel() {
        Leave();
        Finish(DROPEFFECT_NONE);
    }

    void Finish(DROPEFFECT result) {
        // Set before the loop is told to exit, so that later polls do nothing. Under a script no
        // event loop is running and this flag alone marks the end.
        m_done = true;
        m_result = result;
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        m_loop.exit(0);
    }

    const QMimeData& m_mime;
    Qt::DropActions m_allowed;
    COleDropSource& m_source;
    QEventLoop m_loop;
    // Becomes null by itself when the widget is destroyed during the drag.
    QPointer<QWidget> m_target;
    QPoint m_position;
    DWORD m_keys = 0;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
    DROPEFFECT m_result = DROPEFFECT_NONE;
    bool m_done = false;
};

// Keeps the whole set of effects, where ActionOf must settle on one.
Qt::DropActions ActionsOf(DWORD effects) {
    Qt::DropActions a;
    if (effects & DROPEFFECT_COPY)
        a |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        a |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        a |= Qt::LinkAction;
    return a;
}

// Carries the data to the window at the point as the window system would: enter, over, drop.
DROPEFFECT Deliver(HWND target, POINT screen, const QMimeData& mime, Qt::DropActions allowed) {
    CWnd* wnd = CWnd::FromHandle(target);
    QWidget* widget = wnd ? static_cast<QWidget*>(WndAccess::State(wnd).widget) : nullptr;
    if (!widget)
        return DROPEFFECT_NONE;
    const QPoint origin = WindowOriginOnScreen(wnd);
    const QPoint local(screen.x - origin.x(), screen.y - origin.y());
    QDragEnterEvent enter(local, allowed, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(local, allowed, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    // The move decides, since a refused enter may be followed by an accepted over. A refusal here
    // ends with a leave.
    if (EffectOfEvent(move) == DROPEFFECT_NONE) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        return DROPEFFECT_NONE;
    }
    QDropEvent drop(QPointF(local), allowed, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return EffectOfEvent(drop);
}

} // namespace

// --- data sources -------------------------------------------------------------------------------

COleDataSource::COleDataSource() = default;
COleDataSource::~COleDataSource() = default;

// Takes over the block: its bytes are copied and the block is freed, so the caller must not touch
// it again. A second call for the same format replaces the first, and a null block is ignored.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL data, void*) {
    if (!data)
        return;
    const QByteArray bytes = BytesFromGlobal(data);
    m_cache[format] = std::vector<char>(bytes.begin(), bytes.end());
    GlobalFree(data);
}

void COleDataSource::Empty() {
    m_cache.clear();
}

// The base class renders nothing on request and refuses each format; the data to be dragged comes
// from the cache.
HRESULT COleDataSource::SetData(const FORMATETC*, STGMEDIUM*, BOOL) {
    return DV_E_FORMATETC;
}

// Returns the effect carried out, or NONE when the drag was cancelled, refused or not begun.
DROPEFFECT COleDataSource::DoDragDrop(DWORD allowed, LPCRECT, COleDropSource* dropSource) {
    COleDropSource fallback;
    COleDropSource& source = dropSource ? *dropSource : fallback;
    if (!source.OnBeginDrag(CWnd::GetCapture()))
        return DROPEFFECT_NONE;
    QMimeData mime;
    // All formats are copied before the loop starts, so changing the cache during the drag does
    // not alter what is dropped.
    for (const auto& [format, bytes] : m_cache)
        SetMimeBytes(mime, format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    DragLoop loop(mime, ActionsOf(allowed), source);
    return loop.Run() & allowed;
}

namespace rf::mfc::test {

// Scripts a complete drag in two polls: the first, with the left button down, enters the target,
// and the second, with no keys, lets the source answer with a drop. If the window is gone the
// script does nothing and Run cancels the drag.
void AnswerNextDrag(HWND target, POINT screen) {
    NextScript() = [target, screen] {
        CWnd* wnd = CWnd::FromHandle(target);
        QWidget* widget = wnd ? static_cast<QWidget*>(WndAccess::State(wnd).widget) : nullptr;
        if (!g_loop || !widget)
            return;
        const QPoint at(screen.x, screen.y);
        // The widget is named outright, so a window lying over the target does not receive the
        // drag.
        g_loop->Step(at, MK_LBUTTON, false, widget);
        g_loop->Step(at, 0, false, widget);
    };
}

// Replaces a script still waiting. The script has to finish the drag itself, or Run cancels it
// with a warning.
void DuringNextDrag(std::function<void()> script) {
    NextScript() = std::move(script);
}

// Runs enter, over and drop in one call with all three effects allowed, and returns what the
// target accepted.
DROPEFFECT DropFilesOn(HWND target, POINT screen, const std::vector<std::wstring>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::wstring& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(path)));
    mime.setUrls(urls);
    return Deliver(target, screen, mime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

struct ExternalDrag::Mime {
    QMimeData data;
};

namespace {

QWidget* DropWidgetOf(HWND target) {
    CWnd* wnd = CWnd::FromHandle(target);
    return wnd ? static_cast<QWidget*>(WndAccess::State(wnd).widget) : nullptr;
}

// The window must exist; the callers make sure of that through DropWidgetOf first.
QPoint LocalOnWindow(HWND target, POINT screen) {
    const QPoint origin = WindowOriginOnScreen(CWnd::FromHandle(target));
    return QPoint(screen.x - origin.x(), screen.y - origin.y());
}

// Control and Shift alone are carried over; the mouse button is set by each event itself.
Qt::KeyboardModifiers ModifiersOf(DWORD keyState) {
    Qt::KeyboardModifiers mods;
    if (keyState & MK_CONTROL)
        mods |= Qt::ControlModifier;
    if (keyState & MK_SHIFT)
        mods |= Qt::ShiftModifier;
    return mods;
}

constexpr Qt::DropActions kExternalActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

} // namespace

ExternalDrag::ExternalDrag() : m_mime(std::make_unique<Mime>()) {}
ExternalDrag::~ExternalDrag() = default;

// Formats add up over several calls, while SetFiles replaces the whole file list.
void ExternalDrag::SetFormat(CLIPFORMAT format, const std::vector<char>& bytes) {
    SetMimeBytes(m_mime->data, format,
                 QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void ExternalDrag::SetFiles(const std::vector<std::wstring>& paths) {
    QList<QUrl> urls;
    for (const std::wstring& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(path)));
    m_mime->data.setUrls(urls);
}

// Sends this one event and nothing more. The test chooses the order of Enter, Over, Leave and Drop
// itself, and the data stays the same for all of them.
DROPEFFECT ExternalDrag::Enter(HWND target, POINT screen, DWORD keyState) {
    QWidget* widget = DropWidgetOf(target);
    if (!widget)
        return DROPEFFECT_NONE;
    QDragEnterEvent enter(LocalOnWindow(target, screen), kExternalActions, &m_mime->data,
                          Qt::LeftButton, ModifiersOf(keyState));
    QCoreApplication::sendEvent(widget, &enter);
    return EffectOfEvent(enter);
}

DROPEFFECT ExternalDrag::Over(HWND target, POINT screen, DWORD keyState) {
    QWidget* widget = DropWidgetOf(target);
    if (!widget)
        return DROPEFFECT_NONE;
    QDragMoveEvent move(LocalOnWindow(target, screen), kExternalActions, &m_mime->data,
                        Qt::LeftButton, ModifiersOf(keyState));
    QCoreApplication::sendEvent(widget, &move);
    return EffectOfEvent(move);
}

// Sent even when the last Over was refused; the target's filter then works from the answer it
// remembers. The buttons are empty because a drop follows the release.
DROPEFFECT ExternalDrag::Drop(HWND target, POINT screen) {
    QWidget* widget = DropWidgetOf(target);
    if (!widget)
        return DROPEFFECT_NONE;
    QDropEvent drop(QPointF(LocalOnWindow(target, screen)), kExternalActions, &m_mime->data,
                    Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return EffectOfEvent(drop);
}

// Does nothing when the window or its widget no longer exists.
void ExternalDrag::Leave(HWND target) {
    if (QWidget* widget = DropWidgetOf(target)) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace rf::mfc::test
