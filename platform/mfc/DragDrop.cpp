#include "platform/mfc/DragDrop.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/ClipboardFormats.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QUrl>
#include <cstring>
#include <optional>

using namespace rf::mfc::detail;

// --- file lists ---------------------------------------------------------------------------------

namespace {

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
        whole = header.pFiles >= sizeof(header) && header.pFiles <= size && header.fWide;
    }
    if (whole) {
        list.pt = header.pt;
        const std::size_t chars = (size - header.pFiles) / sizeof(wchar_t);
        std::vector<wchar_t> text(chars);
        std::memcpy(text.data(), p + header.pFiles, chars * sizeof(wchar_t));
        std::size_t i = 0;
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

HDROP CreateDropFiles(const std::vector<std::wstring>& paths, POINT pt) {
    std::wstring names;
    for (const std::wstring& path : paths) {
        names += path;
        names += L'\0';
    }
    names += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    auto* p = static_cast<char*>(GlobalLock(block));
    if (!p)
        return nullptr;
    DROPFILES header{static_cast<DWORD>(sizeof(DROPFILES)), pt, FALSE, TRUE};
    std::memcpy(p, &header, sizeof(header));
    std::memcpy(p + sizeof(header), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return reinterpret_cast<HDROP>(block);
}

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

void DragFinish(HDROP drop) {
    GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

// --- data objects -------------------------------------------------------------------------------

struct COleDataObject::Data {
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

Qt::DropAction ActionOf(DROPEFFECT effect) {
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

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
    return CPoint(static_cast<int>(widgetPos.x()) - client.left,
                  static_cast<int>(widgetPos.y()) - client.top);
}

} // namespace

class COleDropTarget::Filter : public QObject {
public:
    Filter(COleDropTarget* target, CWnd* wnd) : m_target(target), m_hwnd(wnd->GetSafeHwnd()) {}

    HWND Window() const { return m_hwnd; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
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
        COleDataObject::Data data{ev->mimeData()};
        COleDataObject object;
        object.Bind(&data);
        const CPoint point = ClientPoint(wnd, ev->position());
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
            const DROPEFFECT offered = m_lastEffect & allowed;
            effect = m_target->OnDropEx(wnd, &object, offered, allowed, point);
            if (effect == static_cast<DROPEFFECT>(-1))
                effect =
                    offered != DROPEFFECT_NONE && m_target->OnDrop(wnd, &object, offered, point)
                        ? offered
                        : DROPEFFECT_NONE;
        }
        effect &= allowed;
        if (effect == DROPEFFECT_NONE) {
            ev->ignore();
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
COleDropTarget::~COleDropTarget() {
    Revoke();
}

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
    if (CWnd* wnd = CWnd::FromHandle(m_filter->Window()))
        if (QWidget* widget = WndAccess::State(wnd).widget) {
            widget->removeEventFilter(m_filter.get());
            widget->setAcceptDrops(false);
        }
    m_filter.reset();
}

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
    return static_cast<DROPEFFECT>(-1);
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

// --- data sources -------------------------------------------------------------------------------

namespace {

struct ScriptedDrag {
    HWND target;
    POINT screen;
};

std::optional<ScriptedDrag>& NextDrag() {
    static std::optional<ScriptedDrag> next;
    return next;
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
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        return DROPEFFECT_NONE;
    }
    QDropEvent drop(QPointF(local), allowed, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted() ? EffectsOf(drop.dropAction()) : DROPEFFECT_NONE;
}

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

} // namespace

COleDataSource::COleDataSource() = default;
COleDataSource::~COleDataSource() = default;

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

DROPEFFECT COleDataSource::DoDragDrop(DWORD allowed, LPCRECT, void*) {
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : m_cache)
        SetMimeBytes(*mime, format, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const Qt::DropActions actions = ActionsOf(allowed);
    if (std::optional<ScriptedDrag> scripted = NextDrag()) {
        NextDrag().reset();
        return Deliver(scripted->target, scripted->screen, *mime, actions) & allowed;
    }
    QObject* source = QApplication::activeWindow();
    if (!source)
        source = QCoreApplication::instance();
    // The window system may still touch the drag right after exec returns: it goes later.
    const auto later = [](QDrag* d) { d->deleteLater(); };
    std::unique_ptr<QDrag, decltype(later)> drag(new QDrag(source), later);
    drag->setMimeData(mime.release());
    const Qt::DropAction result = drag->exec(actions, Qt::CopyAction);
    return EffectsOf(result) & allowed;
}

namespace rf::mfc::test {

void AnswerNextDrag(HWND target, POINT screen) {
    NextDrag() = ScriptedDrag{target, screen};
}

DROPEFFECT DropFilesOn(HWND target, POINT screen, const std::vector<std::wstring>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::wstring& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(path)));
    mime.setUrls(urls);
    return Deliver(target, screen, mime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

} // namespace rf::mfc::test
