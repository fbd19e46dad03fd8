// Parsing JSON text in tests, with the parser's errors in the failure.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <memory>
#include <string>
#include <vector>

// The value as JSON text on one line.
inline std::string JsonLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

inline Json::Value ParseJsonText(const std::string& text) {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

// Every leaf where the two values differ, as "path: expected != actual", so that a failure
// names each value a round trip changed.
inline void CollectJsonDifferences(const Json::Value& expected, const Json::Value& actual,
                                   const std::string& path, std::vector<std::string>& out) {
    if (expected.isObject() && actual.isObject()) {
        std::vector<std::string> keys = expected.getMemberNames();
        for (const std::string& key : actual.getMemberNames())
            if (!expected.isMember(key))
                keys.push_back(key);
        for (const std::string& key : keys)
            CollectJsonDifferences(expected.get(key, Json::Value()), actual.get(key, Json::Value()),
                                   path + "/" + key, out);
        return;
    }
    if (expected.isArray() && actual.isArray()) {
        const Json::ArrayIndex n = std::max(expected.size(), actual.size());
        for (Json::ArrayIndex i = 0; i < n; ++i)
            CollectJsonDifferences(expected.get(i, Json::Value()), actual.get(i, Json::Value()),
                                   path + "/" + std::to_string(i), out);
        return;
    }
    if (expected != actual)
        out.push_back(path + ": " + expected.toStyledString() + " != " + actual.toStyledString());
}

inline std::vector<std::string> JsonDifferences(const Json::Value& expected,
                                                const Json::Value& actual) {
    std::vector<std::string> out;
    CollectJsonDifferences(expected, actual, "", out);
    return out;
}
