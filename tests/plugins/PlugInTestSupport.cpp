/*
 * Gives the plug-in tests a private registry file and temporary folders, and builds and tears down
 * the manager with its quarantine. A test installs modules, calls Start and then scans by itself,
 * because Start ends before the scan. Stop followed by Start acts as a new run of the program: the
 * objects are new, while the registry file and the folders stay.
 */
#include "tests/plugins/PlugInTestSupport.h"

#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) {
    return Utf8ToWide(text);
}

// The store is closed first, so that the next use of the registry opens the file named here and
// not one left open before.
void PlugInTest::SetUp() {
    RegistryCloseStore();
    m_registry =
        std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", m_folder.File("registry.sqlite3"));
}

// The order matters: the manager goes while the registry can still be used, and the store is
// closed before the variable that names its file is restored.
void PlugInTest::TearDown() {
    Stop();
    RegistryCloseStore();
    m_registry.reset();
}

std::wstring PlugInTest::Folder(const std::string& folder) {
    const fs::path path = fs::path(m_folder.Path()) / folder;
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return Wide(path.string());
}

std::wstring PlugInTest::Install(const std::string& variant, const std::string& folder) {
    const fs::path source_dir = fs::path(RF_TEST_MODULES_DIR) / variant;
    fs::path source;
    // The loop keeps the last entry it meets, so a variant's directory has to hold exactly one
    // file.
    for (const auto& entry : fs::directory_iterator(source_dir))
        source = entry.path();
    const fs::path target = fs::path(WideToUtf8(Folder(folder))) / source.filename();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    // The rights are set afresh because the scan skips a file that its group may write.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return Wide(target.string());
}

std::wstring PlugInTest::MakeImage(const std::string& name, const std::string& text,
                                   const std::string& folder) {
    const fs::path path = fs::path(WideToUtf8(Folder(folder))) / name;
    // The temporary stream closes at the end of the statement, so the content is written before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << "IMG" << text;
    return Wide(path.string());
}

void PlugInTest::Start(std::initializer_list<std::string> folders, bool quiet, bool autoQuarantine,
                       std::uint64_t hostValue) {
    Stop();
    // Made first, because the manager is given a reference to it; Stop releases the two the other
    // way round.
    m_quarantine = std::make_unique<CPlugInQuarantine>();
    m_manager = std::make_unique<CPlugInManager>(*m_quarantine);
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = quiet ? 1 : 0;
    // Our texts are the program's resources; any module handle stands for them.
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    params.hostValue = hostValue;
    m_manager->Init(params, 0);
    if (autoQuarantine)
        m_manager->SetAutoQuarantine();
    for (const std::string& folder : folders)
        m_manager->AddFolder(Folder(folder).c_str());
}

void PlugInTest::Stop() {
    m_manager.reset();
    m_quarantine.reset();
}

// Compares the file name exactly, case included, and returns null when no such decoder is
// registered. Don't use the pointer after Stop.
ID_PlugIn* PlugInTest::Decoder(const wchar_t* fileName) {
    STable<ID_PlugIn> decoders;
    m_manager->CollectDecoders(decoders);
    for (int i = 0; i < decoders.GetCount(); ++i)
        if (std::wstring(decoders[i]->GetFileName()) == fileName)
            return decoders[i];
    return nullptr;
}

std::wstring PlugInTest::DecoderOrder() {
    STable<ID_PlugIn> decoders;
    m_manager->CollectDecoders(decoders);
    std::wstring order;
    for (int i = 0; i < decoders.GetCount(); ++i)
        order += (order.empty() ? L"" : L" ") + std::wstring(decoders[i]->GetFileName());
    return order;
}
