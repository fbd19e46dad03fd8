#include "settings/GenericOptions.h"

#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"

#include <algorithm>

namespace {

CString DefaultOutputFolder() {
    return options::ProductFolder(CSIDL_PERSONAL);
}

} // namespace

CGenericOptions::CGenericOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

void CGenericOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    themeID = options::ReadInt(key, L"ThemeID", 0);
    mediaBinCapacity = options::ReadInt(key, L"MediaBinCapacity", 1000);
    timeLineZoomFactor = options::ReadInt(key, L"TimeLineZoomFactor", 25);
    mediaSortType = options::ReadInt(key, L"MediaSortType", 2);
    mediaSortDirection = options::ReadInt(key, L"MediaSortDirection", 1);
    exportIncludeMediaBin = options::ReadInt(key, L"ExportIncludeMediaBin", 1);
    openProjectAfterImport = options::ReadInt(key, L"OpenProjectAfterImport", 1);
    showTabpageContainer = options::ReadInt(key, L"ShowTabpageContainer", 1);
    showPropertyWnd = options::ReadInt(key, L"ShowPropertyWnd", 0);
    applicationVolume = options::ReadInt(key, L"ApplicationVolume", 100);
    const CString defaultFolder = DefaultOutputFolder();
    outputFolder = options::FolderOrDefault(
        options::ReadString(key, L"OutputFolder", defaultFolder), defaultFolder);

    historyOpenedFiles.clear();
    CString history;
    if (!options::ReadString(key, L"HistoryOpenedFiles", history))
        return;
    // Reading stops at the first part that is empty once trimmed; nothing else is checked.
    for (int start = 0; start <= history.GetLength();) {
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
    options::WriteInt(key, L"ThemeID", themeID);
    options::WriteInt(key, L"MediaBinCapacity", mediaBinCapacity);
    options::WriteInt(key, L"TimeLineZoomFactor", timeLineZoomFactor);
    options::WriteInt(key, L"MediaSortType", mediaSortType);
    options::WriteInt(key, L"MediaSortDirection", mediaSortDirection);
    options::WriteInt(key, L"ExportIncludeMediaBin", exportIncludeMediaBin);
    options::WriteInt(key, L"OpenProjectAfterImport", openProjectAfterImport);
    options::WriteInt(key, L"ShowTabpageContainer", showTabpageContainer);
    options::WriteInt(key, L"ShowPropertyWnd", showPropertyWnd);
    options::WriteInt(key, L"ApplicationVolume", applicationVolume);
    options::WriteString(key, L"OutputFolder", outputFolder);
    CString history;
    for (const CString& entry : historyOpenedFiles) {
        if (!history.IsEmpty())
            history += L';';
        history += entry;
    }
    options::WriteString(key, L"HistoryOpenedFiles", history);
}

void CGenericOptions::AddHistoryOpenedFile(const CString& path) {
    const size_t separator = FindLastPathSeparator(path.view());
    if (path.IsEmpty() || separator == std::wstring_view::npos ||
        separator + 1 == static_cast<size_t>(path.GetLength()))
        return;
    CString extension = PathFindExtensionW(path.GetString());
    extension.MakeLower();
    if (extension != L".rfpjx" && extension != L".rfpj")
        return;
    const auto same = std::find(historyOpenedFiles.begin(), historyOpenedFiles.end(), path);
    if (same != historyOpenedFiles.end())
        historyOpenedFiles.erase(same);
    if (historyOpenedFiles.size() >= static_cast<size_t>(kHistoryLimit))
        historyOpenedFiles.pop_back();
    historyOpenedFiles.insert(historyOpenedFiles.begin(), path);
}
