// The upload's message boxes: shown without an owner, on the main thread, while the upload's own
// thread waits for the user.
#pragma once

#include "platform/win/String.h"

// Blocks until the box is closed. Without an application nothing is shown; the text is logged.
void ShowUploadMessageBox(const CString& text);
