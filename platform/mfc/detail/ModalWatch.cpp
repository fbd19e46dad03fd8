/*
 * Puts a one-shot timer over a modal loop, so that a loop nobody answers is reported and cancelled
 * instead of running on. LimitUnansweredModals stores the limit and handler shared by the process,
 * and the constructor of UnansweredModalWatch copies them into its timer. Destroying the watch
 * destroys the timer, so a loop that ends in time is not reported. ExecDialog applies this to a
 * QDialog, and WindowTexts gathers a window's texts into one line.
 */
#include "platform/mfc/detail/ModalWatch.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <QDialog>
#include <QTimer>

namespace {

// The default limit of zero means no watch is armed.
struct UnansweredLimit {
    std::chrono::milliseconds limit{0};
    std::function<void(const std::wstring&)> unanswered;
};

UnansweredLimit& Limit() {
    static UnansweredLimit limit;
    return limit;
}

} // namespace

namespace rf::mfc::test {

void LimitUnansweredModals(std::chrono::milliseconds limit,
                           std::function<void(const std::wstring&)> unanswered) {
    // Affects watches built from now on; a running one keeps the values it copied.
    Limit() = UnansweredLimit{limit, std::move(unanswered)};
}

} // namespace rf::mfc::test

namespace rf::mfc::detail {

UnansweredModalWatch::UnansweredModalWatch(std::function<std::wstring()> describe,
                                           std::function<void()> cancel) {
    const UnansweredLimit& limit = Limit();
    if (limit.limit.count() <= 0)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout,
                     [describe = std::move(describe), cancel = std::move(cancel),
                      unanswered = limit.unanswered, ms = limit.limit.count()] {
                         // Read before cancel(), while the loop being described still runs.
                         const std::wstring shown = describe();
                         LogError("mfc", "a modal loop was left unanswered for %lld ms: %s",
                                  static_cast<long long>(ms), WideToUtf8(shown).c_str());
                         if (unanswered)
                             unanswered(shown);
                         cancel();
                     });
    m_timer->start(limit.limit);
}

// Defined here because unique_ptr needs the complete QTimer, which the header only
// forward-declares.
UnansweredModalWatch::~UnansweredModalWatch() = default;

int ExecDialog(QDialog& dialog, std::wstring shown) {
    const UnansweredModalWatch watch([shown = std::move(shown)] { return shown; },
                                     [&dialog] { dialog.reject(); });
    return dialog.exec();
}

std::wstring WindowTexts(HWND hwnd) {
    std::wstring texts;
    const auto add = [&texts](HWND window) {
        CWnd* wnd = LookupWindow(window);
        if (!wnd)
            return;
        CString text;
        wnd->GetWindowText(text);
        if (text.IsEmpty())
            return;
        if (!texts.empty())
            texts += L" | ";
        texts += text.GetString();
    };
    add(hwnd);
    // A window "Save" with children "Yes", "" and "No" gives "Save | Yes | No".
    for (const HWND child : LiveWindows())
        if (IsChild(hwnd, child))
            add(child);
    return texts;
}

} // namespace rf::mfc::detail
