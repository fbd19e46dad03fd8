// QorID::AppContext: what the notices client asks of the program that hosts it. The client keeps
// a borrowed pointer to it for its whole life.
#pragma once

#include <string>

namespace QorID {

class AppContext {
public:
    virtual ~AppContext() = default;
    // The product's display name: the caption and text of the mandatory-update dialog.
    virtual std::wstring GetAppName() const = 0;
    // The product's display name as the message centre lists it.
    virtual std::wstring GetProductName() const = 0;
    // The product's key under HKEY_CURRENT_USER, whose "Herald2" sub-key the client shares with
    // the message centre.
    virtual std::wstring GetProductRegistryKey() const = 0;
    // The text of `id` in `section` of the language the program shows, or `englishDefault` where
    // its language file lacks it. Main thread.
    virtual std::wstring GetLanguageText(const std::wstring& section, const std::wstring& id,
                                         const std::wstring& englishDefault) const = 0;
};

} // namespace QorID
