/*
 * Emulates low-level mouse hooks with a Qt event filter on the application. The first
 * SetWindowsHookEx installs the filter, which turns mouse events on widgets into Windows messages
 * and calls the newest hook; that hook decides, through CallNextHookEx, whether older ones run. A
 * nonzero result swallows the event. Unhooking marks an entry, and Compact erases it and drops the
 * filter once the chain is empty.
 */
#include "platform/mfc/Hooks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Held by unique_ptr in the chain, because its address is the handle and must not change when the
// vector moves its elements.
struct Hook {
    HOOKPROC proc;
    bool removed = false;
};

// Newest first. A handle is its entry. Hooks removed while the chain runs stay in place, marked,
// until the run ends, so that CallNextHookEx still finds what comes after them.
std::vector<std::unique_ptr<Hook>>& Chain() {
    static auto* chain = new std::vector<std::unique_ptr<Hook>>;
    return *chain;
}
// A depth, not a flag: a hook that runs its own event loop can start the chain again, and entries
// may be erased only when the outermost run ends.
int g_running = 0;

HHOOK HandleOf(const Hook* hook) {
    return reinterpret_cast<HHOOK>(const_cast<Hook*>(hook));
}

// Skips marked entries, so unhooking the same handle twice gives FALSE the second time.
std::vector<std::unique_ptr<Hook>>::iterator Find(HHOOK hook) {
    auto& chain = Chain();
    return std::find_if(chain.begin(), chain.end(),
                        [&](const auto& h) { return HandleOf(h.get()) == hook && !h->removed; });
}

// Calls one hook at most; the ones after it run only if it calls CallNextHookEx. Past the end the
// result is 0, which lets the event through.
LRESULT RunFrom(std::size_t index, int code, WPARAM wParam, LPARAM lParam) {
    auto& chain = Chain();
    while (index < chain.size() && chain[index]->removed)
        ++index;
    return index < chain.size() ? chain[index]->proc(code, wParam, lParam) : 0;
}

void Compact();

// A double click counts as a plain press, as low-level hooks on Windows see it. Other buttons give
// 0 and bypass the hooks.
UINT MessageOf(const QMouseEvent& e) {
    const bool down =
        e.type() == QEvent::MouseButtonPress || e.type() == QEvent::MouseButtonDblClick;
    switch (e.button()) {
    case Qt::LeftButton:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return 0;
    }
}

// The filter sees each event once: Qt hands an unaccepted mouse event on to the parent widgets
// as the same object, which must not reach the hooks again.
class HookFilter : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            break;
        case QEvent::ApplicationDeactivate:
            if (target == qApp)
                Run(WM_LBUTTONDOWN, kFocusLostPoint, 0, 0);
            return false;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget)
            return false;
        // An address alone could belong to a new event, so the target must also be an ancestor of
        // the last one. The parent then gets the answer its child got.
        if (event == m_last && m_lastTarget && m_lastTarget != widget &&
            widget->isAncestorOf(m_lastTarget))
            return m_lastResult;
        m_last = event;
        m_lastTarget = widget;
        const auto* input = static_cast<QSinglePointEvent*>(event);
        const QPoint at = input->globalPosition().toPoint();
        UINT message = WM_MOUSEMOVE;
        DWORD data = 0;
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            message = WM_MOUSEWHEEL;
            // The delta sits in the high word, as in Windows: 120 gives 0x00780000 and -120 gives
            // 0xFF880000.
            data = static_cast<DWORD>(static_cast<WORD>(wheel->angleDelta().y())) << 16;
        } else if (event->type() != QEvent::MouseMove) {
            message = MessageOf(*static_cast<QMouseEvent*>(event));
            if (message == 0)
                return m_lastResult = false;
        }
        m_lastResult =
            Run(message, POINT{at.x(), at.y()}, data, static_cast<DWORD>(input->timestamp())) != 0;
        return m_lastResult;
    }

private:
    static LRESULT Run(UINT message, POINT pt, DWORD data, DWORD time) {
        // Lives on the stack, so a hook may use the record only during the call.
        MSLLHOOKSTRUCT record{pt, data, 0, time, 0};
        ++g_running;
        const LRESULT result = RunFrom(0, HC_ACTION, message, reinterpret_cast<LPARAM>(&record));
        if (--g_running == 0)
            Compact();
        return result;
    }

    const QEvent* m_last = nullptr;
    QPointer<QWidget> m_lastTarget;
    bool m_lastResult = false;
};

std::unique_ptr<HookFilter>& Filter() {
    static auto* filter = new std::unique_ptr<HookFilter>;
    return *filter;
}

// Call only while no chain runs, since it frees the entries that CallNextHookEx looks up.
void Compact() {
    auto& chain = Chain();
    std::erase_if(chain, [](const auto& h) { return h->removed; });
    if (chain.empty() && Filter()) {
        if (qApp)
            qApp->removeEventFilter(Filter().get());
        // The filter may be the caller: let it finish first.
        Filter().release()->deleteLater();
    }
}

} // namespace

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD) {
    if (kind != WH_MOUSE_LL || !proc || !qApp)
        return nullptr;
    auto& chain = Chain();
    // Inserting during a run shifts the entries, which does no harm: CallNextHookEx finds its
    // place by handle.
    chain.insert(chain.begin(), std::make_unique<Hook>(Hook{proc}));
    if (!Filter()) {
        Filter() = std::make_unique<HookFilter>();
        qApp->installEventFilter(Filter().get());
    }
    return HandleOf(chain.front().get());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    const auto it = Find(hook);
    if (it == Chain().end())
        return FALSE;
    (*it)->removed = true;
    if (g_running == 0)
        Compact();
    return TRUE;
}

// Unlike Find, this accepts a marked entry, so a hook that unhooks itself can still pass the event
// on. An unknown handle gives 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto& chain = Chain();
    const auto it = std::find_if(chain.begin(), chain.end(),
                                 [&](const auto& h) { return HandleOf(h.get()) == hook; });
    const std::size_t next = it == chain.end() ? chain.size() : (it - chain.begin()) + 1;
    return RunFrom(next, code, wParam, lParam);
}
