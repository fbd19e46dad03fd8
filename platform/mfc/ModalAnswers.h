// Scripted answers for modal loops, so that flows with questions run without a person: the next
// modal dialog, message box, pop-up menu or file dialog takes the answer given here instead of
// waiting for the user. Answers are used once, in the order given. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rf::mfc::test {

// Runs inside the dialog's modal loop once the dialog is shown (after OnInitDialog); it may
// press keys, click controls or end the dialog.
void AnswerNextDialog(std::function<void(HWND dialog)> answer);
// The button code MessageBox returns.
void AnswerNextMessageBox(int result);
// The command picked from the next pop-up menu; 0 dismisses it.
void AnswerNextPopupMenu(std::function<UINT(HMENU menu)> answer);
// The paths the next file or folder dialog returns; an empty list cancels it.
void AnswerNextFileDialog(std::vector<std::wstring> paths);
// The same, with the type the user picked (one-based, as OPENFILENAME counts them).
void AnswerNextFileDialog(std::vector<std::wstring> paths, DWORD filterIndex);
// The colour the next colour dialog returns; no colour cancels it.
void AnswerNextColorDialog(std::optional<COLORREF> color);
// The font and colour the next font dialog returns; no answer cancels it.
struct FontDialogAnswer {
    LOGFONTW font{};
    COLORREF color = 0;
};
void AnswerNextFontDialog(std::optional<FontDialogAnswer> answer);

// What the last message box asked, for tests to check.
struct ShownMessageBox {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    std::vector<std::wstring> buttons; // the button labels, in the box's order
};
const ShownMessageBox* LastMessageBox();

// What the last file or folder dialog was set up with, answered or not.
struct ShownFileDialog {
    bool open = false;
    std::wstring fileName; // the proposed name
    std::wstring initialFolder;
    std::wstring title;
    std::wstring filter;
    std::wstring defaultExt; // without its dot
    DWORD flags = 0;
    HWND parent = nullptr;
};
const ShownFileDialog* LastFileDialog();

// What the last font dialog was opened on, answered or not.
struct ShownFontDialog {
    LOGFONTW font{};
    COLORREF color = 0;
    DWORD flags = 0;
    HWND parent = nullptr;
};
const ShownFontDialog* LastFontDialog();

// Drops every answer not used yet.
void ClearAnswers();

// A modal loop that nothing ends within `limit` (a dialog, message box, pop-up menu, file,
// colour or font dialog) tells `unanswered` what it shows and is then closed as a cancel would
// close it: a test that left a question unanswered fails instead of waiting forever. A zero
// limit, the start, waits as the user's program does. Loops already running keep their limit.
void LimitUnansweredModals(std::chrono::milliseconds limit,
                           std::function<void(const std::wstring& shown)> unanswered);

} // namespace rf::mfc::test

namespace rf::mfc::detail {

std::function<void(HWND)> TakeDialogAnswer();
std::optional<int> TakeMessageBoxAnswer();
std::function<UINT(HMENU)> TakePopupMenuAnswer();
// The picked type goes to *filterIndex (0 when the answer named none).
std::optional<std::vector<std::wstring>> TakeFileDialogAnswer(DWORD* filterIndex = nullptr);
std::optional<std::optional<COLORREF>> TakeColorDialogAnswer();
std::optional<std::optional<rf::mfc::test::FontDialogAnswer>> TakeFontDialogAnswer();
void RecordFontDialog(rf::mfc::test::ShownFontDialog shown);
void RecordMessageBox(const wchar_t* text, const wchar_t* caption, UINT type,
                      std::vector<std::wstring> buttons = {});
void RecordFileDialog(rf::mfc::test::ShownFileDialog shown);

} // namespace rf::mfc::detail
