/*
 * Keeps folder, auto-save and GPU settings in member fields backed by a registry key, and checks
 * the GPU settings against what the video engine reports at that moment. Construction runs Load,
 * which reads the key first and then probes the engine. Changes made to the fields stay in memory
 * until Save, except for the two values whose setters write them at once. Load, ResetToDefaults
 * and SetGPUType share one probe, and a process-wide pointer decides which engine it asks.
 */
#include "settings/AdvancedOptions.h"

#include "engine_api/Engine.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// Atomic so that the engine can be set on one thread while another one probes. Only the pointer is
// protected, so the engine has to outlive a probe that has already loaded it.
std::atomic<QorVE::IQorVideoEngine*> g_probeEngine{nullptr};

} // namespace

void SetHardwareProbeEngine(QorVE::IQorVideoEngine* engine) {
    g_probeEngine.store(engine);
}

CString CAdvancedOptions::DefaultTempFolder() {
    return rf::options::ProductFolder(CSIDL_LOCAL_APPDATA, L"/Temp");
}

CString CAdvancedOptions::DefaultAutoSaveFolder() {
    return rf::options::ProductFolder(CSIDL_LOCAL_APPDATA, L"/Auto-Save");
}

CString CAdvancedOptions::DefaultImportFolder() {
    return rf::options::UserFolderPath(CSIDL_DESKTOP);
}

// A virtual call in a constructor runs this class's own Load; an override in a derived class would
// not be reached from here.
CAdvancedOptions::CAdvancedOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

bool CAdvancedOptions::Probe(std::vector<CHardwareEncoder>& entries) {
    // Loaded once into a local, so the null test and the use see the same pointer even if the
    // engine is changed in between.
    QorVE::IQorVideoEngine* engine = g_probeEngine.load();
    if (!engine)
        engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
    return ProbeHardwareEncoders(engine, entries);
}

void CAdvancedOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    autoSaveInterval = rf::options::ReadInt(key, L"AutoSaveInterval", 2);
    autoSaveEnable = rf::options::ReadInt(key, L"AutoSaveEnable", 1);
    m_exitUnexpected = rf::options::ReadInt(key, L"ExitUnexpected", 0);
    // The default goes to both the read and FolderOrDefault, so either step falls back to the same
    // folder.
    const auto folder = [&key](LPCWSTR name, const CString& defaultFolder) {
        return rf::options::FolderOrDefault(rf::options::ReadString(key, name, defaultFolder),
                                            defaultFolder);
    };
    autoSaveFolder = folder(L"AutoSaveFolder", DefaultAutoSaveFolder());
    rf::options::ReadString(key, L"AutoSaveFile", m_autoSaveFile);
    const CString temp = DefaultTempFolder();
    tempFolder = folder(L"TempFolder", temp);
    openFolder = folder(L"OpenFolder", temp);
    saveFolder = folder(L"SaveFolder", temp);
    exportFolder = folder(L"ExportFolder", temp);
    importMediaFolder = folder(L"ImportMediaFolder", DefaultImportFolder());
    showAllElements = rf::options::ReadInt(key, L"ShowAllElements", 0);
    useGPU = rf::options::ReadInt(key, L"UseGPU", 1);
    gpuType = rf::options::ReadInt(key, L"GPUType", 0);

    std::vector<CHardwareEncoder> entries;
    HardwareAvailable = Probe(entries) ? 1 : 0;
    // Cleared before the early return, so a reload that finds no hardware does not keep the former
    // list.
    HardwareEncoders.clear();
    if (!HardwareAvailable) {
        // Only the field changes; the stored "UseGPU" stays as it is until the next Save.
        useGPU = 0;
        return;
    }
    HardwareEncoders = OrderHardwareEncoders(entries);
    // An answer of "available" with no usable entry leaves the stored kind alone.
    gpuType = ChooseHardwareEncoderKind(HardwareEncoders, gpuType);
}

// The value names must match those in Load; a name changed on one side only would make Load miss
// the saved value.
void CAdvancedOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteString(key, L"TempFolder", tempFolder);
    rf::options::WriteString(key, L"OpenFolder", openFolder);
    rf::options::WriteString(key, L"SaveFolder", saveFolder);
    rf::options::WriteString(key, L"ExportFolder", exportFolder);
    rf::options::WriteString(key, L"ImportMediaFolder", importMediaFolder);
    rf::options::WriteString(key, L"AutoSaveFolder", autoSaveFolder);
    rf::options::WriteInt(key, L"ShowAllElements", showAllElements);
    rf::options::WriteInt(key, L"UseGPU", useGPU);
    rf::options::WriteInt(key, L"GPUType", gpuType);
    rf::options::WriteInt(key, L"AutoSaveEnable", autoSaveEnable);
    rf::options::WriteInt(key, L"AutoSaveInterval", autoSaveInterval);
}

void CAdvancedOptions::ResetToDefaults() {
    const CString temp = DefaultTempFolder();
    tempFolder = openFolder = saveFolder = exportFolder = temp;
    importMediaFolder = DefaultImportFolder();
    showAllElements = 0;
    useGPU = 1;
    gpuType = 0;
    autoSaveEnable = 1;
    autoSaveInterval = 2;
    std::vector<CHardwareEncoder> entries;
    // Probed after useGPU was set to 1, so that a machine without hardware encoding still ends at
    // 0.
    HardwareAvailable = Probe(entries) ? 1 : 0;
    if (!HardwareAvailable)
        useGPU = 0;
}

void CAdvancedOptions::GetHardwareEncoders(std::vector<CHardwareEncoder>& out) const {
    out.insert(out.end(), HardwareEncoders.begin(), HardwareEncoders.end());
}

void CAdvancedOptions::SetGPUType(int kind) {
    std::vector<CHardwareEncoder> entries;
    if (!Probe(entries))
        return;
    // With entries of kinds 2 and 3, a request for 3 is taken and a request for 1 leaves gpuType
    // alone.
    if (std::any_of(entries.begin(), entries.end(),
                    [kind](const CHardwareEncoder& e) { return e.kind == kind; }))
        gpuType = kind;
}

void CAdvancedOptions::SetAutoSaveFile(const CString& path) {
    m_autoSaveFile = path;
    // Writes this one value instead of calling Save, so other fields with unsaved changes stay out
    // of the registry.
    CFallbackRegKey key = OpenKey();
    rf::options::WriteString(key, L"AutoSaveFile", m_autoSaveFile);
}

void CAdvancedOptions::SetExitUnexpected(int flag) {
    m_exitUnexpected = flag;
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"ExitUnexpected", m_exitUnexpected);
}
