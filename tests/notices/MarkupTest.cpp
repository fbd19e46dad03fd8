#include "notices/Markup.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

namespace {

using QorID::CMarkup;

TEST(Markup, SkipsTheDeclarationAndCommentsBeforeTheRoot) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(L"<?xml version=\"1.0\"?>\r\n<!-- made by hand -->\n"
                                    L"<!DOCTYPE a [<!ELEMENT a ANY>]>\n<a>\n\t<b>x</b>\n</a>"));
    ASSERT_TRUE(markup.FindNextElement(L"a"));
    ASSERT_TRUE(markup.FindNextChild(L"b"));
    EXPECT_EQ(markup.GetChildText(), L"x");
}

TEST(Markup, AnEmptyElementHasNoChildrenAndNoData) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(L"<a><b/><c>y</c></a>"));
    ASSERT_TRUE(markup.FindNextChild(L"b"));
    EXPECT_EQ(markup.GetChildText(), L"");
    markup.EnterElement();
    EXPECT_FALSE(markup.FindNextChild(nullptr));
}

TEST(Markup, AnElementWithChildrenHasNoData) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(L"<a><b><c>y</c></b></a>"));
    ASSERT_TRUE(markup.FindNextChild(L"b"));
    EXPECT_EQ(markup.GetChildText(), L"");
}

TEST(Markup, ParseErrorsNameTheElementAndLeaveNothing) {
    struct Case {
        const wchar_t* text;
        const wchar_t* error;
    };
    const Case cases[] = {
        {L"   ", L"Element tag not found"},
        {L"<", L"Abrupt end within tag"},
        {L"<\"a\">", L"Tag starts with quote"},
        {L"<!-- never closed <a/>", L"Invalid node"},
        {L"<a", L"End of tag not found"},
        {L"<a>text", L"Element tag not found"}, // the search for a child meets the end
        {L"<a><b>x</b></c>", L"End tag does not correspond to a"},
        {L"<a></a", L"End tag not completed for element a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        CMarkup markup;
        EXPECT_FALSE(markup.LoadDocument(c.text));
        EXPECT_EQ(markup.GetError(), c.error);
        EXPECT_FALSE(markup.FindNextElement(nullptr));
        EXPECT_FALSE(markup.FindNextChild(nullptr));
    }
    CMarkup empty;
    EXPECT_FALSE(empty.LoadDocument(nullptr));
}

TEST(Markup, AGreaterThanInAQuotedValueEndsTheStartTag) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(L"<a><b t=\"1>2\">x</b></a>"));
    ASSERT_TRUE(markup.FindNextChild(L"b"));
    EXPECT_EQ(markup.GetChildText(), L"2\">x");
}

TEST(Markup, DataReplacesTheFiveNamedEntitiesOnly) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(
        L"<a><b>&lt;&amp;&nbsp;&gt;&apos;&quot;</b><c><![CDATA[&lt;]]></c><d>&amp</d></a>"));
    ASSERT_TRUE(markup.FindNextChild(L"b"));
    EXPECT_EQ(markup.GetChildText(), L"<&&nbsp;>'\"");
    ASSERT_TRUE(markup.FindNextChild(L"c"));
    EXPECT_EQ(markup.GetChildText(), L"&lt;") << "CDATA stays as it is";
    ASSERT_TRUE(markup.FindNextChild(L"d"));
    EXPECT_EQ(markup.GetChildText(), L"&amp") << "an entity must fit before the end tag";
}

TEST(Markup, SearchesMoveForwardOnly) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(L"<r><pid>1</pid><date>2</date></r>"));
    ASSERT_TRUE(markup.FindNextChild(L"date"));
    EXPECT_FALSE(markup.FindNextChild(L"pid"));
    EXPECT_EQ(markup.GetChildText(), L"2") << "a failed search keeps the position";
}

TEST(Markup, NamesMatchExactlyAndEnterAndLeaveWalkTheLevels) {
    CMarkup markup;
    ASSERT_TRUE(markup.LoadDocument(
        L"<r><item><name>one</name></item><items/><item><name>two</name></item></r>"));
    std::vector<std::wstring> names;
    while (markup.FindNextChild(L"item")) {
        markup.EnterElement();
        if (markup.FindNextChild(L"name"))
            names.push_back(markup.GetChildText());
        markup.LeaveElement();
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"one", L"two"}));
    EXPECT_EQ(markup.GetElementName(1), L"r");
}

TEST(Markup, NumericReferencesEscapeSixCharactersAndRestoreThem) {
    const std::wstring plain = L"a & b <c> \"d\" 'e'";
    const std::wstring escaped = QorID::EscapeNumericRefs(plain);
    EXPECT_EQ(escaped, L"a&#032;&#038;&#032;b&#032;&#060;c&#062;&#032;&#034;d&#034;&#032;"
                       L"&#039;e&#039;");
    EXPECT_EQ(QorID::UnescapeNumericRefs(escaped), plain);
    EXPECT_EQ(QorID::UnescapeNumericRefs(L"x&#065;y&#38;z"), L"x&#065;y&z")
        << "other numbers are copied";
    EXPECT_EQ(QorID::UnescapeNumericRefs(L"&#032;&#032"), L" &#032") << "no ';' ends the work";
}

} // namespace
