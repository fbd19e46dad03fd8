// recorder::CRecordOptions: the recording region and the sound sources of the main window. Values
// are kept as stored, without range checks. Used only under its holder's lock.
#pragma once

#include "recorder/OptionsTemplate.h"

namespace recorder {

// Setters change the object in memory; the registry sees a new value when Save runs.
class CRecordOptions : public COptionsTemplate {
public:
    explicit CRecordOptions(const CString& registryKey);

    void Load() override;
    void Save() override;

    // The flags are passed as int, not bool, because the table behind Load and Save binds int
    // members. No setter narrows a value, so a flag set to 5 reads back as 5.
    int GetDimensionSel() const { return m_dimensionSel; }
    void SetDimensionSel(int value) { m_dimensionSel = value; }
    int GetLastSrcX() const { return m_lastSrcX; }
    void SetLastSrcX(int value) { m_lastSrcX = value; }
    int GetLastSrcY() const { return m_lastSrcY; }
    void SetLastSrcY(int value) { m_lastSrcY = value; }
    int GetLastRecordWidth() const { return m_lastRecordWidth; }
    void SetLastRecordWidth(int value) { m_lastRecordWidth = value; }
    int GetLastRecordHeight() const { return m_lastRecordHeight; }
    void SetLastRecordHeight(int value) { m_lastRecordHeight = value; }
    int GetIsFullScreen() const { return m_isFullScreen; }
    void SetIsFullScreen(int value) { m_isFullScreen = value; }
    int GetIsSystemAudio() const { return m_isSystemAudio; }
    void SetIsSystemAudio(int value) { m_isSystemAudio = value; }
    int GetIsMicrophone() const { return m_isMicrophone; }
    void SetIsMicrophone(int value) { m_isMicrophone = value; }
    int GetWndLinkedRegionWnd() const { return m_wndLinkedRegionWnd; }
    void SetWndLinkedRegionWnd(int value) { m_wndLinkedRegionWnd = value; }

private:
    // A new setting needs a member, its accessors and a row in this table; without the row it is
    // neither loaded nor saved.
    static std::span<const IntValue<CRecordOptions>> Numbers();

    // These initialisers match the last column of the Numbers table: full screen and both sound
    // sources start at 1, the rest at 0.
    int m_dimensionSel = 0;
    int m_lastSrcX = 0;
    int m_lastSrcY = 0;
    int m_lastRecordWidth = 0;
    int m_lastRecordHeight = 0;
    int m_isFullScreen = 1;
    int m_isSystemAudio = 1;
    int m_isMicrophone = 1;
    int m_wndLinkedRegionWnd = 0;
};

} // namespace recorder
