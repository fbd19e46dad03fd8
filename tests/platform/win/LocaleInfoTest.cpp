/*
 * Checks GetLocaleInfo's number symbols, buffer rules and fallback under different LC_ALL values.
 * ScopedLcAll sets the variable for one test, and Symbol reads one entry as text.
 */
#include "platform/win/LocaleInfo.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Sets LC_ALL for the test and puts the old value back.
class ScopedLcAll {
public:
    explicit ScopedLcAll(const char* value) {
        // The old value is copied because setenv may invalidate the pointer getenv gave.
        if (const char* old = std::getenv("LC_ALL")) {
            m_had = true;
            m_old = old;
        }
        setenv("LC_ALL", value, 1);
    }
    ~ScopedLcAll() {
        // A variable that was unset is removed again, as an empty one is not the same.
        if (m_had)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    bool m_had = false;
    std::string m_old;
};

std::wstring Symbol(LCTYPE type) {
    wchar_t buffer[8]{};
    // "?" marks a failed call, which keeps it apart from a symbol that is truly empty, such as the
    // C locale's thousands separator.
    return GetLocaleInfo(LOCALE_USER_DEFAULT, type, buffer, 8) > 0 ? buffer : L"?";
}

} // namespace

TEST(LocaleInfo, SymbolsOfTheCLocale) {
    ScopedLcAll c("C");
    EXPECT_EQ(Symbol(LOCALE_SDECIMAL), L".");
    EXPECT_EQ(Symbol(LOCALE_STHOUSAND), L"");
    EXPECT_EQ(Symbol(LOCALE_SNEGATIVESIGN), L"-");
}

TEST(LocaleInfo, ReadsTheEnvironmentNotTheProgramsLocale) {
    ScopedLcAll c("C.UTF-8");
    // The program's own numeric locale does not matter.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(Symbol(LOCALE_SDECIMAL), L".");
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

TEST(LocaleInfo, BufferSizes) {
    ScopedLcAll c("C");
    // With no buffer the call returns the size needed: the point and the closing null make 2, so
    // one character is too short.
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
    wchar_t one[1]{L'x'};
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, one, 1), 0) << "too short";
    wchar_t buffer[4]{};
    EXPECT_EQ(GetLocaleInfo(LOCALE_USER_DEFAULT, 0x9999, buffer, 4), 0) << "unknown type";
}

TEST(LocaleInfo, AnUnknownLocaleFallsBackToC) {
    ScopedLcAll c("xx_NOWHERE.UTF-8");
    EXPECT_EQ(Symbol(LOCALE_SDECIMAL), L".");
}
