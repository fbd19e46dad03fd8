/*
 * Checks that the typed JSON readers give the caller's default, or a null value, for a member that
 * is missing, of the wrong type or out of range.
 */
#include "document/JsonRead.h"

#include <gtest/gtest.h>

namespace {

Json::Value Sample() {
    Json::Value v(Json::objectValue);
    v["int"] = 42;
    v["text"] = "caf\xc3\xa9";
    v["real"] = 2.5;
    // Beyond both the 32-bit and the 64-bit integer range, so JsonInt and JsonInt64 must each
    // return their default for it.
    v["huge"] = 1e300;
    v["flag"] = true;
    v["list"] = Json::Value(Json::arrayValue);
    v["list"].append(7);
    v["object"] = Json::Value(Json::objectValue);
    return v;
}

TEST(JsonRead, WrongOrMissingValuesGiveTheDefault) {
    const Json::Value v = Sample();
    struct Case {
        const char* key;
        int expected;
    } const cases[] = {
        {"int", 42},  {"real", 2},  {"flag", 1},  {"missing", -5},
        {"text", -5}, {"huge", -5}, {"list", -5}, {"object", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(JsonInt(v, c.key, -5), c.expected);
    }
    EXPECT_EQ(JsonString(v, "text"), CString(L"caf\u00e9"));
    EXPECT_EQ(JsonString(v, "int", L"none"), CString(L"none"));
    EXPECT_DOUBLE_EQ(JsonDouble(v, "text", 1.5), 1.5);
    EXPECT_EQ(JsonInt64(v, "int"), 42);
    EXPECT_EQ(JsonInt64(v, "huge", 9), 9);
}

TEST(JsonRead, ReadsOfANonObjectGiveTheDefault) {
    const Json::Value array(Json::arrayValue);
    const Json::Value text("x");
    EXPECT_EQ(JsonInt(array, "a", 3), 3);
    EXPECT_EQ(JsonInt(text, "a", 3), 3);
    EXPECT_TRUE(JsonMember(text, "a").isNull());
}

TEST(JsonRead, ArrayReadsNeverGrowTheArray) {
    Json::Value v = Sample();
    const Json::Value& list = JsonMember(v, "list");
    EXPECT_EQ(JsonAt(list, 0).asInt(), 7);
    EXPECT_TRUE(JsonAt(list, 1000000).isNull());
    // An object is not an array, so an indexed read of it is null.
    EXPECT_TRUE(JsonAt(v["object"], 0).isNull());
    EXPECT_EQ(JsonSize(list), 1u);
    EXPECT_EQ(JsonSize(v["int"]), 0u);
    // A non-const operator[] of jsoncpp would have extended the array up to index 1000000; a size
    // still at 1 shows that the read above added nothing.
    EXPECT_EQ(v["list"].size(), 1u);
}

} // namespace
