#include "platform/mfc/Monitor.h"

#include "platform/mfc/WinUser.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

int g_dpiOverride = 0;

QList<QScreen*> Screens() {
    return qGuiApp ? QGuiApplication::screens() : QList<QScreen*>();
}

// A monitor handle is the screen's index plus one.
HMONITOR HandleOf(int index) {
    return reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(index + 1));
}

RECT ToRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

int GetScreenDpi() {
    if (g_dpiOverride > 0)
        return g_dpiOverride;
    if (!qGuiApp || !QGuiApplication::primaryScreen())
        return 96;
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    return dpi > 0 ? static_cast<int>(std::lround(dpi)) : 96;
}

void SetScreenDpiOverride(int dpi) {
    g_dpiOverride = dpi > 0 ? dpi : 0;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    const QList<QScreen*> screens = Screens();
    if (screens.isEmpty())
        return nullptr;
    const QPoint p(pt.x, pt.y);
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(p))
            return HandleOf(i);
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
    // Nearest: the screen whose rectangle lies closest to the point.
    int best = 0;
    long long bestDistance = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        const long long dx =
            p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
        const long long dy =
            p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
        const long long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    return HandleOf(best);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    const QList<QScreen*> screens = Screens();
    if (screens.isEmpty() || !rect)
        return nullptr;
    const QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    int best = -1;
    long long bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i]->geometry().intersected(r);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (area > bestArea)
            best = i, bestArea = area;
    }
    if (best >= 0)
        return HandleOf(best);
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen())));
    // Nearest: the screen whose rectangle lies closest to the rectangle's nearest edge.
    best = 0;
    long long bestDistance = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i]->geometry();
        const long long dx = r.right() < g.left()   ? g.left() - r.right()
                             : r.left() > g.right() ? r.left() - g.right()
                                                    : 0;
        const long long dy = r.bottom() < g.top()   ? g.top() - r.bottom()
                             : r.top() > g.bottom() ? r.top() - g.bottom()
                                                    : 0;
        const long long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    return HandleOf(best);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT rc{};
    if (!GetWindowRect(hwnd, &rc))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
    return MonitorFromPoint(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    const QList<QScreen*> screens = Screens();
    const auto index = reinterpret_cast<std::intptr_t>(monitor) - 1;
    if (!info || info->cbSize < sizeof(MONITORINFO) || index < 0 || index >= screens.size())
        return FALSE;
    QScreen* s = screens[static_cast<int>(index)];
    info->rcMonitor = ToRect(s->geometry());
    info->rcWork = ToRect(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!s)
        return FALSE;
    *static_cast<RECT*>(value) = ToRect(s->availableGeometry());
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Windows' defaults at 96 DPI; the screen size comes from the primary screen.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!s)
            return 0;
        return index == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // All screens together, as the desktop spans them.
        QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!s)
            return 0;
        const QRect all = s->virtualGeometry();
        return index == SM_CXVIRTUALSCREEN ? all.width() : all.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return 4;
    default:
        return 0;
    }
}
