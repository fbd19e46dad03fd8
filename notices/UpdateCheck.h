// One update check: finds the notice due for this product in the update repository, shows it
// with its change log and stores the user's answer. Main thread; the change log comes from a
// worker thread, so the dialog answers at once.
#pragma once

#include "notices/AppContext.h"
#include "notices/HttpText.h"
#include "notices/UpdateDisplayDlg.h"
#include "notices/UpdateRecord.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class UpdateRepository;

// Whether a reply is a change log: a 200 answer whose body is text (no type, a text type, or
// XML or JSON). A redirect or an error page is not.
bool IsChangeLogReply(const HttpTextReply& reply);
// What the change-log box shows for a fetch: the fetched text when the fetch succeeded with a
// change log that is no error document, otherwise `unavailable`.
std::wstring ChangeLogText(bool fetched, const HttpTextReply& reply, std::wstring text,
                           const std::wstring& unavailable);

class UpdateDisplayControllerImpl : public UpdateDisplayController {
public:
    // `owner` gives the texts their language; null keeps the resources' English.
    UpdateDisplayControllerImpl(const UpdateRecord& record, std::wstring productName,
                                const QorID::AppContext* owner = nullptr);
    // Stops a fetch still running and waits for it.
    ~UpdateDisplayControllerImpl() override;
    UpdateDisplayControllerImpl(const UpdateDisplayControllerImpl&) = delete;
    UpdateDisplayControllerImpl& operator=(const UpdateDisplayControllerImpl&) = delete;

    std::wstring GetProductName() override;
    // Shows string 20024 at once; a worker fetches the change log (when the machine is
    // online) and hands it over with 1026, unless the dialog answered first.
    void FetchChangeLog(UpdateDisplayDlg& dialog) override;
    void OnDownload() override;
    void OnRemindLater() override;
    void OnIgnore() override;

    UpdateAnswer GetAnswer() const { return m_answer; }
    const QorID::AppContext* GetOwner() const { return m_owner; }

private:
    void Answer(UpdateAnswer answer);
    void StopFetch();

    UpdateRecord m_record;
    std::wstring m_productName;
    const QorID::AppContext* m_owner;
    UpdateAnswer m_answer = UpdateAnswer::RemindLater;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread m_fetch;
};

// Runs the dialog modally over the parent; the controller's answer.
UpdateAnswer RunUpdateDisplayDialog(UpdateDisplayControllerImpl& controller, HWND parent);

class UpdateCheck {
public:
    UpdateCheck(UpdateRepository& repository, QorID::AppContext* owner, bool manual, bool forced,
                HWND parent);

    // True only when the user chose Download. With nothing due a manual check says so in a
    // message box; a silent one shows nothing.
    bool Run(const std::wstring& productId, const std::wstring& productName,
             const std::wstring& heraldProgram);
    bool FindDueUpdate(UpdateRecord& record);

private:
    UpdateRepository& m_repository;
    QorID::AppContext* m_owner;
    std::wstring m_productId;
    std::wstring m_productName;
    std::wstring m_heraldProgram;
    bool m_manual;
    bool m_forced;
    HWND m_parent;
};
