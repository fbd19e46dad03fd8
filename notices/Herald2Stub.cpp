/*
 * Answers the program's questions about messages and updates from the values stored under the
 * product's key, and starts Herald as a separate process when its window or service is wanted.
 * Both mandatory-update methods judge the stored version through NewerBuild, and both ways of
 * starting Herald end in LaunchHerald. CheckForUpdates is the larger path: it finds the update
 * folder, sets up the locks and the repository, and hands them to an UpdateCheck that does the
 * work.
 */
#include "notices/Herald2Stub.h"

#include "notices/HeraldLog.h"
#include "notices/HeraldValues.h"
#include "notices/Storage.h"
#include "notices/UpdateCheck.h"
#include "notices/UpdateFolder.h"
#include "notices/UpdateRepository.h"
#include "notices/UpdateText.h"
#include "platform/win/CheckedNumber.h"
#include "platform/win/LockFile.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/String.h"
#include "platform/win/TextConversion.h"

#include <ctime>

namespace QorID {

namespace {

constexpr char kLogArea[] = "notices";

// How the silent-check marker stood when this check opened it.
enum SilentCheckEventState { kEventCreated = 0, kEventExisted = 1, kEventFailed = 2 };

// An exclusive lock can be had only while nobody else holds the marker, so getting it means this
// check is the first. The state goes into the log alone: a check that finds the marker taken still
// runs.
SilentCheckEventState OpenSilentCheckEvent(CLockFile& event) {
    if (!event.IsOpen())
        return kEventFailed;
    const CLockFile::Result first = event.TryLock();
    if (first == CLockFile::Result::Failed)
        return kEventFailed;
    // Held shared for the whole check, so that a check of another process sees it existing.
    event.TryLockShared();
    return first == CLockFile::Result::Acquired ? kEventCreated : kEventExisted;
}

} // namespace

Herald2Stub::Herald2Stub(AppContext* owner, std::wstring productKey, std::wstring productId,
                         std::wstring productName, std::wstring heraldProgram,
                         std::int32_t buildNumber)
    : m_owner(owner), m_productKey(std::move(productKey)), m_productId(std::move(productId)),
      m_productName(std::move(productName)), m_heraldProgram(std::move(heraldProgram)),
      m_buildNumber(buildNumber) {}

void Herald2Stub::SetOpener(Opener opener) {
    SetWebAddressOpener(std::move(opener));
}

HeraldLastMessageTime Herald2Stub::GetLastMessageTime() {
    HeraldLastMessageTime result;
    std::time_t time = 0;
    // A missing state and a time of 0 both leave the defaults of HeraldLastMessageTime in place.
    if (!ReadUnreadMessageState(m_productKey, nullptr, &time) || time == 0)
        return result;
    std::tm local{};
    const bool converted = ::localtime_r(&time, &local) != nullptr;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. A time that
    // cannot be converted gives a date of zeros and a clock of -1, which differs from the 1970
    // defaults for no message.
    result.year = converted ? local.tm_year + 1900 : 0;
    result.month = converted ? local.tm_mon + 1 : 0;
    result.day = converted ? local.tm_mday : 0;
    result.hour = converted ? local.tm_hour : -1;
    result.minute = converted ? local.tm_min : -1;
    result.second = converted ? local.tm_sec : -1;
    return result;
}

unsigned Herald2Stub::GetUnreadMessageCount() {
    std::int64_t count = 0;
    // 0 stands for no unread messages as well as for a state that cannot be read.
    if (!ReadUnreadMessageState(m_productKey, &count, nullptr))
        return 0;
    return static_cast<unsigned>(count);
}

bool Herald2Stub::ShowMessageCenter() {
    return LaunchHerald(kHeraldShowUiSwitch);
}

bool Herald2Stub::SetCanDisplayNotification(bool allowed) {
    return WriteNotificationPermission(m_productKey, allowed);
}

// Only the leading digits count, and text without digits reads as 0, which means no build. With
// own build 100, "101.2" gives 101, while "100" and "99" give 0.
std::int32_t Herald2Stub::NewerBuild(const std::wstring& version) const {
    // A build that does not fit is refused, never read as the largest one.
    const std::int32_t build =
        static_cast<std::int32_t>(ReadLeadingDecimal(version, INT32_MIN, INT32_MAX).value_or(0));
    return build != 0 && m_buildNumber < build ? build : 0;
}

// Looks at the version alone, so it can be true although OpenMandatoryUpdateDownload then finds no
// address it can open.
bool Herald2Stub::IsMandatoryUpdatePending() {
    if (m_productKey.empty())
        return false;
    std::wstring version;
    if (!RegStorage().GetString(HKEY_CURRENT_USER, HeraldKeyOf(m_productKey),
                                kHeraldValueUpdateVersion, version, KEY_READ))
        return false;
    return NewerBuild(version) != 0;
}

bool Herald2Stub::OpenMandatoryUpdateDownload() {
    std::wstring version;
    std::wstring address;
    // The version is read and compared again, since the stored values may have changed while the
    // user was being asked.
    if (!ReadUpdateValues(m_productKey, &version, &address) || NewerBuild(version) == 0)
        return false;
    return OpenWebAddress(address);
}

bool Herald2Stub::StartHerald() {
    return LaunchHerald(kHeraldStartSwitch);
}

bool Herald2Stub::LaunchHerald(const char* switchText) const {
    // The product id is not passed to Herald, but without one the program is never started.
    if (m_productId.empty() || m_heraldProgram.empty()) {
        LogWarning(kLogArea, "Herald is not started with %s: no product id or program", switchText);
        return false;
    }
    const std::string program = WideToUtf8(m_heraldProgram);
    if (!IsExecutableFile(program) || !StartDetached(program, {switchText})) {
        LogError(kLogArea, "Herald cannot be started: %s %s", program.c_str(), switchText);
        return false;
    }
    return true;
}

// True comes only from UpdateCheck::Run; without a product id or an update folder the check ends
// before any dialog. The locals are destroyed in reverse order, so the lock, folder and product
// list that the repository was given outlive it, and the silent-check marker stays held until the
// check is over.
bool Herald2Stub::CheckForUpdates(int mode, bool forced, HWND parent) {
    if (m_productId.empty())
        return false;
    const std::wstring localData = GetUserFolder(UserFolder::LocalAppData);
    std::wstring updateFolder;
    if (localData.empty() || !GetHeraldUpdateFolder(localData, updateFolder))
        return false;

    // Locked by the repository around its reads and writes of the update file.
    CLockFile repositoryLock(kUpdateRepositoryLockName);
    CLockFile silentCheck(kSilentCheckEventName);
    const SilentCheckEventState state = OpenSilentCheckEvent(silentCheck);
    // Tested here as well as inside HeraldLog, which spares the formatting while the log is off.
    if (IsLogEnabled())
        HeraldLog(text_detail::WideFormat(L"Silent check for updates: Event opened by client with "
                                          L"state: %d (0=Created, 1=Existed, 2=Failed).",
                                          static_cast<int>(state)));
    UpdateFolder folder(updateFolder);
    ProductSummaryList products;
    // If the lock file cannot be opened, the repository gets null and the check goes on without
    // that lock.
    UpdateRepository repository(folder, products, std::make_unique<XmlUpdateSerializer>(),
                                repositoryLock.IsOpen() ? &repositoryLock : nullptr);
    // Any mode other than kManualUpdateCheck is passed on as not manual.
    UpdateCheck check(repository, m_owner, mode == kManualUpdateCheck, forced, parent);
    return check.Run(m_productId, m_productName, m_heraldProgram);
}

} // namespace QorID
