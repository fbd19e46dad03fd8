// HeraldClient: the one notices client of the process, through which each program's application
// object and main window reach the message centre. Main thread only.
#pragma once

#include "notices/AppContext.h"
#include "notices/BannerAds.h"
#include "notices/Herald2Stub.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QorID {

// Whether a pending newer build must be installed before the program may go on.
enum class MandatoryUpdatePolicy { Optional, Mandatory };

// The policy both programs pass to RunStartupChecks. The update file marks no update as
// mandatory, so a newer build the user may ignore never stops a start: always Optional.
MandatoryUpdatePolicy HostUpdatePolicy();

// RunStartupChecks' answers.
inline constexpr int kStartupContinue = 1;
inline constexpr int kStartupClose = 3;

class HeraldClient {
public:
    // Builds the stub from the context's name and product key, records the run's start ("lrt")
    // and makes the empty banner list. False, with nothing built, without a context.
    static bool Initialize(AppContext* owner, const std::wstring& productId,
                           const std::wstring& heraldProgram, std::int32_t buildNumber);
    // Once the host's main window exists: a mandatory update that is pending asks the user
    // (kStartupClose when the program must end), otherwise Herald is started with "/start".
    // kStartupContinue outside the initialised state.
    static int RunStartupChecks(HWND parent, MandatoryUpdatePolicy policy);
    // True when the user chose to download an update; false outside the initialised state.
    static bool CheckForUpdates(HWND parent, int mode, bool forced);
    // The stub, or null while the client is not initialised.
    static IQorIDHerald* GetHerald();
    // The banner list, or null while the client is not initialised.
    static std::shared_ptr<IQorIDBannerAds> GetBannerAds();
    // Records the run's end ("lrt") and lets the stub and the banner list go.
    static void Shutdown();

    // Initialize with a stub of the caller's making (tests replace its operations).
    static bool InitializeWithStub(AppContext* owner, std::unique_ptr<Herald2Stub> stub);
    // The stub as its own type, or null.
    static Herald2Stub* GetStub();
};

// What the host passes to Initialize: its product id, the message centre's program and its own
// build, from the constants of shell/ProductName.h unless the environment overrides them
// (RF_HERALD_PRODUCT_ID, RF_HERALD_PROGRAM, RF_BUILD_NUMBER; tests set them).
struct HeraldHostInputs {
    std::wstring productId;
    std::wstring heraldProgram;
    std::int32_t buildNumber = 0;
};
HeraldHostInputs GetHeraldHostInputs();

} // namespace QorID
