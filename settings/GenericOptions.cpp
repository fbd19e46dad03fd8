/*
 * Moves the general options between memory and the registry key opened by the base class.
 * Construction loads them at once, and changes stay in memory until Save writes them back. Load
 * and Save must use the same value names. The history is stored as one string with semicolons
 * between the paths, newest first.
 */
#include "settings/GenericOptions.h"

#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"

#include <algorithm>

CString DefaultOutputFolder() {
    return rf::options::ProductFolder(CSIDL_PERSONAL);
}

CGenericOptions::CGenericOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

void CGenericOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    themeID = rf::options::ReadInt(key, L"ThemeID", 0);
    mediaBinCapacity = rf::options::ReadInt(key, L"MediaBinCapacity", 1000);
    timeLineZoomFactor = rf::options::ReadInt(key, L"TimeLineZoomFactor", 25);
    mediaSortType = rf::options::ReadInt(key, L"MediaSortType", 2);
    mediaSortDirection = rf::options::ReadInt(key, L"MediaSortDirection", 1);
    exportIncludeMediaBin = rf::options::ReadInt(key, L"ExportIncludeMediaBin", 1);
    openProjectAfterImport = rf::options::ReadInt(key, L"OpenProjectAfterImport", 1);
    showTabpageContainer = rf::options::ReadInt(key, L"ShowTabpageContainer", 1);
    showPropertyWnd = rf::options::ReadInt(key, L"ShowPropertyWnd", 0);
    applicationVolume = rf::options::ReadInt(key, L"ApplicationVolume", 100);
    const CString defaultFolder = DefaultOutputFolder();
    // The stored folder passes through FolderOrDefault too, so a configured folder that cannot be
    // used is replaced in memory on load.
    outputFolder = rf::options::FolderOrDefault(
        rf::options::ReadString(key, L"OutputFolder", defaultFolder), defaultFolder);

    // Cleared first so that a repeated Load replaces the list and does not append to it. A missing
    // value leaves it empty.
    historyOpenedFiles.clear();
    CString history;
    if (!rf::options::ReadString(key, L"HistoryOpenedFiles", history))
        return;
    // Reading stops at the first part that is empty once trimmed; nothing else is checked.
    for (int start = 0; start <= history.GetLength();) {
        // For "a;b" the first pass takes "a" and sets start to 2; the second finds no separator,
        // takes "b" up to the length 3 and sets start to 4, which ends the loop. For "a;" the
        // second part is empty and stops it.
        int end = history.Find(L';', start);
        if (end < 0)
            end = history.GetLength();
        CString part = history.Mid(start, end - start);
        part.Trim();
        if (part.IsEmpty())
            break;
        historyOpenedFiles.push_back(part);
        start = end + 1;
    }
}

void CGenericOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"ThemeID", themeID);
    rf::options::WriteInt(key, L"MediaBinCapacity", mediaBinCapacity);
    rf::options::WriteInt(key, L"TimeLineZoomFactor", timeLineZoomFactor);
    rf::options::WriteInt(key, L"MediaSortType", mediaSortType);
    rf::options::WriteInt(key, L"MediaSortDirection", mediaSortDirection);
    rf::options::WriteInt(key, L"ExportIncludeMediaBin", exportIncludeMediaBin);
    rf::options::WriteInt(key, L"OpenProjectAfterImport", openProjectAfterImport);
    rf::options::WriteInt(key, L"ShowTabpageContainer", showTabpageContainer);
    rf::options::WriteInt(key, L"ShowPropertyWnd", showPropertyWnd);
    rf::options::WriteInt(key, L"ApplicationVolume", applicationVolume);
    rf::options::WriteString(key, L"OutputFolder", outputFolder);
    CString history;
    for (const CString& entry : historyOpenedFiles) {
        // The separator goes only between entries. A leading one would read back as an empty first
        // part, and Load would stop there with no history.
        if (!history.IsEmpty())
            history += L';';
        history += entry;
    }
    rf::options::WriteString(key, L"HistoryOpenedFiles", history);
}

// Changes only the list in memory. A path that is empty, has no separator or ends in one is
// ignored, as is any other extension.
void CGenericOptions::AddHistoryOpenedFile(const CString& path) {
    const size_t separator = FindLastPathSeparator(path.view());
    if (path.IsEmpty() || separator == std::wstring_view::npos ||
        separator + 1 == static_cast<size_t>(path.GetLength()))
        return;
    CString extension = PathFindExtensionW(path.GetString());
    extension.MakeLower();
    if (extension != L".rfpjx" && extension != L".rfpj")
        return;
    // The old entry is removed before the limit is checked, so reopening a listed project pushes
    // no other one out: ten entries become nine, then ten again. A new path on a full list drops
    // the tenth instead.
    const auto same = std::find(historyOpenedFiles.begin(), historyOpenedFiles.end(), path);
    if (same != historyOpenedFiles.end())
        historyOpenedFiles.erase(same);
    if (historyOpenedFiles.size() >= static_cast<size_t>(kHistoryLimit))
        historyOpenedFiles.pop_back();
    historyOpenedFiles.insert(historyOpenedFiles.begin(), path);
}
