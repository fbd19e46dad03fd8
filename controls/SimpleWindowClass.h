// The plain window class of the custom windows: double clicks, arrow cursor, button-face
// background, registered once under its name.
#pragma once

#include "platform/mfc/WindowClass.h"

// True when the class exists or has been registered; a failed registration raises the
// resource exception.
bool RegisterSimpleWindowClass(LPCWSTR className);
