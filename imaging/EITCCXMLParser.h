// CEITCCXMLParser: the typed parameter reader. Parameters live under "command"/"parameters"
// as elements named after their type ("int", "float", "string", "floatingPoint-array", ...)
// with an "id" attribute; ids match exactly.
#pragma once

#include "imaging/XMLParser.h"

#include <optional>
#include <string>

class CEITCCXMLParser : public qor::CXMLParser {
public:
    // False, with the value untouched, when there is no such parameter.
    bool GetInt(const wchar_t* name, int* value);
    bool GetFloat(const wchar_t* name, double* value);
    // A count followed by that many values, each after one space. At most `capacity` values
    // are written; a text holding more, a missing parameter or a missing space answers false.
    bool GetFloatArray(const wchar_t* name, float* values, int capacity, int* count);
    // The text of a "string" parameter, or nothing when it or its text is absent.
    std::optional<std::wstring> GetString(const wchar_t* name);

private:
    CXMLNode* FindParameter(const wchar_t* type, const wchar_t* name);
};
