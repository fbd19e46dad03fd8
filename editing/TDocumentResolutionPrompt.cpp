// The question whether the project takes the picture size of a video added to the timeline.
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/TDocument.h"
#include "document/TVideo.h"
#include "editing/AppShellServices.h"
#include "platform/mfc/WinApp.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

namespace {

// Both values start at 1, so if the option group's callback never runs, the question is asked and
// a match is assumed.
struct MatchAnswer {
    int ask = 1;      // "ShowMatchDimMsgBox"
    int remember = 1; // "MatchMediaDim"
};

MatchAnswer ReadMatchAnswer() {
    MatchAnswer answer;
    WithOptionsGroup<CCanvasOptions>(&COptions::GetCanvasOptions, [&](CCanvasOptions& canvas) {
        answer.ask = canvas.showMatchDimMsgBox;
        answer.remember = canvas.matchMediaDim;
    });
    return answer;
}

// Both values are written in one visit to the group, so a reader under the same hold does not see
// a new answer beside an old ask flag.
void StoreMatchAnswer(const MatchAnswer& answer) {
    WithOptionsGroup<CCanvasOptions>(&COptions::GetCanvasOptions, [&](CCanvasOptions& canvas) {
        canvas.showMatchDimMsgBox = answer.ask;
        canvas.matchMediaDim = answer.remember;
    });
}

// The modal question; the option group is not held while it runs.
MatchAnswer Ask() {
    CCustomMsgBox box(AfxGetMainWnd());
    box.m_strCaption = kProductName;
    box.m_strText = GetMultiLanguage()->GetString(
        L"Common", L"IDS_COMMON_MATCH_DIM",
        L"The resolution of your media does not match the current project settings. Do you "
        L"want to change the project settings to match your media?");
    box.m_nButtonSet = CCustomMsgBox::kYesNo;
    if (CThemeImage* icon = CUITheme::GetMsgWarningImage())
        box.m_hIconBitmap = icon->GetBitmap();
    box.m_bShowAgainOption = 1;
    MatchAnswer answer;
    // IDYES alone counts as yes; closing the box in another way is stored as 0.
    answer.remember = box.DoModal() == IDYES ? 1 : 0;
    // The tick box has the opposite sense to the option: ticked (1) stores ask as 0, unticked (0)
    // keeps it at 1.
    answer.ask = 1 - box.m_bDontShowAgain;
    return answer;
}

} // namespace

// With ask at 0 the stored answer decides silently, so a remembered no leaves the canvas as it is.
void CTDocument::PromptMatchResolution(const std::shared_ptr<CTElement>& element) {
    const auto* video = dynamic_cast<const CTVideo*>(element.get());
    if (!video || !m_canvas)
        return;
    // The width is in the low 32 bits and the height in the high 32: 1920 by 1080 arrives as
    // 0x0000043800000780, giving 0x780 and 0x438.
    const std::uint64_t packed = video->GetDisplaySize();
    const int width = static_cast<int>(packed & 0xFFFFFFFFu);
    const int height = static_cast<int>(packed >> 32);
    // A size not yet probed is no size to match.
    if (width <= 0 || height <= 0 || (width == m_canvas->width && height == m_canvas->height))
        return;
    MatchAnswer answer = ReadMatchAnswer();
    if (answer.ask) {
        answer = Ask();
        StoreMatchAnswer(answer);
    }
    if (!answer.remember)
        return;
    m_canvas->width = width;
    m_canvas->height = height;
    if (IAppShellServices* shell = GetAppShellServices())
        shell->RefreshCanvasDisplayArea();
}
