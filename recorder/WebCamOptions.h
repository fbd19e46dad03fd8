// recorder::CWebCamOptions: the webcam picture drawn into a recording: its grid cell and its width
// in percent of the recording's. Values are kept as stored, without range checks. Used only under
// its holder's lock.
#pragma once

#include "recorder/OptionsTemplate.h"

namespace recorder {

class CWebCamOptions : public COptionsTemplate {
public:
    explicit CWebCamOptions(const CString& registryKey);

    void Load() override;
    void Save() override;

    int GetPosition() const { return m_position; }
    void SetPosition(int value) { m_position = value; }
    int GetSize() const { return m_size; }
    void SetSize(int value) { m_size = value; }

private:
    static std::span<const IntValue<CWebCamOptions>> Numbers();

    int m_position = 4;
    int m_size = 10;
};

} // namespace recorder
