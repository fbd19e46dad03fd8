#include "notices/Herald2Stub.h"

#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "settings/CustomMsgBox.h"
#include "shell/MultiLanguage.h"

namespace QorID {

namespace {

constexpr char kLogArea[] = "notices";
constexpr wchar_t kHeraldProgramName[] = L"herald";

std::unique_ptr<Herald2Stub>& HeraldSlot() {
    static std::unique_ptr<Herald2Stub> herald;
    return herald;
}

std::string Narrow(const std::wstring& text) {
    return CString(text.c_str()).ToUtf8();
}

} // namespace

Herald2Stub::Herald2Stub(std::wstring heraldProgram) : m_heraldProgram(std::move(heraldProgram)) {}

bool Herald2Stub::CheckForUpdates(int mode, bool forced, HWND parent) {
    LogInfo(kLogArea, "update check (mode %d%s): no update is available", mode,
            forced ? ", forced" : "");
    if (mode == kManualUpdateCheck)
        TellNoUpdate(parent);
    return false;
}

unsigned Herald2Stub::GetUnreadMessageCount() {
    return 0;
}

bool Herald2Stub::ShowMessageCenter() {
    return StartHerald("/showui");
}

bool Herald2Stub::StartHerald(const char* switchText) {
    if (m_heraldProgram.empty()) {
        LogWarning(kLogArea, "Herald is not started: no program path");
        return false;
    }
    const std::string program = Narrow(m_heraldProgram);
    if (!IsExecutableFile(program)) {
        LogWarning(kLogArea, "Herald is not started: %s is not an installed program",
                   program.c_str());
        return false;
    }
    if (!StartDetached(program, {switchText})) {
        LogError(kLogArea, "Herald cannot be started: %s %s", program.c_str(), switchText);
        return false;
    }
    return true;
}

void Herald2Stub::TellNoUpdate(HWND parent) {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    CCustomMsgBox box(parent ? CWnd::FromHandle(parent) : nullptr);
    box.m_strCaption =
        language->GetString(L"Herald", L"IDS_HERALD_UPDATE_TITLE", L"Check for Updates");
    box.m_strText = language->GetString(L"Herald", L"IDS_HERALD_NO_UPDATE",
                                        L"No update is available: you have the latest version.");
    box.m_nButtonSet = CCustomMsgBox::kOK;
    box.DoModal();
}

std::wstring DefaultHeraldProgram() {
    std::wstring folder = GetProgramFolder();
    if (folder.empty())
        return {};
    return folder + L"/" + kHeraldProgramName;
}

Herald2Stub* HeraldClient::GetHerald() {
    std::unique_ptr<Herald2Stub>& slot = HeraldSlot();
    if (!slot)
        slot = std::make_unique<Herald2Stub>(DefaultHeraldProgram());
    return slot.get();
}

void HeraldClient::SetHerald(std::unique_ptr<Herald2Stub> herald) {
    HeraldSlot() = std::move(herald);
}

} // namespace QorID
