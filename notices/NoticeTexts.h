// The notices client's texts in the language the program shows: each is looked up in the
// host's language file under its key in the "Notices" section, with the program's own resource
// text (English) as the default. Main thread only.
#pragma once

#include "notices/AppContext.h"
#include "platform/win/WinTypes.h"

#include <initializer_list>
#include <string>

class CWnd;

namespace QorID {

inline constexpr wchar_t kNoticesLanguageSection[] = L"Notices";

// A string of the program's string resources in the host's language; the resource text without
// a host, empty when neither has one.
std::wstring NoticeString(const AppContext* owner, UINT stringId);

// A dialog control and the key of its text in the language file.
struct NoticeControlText {
    UINT controlId;
    const wchar_t* key;
};
// Gives each listed control of the dialog its text in the host's language; the dialog
// resource's text is the default.
void ApplyNoticeTexts(CWnd& dialog, const AppContext* owner,
                      std::initializer_list<NoticeControlText> controls);

} // namespace QorID
