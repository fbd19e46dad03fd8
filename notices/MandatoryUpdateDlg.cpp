/*
 * Prepares the dialog that announces a mandatory update. OnInitDialog applies the notice texts,
 * then puts the application's name into the message through FillDisplayName and into the title.
 * Without an owner the name is empty.
 */
#include "notices/MandatoryUpdateDlg.h"

#include "notices/NoticeTexts.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/Static.h"

namespace QorID {

MandatoryUpdateDlg::MandatoryUpdateDlg(AppContext* owner, CWnd* parent)
    : CDialog(kTemplateId, parent), m_owner(owner) {}

MandatoryUpdateDlg::~MandatoryUpdateDlg() {
    if (m_icon)
        DestroyIcon(m_icon);
}

// Replaces each "%s": "Update %s now" with "Mail" gives "Update Mail now". The search resumes
// behind the mark in the source text, so a "%s" inside the name is neither replaced nor able to
// loop.
std::wstring FillDisplayName(const std::wstring& text, const std::wstring& name) {
    std::wstring filled;
    size_t at = 0;
    for (size_t mark = text.find(L"%s"); mark != std::wstring::npos; mark = text.find(L"%s", at)) {
        filled.append(text, at, mark - at);
        filled += name;
        at = mark + 2;
    }
    filled.append(text, at, std::wstring::npos);
    return filled;
}

BOOL MandatoryUpdateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_icon = LoadIcon(nullptr, IDI_WARNING);
    if (auto* icon = dynamic_cast<CStatic*>(GetDlgItem(kIconId)))
        icon->SetIcon(m_icon);
    ApplyNoticeTexts(*this, m_owner,
                     {{kTextId, L"IDS_MANDATORY_UPDATE_TEXT"},
                      {IDOK, L"IDS_MANDATORY_UPDATE_UPDATE"},
                      {IDCANCEL, L"IDS_MANDATORY_UPDATE_CLOSE"}});
    const std::wstring name = m_owner ? m_owner->GetAppName() : std::wstring();
    // Must follow ApplyNoticeTexts, because the control's current text is read back as the pattern
    // to fill.
    if (CWnd* text = GetDlgItem(kTextId)) {
        CString format;
        text->GetWindowText(format);
        text->SetWindowText(FillDisplayName(format.GetString(), name).c_str());
    }
    SetWindowText(name.c_str());
    return TRUE;
}

} // namespace QorID
