/*
 * Answers the Win32 monitor, work area, system metric and DPI queries from Qt's screens. Monitor
 * lookups work on a fresh snapshot from Monitors(), which copies either the test list or the
 * current screens. A handle is only an index into that list, so it keeps its meaning just as long
 * as the list stays the same. Rectangles are held as QRect inside and converted where they meet
 * RECT, whose right and bottom lie one past the last pixel. The test list and the DPI override are
 * shared by all callers and have no lock.
 */
#include "platform/mfc/Monitor.h"

#include "platform/mfc/WinUser.h"
#include "platform/mfc/detail/ScreenSaver.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <vector>

namespace {

// Zero means no override; SetScreenDpiOverride stores negative values as zero too.
int g_dpiOverride = 0;

struct MonitorEntry {
    QRect geometry;
    QRect available;
    bool primary = false;
};

std::vector<MonitorEntry>& TestList() {
    static std::vector<MonitorEntry> list;
    return list;
}

// A QRect made from two corners counts both as inside, hence the minus one: a RECT from 0 to 1920
// gets right() 1919 and width() 1920.
QRect ToQRect(const RECT& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The test's list when one is set, else the window system's screens.
std::vector<MonitorEntry> Monitors() {
    if (!TestList().empty())
        return TestList();
    std::vector<MonitorEntry> list;
    // Without a Qt application there are no screens to ask; the list stays empty and callers have
    // to handle that.
    if (!qGuiApp)
        return list;
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        list.push_back({s->geometry(), s->availableGeometry(), s == primary});
    return list;
}

// Gives 0 also when no entry is marked primary, so the first monitor stands in. For an empty list
// 0 is no valid index, so callers rule that out first.
int PrimaryIndex(const std::vector<MonitorEntry>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].primary)
            return static_cast<int>(i);
    return 0;
}

// The result points into the caller's list, which must outlive it; passing the temporary from
// Monitors() directly would leave it dangling.
const MonitorEntry* PrimaryMonitor(const std::vector<MonitorEntry>& list) {
    return list.empty() ? nullptr : &list[static_cast<std::size_t>(PrimaryIndex(list))];
}

// A monitor handle is the monitor's index plus one.
HMONITOR HandleOf(int index) {
    // The plus one keeps the first monitor apart from the null handle, which stands for no
    // monitor.
    return reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(index + 1));
}

RECT ToRect(const QRect& r) {
    // Left plus width rather than right(), which is the last pixel inside: 0 + 1920 restores the
    // RECT's 1920.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

void SetTestMonitors(std::vector<TestMonitor> monitors) {
    TestList().clear();
    for (const TestMonitor& m : monitors)
        TestList().push_back({ToQRect(m.rect), ToQRect(m.work), m.primary});
}

int GetScreenDpi() {
    // Checked before Qt is asked, so an override works without an application or a screen.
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
    const std::vector<MonitorEntry> screens = Monitors();
    if (screens.empty())
        return nullptr;
    const QPoint p(pt.x, pt.y);
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].geometry.contains(p))
            return HandleOf(static_cast<int>(i));
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(PrimaryIndex(screens));
    // Nearest: the screen whose rectangle lies closest to the point.
    int best = 0;
    // Minus one marks that nothing was measured yet. The strict comparison below leaves a tie with
    // the earlier monitor.
    long long bestDistance = -1;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i].geometry;
        // The gap on each axis, zero while the point lies between the two edges. For a screen
        // spanning 0 to 1919 and x = 2000, dx is 81. Squared distances sort like real ones, so no
        // root is needed.
        const long long dx =
            p.x() < g.left() ? g.left() - p.x() : (p.x() > g.right() ? p.x() - g.right() : 0);
        const long long dy =
            p.y() < g.top() ? g.top() - p.y() : (p.y() > g.bottom() ? p.y() - g.bottom() : 0);
        const long long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance)
            best = static_cast<int>(i), bestDistance = d;
    }
    return HandleOf(best);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    const std::vector<MonitorEntry> screens = Monitors();
    if (screens.empty() || !rect)
        return nullptr;
    const QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    int best = -1;
    // Starting from zero, only a real overlap can win, and equal overlaps go to the earlier
    // monitor.
    long long bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].geometry.intersected(r);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        if (area > bestArea)
            best = static_cast<int>(i), bestArea = area;
    }
    if (best >= 0)
        return HandleOf(best);
    if (flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(PrimaryIndex(screens));
    // Nearest: the screen whose rectangle lies closest to the rectangle's nearest edge.
    best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect g = screens[i].geometry;
        // The gap between the facing edges, zero when the spans overlap on this axis. A rectangle
        // straight above a screen is thus measured by its vertical gap alone.
        const long long dx = r.right() < g.left()   ? g.left() - r.right()
                             : r.left() > g.right() ? r.left() - g.right()
                                                    : 0;
        const long long dy = r.bottom() < g.top()   ? g.top() - r.bottom()
                             : r.top() > g.bottom() ? r.top() - g.bottom()
                                                    : 0;
        const long long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance)
            best = static_cast<int>(i), bestDistance = d;
    }
    return HandleOf(best);
}

