/*
 * Maps an index to a photo look's ids and turns a picture id into a bitmap. A caller walks the
 * entries from 0 until a null effect id, then hands an entry's picture id to the decoder, which
 * reads the module's resources and not the table. Failures there come back as null, so the result
 * needs a check.
 */
#include "effects/PhotoEffectResourceSource.h"

#include "imaging/DIB.h"
#include "platform/mfc/Image.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/Resources.h"
#include "platform/win/Log.h"

#include <cstring>
#include <vector>

// The order is the catalogue's own, not that of the ids. In each entry the string id is the
// picture id plus 21, as in 8852 + 21 = 8873.
CPhotoEffectResourceSource::CPhotoEffectResourceSource()
    : m_entries{
          {L"110", 8873, 8852}, {L"121", 8884, 8863}, {L"103", 8868, 8847}, {L"106", 8871, 8850},
          {L"104", 8869, 8848}, {L"111", 8874, 8853}, {L"113", 8876, 8855}, {L"114", 8877, 8856},
          {L"115", 8878, 8857}, {L"116", 8879, 8858}, {L"107", 8872, 8851}, {L"118", 8881, 8860},
          {L"119", 8882, 8861}, {L"120", 8883, 8862}, {L"105", 8870, 8849}, {L"112", 8875, 8854},
          {L"117", 8880, 8859}, {L"100", 8865, 8844}, {L"122", 8885, 8864}, {L"101", 8866, 8845},
          {L"102", 8867, 8846}, {nullptr, 0, 0}} {}

// An index out of range yields an empty entry, which equals the end marker, so a loop testing for
// a null effect id stops there too.
CPhotoEffectResourceSource::Entry CPhotoEffectResourceSource::GetEntry(int index) const {
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    return m_entries[std::size_t(index)];
}

std::unique_ptr<CDIB> CPhotoEffectResourceSource::GetLUT(UINT32 resourceId) {
    // MAKEINTRESOURCE carries 16 bits; masking first keeps the logged id the same as the one
    // looked up.
    const UINT id = resourceId & 0xFFFF;
    HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(id), L"PNG");
    if (!resource)
        return nullptr;
    // Resource memory belongs to the module, so no path here has to release it.
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, resource);
    if (!bytes || size == 0)
        return nullptr;
    CImage picture;
    if (FAILED(picture.Load(bytes, size)) || !picture.GetBits()) {
        LogError("effects", "photo look picture %u: cannot be decoded", id);
        return nullptr;
    }
    const int width = picture.GetWidth(), height = picture.GetHeight(), bpp = picture.GetBPP();
    std::unique_ptr<CDIB> lut;
    try {
        lut = CDIB::ConstructAllocated(width, height, bpp, 0, nullptr, nullptr, FALSE, 0);
    } catch (const std::bad_alloc&) {
        LogError("effects", "photo look picture %u: no memory for %dx%d", id, width, height);
        return nullptr;
    }
    // Counts pixel bytes without row padding: 512 pixels at 24 bits give 1536.
    const std::size_t rowBytes = std::size_t(width) * (bpp / 8);
    // Storage row i is the picture's row height - 1 - i counted from the top.
    for (int i = 0; i < height; ++i)
        std::memcpy(lut->GetRow(i), picture.GetPixelAddress(0, height - 1 - i), rowBytes);
    return lut;
}
