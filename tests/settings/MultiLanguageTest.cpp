/*
 * Covers the text lookup with its fallback and the swapping of the application's language module.
 */
#include "settings/MultiLanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiLanguage, FallsBackToTheEnglishDefault) {
    CMultiLanguage language;
    EXPECT_EQ(language.GetString(L"Common", L"IDS_X", L"Default"), CString(L"Default"));
    language.SetString(L"Common", L"IDS_X", L"Localised");
    EXPECT_EQ(language.GetString(L"Common", L"IDS_X", L"Default"), CString(L"Localised"));
    // The section is part of the key, so a text set under Common is not found under Other.
    EXPECT_EQ(language.GetString(L"Other", L"IDS_X", L"Default"), CString(L"Default"));
}

TEST(MultiLanguage, TheApplicationModuleCanBeReplaced) {
    auto module = std::make_shared<CMultiLanguage>();
    SetMultiLanguage(module);
    EXPECT_EQ(GetMultiLanguage(), module);
    // Null does not leave the application without a module; the getter then returns a different
    // one.
    SetMultiLanguage(nullptr);
    EXPECT_NE(GetMultiLanguage(), nullptr);
    EXPECT_NE(GetMultiLanguage(), module);
}

} // namespace
