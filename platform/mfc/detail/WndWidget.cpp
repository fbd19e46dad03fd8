#include "platform/mfc/detail/WndWidget.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace rf::mfc::detail {

WndWidget::WndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_wnd(wnd) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool WndWidget::event(QEvent* e) {
    CWnd* wnd = m_wnd;
    if (!wnd)
        return QWidget::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Double clicks are recognised by the layer itself, as Windows does from the timing of
        // the presses; the window system's double-click event is an ordinary press here.
        const QEvent::Type type =
            e->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : e->type();
        MouseInput(wnd, type, me->button(), me->globalPosition().toPoint(), me->buttons(),
                   me->modifiers(), static_cast<DWORD>(me->timestamp()));
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        WheelInput(wnd, we->globalPosition().toPoint(), we->angleDelta(), we->buttons(),
                   we->modifiers());
        return true;
    }
    case QEvent::Enter:
        EnterInput(wnd);
        return true;
    case QEvent::Leave:
        LeaveInput(wnd);
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(e);
        KeyInput(wnd, e->type() == QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text(),
                 ke->isAutoRepeat());
        return true;
    }
    case QEvent::ShortcutOverride:
        // Keys go to the window as WM_KEYDOWN; Qt's shortcuts never take them first.
        e->accept();
        return true;
    case QEvent::FocusIn:
        FocusInFromSystem(wnd);
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        if (isWindow())
            AdoptWidgetGeometry(wnd);
        return true;
    case QEvent::Show:
        OnWidgetShown(wnd);
        return QWidget::event(e);
    case QEvent::Close: {
        // The window decides: WM_CLOSE, whose default destroys it.
        e->ignore();
        DispatchInput(wnd, WM_SYSCOMMAND, 0xF060 /* SC_CLOSE */, 0);
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        // The mouse kind comes from WM_RBUTTONUP's default; only the keyboard kind is new.
        if (ce->reason() == QContextMenuEvent::Keyboard)
            DispatchInput(wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd->m_hWnd), -1);
        return true;
    }
    default:
        return QWidget::event(e);
    }
}

void WndWidget::paintEvent(QPaintEvent*) {
    CWnd* wnd = m_wnd;
    if (!wnd)
        return;
    PaintPending(wnd);
    if (m_wnd != wnd)
        return;
    WndState& s = WndAccess::State(wnd);
    QPainter p(this);
    if (!s.surface.isNull())
        p.drawImage(0, 0, s.surface);
    p.end();
    DrawCaret(wnd, this);
}

} // namespace rf::mfc::detail
