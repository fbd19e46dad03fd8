// The data object of the editor's drags. It carries the "RF_DRAGDROP" payload; data that others
// hand it through SetData is taken only in formats registered by name, within bounds, and kept
// apart: it never travels with the drag and nothing reads it back. Main thread only.
#pragma once

#include "platform/mfc/DragDrop.h"

#include <map>
#include <vector>

class COleDataSourceEx : public COleDataSource {
public:
    // At most this many formats, each of at most kMaxSetDataBytes.
    static constexpr std::size_t kMaxSetDataFormats = 8;
    static constexpr std::size_t kMaxSetDataBytes = 64 * 1024;

    // The base first; what it refuses is kept when the format is a registered one (0xC000 or
    // above) on a global-block medium: S_OK. The block is taken over with release, copied
    // otherwise. DV_E_FORMATETC for predefined formats, DV_E_TYMED for other media,
    // E_OUTOFMEMORY past the bounds.
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;

    // How many formats SetData has kept.
    std::size_t GetSetDataCount() const { return m_setData.size(); }

private:
    std::map<CLIPFORMAT, std::vector<char>> m_setData;
};
