/*
 * Looks up members and entries of parsed JSON without exceptions. JsonMember and JsonAt answer a
 * shared null value when there is nothing to give, so lookups can be chained and the typed readers
 * need only test the type they got.
 */
#include "document/JsonRead.h"

#include "platform/win/TextConversion.h"

namespace {

const Json::Value& NullValue() {
    // Static, because callers go on using the returned reference after the call.
    static const Json::Value null;
    return null;
}

bool IsNumber(const Json::Value& v) {
    return v.isInt() || v.isUInt() || v.isInt64() || v.isUInt64() || v.isDouble() || v.isBool();
}

} // namespace

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return NullValue();
    // find adds no member, and it needs the isObject test above because jsoncpp raises an error
    // for a string or an array.
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : NullValue();
}

const Json::Value& JsonAt(const Json::Value& array, Json::ArrayIndex index) {
    if (!array.isArray() || index >= array.size())
        return NullValue();
    return array[index];
}

Json::ArrayIndex JsonSize(const Json::Value& array) {
    return array.isArray() ? array.size() : 0;
}

int JsonInt(const Json::Value& object, const char* key, int fallback) {
    const Json::Value& v = JsonMember(object, key);
    // The second test is one of range: 3000000000 gives the fallback, while 2.7 passes and is cut
    // to 2.
    if (!IsNumber(v) || !v.isConvertibleTo(Json::intValue))
        return fallback;
    return v.asInt();
}

std::int64_t JsonInt64(const Json::Value& object, const char* key, std::int64_t fallback) {
    const Json::Value& v = JsonMember(object, key);
    if (v.isInt64() || v.isBool())
        return v.asInt64();
    // The limits lie just inside the 64-bit range, so the cast is defined; NaN fails both
    // comparisons.
    if (v.isDouble() && v.asDouble() >= -9.2e18 && v.asDouble() <= 9.2e18)
        return static_cast<std::int64_t>(v.asDouble());
    return fallback;
}

double JsonDouble(const Json::Value& object, const char* key, double fallback) {
    const Json::Value& v = JsonMember(object, key);
    return IsNumber(v) ? v.asDouble() : fallback;
}

bool JsonBool(const Json::Value& object, const char* key, bool fallback) {
    const Json::Value& v = JsonMember(object, key);
    return IsNumber(v) ? v.asBool() : fallback;
}

CString JsonString(const Json::Value& object, const char* key, const CString& fallback) {
    const Json::Value& v = JsonMember(object, key);
    if (!v.isString())
        return fallback;
    return CString(Utf8ToWide(v.asString()));
}
