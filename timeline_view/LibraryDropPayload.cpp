/*
 * Copies the words of a library drag out of global memory into a vector the caller owns.
 */
#include "timeline_view/LibraryDropPayload.h"

#include "platform/mfc/Clipboard.h"
#include "platform/mfc/DragDrop.h"
#include "platform/win/GlobalMemory.h"

#include <algorithm>

namespace {

CLIPFORMAT LibraryFormat() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
}

} // namespace

bool HasLibraryPayload(const COleDataObject* data) {
    return data && data->IsDataAvailable(LibraryFormat());
}

std::vector<std::int32_t> ReadLibraryPayload(const COleDataObject* data) {
    std::vector<std::int32_t> words;
    if (!HasLibraryPayload(data))
        return words;
    // The caller of GetGlobalData owns this block, hence the GlobalFree below, which also runs
    // when the lock fails.
    HGLOBAL block = data->GetGlobalData(LibraryFormat());
    if (!block)
        return words;
    const SIZE_T count = GlobalSize(block) / sizeof(std::int32_t);
    if (const auto* p = static_cast<const std::int32_t*>(GlobalLock(block))) {
        words.assign(p, p + count);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    // With 5 words there is room for 3 ids, so a count of 7 becomes 3 and -1 becomes 0.
    if (words.size() >= 2)
        words[1] =
            std::clamp<std::int32_t>(words[1], 0, static_cast<std::int32_t>(words.size() - 2));
    return words;
}
