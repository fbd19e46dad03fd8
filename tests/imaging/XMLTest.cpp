/*
 * Checks the XML parser, the node tree it builds and the typed parameter lookup on top of it, by
 * feeding literal texts in and comparing what comes out. Small helpers turn nodes into strings, so
 * that whole trees can be compared and printed in one step. The table-driven tests use a fresh
 * parser or node for each case, because a parser can keep its old tree after a failure. Node tests
 * either build a tree through the static writers or parse one, then read it back through the
 * finders and getters.
 */
#include "imaging/EITCCXMLParser.h"
#include "imaging/XMLParser.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A null node and a node without a name both become "(null)", so a failed lookup shows up as a
// readable mismatch instead of a crash.
std::wstring NameOf(const CXMLNode* node) {
    return node && node->GetName() ? node->GetName() : L"(null)";
}

std::wstring TextOf(const CXMLNode* node) {
    return node && node->GetText() ? node->GetText() : L"(null)";
}

// A compact picture of a tree: name[attr=value,...]{text}(children...).
std::wstring Describe(const CXMLNode* node) {
    // NameOf copes with null, but the lines after it dereference the node, so callers must pass a
    // real one.
    std::wstring out = NameOf(node);
    if (!node->Attributes().empty()) {
        out += L"[";
        for (const auto& a : node->Attributes())
            out += a->name + L"=" + a->value + L";";
        out += L"]";
    }
    // Text is printed before the children wherever it stood in the source, so
    // `<p><q></r>after</p>` gives p{after}(q ).
    if (node->GetText())
        out += std::wstring(L"{") + node->GetText() + L"}";
    if (!node->Children().empty()) {
        out += L"(";
        // Each child is followed by a space, which is why expected strings end in " )". The
        // recursion uses a stack frame per level, so this helper suits shallow trees only.
        for (const auto& c : node->Children())
            out += Describe(c.get()) + L" ";
        out += L")";
    }
    return out;
}

// Narrows character by character, which is lossless only for ASCII. It serves to make failure
// messages and traces readable.
std::string Ascii(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

} // namespace

