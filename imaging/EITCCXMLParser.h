// CEITCCXMLParser: the typed parameter reader. Parameters live under "command"/"parameters"
// as elements named after their type ("int", "float", "int-array", "float-array",
// "floatingPoint-array", "string") with an "id" attribute; ids match exactly, and the first of
// a type wins.
#pragma once

#include "imaging/XMLParser.h"

#include <cstdint>
#include <memory>

class CEITCCXMLParser : public qor::CXMLParser {
public:
    // False, with the value untouched, when there is no such parameter. An element without
    // text reads as 0.
    bool GetInt(const wchar_t* name, int* value);
    bool GetFloat(const wchar_t* name, double* value);

    // Arrays: a count N, then N values, each after a run of spaces. The count is stored at
    // once; a text that ends early answers false and keeps the count and the values read. A
    // count above `capacity` is refused whole (false, nothing stored), so nothing is ever
    // written beyond the caller's room; a count of 0 or below stores the count and no value.
    // `stored` (when given) receives how many values were written.
    bool GetIntArray(const wchar_t* name, int32_t* values, int capacity, int* count,
                     int* stored = nullptr);
    bool GetFloatArray(const wchar_t* name, double* values, int capacity, int* count,
                       int* stored = nullptr);
    bool GetFloat32Array(const wchar_t* name, float* values, int capacity, int* count,
                         int* stored = nullptr);

    // The text truncated to capacity - 1 characters and terminated. True when the parameter
    // exists; an element without text leaves the buffer as it was.
    bool GetString(const wchar_t* name, wchar_t* buffer, int capacity);
    // A new copy of the text, or null when the parameter or its text is absent.
    std::unique_ptr<wchar_t[]> DuplicateString(const wchar_t* name);

private:
    CXMLNode* FindParameter(const wchar_t* type, const wchar_t* name);
    template <class T>
    bool GetArray(const wchar_t* type, const wchar_t* name, T* values, int capacity, int* count,
                  int* stored);
};
