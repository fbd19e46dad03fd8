/*
 * Checks percent and form encoding side by side: in these rows they differ only for the blank, and
 * text outside ASCII is encoded by its UTF-8 bytes.
 */
#include "produce/UrlEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncoding, OnlyUnreservedCharactersStayAsTheyAre) {
    struct Case {
        const char* input;
        const char* query;
        const char* form;
    };
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b", "a+b"},
        {"x&y=z#w?v/u+", "x%26y%3Dz%23w%3Fv%2Fu%2B", "x%26y%3Dz%23w%3Fv%2Fu%2B"},
        {"\xC3\xBC\n%", "%C3%BC%0A%25", "%C3%BC%0A%25"},
        {"", "", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(PercentEncode(std::string_view(row.input)), row.query);
        EXPECT_EQ(FormEncode(row.input), row.form);
    }
    // The wide overload gives UTF-8 bytes too: U+00E9 becomes C3 A9.
    EXPECT_EQ(PercentEncode(CString(L"Caf\u00E9 &")), "Caf%C3%A9%20%26");
}

} // namespace