// The table pins down behaviour that differs from standard XML. Spaces and line ends around text
// are trimmed but tabs stay, entities are decoded in text but not in attribute values, and &quot;
// is left alone. An end tag closes the current element whatever its name, elements still open at
// the end are accepted, later text replaces earlier text, and anything after the root is ignored.
TEST(XMLParser, QuirksOfTheSettingsDialect) {
    struct Case {
        const wchar_t* text;
        bool ok;
        const wchar_t* tree; // Describe() of the root on success
    } cases[] = {
        {L"<p><q>1</q><r x=\"2\"/></p>", true, L"p(q{1} r[x=2;] )"},
        {L"<p>  a &amp; b \r\n</p>", true, L"p{a & b}"},
        {L"<p v=\"a &amp; b\"/>", true, L"p[v=a &amp; b;]"},
        {L"<p>\t x\t</p>", true, L"p{\t x\t}"},
        {L"<p>&lt;&gt;&amp;lt;&quot;</p>", true, L"p{<>&lt;&quot;}"},
        {L"text<p/>", false, nullptr},
        {L"<p>", true, L"p"},
        {L"</p>", false, nullptr},
        {L"<p x=2/>", false, nullptr},
        {L"<p x=\"2/>", false, nullptr},
        {L"<p x='2'/>", false, nullptr},
        {L"<p><q></r>after</p>", true, L"p{after}(q )"},
        {L"<?xml version=\"1.0\"?><a/>", true, L"xml[version=1.0;](a )"},
        {L"<p>1</p>2", true, L"p{1}"},
        {L"<p>1</p><q>2</q>", true, L"p{1}"},
        {L"<>", false, nullptr},
        {L"<p", false, nullptr},
        {L"", false, nullptr},
        {L"no tags at all", false, nullptr},
        {L"<!-- note --><p/>", true, L"!-- note --(p )"},
        {L"<p  />", true, L"p"},
        {L"<p >", true, L"p "},
        {L"<x=\"1\"/>", true, L"(null)[x=1;]"},
        {L"<p a = \"1\" b=\"\"/>", true, L"p[a=1;b=;]"},
        {L"<p>1<q/>2</p>", true, L"p{2}(q )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ascii(c.text));
        // A new parser for each case makes the null root after a failure meaningful, since a
        // reused one could still hold the previous tree.
        qor::CXMLParser parser;
        EXPECT_EQ(parser.Parse(c.text), c.ok);
        if (c.ok) {
            // Stops the test here on a null root, because Describe would dereference it.
            ASSERT_NE(parser.GetRoot(), nullptr);
            EXPECT_EQ(Ascii(Describe(parser.GetRoot())), Ascii(c.tree));
        } else {
            EXPECT_EQ(parser.GetRoot(), nullptr);
        }
    }
}

TEST(XMLParser, AFailedParseKeepsTheOldTree) {
    qor::CXMLParser parser;
    ASSERT_TRUE(parser.Parse(L"<old/>"));
    // The element "new" is complete before the unfinished tag fails the parse, so this shows that
    // a half-built tree does not replace the old one.
    EXPECT_FALSE(parser.Parse(L"<new><broken"));
    EXPECT_EQ(NameOf(parser.GetRoot()), L"old");
    EXPECT_FALSE(parser.Parse(L"text<p/>"));
    EXPECT_EQ(NameOf(parser.GetRoot()), L"old");
    // A text without any tag is no failure of a step: it ends the old tree.
    EXPECT_FALSE(parser.Parse(L"plain text"));
    EXPECT_EQ(parser.GetRoot(), nullptr);
}

TEST(XMLParser, DeepNestingParsesAndFreesWithoutRecursion) {
    // Deep enough that one stack frame per level, in parsing or in destruction, would risk
    // exhausting an ordinary stack.
    const int depth = 200000;
    std::wstring text;
    for (int i = 0; i < depth; ++i)
        text += L"<a>";
    qor::CXMLParser parser;
    // The text has no end tags at all; each start tag nests one level deeper and the open elements
    // are accepted at the end.
    ASSERT_TRUE(parser.Parse(text.c_str()));
    int levels = 0;
    // Walks down the first children in a loop, as a recursive count would itself run into the
    // depth being tested.
    for (const CXMLNode* node = parser.GetRoot(); node;
         node = node->Children().empty() ? nullptr : node->Children()[0].get())
        ++levels;
    EXPECT_EQ(levels, depth);
    EXPECT_TRUE(parser.Parse(L"<b/>")); // frees the deep tree
}

namespace {
// Overrides the text hook to show that the parser stores what the hook puts in output, not the
// text it read.
class UpperCaseParser : public qor::CXMLParser {
public:
    bool FilterText(const std::wstring& text, std::wstring& output) override {
        output = text;
        for (wchar_t& c : output)
            c = static_cast<wchar_t>(towupper(c));
        return true;
    }
};
} // namespace

TEST(XMLParser, FilterTextReplacesElementText) {
    UpperCaseParser parser;
    ASSERT_TRUE(parser.Parse(L"<p>abc</p>"));
    EXPECT_EQ(TextOf(parser.GetRoot()), L"ABC");
}

TEST(XMLNode, WritersFormatNumbersInTheClassicLocale) {
    CXMLNode root;
    root.SetName(std::wstring(L"root"));
    // Numbers are written as element text, doubles with exactly twelve decimals and a point.
    EXPECT_EQ(TextOf(CXMLNode::AddIntChild(&root, L"i", -42)), L"-42");
    EXPECT_EQ(TextOf(CXMLNode::AddFloatChild(&root, L"f", 0.5)), L"0.500000000000");
    EXPECT_EQ(TextOf(CXMLNode::AddFloatChild(&root, L"g", -1234.25)), L"-1234.250000000000");
    EXPECT_EQ(CXMLNode::AddChild(nullptr, L"x"), nullptr);
    EXPECT_EQ(CXMLNode::AddChild(&root, nullptr), nullptr);
    // Without a parent the new node belongs to nobody, so the test takes ownership to free it.
    std::unique_ptr<CXMLNode> lone(CXMLNode::AddTextChild(nullptr, L"lone", L"t"));
    EXPECT_EQ(TextOf(lone.get()), L"t");
    // Only the three number children count: the call with a null name added nothing and the lone
    // node was never attached.
    EXPECT_EQ(root.Children().size(), 3u);
}

TEST(XMLNode, VersionAttributeWritingAndReading) {
    struct Write {
        UINT major, minor;
        // Major versions 0 and 1 are both written as plain "1" and lose their minor part; from 2
        // on the text is major.minor.
        const wchar_t* text;
    } writes[] = {{1, 5, L"1"}, {0, 9, L"1"}, {2, 0, L"2.0"}, {3, 14, L"3.14"}};
    for (const Write& w : writes) {
        CXMLNode node;
        CXMLNode::AddVersionAttribute(&node, w.major, w.minor);
        EXPECT_EQ(node.FindAttribute(L"version")->value, w.text);
    }
    struct Read {
        const wchar_t* text;
        bool ok;
        // The numbers are checked on failure too: "1.2x" is refused yet leaves 1 and 2 behind,
        // while "2x" leaves zeros. A third component, as in "1.2.3", is ignored.
        UINT major, minor;
    } reads[] = {{L"2.0", true, 2, 0},   {L"3", true, 3, 0},     {L"2x", false, 0, 0},
                 {L"1.2.3", true, 1, 2}, {L"1.2x", false, 1, 2}, {L"4.", true, 4, 0}};
    for (const Read& r : reads) {
        SCOPED_TRACE(Ascii(r.text));
        CXMLNode node;
        CXMLNode::AppendAttribute(
            &node, std::make_unique<CXMLAttribute>(CXMLAttribute{L"version", r.text}));
        // Start values that no case expects, so an output left unwritten would be noticed.
        UINT major = 99, minor = 99;
        EXPECT_EQ(node.GetVersion(&major, &minor), r.ok);
        EXPECT_EQ(major, r.major);
        EXPECT_EQ(minor, r.minor);
    }
    CXMLNode bare;
    UINT major = 9, minor = 9;
    EXPECT_FALSE(bare.GetVersion(&major, &minor));
    EXPECT_EQ(major, 0u);
}

TEST(XMLNode, CheckVersionNeedsNameVersionAndSupportedMajor) {
    qor::CXMLParser parser;
    ASSERT_TRUE(parser.Parse(L"<Blur version=\"2.1\"/>"));
    UINT major = 0, minor = 0;
    EXPECT_TRUE(CXMLNode::CheckVersion(parser.GetRoot(), L"Blur", 2, &major, &minor));
    EXPECT_EQ(minor, 1u);
    // The same 2.1 document is refused when the supported major is 1, and the major handed back is
    // reset to 0.
    EXPECT_FALSE(CXMLNode::CheckVersion(parser.GetRoot(), L"Blur", 1, &major, &minor));
    EXPECT_EQ(major, 0u);
    EXPECT_FALSE(CXMLNode::CheckVersion(parser.GetRoot(), L"blur", 2, &major, &minor));
    EXPECT_FALSE(CXMLNode::CheckVersion(nullptr, L"Blur", 2, &major, &minor));
}

TEST(XMLNode, ChildReadersAndSelections) {
    qor::CXMLParser parser;
    ASSERT_TRUE(parser.Parse(L"<s a=\"1\" b=\"2\" a=\"3\"><n>12abc</n><d> 2.5e1</d><e/>"
                             L"<Value>1</Value><n>7</n><Value/></s>"));
    CXMLNode* s = parser.GetRoot();
    int i = 0;
    // Two children are called n; the first one is read, and its leading digits are enough, so
    // "12abc" gives 12.
    EXPECT_TRUE(s->GetChildInt(L"n", &i));
    EXPECT_EQ(i, 12);
    double d = 0;
    EXPECT_TRUE(s->GetChildDouble(L"d", &d));
    EXPECT_DOUBLE_EQ(d, 25.0);
    EXPECT_FALSE(s->GetChildInt(L"e", &i)); // no text
    EXPECT_FALSE(s->GetChildInt(L"N", &i)); // names are case-sensitive
    // A non-null start value proves that the call stores null for an element that exists but has
    // no text, and still reports success.
    const wchar_t* text = L"x";
    EXPECT_TRUE(s->GetChildText(L"e", &text));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(s->SelectChildren(L"n").size(), 2u);
    // Repeated attribute names are all kept in the tree; FindAttribute below returns the first of
    // them.
    EXPECT_EQ(s->SelectAttributes(L"a").size(), 2u);
    std::vector<CXMLNode*> values;
    s->CollectValueChildren(values);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(s->ChildSelection().size(), 6u);
    EXPECT_EQ(s->FindAttribute(L"a")->value, L"1");
    EXPECT_EQ(s->AttributeSelection().size(), 3u);
}

TEST(XMLNode, FloatArraysWriteOnlyNonZeroEntriesAndReadBack) {
    CXMLNode root;
    ASSERT_TRUE(CXMLNode::AddFloatArray(&root, L"Data", {0.0f, 1.5f, 0.0f}));
    CXMLNode* data = root.FindChild(L"Data");
    ASSERT_NE(data, nullptr);
    // The full length goes into Size, so zero entries can be left out: {0, 1.5, 0} becomes Size 3
    // with a single child at Index 1.
    EXPECT_EQ(data->FindAttribute(L"Size")->value, L"3");
    ASSERT_EQ(data->Children().size(), 1u);
    EXPECT_EQ(data->Children()[0]->FindAttribute(L"Index")->value, L"1");
    std::vector<float> values;
    ASSERT_TRUE(root.GetFloatArray(L"Data", values));
    EXPECT_EQ(values, (std::vector<float>{0.0f, 1.5f, 0.0f}));
}

TEST(XMLNode, FloatArrayReadingRefusesBadInput) {
    struct Case {
        const wchar_t* text;
        bool ok;
        // Expected contents start from a vector holding 7. An entry without a Value keeps its old
        // content, an Index beyond Size is skipped, and a Value without text stores 0. A missing
        // or unacceptable Size leaves the vector untouched, while a Value without an Index empties
        // it.
        std::vector<float> expected;
    } cases[] = {
        {L"<r><A Size=\"2\"><Value Index=\"1\">4</Value><Value Index=\"5\">9</Value></A></r>",
         true,
         {7.0f, 4.0f}},
        {L"<r><A Size=\"2\"><Value>4</Value></A></r>", false, {}},
        {L"<r><A Size=\"-1\"/></r>", false, {7.0f}},
        {L"<r><A Size=\"999999999\"/></r>", false, {7.0f}},
        {L"<r><A/></r>", false, {7.0f}},
        {L"<r><A Size=\"3\"><Value Index=\"2\"/></A></r>", true, {7.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ascii(c.text));
        qor::CXMLParser parser;
        ASSERT_TRUE(parser.Parse(c.text));
        std::vector<float> values{7.0f}; // entries beyond the old length start at 0
        EXPECT_EQ(parser.GetRoot()->GetFloatArray(L"A", values), c.ok);
        EXPECT_EQ(values, c.expected);
    }
}

TEST(TypedParameters, LookupByTypeAndExactId) {
    CEITCCXMLParser parser;
    ASSERT_TRUE(parser.Parse(
        L"<root><command><parameters><int id=\"Count\">-12x</int><float id=\"Gain\">2.25</float>"
        L"<string id=\"Name\">lens</string><string id=\"Empty\"/>"
        L"<floatingPoint-array id=\"Eq\">3 1 2.5 -3</floatingPoint-array>"
        L"<floatingPoint-array id=\"Bad\">2 1,2</floatingPoint-array>"
        L"<floatingPoint-array id=\"Big\">9 1 2 3 4 5 6 7 8 9</floatingPoint-array>"
        L"</parameters></command></root>"));
    int i = 5;
    EXPECT_TRUE(parser.GetInt(L"Count", &i));
    EXPECT_EQ(i, -12);
    EXPECT_FALSE(parser.GetInt(L"count", &i));
    // The failed lookup, which differs only in case, must not touch the caller's variable.
    EXPECT_EQ(i, -12);
    double d = 0;
    EXPECT_TRUE(parser.GetFloat(L"Gain", &d));
    EXPECT_DOUBLE_EQ(d, 2.25);
    EXPECT_FALSE(parser.GetFloat(L"Count", &d)); // an int is not a float
    EXPECT_STREQ(parser.DuplicateString(L"Name").get(), L"lens");
    // An empty string parameter yields no copy, the same result as a null pointer.
    EXPECT_FALSE(parser.DuplicateString(L"Empty"));
    float values[5] = {};
    int count = 0;
    // The first number in the text is the count: "3 1 2.5 -3" holds the three values 1, 2.5 and
    // -3.
    EXPECT_TRUE(parser.GetFloat32Array(L"Eq", values, 5, &count));
    EXPECT_EQ(count, 3);
    EXPECT_FLOAT_EQ(values[1], 2.5f);
    EXPECT_FLOAT_EQ(values[2], -3.0f);
    EXPECT_FALSE(parser.GetFloat32Array(L"Bad", values, 5, &count));
    // The list holds nine values but the call is told of room for five; the sixth slot is a marker
    // that must survive.
    float guarded[6] = {0, 0, 0, 0, 0, 42};
    EXPECT_FALSE(parser.GetFloat32Array(L"Big", guarded, 5, &count));
    EXPECT_EQ(guarded[5], 42); // nothing written past the caller's room
    EXPECT_FALSE(parser.GetFloat32Array(L"Missing", values, 5, &count));
}

TEST(TypedParameters, CommandMayBeTheRoot) {
    CEITCCXMLParser parser;
    // Here the command element is itself the root, not a child of one as in the test above.
    ASSERT_TRUE(parser.Parse(L"<command><parameters><int id=\"A\">3</int></parameters></command>"));
    int i = 0;
    EXPECT_TRUE(parser.GetInt(L"A", &i));
    EXPECT_EQ(i, 3);
}
