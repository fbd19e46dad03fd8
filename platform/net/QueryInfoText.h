// A reply's header or status line as text, whatever its length.
#pragma once

#include "platform/net/WinInet.h"

#include <string>

namespace rfnet {

// The text HttpQueryInfoW gives for `level`; empty when the reply has none.
std::wstring HttpQueryInfoText(HINTERNET request, DWORD level);

} // namespace rfnet
