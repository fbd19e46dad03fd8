/*
 * Hands out either the source image or a converted copy of it, which is kept until SetSource drops
 * it.
 */
#include "imaging/DIBAndCachedVersions.h"

#include "imaging/DIB.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/PixelFormat.h"

void CDIBAndCachedVersions::SetSource(const CDIBPtr& source) {
    m_source = source;
    m_displayCopy.DropRef();
}

CDIBPtr CDIBAndCachedVersions::GetDisplayVersion(bool display) {
    if (m_source && display && m_source->GetBitCount() == 64) {
        // A failed conversion leaves the copy empty, so the next request tries again.
        if (!m_displayCopy)
            m_displayCopy = ConvertRGBA64ToBGRA32(m_source);
        return m_displayCopy;
    }
    if (m_source && display && m_source->GetPixelFormat() == PF_GRAY16) {
        if (!m_displayCopy)
            m_displayCopy = ConvertGray16ToBGRA32(m_source);
        return m_displayCopy;
    }
    return m_source;
}
