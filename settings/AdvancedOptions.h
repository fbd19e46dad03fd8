// CAdvancedOptions: working folders, auto-save, the crash marker and hardware encoding.
#pragma once

#include "settings/HardwareEncoders.h"
#include "settings/OptionsTemplate.h"

#include <vector>

// Used only under its holder's lock. "AutoSaveFile" and "ExitUnexpected" reach the registry the
// moment they change, so that a crash cannot lose them; Save writes neither.
class CAdvancedOptions : public COptionsTemplate {
public:
    // Empty folders and the integer defaults, then Load (which asks the engine).
    explicit CAdvancedOptions(const CString& registryKey);

    void Load() override;
    void Save() override;
    // Folders and switches back to their defaults (no folder is created) and the engine asked
    // again; "AutoSaveFolder", "AutoSaveFile" and "ExitUnexpected" keep their values.
    void ResetToDefaults() override;

    CString GetTempFolder() const { return tempFolder; }
    CString GetOpenFolder() const { return openFolder; }
    CString GetSaveFolder() const { return saveFolder; }
    CString GetExportFolder() const { return exportFolder; }
    CString GetImportMediaFolder() const { return importMediaFolder; }
    CString GetAutoSaveFolder() const { return autoSaveFolder; }
    CString GetAutoSaveFile() const { return m_autoSaveFile; }
    int GetExitUnexpected() const { return m_exitUnexpected; }
    // Appends a copy of each listed encoder, in order.
    void GetHardwareEncoders(std::vector<CHardwareEncoder>& out) const;

    // Takes the kind when the engine lists an encoder of it now; otherwise nothing changes.
    void SetGPUType(int kind);
    // Each stores the value and writes it at once; a failed write is dropped.
    void SetAutoSaveFile(const CString& path);
    void SetExitUnexpected(int flag);

    // The default folders: local application data + ".../Temp" and ".../Auto-Save", and the
    // Desktop itself.
    static CString DefaultTempFolder();
    static CString DefaultAutoSaveFolder();
    static CString DefaultImportFolder();

    CString tempFolder;        // "TempFolder"
    CString saveFolder;        // "SaveFolder"
    CString openFolder;        // "OpenFolder"
    CString exportFolder;      // "ExportFolder"
    CString importMediaFolder; // "ImportMediaFolder"
    int showAllElements = 0;   // "ShowAllElements"
    int useGPU = 1;            // "UseGPU"
    int HardwareAvailable = 0; // the last probe's answer; not stored
    int autoSaveEnable = 1;    // "AutoSaveEnable"
    int autoSaveInterval = 2;  // "AutoSaveInterval", minutes
    CString autoSaveFolder;    // "AutoSaveFolder"
    // Kind 2, then 3, then 1, each name once (letter case aside); not stored.
    std::vector<CHardwareEncoder> HardwareEncoders;
    int gpuType = 0; // "GPUType"

private:
    // The engine's answer, with its entries in `entries`.
    static bool Probe(std::vector<CHardwareEncoder>& entries);

    int m_exitUnexpected = 0; // "ExitUnexpected": 1 while the editor runs
    CString m_autoSaveFile;   // "AutoSaveFile"
};

// The engine the hardware probe asks: the main engine instance, unless another was set (null
// goes back to the main instance). Not owned.
void SetHardwareProbeEngine(QorVE::IQorVideoEngine* engine);
