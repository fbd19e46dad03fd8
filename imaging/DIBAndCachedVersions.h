// CDIBAndCachedVersions: one source image and an 8-bit-per-channel display copy made from a
// 16-bit source on first demand. The owner serialises its calls; the object takes no lock.
#pragma once

#include "imaging/DIBPtr.h"

class CDIBAndCachedVersions {
public:
    CDIBAndCachedVersions() = default;
    virtual ~CDIBAndCachedVersions() = default;

    // Keeps the image and forgets any display copy, also when the same image is set again.
    void SetSource(const CDIBPtr& source);
    // With the flag, a 64-bit or 16-bit grey source gives its cached 32-bit BGRA copy (empty
    // when the conversion failed); every other case gives the source.
    CDIBPtr GetDisplayVersion(bool display);

private:
    CDIBPtr m_source;
    CDIBPtr m_displayCopy;
};
