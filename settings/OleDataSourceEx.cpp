#include "settings/OleDataSourceEx.h"

#include "platform/win/Log.h"

#include <cstring>

namespace {

// Registered clipboard formats are numbered from here on.
constexpr CLIPFORMAT kFirstRegisteredFormat = 0xC000;
// TYMED_HGLOBAL | TYMED_ISTREAM: the media the shell stores its formats on.
constexpr DWORD kCachedMedia = TYMED_HGLOBAL | TYMED_ISTREAM;

} // namespace

HRESULT COleDataSourceEx::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    const HRESULT base = COleDataSource::SetData(format, medium, release);
    if (base != DV_E_FORMATETC || !format || !medium)
        return base;
    if (!(format->tymed & kCachedMedia) || format->cfFormat < kFirstRegisteredFormat)
        return DV_E_FORMATETC;
    // Streams do not exist here: only global blocks can be kept.
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal)
        return DV_E_TYMED;
    const SIZE_T size = GlobalSize(medium->hGlobal);
    const bool known = m_setData.count(format->cfFormat) != 0;
    if (size > kMaxSetDataBytes || (!known && m_setData.size() >= kMaxSetDataFormats)) {
        LogWarning(
            "settings", "drag data: refused %zu bytes of format %u (limits %zu bytes, %zu formats)",
            static_cast<std::size_t>(size), format->cfFormat, kMaxSetDataBytes, kMaxSetDataFormats);
        return E_OUTOFMEMORY;
    }
    std::vector<char> bytes(size);
    if (const void* p = GlobalLock(medium->hGlobal)) {
        std::memcpy(bytes.data(), p, size);
        GlobalUnlock(medium->hGlobal);
    }
    m_setData[format->cfFormat] = std::move(bytes);
    if (release)
        ReleaseStgMedium(medium);
    return S_OK;
}
