// The catalogue of the built-in photo looks: for each, its effect id, the string that names it
// and the id of its look-up picture (a "PNG" resource); and the decoding of those pictures.
#pragma once

#include "effects/D2DEffectPhotoEffect.h"

#include <vector>

class CPhotoEffectResourceSource final : public CD2DEffectPhotoEffect::IResourceSource {
public:
    struct Entry {
        const wchar_t* effectId = nullptr; // null for the end marker
        int nameStringId = 0;
        int pictureId = 0;
    };
    static constexpr int kEntryCount = 21; // entry 21 is the end marker

    CPhotoEffectResourceSource();
    CPhotoEffectResourceSource(const CPhotoEffectResourceSource&) = default;

    // Entry index, 0 to 21.
    Entry GetEntry(int index) const;
    std::unique_ptr<CDIB> GetLUT(UINT32 resourceId) override;

private:
    std::vector<Entry> m_entries;
};
