// recorder::CHotkeyOptions: the start/pause/resume hotkey and the save hotkey, each three
// modifier flags and a key text ("A" to "Z", "0" to "9", "F1" to "F12", "Print Screen" or the
// hotkey page's text for no key). Used only under its holder's lock.
#pragma once

#include "recorder/OptionsTemplate.h"

namespace recorder {

class CHotkeyOptions : public COptionsTemplate {
public:
    explicit CHotkeyOptions(const CString& registryKey);

    void Load() override;
    void Save() override;

    int GetStartCtrl() const { return m_startCtrl; }
    void SetStartCtrl(int value) { m_startCtrl = value; }
    int GetStartShift() const { return m_startShift; }
    void SetStartShift(int value) { m_startShift = value; }
    int GetStartAlt() const { return m_startAlt; }
    void SetStartAlt(int value) { m_startAlt = value; }
    CString GetStartKey() const { return m_startKey; }
    void SetStartKey(const CString& key) { m_startKey = key; }
    int GetSaveCtrl() const { return m_saveCtrl; }
    void SetSaveCtrl(int value) { m_saveCtrl = value; }
    int GetSaveShift() const { return m_saveShift; }
    void SetSaveShift(int value) { m_saveShift = value; }
    int GetSaveAlt() const { return m_saveAlt; }
    void SetSaveAlt(int value) { m_saveAlt = value; }
    CString GetSaveKey() const { return m_saveKey; }
    void SetSaveKey(const CString& key) { m_saveKey = key; }

private:
    static std::span<const IntValue<CHotkeyOptions>> Numbers();

    int m_startCtrl = 0;
    int m_startShift = 0;
    int m_startAlt = 0;
    CString m_startKey;
    int m_saveCtrl = 0;
    int m_saveShift = 0;
    int m_saveAlt = 0;
    CString m_saveKey;
};

} // namespace recorder
