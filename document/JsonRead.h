// Typed reads from parsed project JSON that never throw and never grow the input: a missing
// key, a wrong type or a value out of range gives the default.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <json/value.h>

// The member of an object, or a null value when the input is no object or has no such key.
const Json::Value& JsonMember(const Json::Value& object, const char* key);
// The entry of an array, or a null value when the input is no array or the index lies outside.
const Json::Value& JsonAt(const Json::Value& array, Json::ArrayIndex index);
// Entries of an array, 0 for anything else.
Json::ArrayIndex JsonSize(const Json::Value& array);

int JsonInt(const Json::Value& object, const char* key, int fallback = 0);
std::int64_t JsonInt64(const Json::Value& object, const char* key, std::int64_t fallback = 0);
double JsonDouble(const Json::Value& object, const char* key, double fallback = 0.0);
bool JsonBool(const Json::Value& object, const char* key, bool fallback = false);
// UTF-8 text as a wide string.
CString JsonString(const Json::Value& object, const char* key, const CString& fallback = CString());
