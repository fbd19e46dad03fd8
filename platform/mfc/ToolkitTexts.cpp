/*
 * Looks up button texts by key, first in a table that can be replaced at run time, then in the
 * fixed English list. One mutex guards the replaceable table; the English list is constant and is
 * read without it.
 */
#include "platform/mfc/ToolkitTexts.h"

#include "platform/win/NoDestructor.h"

#include <mutex>

namespace rf::mfc {

namespace {

struct Table {
    std::mutex lock;
    // The transparent comparator lets ToolkitText search with a string view without building a
    // string. It also makes this a different type from the map SetToolkitTexts receives, so
    // entries go over one by one.
    std::map<std::wstring, std::wstring, std::less<>> texts;
};

Table& Texts() {
    static NoDestructor<Table> table;
    return table.get();
}

} // namespace

const std::vector<ToolkitTextKey>& ToolkitTextKeys() {
    // The ampersand marks the key the box's button answers to, as the system's box does.
    static const std::vector<ToolkitTextKey> keys = {
        {kToolkitTextOk, L"OK"},          {kToolkitTextCancel, L"Cancel"},
        {kToolkitTextYes, L"&Yes"},       {kToolkitTextNo, L"&No"},
        {kToolkitTextAbort, L"&Abort"},   {kToolkitTextRetry, L"&Retry"},
        {kToolkitTextIgnore, L"&Ignore"},
    };
    return keys;
}

void SetToolkitTexts(std::map<std::wstring, std::wstring> texts) {
    Table& table = Texts();
    std::lock_guard<std::mutex> hold(table.lock);
    table.texts.clear();
    for (auto& [key, text] : texts)
        table.texts.emplace(key, std::move(text));
}

std::wstring ToolkitText(std::wstring_view key) {
    {
        Table& table = Texts();
        std::lock_guard<std::mutex> hold(table.lock);
        // The result is copied while the lock is held, so a later replacement can't affect it.
        const auto it = table.texts.find(key);
        if (it != table.texts.end())
            return it->second;
    }
    for (const ToolkitTextKey& k : ToolkitTextKeys())
        if (key == k.key)
            return k.english;
    return std::wstring();
}

} // namespace rf::mfc
