#include "effects/PhotoEffectResourceSource.h"

#include "imaging/DIB.h"

CPhotoEffectResourceSource::CPhotoEffectResourceSource()
    : m_entries{
          {L"110", 8873, 8852}, {L"121", 8884, 8863}, {L"103", 8868, 8847}, {L"106", 8871, 8850},
          {L"104", 8869, 8848}, {L"111", 8874, 8853}, {L"113", 8876, 8855}, {L"114", 8877, 8856},
          {L"115", 8878, 8857}, {L"116", 8879, 8858}, {L"107", 8872, 8851}, {L"118", 8881, 8860},
          {L"119", 8882, 8861}, {L"120", 8883, 8862}, {L"105", 8870, 8849}, {L"112", 8875, 8854},
          {L"117", 8880, 8859}, {L"100", 8865, 8844}, {L"122", 8885, 8864}, {L"101", 8866, 8845},
          {L"102", 8867, 8846}, {nullptr, 0, 0}} {}

CPhotoEffectResourceSource::Entry CPhotoEffectResourceSource::GetEntry(int index) const {
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    return m_entries[std::size_t(index)];
}

std::unique_ptr<CDIB> CPhotoEffectResourceSource::GetLUT(UINT32) {
    // The pictures come with the "PNG" resources of the program.
    return {};
}
