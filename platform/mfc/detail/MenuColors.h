// The pop-up menu colours set last (SetPopupMenuColors), for the platform's other dialogs that
// follow the program's theme: the file and folder dialogs.
#pragma once

#include "platform/mfc/Menu.h"

#include <optional>

namespace rf::mfc::detail {

// Nothing while the window system's own colours are in force.
std::optional<PopupMenuColors> GetPopupMenuColors();

} // namespace rf::mfc::detail
