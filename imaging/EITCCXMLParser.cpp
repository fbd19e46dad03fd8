/*
 * Looks up typed parameters in a parsed command document and converts their text to numbers,
 * arrays or strings. Every getter goes through FindParameter, which selects by element name and
 * id; the three array getters share one template that walks the text in place. The document must
 * have been parsed first, since without a root each lookup simply finds nothing.
 */
#include "imaging/EITCCXMLParser.h"

#include "imaging/XMLNumbers.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string_view>
#include <type_traits>

CXMLNode* CEITCCXMLParser::FindParameter(const wchar_t* type, const wchar_t* name) {
    CXMLNode* root = GetRoot();
    if (!root || !name)
        return nullptr;
    CXMLNode* command = nullptr;
    // The command element may be the root itself or a direct child of it; both document shapes
    // lead to the same parameter list.
    if (root->GetName() && std::wstring_view(root->GetName()) == L"command")
        command = root;
    else
        command = root->FindChildExact(L"command");
    if (!command)
        return nullptr;
    CXMLNode* parameters = command->FindChildExact(L"parameters");
    if (!parameters)
        return nullptr;
    for (const auto& child : parameters->Children()) {
        if (!child->GetName() || std::wstring_view(child->GetName()) != type)
            continue;
        for (const auto& attribute : child->Attributes())
            if (attribute->name == L"id" && attribute->value == name)
                return child.get();
    }
    return nullptr;
}

bool CEITCCXMLParser::GetInt(const wchar_t* name, int* value) {
    CXMLNode* node = FindParameter(L"int", name);
    if (!node)
        return false;
    // A null value pointer turns the call into a test for the parameter's existence.
    if (value)
        *value = ParseXmlInt(node->GetText());
    return true;
}

bool CEITCCXMLParser::GetFloat(const wchar_t* name, double* value) {
    CXMLNode* node = FindParameter(L"float", name);
    if (!node)
        return false;
    if (value)
        *value = ParseXmlDouble(node->GetText());
    return true;
}

template <class T>
bool CEITCCXMLParser::GetArray(const wchar_t* type, const wchar_t* name, T* values, int capacity,
                               int* count, int* stored) {
    // Cleared before the lookup, so the caller reads 0 after an early failure instead of an old
    // number.
    if (stored)
        *stored = 0;
    CXMLNode* node = FindParameter(type, name);
    if (!node || !node->GetText())
        return false;
    const wchar_t* p = node->GetText();
    // For "3 10 20 30" this reads 3, and the loop then steps to 10, 20 and 30. A negative count
    // passes the capacity test, skips the loop and answers true.
    const int n = ParseXmlInt(p);
    // The count comes from outside; the caller's array bounds what may be written.
    if (n > capacity || (n > 0 && !values))
        return false;
    if (count)
        *count = n;
    for (int i = 0; i < n; ++i) {
        // p stands on the number just read, so the next space ends it. No further space means
        // fewer values than announced; those already written remain.
        p = std::wcschr(p, L' ');
        if (!p)
            return false;
        while (p[1] == L' ') // a run of spaces is one separator
            ++p;
        ++p;
        if constexpr (std::is_same_v<T, int32_t>)
            values[i] = ParseXmlInt(p);
        else
            values[i] = static_cast<T>(ParseXmlDouble(p));
        if (stored)
            *stored = i + 1;
    }
    return true;
}

bool CEITCCXMLParser::GetIntArray(const wchar_t* name, int32_t* values, int capacity, int* count,
                                  int* stored) {
    return GetArray(L"int-array", name, values, capacity, count, stored);
}

bool CEITCCXMLParser::GetFloatArray(const wchar_t* name, double* values, int capacity, int* count,
                                    int* stored) {
    return GetArray(L"float-array", name, values, capacity, count, stored);
}

bool CEITCCXMLParser::GetFloat32Array(const wchar_t* name, float* values, int capacity, int* count,
                                      int* stored) {
    // The element name for single precision differs from the double one, so a "float-array"
    // parameter is not found here.
    return GetArray(L"floatingPoint-array", name, values, capacity, count, stored);
}

bool CEITCCXMLParser::GetString(const wchar_t* name, wchar_t* buffer, int capacity) {
    CXMLNode* node = FindParameter(L"string", name);
    if (!node)
        return false;
    const wchar_t* text = node->GetText();
    if (text && buffer && capacity > 0) {
        // One place is kept for the terminator: with capacity 4, "abcdef" becomes "abc".
        const std::size_t length = std::min(std::wcslen(text), std::size_t(capacity - 1));
        std::wmemcpy(buffer, text, length);
        buffer[length] = L'\0';
    }
    return true;
}

std::unique_ptr<wchar_t[]> CEITCCXMLParser::DuplicateString(const wchar_t* name) {
    CXMLNode* node = FindParameter(L"string", name);
    if (!node || !node->GetText())
        return nullptr;
    const std::size_t length = std::wcslen(node->GetText());
    // Failed allocation also yields null, so a null result does not prove the parameter is absent.
    std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
    if (copy)
        std::wmemcpy(copy.get(), node->GetText(), length + 1);
    return copy;
}
