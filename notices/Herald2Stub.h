// QorID::Herald2Stub: the program's side of the message-centre program (Herald). The programs
// never talk to Herald: they start it with a switch ("/start", "/showui") and read the values it
// leaves under the product's Herald key. Main thread only; the update check blocks in its
// dialogs.
#pragma once

#include "notices/AppContext.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace QorID {

enum UpdateCheckMode : int {
    kManualUpdateCheck = 1, // the user asked, and hears when there is no update
    kSilentUpdateCheck = 2,
};

// Local time of the newest message; 1970-01-01 00:00:00 while none is known.
struct HeraldLastMessageTime {
    std::int32_t year = 1970;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

class IQorIDHerald {
public:
    virtual HeraldLastMessageTime GetLastMessageTime() = 0;
    virtual unsigned GetUnreadMessageCount() = 0;
    // Starts Herald with "/showui"; true when it was started.
    virtual bool ShowMessageCenter() = 0;
    // Stores whether Herald may show message notifications; true when stored.
    virtual bool SetCanDisplayNotification(bool allowed) = 0;

protected:
    // Never destroyed through the interface.
    ~IQorIDHerald() = default;
};

inline constexpr const char* kHeraldStartSwitch = "/start";
inline constexpr const char* kHeraldShowUiSwitch = "/showui";

class Herald2Stub : public IQorIDHerald {
public:
    // Opens a download address for the user; true when it was opened.
    using Opener = std::function<bool(std::wstring_view address)>;

    Herald2Stub(AppContext* owner, std::wstring productKey, std::wstring productId,
                std::wstring productName, std::wstring heraldProgram, std::int32_t buildNumber);
    Herald2Stub(const Herald2Stub&) = delete;
    Herald2Stub& operator=(const Herald2Stub&) = delete;
    virtual ~Herald2Stub() = default;

    HeraldLastMessageTime GetLastMessageTime() override;
    unsigned GetUnreadMessageCount() override;
    bool ShowMessageCenter() override;
    bool SetCanDisplayNotification(bool allowed) override;

    // "uv" names a build newer than this one.
    virtual bool IsMandatoryUpdatePending();
    // Opens "udu" when "uv" is newer than this build and "udu" is an http or https address.
    virtual bool OpenMandatoryUpdateDownload();
    // Starts Herald with "/start"; false without a product id or a Herald program.
    virtual bool StartHerald();
    // True when the user chose to download an update.
    virtual bool CheckForUpdates(int mode, bool forced, HWND parent);

    AppContext* GetOwner() const { return m_owner; }
    const std::wstring& GetProductKey() const { return m_productKey; }
    const std::wstring& GetProductId() const { return m_productId; }
    const std::wstring& GetProductName() const { return m_productName; }
    const std::wstring& GetHeraldProgram() const { return m_heraldProgram; }
    std::int32_t GetBuildNumber() const { return m_buildNumber; }

    // Replaces the desktop's opener of download addresses (tests record them); null restores it.
    static void SetOpener(Opener opener);

private:
    bool LaunchHerald(const char* switchText) const;
    // The build "uv" names when it is newer than this one, else 0.
    std::int32_t NewerBuild(const std::wstring& version) const;

    AppContext* m_owner;
    std::wstring m_productKey;
    std::wstring m_productId;
    std::wstring m_productName;
    std::wstring m_heraldProgram;
    std::int32_t m_buildNumber;
};

} // namespace QorID
