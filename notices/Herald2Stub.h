// QorID::Herald2Stub: the program's side of the message-centre program (Herald). This build
// knows of no update source and no message store: a check finds no update and no message is
// unread; the message centre is Herald's own window, started with "/showui" when Herald is
// installed beside the program. HeraldClient hands out the one stub the windows use.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <string>

namespace QorID {

enum UpdateCheckMode : int {
    kManualUpdateCheck = 1, // tells the user when there is no update
    kSilentUpdateCheck = 2,
};

class Herald2Stub {
public:
    // heraldProgram: the full path of Herald's executable; empty when there is none.
    explicit Herald2Stub(std::wstring heraldProgram);
    Herald2Stub(const Herald2Stub&) = delete;
    Herald2Stub& operator=(const Herald2Stub&) = delete;
    virtual ~Herald2Stub() = default;

    // True when the user chose to download an update; never here. A manual check says that
    // the program is up to date.
    virtual bool CheckForUpdates(int mode, bool forced, HWND parent);
    virtual unsigned GetUnreadMessageCount();
    // Starts Herald with "/showui", without a shell; false when Herald is not installed or
    // cannot be started.
    virtual bool ShowMessageCenter();

    const std::wstring& GetHeraldProgram() const { return m_heraldProgram; }

protected:
    // The "no update" notice of a manual check, over parent (may be null).
    virtual void TellNoUpdate(HWND parent);

private:
    bool StartHerald(const char* switchText);

    std::wstring m_heraldProgram;
};

// Herald's executable in the program folder.
std::wstring DefaultHeraldProgram();

class HeraldClient {
public:
    // The stub every window uses: made over DefaultHeraldProgram on first use.
    static Herald2Stub* GetHerald();
    // Replaces it (tests give a fake); null makes a fresh default one on the next use.
    static void SetHerald(std::unique_ptr<Herald2Stub> herald);
};

} // namespace QorID
