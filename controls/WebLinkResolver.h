// WebLinkResolver: what the owner of a web view knows about the program's own "herald:" links.
#pragma once

#include "platform/win/WinTypes.h"

class WebLinkResolver {
public:
    virtual ~WebLinkResolver() = default;
    // rest: the link after "herald:". Writes the web address to open (at most capacity
    // characters with the terminator; empty opens nothing) and answers whether the link is known.
    virtual bool Resolve(const wchar_t* rest, wchar_t* buffer, int capacity) = 0;
};
