// Builds typed parameter documents for the tests of the settings readers.
#pragma once

#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

// Collects parameter elements through chained calls, each appending to one string, and Text()
// wraps them in the enclosing elements without clearing them. The typed methods format their value
// and pass it to Raw, which inserts ids and text unescaped, so markup characters must already be
// written as entities.
class SettingsText {
public:
    SettingsText& Raw(const wchar_t* type, const std::wstring& id, const std::wstring& text) {
        m_body += L"<" + std::wstring(type) + L" id=\"" + id + L"\">" + text + L"</" + type + L">";
        return *this;
    }
    SettingsText& Int(const std::wstring& id, long long value) {
        return Raw(L"int", id, std::to_wstring(value));
    }
    SettingsText& Float(const std::wstring& id, double value) {
        return Raw(L"float", id, Number(value));
    }
    SettingsText& String(const std::wstring& id, const std::wstring& text) {
        return Raw(L"string", id, text);
    }
    // The count comes first: the values 5 and 6 become "2 5 6", and an empty list becomes "0".
    SettingsText& IntArray(const std::wstring& id, std::initializer_list<int> values) {
        std::wstring text = std::to_wstring(values.size());
        for (int v : values)
            text += L" " + std::to_wstring(v);
        return Raw(L"int-array", id, text);
    }
    SettingsText& FloatArray(const std::wstring& id, const std::vector<double>& values) {
        std::wstring text = std::to_wstring(values.size());
        for (double v : values)
            text += L" " + Number(v);
        return Raw(L"float-array", id, text);
    }
    std::wstring Text() const {
        return L"<command><parameters>" + m_body + L"</parameters></command>";
    }

    static std::wstring Number(double value) {
        // Seventeen significant digits let a double be read back exactly.
        wchar_t buffer[64];
        std::swprintf(buffer, 64, L"%.17g", value);
        return buffer;
    }

private:
    std::wstring m_body;
};
