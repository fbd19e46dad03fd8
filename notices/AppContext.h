// QorID::AppContext: what the notices client asks of the program that hosts it.
#pragma once

#include <string>

namespace QorID {

class AppContext {
public:
    virtual ~AppContext() = default;
    // The program's display name: the title of the mandatory-update dialog and part of its text.
    virtual std::wstring GetAppName() const = 0;
};

} // namespace QorID
