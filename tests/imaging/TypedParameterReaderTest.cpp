// The typed parameter reader's lookups: document shape, types, duplicates, arrays and strings.
#include "imaging/EITCCXMLParser.h"
#include "tests/imaging/SettingsTextBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Cuts each wide character down to a char, which suits the ASCII texts here; the result only
// labels failures.
std::string ReaderNarrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

TEST(TypedParameterReader, DeclarationOrNotTheDocumentReadsAlike) {
    const std::wstring body = SettingsText().Int(L"A", 4).Text();
    for (const std::wstring& text : {body, L"<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body}) {
        SCOPED_TRACE(ReaderNarrow(text));
        CEITCCXMLParser parser;
        ASSERT_TRUE(parser.Parse(text.c_str()));
        int value = 0;
        EXPECT_TRUE(parser.GetInt(L"A", &value));
        EXPECT_EQ(value, 4);
    }
}

TEST(TypedParameterReader, WithoutCommandOrParametersNothingIsFound) {
    // Each text lacks one of the two enclosing elements. Parsing still succeeds, so a true result
    // from Parse doesn't promise that a parameter can be found.
    for (const wchar_t* text : {L"<parameters><int id=\"A\">1</int></parameters>",
                                L"<command><int id=\"A\">1</int></command>"}) {
        CEITCCXMLParser parser;
        ASSERT_TRUE(parser.Parse(text));
        int value = 9;
        EXPECT_FALSE(parser.GetInt(L"A", &value));
        EXPECT_EQ(value, 9);
    }
    // A lookup before any Parse reports a miss, and does so without needing a place to store the
    // value.
    CEITCCXMLParser unparsed;
    EXPECT_FALSE(unparsed.GetInt(L"A", nullptr));
}

TEST(TypedParameterReader, TypesAreApartAndTheFirstOfAnIdWins) {
    CEITCCXMLParser parser;
    ASSERT_TRUE(parser.Parse(SettingsText()
                                 .Int(L"A", 5)
                                 .Int(L"B", 1)
                                 .Int(L"B", 2)
                                 .Raw(L"int", L"L", L"abc")
                                 .Text()
                                 .c_str()));
    // The type is part of the lookup: A exists as an int, yet asking for a float misses and leaves
    // -1 in place.
    double real = -1;
    EXPECT_FALSE(parser.GetFloat(L"A", &real));
    EXPECT_EQ(real, -1);
    int value = 0;
    EXPECT_TRUE(parser.GetInt(L"B", &value));
    EXPECT_EQ(value, 1);
    // Set to 7 first, so the 0 read from letters is seen to be written.
    value = 7;
    EXPECT_TRUE(parser.GetInt(L"L", &value)); // letters: found, 0
    EXPECT_EQ(value, 0);
}

TEST(TypedParameterReader, NumbersAreReadAsTheRuntimeReadsThem) {
    // Each text is read once as an int and once as a float. The int stops at the first character
    // that can't continue it, so 1e3 is 1 there but 1000 as a float. Infinities, NaN and the
    // overflowing 1e999 come back as 0 from the float reader, and 0x10 is 0 in both, not 16.
    struct Row {
        const wchar_t* text;
        int asInt;
        double asFloat;
    } rows[] = {
        {L"12.7", 12, 12.7}, {L"  -3x", -3, -3.0}, {L"1e3", 1, 1000.0},
        {L"inf", 0, 0.0},    {L"nan", 0, 0.0},     {L"1e999", 1, 0.0},
        {L"", 0, 0.0},       {L"0x10", 0, 0.0},    {L"-infinity", 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ReaderNarrow(row.text));
        CEITCCXMLParser parser;
        ASSERT_TRUE(parser.Parse(SettingsText()
                                     .Raw(L"int", L"I", row.text)
                                     .Raw(L"float", L"F", row.text)
                                     .Text()
                                     .c_str()));
        // No row expects -99, so even a result of 0 proves that the reader stored something.
        int i = -99;
        double f = -99;
        EXPECT_TRUE(parser.GetInt(L"I", &i));
        EXPECT_TRUE(parser.GetFloat(L"F", &f));
        EXPECT_EQ(i, row.asInt);
        EXPECT_DOUBLE_EQ(f, row.asFloat);
    }
}

TEST(TypedParameterReader, ArraysStoreTheCountAtOnceAndKeepWhatTheyRead) {
    // The first number in the text is the declared count, the rest are the values. It is checked
    // against the caller's room before anything is stored, but a shortage of values shows only
    // while reading, so a failed call may already have changed the count and the leading slots.
    struct Row {
        const wchar_t* text;
        bool ok;
        // -7 is the starting value below, so it marks a count that was never written. A negative
        // count from the text is passed on with success and no values, so callers can't take it as
        // a length unchecked.
        int count;
        std::vector<double> values; // the first four slots afterwards
    } rows[] = {
        {L"3 1.5 2.5 3.5", true, 3, {1.5, 2.5, 3.5, -1}},
        {L"3 1.5 2.5", false, 3, {1.5, 2.5, -1, -1}}, // short: count and two values stay
        {L"0", true, 0, {-1, -1, -1, -1}},
        {L"-2 5", true, -2, {-1, -1, -1, -1}},
        {L"2  7   8", true, 2, {7, 8, -1, -1}},        // a run of spaces is one separator
        {L"2 x 4", true, 2, {0, 4, -1, -1}},           // letters read as 0
        {L"5 1 2 3 4 5", false, -7, {-1, -1, -1, -1}}, // beyond the room: refused whole
        {L"2 inf nan", true, 2, {0, 0, -1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(ReaderNarrow(row.text));
        CEITCCXMLParser parser;
        // The same text goes in under three element types, because each array reader looks for its
        // own.
        ASSERT_TRUE(parser.Parse(SettingsText()
                                     .Raw(L"float-array", L"D", row.text)
                                     .Raw(L"floatingPoint-array", L"S", row.text)
                                     .Raw(L"int-array", L"I", row.text)
                                     .Text()
                                     .c_str()));
        // Four slots are offered and the fifth holds 42 as a guard against writes past the given
        // room.
        double d[5] = {-1, -1, -1, -1, 42};
        float s[5] = {-1, -1, -1, -1, 42};
        int32_t i[5] = {-1, -1, -1, -1, 42};
        int dc = -7, sc = -7, ic = -7;
        EXPECT_EQ(parser.GetFloatArray(L"D", d, 4, &dc), row.ok);
        EXPECT_EQ(parser.GetFloat32Array(L"S", s, 4, &sc), row.ok);
        EXPECT_EQ(parser.GetIntArray(L"I", i, 4, &ic), row.ok);
        EXPECT_EQ(dc, row.count);
        EXPECT_EQ(sc, row.count);
        EXPECT_EQ(ic, row.count);
        for (int n = 0; n < 4; ++n) {
            EXPECT_DOUBLE_EQ(d[n], row.values[n]) << n;
            EXPECT_FLOAT_EQ(s[n], float(row.values[n])) << n;
            // The int reader drops fractions, so 1.5 is expected as 1 and 2.5 as 2; untouched
            // slots still compare as -1.
            EXPECT_EQ(i[n], int(row.values[n])) << n;
        }
        EXPECT_EQ(d[4], 42); // nothing beyond the room
        EXPECT_EQ(s[4], 42);
        EXPECT_EQ(i[4], 42);
    }
}

TEST(TypedParameterReader, ArrayTypesAreApart) {
    CEITCCXMLParser parser;
    ASSERT_TRUE(parser.Parse(SettingsText().FloatArray(L"A", {1, 2}).Text().c_str()));
    // Left uninitialised on purpose of the miss: neither lookup succeeds, so neither array is
    // read.
    float s[2];
    int32_t i[2];
    int count = -1;
    EXPECT_FALSE(parser.GetFloat32Array(L"A", s, 2, &count));
    EXPECT_FALSE(parser.GetIntArray(L"A", i, 2, &count));
    // A miss leaves the count alone, unlike an array that is found but too short.
    EXPECT_EQ(count, -1);
}

TEST(TypedParameterReader, StringsAreTruncatedIntoTheBufferAndDuplicated) {
    const std::wstring longText(300, L'q');
    CEITCCXMLParser parser;
    ASSERT_TRUE(parser.Parse(SettingsText()
                                 .String(L"Long", longText)
                                 .Raw(L"string", L"Empty", L"")
                                 .String(L"Short", L"ab")
                                 .Text()
                                 .c_str()));
    wchar_t buffer[260];
    // Filling the buffer with x means the terminator checked below must come from GetString. The
    // size of 260 includes it, leaving 259 characters of the 300.
    std::fill(std::begin(buffer), std::end(buffer), L'x');
    EXPECT_TRUE(parser.GetString(L"Long", buffer, 260));
    EXPECT_EQ(std::wstring(buffer), longText.substr(0, 259));

    wchar_t kept[4] = L"old";
    // True means found, not written, so a caller has to give the buffer a sensible content
    // beforehand.
    EXPECT_TRUE(parser.GetString(L"Empty", kept, 4)); // found, buffer left alone
    EXPECT_STREQ(kept, L"old");
    EXPECT_FALSE(parser.GetString(L"Missing", kept, 4));
    // Room for two characters holds one letter and the terminator.
    EXPECT_TRUE(parser.GetString(L"Short", kept, 2));
    EXPECT_STREQ(kept, L"a");

    // The returned owner is a temporary that lives to the end of this statement, long enough for
    // the comparison; a pointer kept from get() would dangle afterwards.
    EXPECT_STREQ(parser.DuplicateString(L"Short").get(), L"ab");
    // An empty string duplicates to null just as a missing one does, so only GetString's result
    // tells the two apart.
    EXPECT_EQ(parser.DuplicateString(L"Empty"), nullptr);
    EXPECT_EQ(parser.DuplicateString(L"Missing"), nullptr);
}

} // namespace
