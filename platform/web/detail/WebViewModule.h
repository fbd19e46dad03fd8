// The entry of the web view module (WebViewModule.so beside the program), which the program
// loads the first time it makes a browser. The module and the program share only this entry,
// the interfaces of WebBrowser.h and Qt's own shared libraries.
#pragma once

#include "platform/web/WebBrowser.h"

class QWidget;

// One line of the module's log, without the library's name.
using WebViewLogFunction = void (*)(const char* text);

// The entry's name, for dlsym.
inline constexpr const char kWebViewEntry[] = "RfWebViewCreate";

// A browser filling `host`; null when an argument is null. The caller owns the browser; the
// module stays loaded while any browser lives (the program never unloads it).
extern "C" __attribute__((visibility("default"))) IWebBrowser*
RfWebViewCreate(QWidget* host, const WebBrowserOptions* options, IWebBrowserEvents* events,
                WebViewLogFunction log);
using WebViewCreateFunction = decltype(&RfWebViewCreate);
