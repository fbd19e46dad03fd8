// The limit that tests set on modal loops nobody answers (rf::mfc::test::LimitUnansweredModals),
// held by each modal loop of the window layer for as long as it runs.
#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QTimer;

namespace rf::mfc::detail {

// The limit of LimitUnansweredModals over one modal loop, for as long as it lives: past it,
// describe() goes to the test's handler and cancel() ends the loop.
class UnansweredModalWatch {
public:
    UnansweredModalWatch(std::function<std::wstring()> describe, std::function<void()> cancel);
    ~UnansweredModalWatch();
    UnansweredModalWatch(const UnansweredModalWatch&) = delete;
    UnansweredModalWatch& operator=(const UnansweredModalWatch&) = delete;

private:
    std::unique_ptr<QTimer> m_timer;
};

// dialog.exec() under an UnansweredModalWatch that tells `shown` and rejects the dialog.
int ExecDialog(QDialog& dialog, std::wstring shown);

// The texts a window shows: its own, then its children's, those without text left out.
std::wstring WindowTexts(HWND hwnd);

} // namespace rf::mfc::detail
