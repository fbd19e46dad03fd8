/*
 * Keeps the single client state of the process and guards it with one flag. A host gathers its
 * inputs, initialises the client, runs the startup checks once its window exists, and calls
 * Shutdown at the end. Before initialisation and after Shutdown the calls do nothing and return
 * null, false or kStartupContinue. The real work is passed on to the Herald2Stub that the state
 * owns.
 */
#include "notices/HeraldClient.h"

#include "imaging/XMLNumbers.h"
#include "notices/HeraldValues.h"
#include "notices/MandatoryUpdateDlg.h"
#include "notices/UpdateDisplayDlg.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "shell/ProductName.h"

#include <cstdlib>
#include <ctime>

namespace QorID {

namespace {

// The stub is owned here, while the owner is only borrowed and must outlive the client. The other
// fields count only while `initialized` is true.
struct ClientState {
    bool initialized = false;
    AppContext* owner = nullptr;
    std::unique_ptr<Herald2Stub> stub;
    std::shared_ptr<IQorIDBannerAds> bannerAds;
};

ClientState& State() {
    static ClientState state;
    return state;
}

std::uint64_t Now() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}

// A variable that is set but empty still replaces the fallback; only an unset one leaves it.
std::wstring EnvironmentOr(const char* name, const std::wstring& fallback) {
    const char* value = std::getenv(name);
    return value ? Utf8ToWide(value) : fallback;
}

} // namespace

bool HeraldClient::Initialize(AppContext* owner, const std::wstring& productId,
                              const std::wstring& heraldProgram, std::int32_t buildNumber) {
    if (!owner) {
        LogError("notices", "the notices client cannot start without its host");
        return false;
    }
    return InitializeWithStub(
        owner, std::make_unique<Herald2Stub>(owner, owner->GetProductRegistryKey(), productId,
                                             owner->GetAppName(), heraldProgram, buildNumber));
}

// The stub is stored first because the run time and the banner list take their product key from
// it, and the flag is set last. A second call replaces the earlier stub, which ends pointers
// obtained from GetStub or GetHerald.
bool HeraldClient::InitializeWithStub(AppContext* owner, std::unique_ptr<Herald2Stub> stub) {
    if (!owner || !stub)
        return false;
    ClientState& state = State();
    state.owner = owner;
    state.stub = std::move(stub);
    RecordLastRunTime(state.stub->GetProductKey(), Now());
    state.bannerAds = std::make_shared<BannerAds>(state.stub->GetProductKey());
    const std::wstring programFolder = GetProgramFolder();
    SetClientUiFolder(programFolder.empty() ? std::wstring() : programFolder + L"/UIConfig");
    state.initialized = true;
    return true;
}

MandatoryUpdatePolicy HostUpdatePolicy() {
    return MandatoryUpdatePolicy::Optional;
}

int HeraldClient::RunStartupChecks(HWND parent, MandatoryUpdatePolicy policy) {
    ClientState& state = State();
    if (!state.initialized)
        return kStartupContinue;
    int result = kStartupContinue;
    // With the Optional policy the stored version is not even read, and Herald is started at once.
    if (policy == MandatoryUpdatePolicy::Mandatory && state.stub->IsMandatoryUpdatePending()) {
        MandatoryUpdateDlg dialog(state.owner, CWnd::FromHandle(parent));
        // Accepting closes the program only when the download page was opened. If it could not be,
        // the program goes on, so the user is not shut out with no way to update. Declining closes
        // it.
        if (dialog.DoModal() == IDOK)
            result = state.stub->OpenMandatoryUpdateDownload() ? kStartupClose : kStartupContinue;
        else
            result = kStartupClose;
    }
    if (result == kStartupContinue)
        state.stub->StartHerald();
    return result;
}

bool HeraldClient::CheckForUpdates(HWND parent, int mode, bool forced) {
    ClientState& state = State();
    if (!state.initialized)
        return false;
    return state.stub->CheckForUpdates(mode, forced, parent);
}

// The pointer is borrowed and ends with Shutdown, whereas the list from GetBannerAds is shared and
// may be kept longer.
IQorIDHerald* HeraldClient::GetHerald() {
    return GetStub();
}

Herald2Stub* HeraldClient::GetStub() {
    const ClientState& state = State();
    return state.initialized ? state.stub.get() : nullptr;
}

std::shared_ptr<IQorIDBannerAds> HeraldClient::GetBannerAds() {
    const ClientState& state = State();
    return state.initialized ? state.bannerAds : nullptr;
}

void HeraldClient::Shutdown() {
    ClientState& state = State();
    if (!state.initialized)
        return;
    // Must come before the stub is released, since the key is read from it. The flag makes a
    // second Shutdown do nothing, so the end is recorded once.
    RecordLastRunTime(state.stub->GetProductKey(), Now());
    state.stub.reset();
    state.bannerAds.reset();
    state.owner = nullptr;
    state.initialized = false;
}

HeraldHostInputs GetHeraldHostInputs() {
    HeraldHostInputs inputs;
    inputs.productId = EnvironmentOr("RF_HERALD_PRODUCT_ID", kHeraldProductId);
    const std::wstring folder = GetProgramFolder();
    inputs.heraldProgram = EnvironmentOr(
        "RF_HERALD_PROGRAM", folder.empty() ? std::wstring() : folder + L"/" + kHeraldProgramName);
    inputs.buildNumber = kBuildNumber;
    // The text is parsed even when it holds no valid number, so a set variable always displaces
    // kBuildNumber.
    if (const char* build = std::getenv("RF_BUILD_NUMBER"))
        inputs.buildNumber = ParseXmlInt(Utf8ToWide(build).c_str());
    return inputs;
}

} // namespace QorID
