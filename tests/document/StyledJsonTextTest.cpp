/*
 * Checks the text that StyledJsonText makes of a JSON value. A table of small documents is parsed,
 * written and compared both with a literal text and with the output of jsoncpp's own styled
 * writer, so a layout change on either side shows up. A second test covers what that comparison
 * cannot: another line end and text outside ASCII, which must stay UTF-8 and parse back to the
 * same value.
 */
#include "document/StyledJsonText.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <memory>

namespace {

// A parse error is reported but does not stop the test, since ASSERT cannot be used in a function
// that returns a value.
Json::Value Parse(const std::string& text) {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

// jsoncpp's own styled writer, which escapes every non-ASCII character; for ASCII input its
// text is the one ours must match.
std::string JsoncppStyled(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

struct LayoutCase {
    const char* name;
    const char* json; // parsed, then written
    const char* text; // with "\n" line ends
};

const LayoutCase kLayouts[] = {
    {"scalar", "7", "7\n"},
    {"empty object", "{}", "{}\n"},
    {"members sorted, empty containers inline", R"({"b":[],"a":{},"c":null})",
     "{\n   \"a\" : {},\n   \"b\" : [],\n   \"c\" : null\n}\n"},
    {"nested objects indent by three", R"({"x":{"y":{"z":true}}})",
     "{\n   \"x\" : {\n      \"y\" : {\n         \"z\" : true\n      }\n   }\n}\n"},
    {"short array of scalars on one line", R"({"a":[1,"two",3.5,false]})",
     "{\n   \"a\" : [ 1, \"two\", 3.5, false ]\n}\n"},
    {"array holding an object goes on lines", R"({"a":[1,{"b":2}]})",
     "{\n   \"a\" : [\n      1,\n      {\n         \"b\" : 2\n      }\n   ]\n}\n"},
    {"array over the margin goes on lines",
     R"(["aaaaaaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbbbbbb","cccccccccccccccccccc"])",
     "[\n   \"aaaaaaaaaaaaaaaaaaaa\",\n   \"bbbbbbbbbbbbbbbbbbbb\",\n   "
     "\"cccccccccccccccccccc\"\n]\n"},
    {"array of 25 entries goes on lines", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
     "[\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   "
     "0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0,\n   0\n]\n"},
    {"escapes", R"({"s":"a\"b\\c\n\t\u0001/"})",
     "{\n   \"s\" : \"a\\\"b\\\\c\\n\\t\\u0001/\"\n}\n"},
    {"numbers", R"({"i":-3,"u":18446744073709551615,"d":0.1})",
     "{\n   \"d\" : 0.10000000000000001,\n   \"i\" : -3,\n   \"u\" : 18446744073709551615\n}\n"},
};

} // namespace

TEST(StyledJsonTextTest, LaysValuesOutAsTheStyledWriter) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const Json::Value value = Parse(c.json);
        EXPECT_EQ(StyledJsonText(value), c.text);
        // If only this check fails, the expected text in the table disagrees with jsoncpp, not
        // with our writer.
        EXPECT_EQ(StyledJsonText(value), JsoncppStyled(value)) << "jsoncpp lays it out otherwise";
    }
}

TEST(StyledJsonTextTest, EndsEveryLineWithTheLineEndAndKeepsTextUtf8) {
    Json::Value root(Json::objectValue);
    root["name"] = "Caf\xc3\xa9 \xe2\x9c\x93";
    root["list"].append("line\nbreak");
    // The line end applies to the layout only: the break inside the string stays an escaped \n.
    // "list" comes first although it was added last, as members are sorted by name.
    EXPECT_EQ(StyledJsonText(root, "\r\n"), "{\r\n   \"list\" : [ \"line\\nbreak\" ],\r\n   "
                                            "\"name\" : \"Caf\xc3\xa9 \xe2\x9c\x93\"\r\n}\r\n");
    EXPECT_EQ(Parse(StyledJsonText(root, "\r\n")), root);
}
