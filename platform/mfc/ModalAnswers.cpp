#include "platform/mfc/ModalAnswers.h"

#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <QDialog>
#include <QTimer>
#include <deque>

namespace {

struct Answers {
    std::deque<std::function<void(HWND)>> dialogs;
    std::deque<int> messageBoxes;
    std::deque<std::function<UINT(HMENU)>> menus;
    std::deque<std::vector<std::wstring>> files;
    std::deque<DWORD> fileTypes; // beside each files answer; 0 keeps the dialog's
    std::deque<std::optional<COLORREF>> colors;
    std::deque<std::optional<rf::mfc::test::FontDialogAnswer>> fonts;
};

std::optional<rf::mfc::test::ShownMessageBox>& LastShown() {
    static std::optional<rf::mfc::test::ShownMessageBox> shown;
    return shown;
}

std::optional<rf::mfc::test::ShownFileDialog>& LastFile() {
    static std::optional<rf::mfc::test::ShownFileDialog> shown;
    return shown;
}

std::optional<rf::mfc::test::ShownFontDialog>& LastFont() {
    static std::optional<rf::mfc::test::ShownFontDialog> shown;
    return shown;
}

Answers& Queue() {
    static Answers answers;
    return answers;
}

struct UnansweredLimit {
    std::chrono::milliseconds limit{0};
    std::function<void(const std::wstring&)> unanswered;
};

UnansweredLimit& Limit() {
    static UnansweredLimit limit;
    return limit;
}

template <class T>
std::optional<T> Take(std::deque<T>& queue) {
    if (queue.empty())
        return std::nullopt;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
}

} // namespace

namespace rf::mfc::test {

void AnswerNextDialog(std::function<void(HWND)> answer) {
    Queue().dialogs.push_back(std::move(answer));
}
void AnswerNextMessageBox(int result) {
    Queue().messageBoxes.push_back(result);
}
void AnswerNextPopupMenu(std::function<UINT(HMENU)> answer) {
    Queue().menus.push_back(std::move(answer));
}
void AnswerNextFileDialog(std::vector<std::wstring> paths) {
    AnswerNextFileDialog(std::move(paths), 0);
}
void AnswerNextFileDialog(std::vector<std::wstring> paths, DWORD filterIndex) {
    Queue().files.push_back(std::move(paths));
    Queue().fileTypes.push_back(filterIndex);
}
void AnswerNextColorDialog(std::optional<COLORREF> color) {
    Queue().colors.push_back(color);
}
void AnswerNextFontDialog(std::optional<FontDialogAnswer> answer) {
    Queue().fonts.push_back(answer);
}
const ShownMessageBox* LastMessageBox() {
    return LastShown() ? &*LastShown() : nullptr;
}
const ShownFileDialog* LastFileDialog() {
    return LastFile() ? &*LastFile() : nullptr;
}
const ShownFontDialog* LastFontDialog() {
    return LastFont() ? &*LastFont() : nullptr;
}
void ClearAnswers() {
    Queue() = Answers{};
    LastShown().reset();
    LastFile().reset();
    LastFont().reset();
}

void LimitUnansweredModals(std::chrono::milliseconds limit,
                           std::function<void(const std::wstring&)> unanswered) {
    Limit() = UnansweredLimit{limit, std::move(unanswered)};
}

} // namespace rf::mfc::test

namespace rf::mfc::detail {

std::function<void(HWND)> TakeDialogAnswer() {
    return Take(Queue().dialogs).value_or(nullptr);
}
std::optional<int> TakeMessageBoxAnswer() {
    return Take(Queue().messageBoxes);
}
std::function<UINT(HMENU)> TakePopupMenuAnswer() {
    return Take(Queue().menus).value_or(nullptr);
}
std::optional<std::vector<std::wstring>> TakeFileDialogAnswer(DWORD* filterIndex) {
    const DWORD type = Take(Queue().fileTypes).value_or(0);
    if (filterIndex)
        *filterIndex = type;
    return Take(Queue().files);
}
std::optional<std::optional<COLORREF>> TakeColorDialogAnswer() {
    return Take(Queue().colors);
}
std::optional<std::optional<rf::mfc::test::FontDialogAnswer>> TakeFontDialogAnswer() {
    return Take(Queue().fonts);
}
void RecordFontDialog(rf::mfc::test::ShownFontDialog shown) {
    LastFont() = shown;
}
void RecordMessageBox(const wchar_t* text, const wchar_t* caption, UINT type,
                      std::vector<std::wstring> buttons) {
    LastShown() = rf::mfc::test::ShownMessageBox{text ? text : L"", caption ? caption : L"", type,
                                                 std::move(buttons)};
}

void RecordFileDialog(rf::mfc::test::ShownFileDialog shown) {
    LastFile() = std::move(shown);
}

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
                         const std::wstring shown = describe();
                         LogError("mfc", "a modal loop was left unanswered for %lld ms: %s",
                                  static_cast<long long>(ms), WideToUtf8(shown).c_str());
                         if (unanswered)
                             unanswered(shown);
                         cancel();
                     });
    m_timer->start(limit.limit);
}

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
    for (const HWND child : LiveWindows())
        if (IsChild(hwnd, child))
            add(child);
    return texts;
}

} // namespace rf::mfc::detail
