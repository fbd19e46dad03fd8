#include "imaging/EITCCXMLParser.h"

#include "imaging/XMLNumbers.h"

CXMLNode* CEITCCXMLParser::FindParameter(const wchar_t* type, const wchar_t* name) {
    CXMLNode* root = GetRoot();
    if (!root || !name)
        return nullptr;
    CXMLNode* command = nullptr;
    if (root->GetName() && std::wstring(root->GetName()) == L"command")
        command = root;
    else
        command = root->FindChildExact(L"command");
    if (!command)
        return nullptr;
    CXMLNode* parameters = command->FindChildExact(L"parameters");
    if (!parameters)
        return nullptr;
    for (const auto& child : parameters->Children()) {
        if (!child->GetName() || std::wstring(child->GetName()) != type)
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

bool CEITCCXMLParser::GetFloatArray(const wchar_t* name, float* values, int capacity, int* count) {
    CXMLNode* node = FindParameter(L"floatingPoint-array", name);
    if (!node || !node->GetText())
        return false;
    const wchar_t* p = node->GetText();
    const int n = ParseXmlInt(p);
    // The count comes from the text; the caller's array bounds what is written.
    if (n < 0 || n > capacity)
        return false;
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p == L'+' || *p == L'-')
        ++p;
    while (*p >= L'0' && *p <= L'9')
        ++p;
    if (count)
        *count = n;
    for (int i = 0; i < n; ++i) {
        if (*p != L' ')
            return false;
        ++p;
        const wchar_t* end = p;
        const double v = ParseXmlDouble(p, &end);
        values[i] = static_cast<float>(v);
        p = end;
    }
    return true;
}

std::optional<std::wstring> CEITCCXMLParser::GetString(const wchar_t* name) {
    CXMLNode* node = FindParameter(L"string", name);
    if (!node || !node->GetText())
        return std::nullopt;
    return std::wstring(node->GetText());
}
