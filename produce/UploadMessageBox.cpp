/*
 * Shows a message box on the main thread and holds the caller until it is closed, either directly
 * or through a closure that fulfils a promise.
 */
#include "produce/UploadMessageBox.h"

#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <future>
#include <memory>

namespace {

void ShowHere(const CString& text) {
    MessageBox(nullptr, text.GetString(), L"Kestra Reelforge 4", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

void ShowUploadMessageBox(const CString& text) {
    // The main thread must not reach the wait below: it would block the very thread that has to
    // run the closure.
    if (IsMainThread()) {
        ShowHere(text);
        return;
    }
    auto shown = std::make_shared<std::promise<void>>();
    std::future<void> closed = shown->get_future();
    if (!CallOnMainThread([text, shown] {
            ShowHere(text);
            shown->set_value();
        })) {
        LogWarning("produce", "upload message not shown (no application): %s",
                   WideToUtf8(text.GetString()).c_str());
        // The closure was not taken, so nothing would fulfil the promise; waiting would block
        // forever.
        return;
    }
    closed.wait();
}
