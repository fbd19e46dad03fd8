/*
 * Reads the file list of a desktop drop from the OLE data object, path by path, and appends those
 * with a known media kind to the caller's list.
 */
#include "document/DroppedMediaFiles.h"

#include "document/MediaInfoManager.h"
#include "platform/mfc/DragDrop.h"

#include <string>

bool GetDroppedMediaFiles(const COleDataObject* data, std::vector<CString>& files) {
    if (!data || !data->IsDataAvailable(CF_HDROP))
        return false;
    auto drop = reinterpret_cast<HDROP>(data->GetGlobalData(CF_HDROP));
    if (!drop)
        return false;
    // Tells of this drop alone: the caller's vector may already hold files.
    bool kept = false;
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first: a desktop path has no 260-character limit.
        std::wstring name(DragQueryFile(drop, i, nullptr, 0) + 1, L'\0');
        // The buffer has one character more for the terminator, and the returned length cuts it
        // off again: a path of 300 characters is read into 301 and resized to 300.
        name.resize(DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size())));
        const CString path(name.c_str());
        if (CMediaInfoManager::GetMediaTypeOfFile(path) != kMediaKindNone) {
            files.push_back(path);
            kept = true;
        }
    }
    DragFinish(drop);
    return kept;
}
