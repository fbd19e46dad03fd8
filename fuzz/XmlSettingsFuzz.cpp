// The XML settings parser and its typed parameter reader over any text.
#include "fuzz/FuzzSupport.h"
#include "imaging/EITCCXMLParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = rf::fuzz::Utf16Text(data, size);
    CEITCCXMLParser parser;
    if (!parser.Parse(text.c_str()))
        return 0;
    int whole = 0;
    double real = 0;
    float values[16];
    double wide[16];
    int32_t integers[16];
    wchar_t buffer[8];
    int count = 0;
    parser.GetInt(L"a", &whole);
    parser.GetFloat(L"b", &real);
    // The name "c" is read as three element types in turn, so one input string reaches each
    // conversion. The limit of 16 matches the length of the three arrays, and has to change with
    // them.
    parser.GetFloat32Array(L"c", values, 16, &count);
    parser.GetFloatArray(L"c", wide, 16, &count);
    parser.GetIntArray(L"c", integers, 16, &count);
    parser.GetString(L"d", buffer, 8);
    parser.DuplicateString(L"d");
    return 0;
}
