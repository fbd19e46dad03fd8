/*
 * Holds the general recording options, loads and stores them, and fills the hardware encoder list
 * from a background thread. Folders pass through KeepFolderOrDefault both on loading and on every
 * read, so a folder that has vanished is made again or replaced. The encoder worker probes the
 * engine without the lock and then locks the group to publish its result. The worker's handle
 * comes from the caller, so it can start only once the group has a holder.
 */
#include "recorder/GeneralOptions.h"

#include "engine_api/Engine.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "recorder/DriveLookup.h"

#include <atomic>

namespace recorder {

namespace {

// Atomic because the worker thread reads it while another thread may set it.
std::atomic<QorVE::IQorVideoEngine*> g_encoderEngine{nullptr};

bool FolderExists(const CString& folder) {
    const auto status = GetFileStatus(folder.view());
    return status && status->isDirectory;
}

} // namespace

void SetEncoderListEngine(QorVE::IQorVideoEngine* engine) {
    g_encoderEngine.store(engine);
}

CGeneralOptions::CGeneralOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

CGeneralOptions::~CGeneralOptions() {
    // Destroying a std::thread that is still joinable terminates the program, so the join has to
    // come first.
    JoinEncoderWorker();
}

CString CGeneralOptions::GetDefaultOutputFolder() {
    return rf::options::ProductFolder(CSIDL_PERSONAL);
}

CString CGeneralOptions::GetDefaultTempFolder() {
    const MountView view = GetMountView();
    const std::string place = FindTemporaryPlace(view);
    if (place.empty())
        return {};
    return CString(Utf8ToWide(PrivateTemporaryFolder(place, view.home)).c_str());
}

// Changes folder in place: it stays if it exists or can be made, becomes the default otherwise,
// and ends up empty when the default cannot be made either.
void CGeneralOptions::KeepFolderOrDefault(CString& folder, const CString& defaultFolder,
                                          bool privateDefault) {
    // A folder the user chose stays as it is.
    const auto make = [&](const CString& candidate) {
        // Only the default temporary folder gets the ownership and mode checks. A different folder
        // just has to exist or be creatable.
        if (privateDefault && candidate == defaultFolder)
            return MakePrivateFolder(candidate.ToUtf8());
        return FolderExists(candidate) || SHCreateDirectory(nullptr, candidate) == ERROR_SUCCESS;
    };
    if (!folder.IsEmpty() && make(folder))
        return;
    LogWarning("recorder", "folder \"%s\" cannot be made; using \"%s\"", folder.ToUtf8().c_str(),
               defaultFolder.ToUtf8().c_str());
    folder = defaultFolder;
    if (!folder.IsEmpty() && !make(folder))
        folder.Empty();
}

CString CGeneralOptions::GetOutputFolder() {
    // Reading can change the member: a fallback chosen here is what a later Save writes.
    KeepFolderOrDefault(m_outputFolder, GetDefaultOutputFolder(), /*privateDefault=*/false);
    return m_outputFolder;
}

CString CGeneralOptions::GetTempFolder() {
    KeepFolderOrDefault(m_tempFolder, GetDefaultTempFolder(), /*privateDefault=*/true);
    return m_tempFolder;
}

void CGeneralOptions::GetEncoderList(std::vector<CHardwareEncoder>& list) const {
    // Appends, so a caller that reuses its vector must clear it first.
    list.insert(list.end(), m_encoderList.begin(), m_encoderList.end());
}

// One table serves both Load and Save, so a value added here is read and written under the same
// name. The array is static, which keeps the returned span valid.
std::span<const IntValue<CGeneralOptions>> CGeneralOptions::Numbers() {
    static constexpr IntValue<CGeneralOptions> kNumbers[] = {
        {L"ScreenCaptureScreensaver", &CGeneralOptions::m_screensaver, 1},
        {L"ScreenCapturePrompt", &CGeneralOptions::m_prompt, 1},
        {L"ScreenCaptureUseGPU", &CGeneralOptions::m_useGPU, 1},
        {L"ScreenCaptureGPUType", &CGeneralOptions::m_gpuType, 0},
    };
    return kNumbers;
}

void CGeneralOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    const auto folder = [&key](LPCWSTR name, const CString& defaultFolder, bool privateDefault) {
        // A missing value reads as the default folder, which then goes through the same rule as a
        // stored one.
        CString stored = ReadText(key, name, defaultFolder);
        KeepFolderOrDefault(stored, defaultFolder, privateDefault);
        return stored;
    };
    m_tempFolder =
        folder(L"ScreenCaptureTempFolder", GetDefaultTempFolder(), /*privateDefault=*/true);
    m_outputFolder = folder(L"ScreenCaptureOutputFolder", GetDefaultOutputFolder(),
                            /*privateDefault=*/false);
    LoadInts(*this, key, Numbers());
}

void CGeneralOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteString(key, L"ScreenCaptureOutputFolder", m_outputFolder);
    rf::options::WriteString(key, L"ScreenCaptureTempFolder", m_tempFolder);
    SaveInts(*this, key, Numbers());
}

void CGeneralOptions::StartEncoderWorker(LockedHolderHandle self) {
    // A thread stays joinable after its function returns, so a second call does nothing until
    // JoinEncoderWorker has run.
    if (m_encoderWorker.joinable() || !self)
        return;
    m_encoderWorker =
        std::thread([self = std::move(self)]() mutable { EncoderListWorker(std::move(self)); });
}

void CGeneralOptions::JoinEncoderWorker() {
    if (m_encoderWorker.joinable())
        m_encoderWorker.join();
}

int EncoderListWorker(LockedHolderHandle group) {
    QorVE::IQorVideoEngine* engine = g_encoderEngine.load();
    if (!engine)
        engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelRecorder);
    // The engine is asked outside the group's lock: its probe may take a while.
    std::vector<CHardwareEncoder> entries;
    const bool listed = ProbeHardwareEncoders(engine, entries);
    // The handle moves into the guard, which holds the group for the rest of the function, early
    // returns included.
    LockedHolderGuard<CGeneralOptions> guard(std::move(group));
    CGeneralOptions* options = guard.LockOptionsGroup();
    // Without a group there is nowhere to put the result, so the probed entries are dropped.
    if (!options)
        return 0;
    if (!listed) {
        LogInfo("recorder", "no hardware encoder listed: hardware encoding off");
        options->m_useGPU = 0;
        return 0;
    }
    for (CHardwareEncoder& entry : OrderHardwareEncoders(entries))
        options->m_encoderList.push_back(std::move(entry));
    // Has to follow the loop, since the choice is made from the filled list.
    options->m_gpuType = ChooseHardwareEncoderKind(options->m_encoderList, options->m_gpuType);
    return 0;
}

} // namespace recorder
