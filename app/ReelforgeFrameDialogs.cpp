// The frame's questions that other windows ask through it.
#include "app/CaptionButtons.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "property_panel/ClipSpeedExceptionDlg.h"

namespace {

// Holds the flag at 1 for its lifetime, however the modal loop ends.
class FlagScope {
public:
    explicit FlagScope(int& flag) : m_flag(flag) { m_flag = 1; }
    ~FlagScope() { m_flag = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    int& m_flag;
};

} // namespace

INT_PTR CReelforgeFrame::ShowClipSpeedConflictDlg(int* choice) {
    const FlagScope open(m_clipSpeedDialogOpen);
    CClipSpeedExceptionDlg dialog(this);
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK && choice)
        *choice = dialog.GetChoice();
    return result;
}

void CReelforgeFrame::SetPropertiesButtonHighlighted(int highlighted) {
    if (auto* button = dynamic_cast<CCaptionTextImageButton*>(
            GetTitleBarManager()->FindButton(CTitleBarManager::kProperties)))
        button->SetHighlighted(highlighted);
}
