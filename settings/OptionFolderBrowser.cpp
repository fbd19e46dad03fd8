/*
 * Turns the text of a folder field into a start folder and runs the system's folder picker.
 * NearestExistingFolder works on the text and the file system alone and shows nothing.
 * BrowseForOptionFolder takes an empty start folder as "none given", so an empty result of the
 * first can be passed on as it is.
 */
#include "settings/OptionFolderBrowser.h"

#include "platform/mfc/CommonDialogs.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Paths.h"
#include "shell/MultiLanguage.h"

namespace {

// 260 characters and the closing null.
constexpr DWORD kFullPathChars = 261;

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

bool Exists(const CString& path) {
    return !path.IsEmpty() && GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

CString NearestExistingFolder(const CString& text) {
    if (text.IsEmpty())
        return CString();
    wchar_t buffer[kFullPathChars] = {};
    const DWORD length = GetFullPathNameW(text.GetString(), kFullPathChars, buffer, nullptr);
    // On success the length leaves out the null; for a buffer that is too small it is the size
    // needed, so the second test catches texts that did not fit.
    if (length == 0 || length >= kFullPathChars)
        return CString();
    std::wstring path(buffer, length);
    // "C:\" and "/" keep their separator: they are roots.
    if (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != L':')
        path.pop_back();
    // With only "C:\a" present, "C:\a\b\c" is cut to "C:\a\b" and then to "C:\a", where the loop
    // ends.
    while (!Exists(CString(path))) {
        const size_t cut = path.find_last_of(L"/\\");
        if (cut == std::wstring::npos)
            break;
        // Cutting "/home" leaves the root itself.
        path.resize(cut == 0 ? 1 : cut);
        // The root is not tested again: its only separator is at 0, so another pass would cut it
        // to itself forever.
        if (cut == 0)
            break;
    }
    return CString(path);
}

BOOL BrowseForOptionFolder(CWnd* owner, const CString& title, const CString& startFolder,
                           CString& chosen) {
    CFolderPickerDialog browser(startFolder.IsEmpty() ? nullptr : startFolder.GetString(), 0,
                                owner);
    const CString caption =
        GetMultiLanguage()->GetString(L"Common", L"IDS_BROWSE_FOLDER", L"Browse For Folder");
    browser.SetCaption(caption.GetString());
    browser.SetAcceptText(title.GetString());
    if (browser.DoModal() != IDOK)
        return FALSE;
    const CString path = browser.GetPathName();
    if (path.IsEmpty())
        return FALSE;
    chosen = path;
    return TRUE;
}
