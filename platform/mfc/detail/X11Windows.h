// What the layer asks of the X11 server directly, where Qt has no call for it. Every function
// does nothing (or answers false) on another window system.
#pragma once

#include <QRegion>

class QWidget;

namespace rf::mfc::detail {

// The region also becomes the window's X input shape, so that the pointer passes through
// where the window has no shape; an empty region gives back the whole window.
void SetInputShape(QWidget* widget, const QRegion& region);

} // namespace rf::mfc::detail
