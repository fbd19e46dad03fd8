// QorID::MandatoryUpdateDlg: tells the user that an update must be installed before the program
// may go on. DoModal answers IDOK for the update button and IDCANCEL for closing. Its texts are
// in the host's language (the dialog resource's English by default), with the product's display
// name filled in. Main thread only.
#pragma once

#include "notices/AppContext.h"
#include "platform/mfc/Dialog.h"

namespace QorID {

class MandatoryUpdateDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 19897;
    static constexpr UINT kIconId = 19662;
    static constexpr UINT kTextId = 19899;

    MandatoryUpdateDlg(AppContext* owner, CWnd* parent);
    ~MandatoryUpdateDlg() override;

    BOOL OnInitDialog() override;

private:
    AppContext* m_owner;
    HICON m_icon = nullptr;
};

// Every "%s" of the text replaced by the name; the text is never used as a format.
std::wstring FillDisplayName(const std::wstring& text, const std::wstring& name);

} // namespace QorID
