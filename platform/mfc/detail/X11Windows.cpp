/*
 * Talks to the X server through the xcb connection Qt already holds, to shape a window's input
 * area and to find the topmost visible window under a point. Both entry points fetch the
 * connection first and give up without one. The search walks the root's children from the top of
 * the stack down, so the first hit is the window the user sees there. The excluded window is first
 * traced up to its own root child, the level at which the search compares.
 */
#include "platform/mfc/detail/X11Windows.h"

#include "platform/mfc/ScreenWindows.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/Log.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace rf::mfc::detail {
namespace {

// Null without a QGuiApplication or when Qt runs on another platform plugin; callers test for it
// before any xcb call.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb replies are allocated with malloc and belong to the caller, so they are released with free,
// not delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// Takes the first screen of the setup data and no other.
xcb_window_t RootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The child of the root that holds the window: itself, or its window manager's frame.
xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    // Climbs one parent per round trip. With client 30 inside frame 20 under the root, the first
    // query moves to 20 and the second finds the root as parent, so 20 is returned. The limit of
    // 16 levels ends the climb even if the tree changes meanwhile.
    for (int depth = 0; window != XCB_NONE && depth < 16; ++depth) {
        auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_NONE;
}

} // namespace

void SetInputShape(QWidget* widget, const QRegion& region) {
    xcb_connection_t* c = Connection();
    // A window not made yet takes its shape when it is shown.
    if (!c || !widget || !widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created))
        return;
    // winId() would create a native window for a widget that has none, hence the WA_WState_Created
    // test before it.
    const auto window = static_cast<xcb_window_t>(widget->winId());
    if (region.isEmpty()) {
        // An XCB_NONE mask removes the input shape; setting an empty rectangle list instead would
        // make the window deaf to the pointer.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    } else {
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : region)
            rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                             static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             window, 0, 0, static_cast<uint32_t>(rects.size()), rects.data());
    }
    // xcb only queues requests, so without the flush the shape could wait for some later traffic.
    xcb_flush(c);
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

BOOL GetTopLevelWindowRectAt(POINT screen, HWND exclude, RECT* rect) {
    xcb_connection_t* c = Connection();
    if (!c || !rect)
        return FALSE;
    const xcb_window_t root = RootOf(c);
    // Stays XCB_NONE when there is nothing to exclude, which matches no child.
    xcb_window_t skip = XCB_NONE;
    if (CWnd* wnd = LookupWindow(exclude))
        if (WndState& s = WndAccess::State(wnd); s.widget && s.widget->isWindow())
            skip = TopLevelOf(c, root, static_cast<xcb_window_t>(s.widget->winId()));
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        LogWarning("mfc", "window outline: the X server lists no windows");
        return FALSE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The children come bottom first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const xcb_window_t w = children[i];
        if (w == skip)
            continue;
        auto attributes =
            Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        // A null reply means the window vanished after the list was taken. Unmapped and input-only
        // windows show nothing, so they cannot be the answer.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!geometry)
            continue;
        // X gives the position of the border's outer corner but the size without the border. At x
        // 10 with width 100 and border 2, right is 114, and that column is already outside.
        const int border = geometry->border_width;
        const RECT outline{geometry->x, geometry->y, geometry->x + geometry->width + 2 * border,
                           geometry->y + geometry->height + 2 * border};
        if (screen.x >= outline.left && screen.x < outline.right && screen.y >= outline.top &&
            screen.y < outline.bottom) {
            *rect = outline;
            return TRUE;
        }
    }
    return FALSE;
}
