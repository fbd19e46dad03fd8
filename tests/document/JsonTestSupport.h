// Parsing JSON text in tests, with the parser's errors in the failure.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <memory>
#include <string>

inline Json::Value ParseJsonText(const std::string& text) {
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}
