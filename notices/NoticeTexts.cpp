/*
 * Texts are looked up by key in the host's language section, with the English text passed along as
 * the default. NoticeString takes that default from the string resources, ApplyNoticeTexts from
 * the control itself; both go through InHostLanguage, which returns the default when host or key
 * is missing.
 */
#include "notices/NoticeTexts.h"

#include "platform/mfc/Resources.h"
#include "platform/mfc/Wnd.h"

namespace QorID {

namespace {

struct StringKey {
    UINT id;
    const wchar_t* key;
};

constexpr StringKey kStringKeys[] = {
    {20020, L"IDS_UPDATE_NOT_AVAILABLE"},
    {20022, L"IDS_UPDATE_CAPTION"},
    {20023, L"IDS_UPDATE_DESCRIPTION"},
    {20024, L"IDS_UPDATE_NO_CHANGE_LOG"},
};

std::wstring InHostLanguage(const AppContext* owner, const wchar_t* key,
                            const std::wstring& englishDefault) {
    return owner && key ? owner->GetLanguageText(kNoticesLanguageSection, key, englishDefault)
                        : englishDefault;
}

} // namespace

std::wstring NoticeString(const AppContext* owner, UINT stringId) {
    const std::wstring* resource = rf::mfc::ProgramResources().FindString(stringId);
    const std::wstring english = resource ? *resource : std::wstring();
    for (const StringKey& entry : kStringKeys)
        if (entry.id == stringId)
            return InHostLanguage(owner, entry.key, english);
    // An id without a key in the table never reaches the host.
    return english;
}

void ApplyNoticeTexts(CWnd& dialog, const AppContext* owner,
                      std::initializer_list<NoticeControlText> controls) {
    // The control's present text serves as the default, so this belongs before anything else
    // changes it.
    for (const NoticeControlText& control : controls) {
        CWnd* item = dialog.GetDlgItem(control.controlId);
        // Controls the dialog does not have are skipped.
        if (!item)
            continue;
        CString english;
        item->GetWindowText(english);
        item->SetWindowText(InHostLanguage(owner, control.key, english.GetString()).c_str());
    }
}

} // namespace QorID
