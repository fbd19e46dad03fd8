/*
 * Keeps the scripted answers for modal dialogs and a record of what was last shown. Tests queue
 * answers through the test functions, and the detail functions take them out first in, first out,
 * with a separate queue for each kind of dialog. Recording is independent of answering: each
 * record replaces the previous one of its kind. All of this state lasts for the whole process, so
 * answers left unused reach later dialogs unless ClearAnswers is called.
 */
#include "platform/mfc/ModalAnswers.h"

#include <deque>

namespace {

struct Answers {
    std::deque<std::function<void(HWND)>> dialogs;
    std::deque<int> messageBoxes;
    std::deque<std::function<UINT(HMENU)>> menus;
    std::deque<std::vector<std::wstring>> files;
    // Must stay in step with files: both are pushed together and popped together, or a filter
    // index would go with the wrong paths.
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

// An empty result means that nothing was queued. The front element is moved out before pop_front
// destroys it.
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
// The pointer refers to the stored record itself, so a later box changes what it shows and
// ClearAnswers ends its validity. Null until a box has been recorded.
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

} // namespace rf::mfc::test

namespace rf::mfc::detail {

// With nothing queued the result is an empty std::function, to be tested before it is called. A
// queued empty function looks the same to the caller but is still used up.
std::function<void(HWND)> TakeDialogAnswer() {
    return Take(Queue().dialogs).value_or(nullptr);
}
std::optional<int> TakeMessageBoxAnswer() {
    return Take(Queue().messageBoxes);
}
std::function<UINT(HMENU)> TakePopupMenuAnswer() {
    return Take(Queue().menus).value_or(nullptr);
}
// The filter index is written even when no answer is queued; it is then 0, so only the returned
// optional tells whether there was one.
std::optional<std::vector<std::wstring>> TakeFileDialogAnswer(DWORD* filterIndex) {
    const DWORD type = Take(Queue().fileTypes).value_or(0);
    if (filterIndex)
        *filterIndex = type;
    return Take(Queue().files);
}
// Two levels of optional: the outer one is empty when nothing was queued, the inner one when the
// queued answer holds no colour. After AnswerNextColorDialog(std::nullopt) the outer has a value
// and the inner has none.
std::optional<std::optional<COLORREF>> TakeColorDialogAnswer() {
    return Take(Queue().colors);
}
std::optional<std::optional<rf::mfc::test::FontDialogAnswer>> TakeFontDialogAnswer() {
    return Take(Queue().fonts);
}
void RecordFontDialog(rf::mfc::test::ShownFontDialog shown) {
    LastFont() = shown;
}
// Null text or caption is stored as an empty string, since a std::wstring cannot be built from a
// null pointer.
void RecordMessageBox(const wchar_t* text, const wchar_t* caption, UINT type,
                      std::vector<std::wstring> buttons) {
    LastShown() = rf::mfc::test::ShownMessageBox{text ? text : L"", caption ? caption : L"", type,
                                                 std::move(buttons)};
}

void RecordFileDialog(rf::mfc::test::ShownFileDialog shown) {
    LastFile() = std::move(shown);
}

} // namespace rf::mfc::detail
