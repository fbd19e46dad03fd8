/*
 * Answers queries for the decimal, thousands and negative signs by opening a temporary locale
 * object for the user's locale, reading one symbol from it and widening the text. The process's
 * own locale is never switched here, so number formatting elsewhere is unaffected.
 */
#include "platform/win/LocaleInfo.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

// The locale the environment asks for numbers, as setlocale(LC_NUMERIC, "") would pick it.
const char* UserNumericLocaleName() {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(var);
        // A variable set to an empty string counts as unset, and the search goes on to the next.
        if (value && *value)
            return value;
    }
    return "C";
}

std::wstring Symbol(LCTYPE type) {
    const char* name = UserNumericLocaleName();
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, name, static_cast<locale_t>(0));
    if (!loc) {
        LogError("locale", "newlocale %s: not available, using C", name);
        loc = newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, "C", static_cast<locale_t>(0));
        if (!loc)
            return {};
    }
    std::string text;
    switch (type) {
    case LOCALE_SDECIMAL:
        text = nl_langinfo_l(RADIXCHAR, loc);
        break;
    case LOCALE_STHOUSAND:
        text = nl_langinfo_l(THOUSEP, loc);
        break;
    case LOCALE_SNEGATIVESIGN:
        // Numbers have no sign of their own in the C library; the money sign is the locale's.
        text = nl_langinfo_l(__NEGATIVE_SIGN, loc);
        if (text.empty())
            text = "-";
        break;
    default:
        break;
    }
    // Freed only now: the strings nl_langinfo_l returns belong to the locale, and text already
    // holds a copy.
    freelocale(loc);
    return Utf8ToWide(text);
}

} // namespace

int GetLocaleInfo(LCID, LCTYPE type, LPWSTR buffer, int size) {
    if (type != LOCALE_SDECIMAL && type != LOCALE_STHOUSAND && type != LOCALE_SNEGATIVESIGN)
        return 0;
    const std::wstring text = Symbol(type);
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    // A decimal point needs 2, itself and the zero; with size 1 nothing is written and 0 comes
    // back.
    if (!buffer || size < needed)
        return 0;
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return needed;
}