// Looks up the window's centre: one reaching from x = 1800 to 2200 is judged at 2000. If the
// window has no rectangle, the origin is used instead, unless the caller asked for null.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT rc{};
    if (!GetWindowRect(hwnd, &rc))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
    return MonitorFromPoint(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    const std::vector<MonitorEntry> screens = Monitors();
    // Undoes HandleOf. A null handle becomes -1 and fails the range check below, as does an index
    // past the current list. The caller must set cbSize before the call.
    const auto index = reinterpret_cast<std::intptr_t>(monitor) - 1;
    if (!info || info->cbSize < sizeof(MONITORINFO) || index < 0 ||
        index >= static_cast<std::intptr_t>(screens.size()))
        return FALSE;
    const MonitorEntry& s = screens[static_cast<std::size_t>(index)];
    info->rcMonitor = ToRect(s.geometry);
    info->rcWork = ToRect(s.available);
    info->dwFlags = s.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC callback, LPARAM data) {
    if (!callback)
        return FALSE;
    // The loop runs over its own copy, so a callback that changes the test monitors does not
    // disturb it. The rectangle passed on is a local copy as well.
    const std::vector<MonitorEntry> screens = Monitors();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        RECT rect = ToRect(screens[i].geometry);
        if (!callback(HandleOf(static_cast<int>(i)), nullptr, &rect, data))
            break;
    }
    return TRUE;
}

BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT) {
    // Handled before the checks on value, because this action carries its setting in param and
    // needs no buffer.
    if (action == SPI_SETSCREENSAVEACTIVE)
        return rf::mfc::detail::SetScreenSaverActive(param != 0) ? TRUE : FALSE;
    if (action == SPI_GETSCREENSAVEACTIVE) {
        if (!value)
            return FALSE;
        *static_cast<BOOL*>(value) = rf::mfc::detail::IsScreenSaverActive() ? TRUE : FALSE;
        return TRUE;
    }
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    const std::vector<MonitorEntry> screens = Monitors();
    const MonitorEntry* primary = PrimaryMonitor(screens);
    if (!primary)
        return FALSE;
    *static_cast<RECT*>(value) = ToRect(primary->available);
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Windows' defaults at 96 DPI; the screen size comes from the primary screen.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const std::vector<MonitorEntry> screens = Monitors();
        const MonitorEntry* primary = PrimaryMonitor(screens);
        if (!primary)
            return 0;
        return index == SM_CXSCREEN ? primary->geometry.width() : primary->geometry.height();
    }
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // All screens together, as the desktop spans them.
        QRect all;
        // The null rectangle that all starts as adds nothing to the union. A 1920x1080 screen with
        // a 1280x1024 one to its right at the same top gives 3200 by 1080; no screens give 0.
        for (const MonitorEntry& m : Monitors())
            all = all.united(m.geometry);
        return index == SM_CXVIRTUALSCREEN ? all.width() : all.height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CYMENU:
        return 20;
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
