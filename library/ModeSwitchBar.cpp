/*
 * Draws and hit-tests a row of equal cells, the one at m_currentIndex being underlined. AddButton
 * only stores a button; LayoutButtons, which OnSize calls with the client area, fills in the
 * rectangles that both OnPaint and OnLButtonDown then read. A click moves the index and runs the
 * button's callback, whereas SetCurrentButton moves the index without running it, so code can
 * bring the bar in line with a mode that is already set.
 */
#include "library/ModeSwitchBar.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/BehaviorData.h"
#include "platform/mfc/DC.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cwchar>

CModeSwitchBar::CModeSwitchBar()
    : m_backgroundColor(CUITheme::GetColor027()), m_separatorColor(CUITheme::GetColor027()),
      m_underlineColor(CUITheme::GetColor016()) {
    LOGFONTW font{};
    // A positive lfHeight asks for the height of the character cell, not of the characters alone.
    font.lfHeight = CDpiScale::ScaleX(17);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_STROKE_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    // The structure was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the name
    // terminated.
    std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    m_font.CreateFontIndirect(&font);
}

CModeSwitchBar::~CModeSwitchBar() {
    m_buttons.clear();
    m_font.DeleteObject();
}

// Neither lays out nor repaints: until the next LayoutButtons the new cell's rectangle is empty,
// and PtInRect finds no point in it.
void CModeSwitchBar::AddButton(int id, const CString& text, ModeButtonCallback callback) {
    auto button = std::make_shared<ModeButton>();
    button->id = id;
    button->text = text;
    button->callback = std::move(callback);
    m_buttons.push_back(std::move(button));
}

void CModeSwitchBar::SetCurrentButton(int id) {
    const auto it = std::find_if(m_buttons.begin(), m_buttons.end(),
                                 [id](const auto& button) { return button->id == id; });
    if (it == m_buttons.end())
        return;
    const auto index = static_cast<unsigned>(it - m_buttons.begin());
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    // The bar can be preset before its window exists; the first paint then uses the stored index.
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CModeSwitchBar::LayoutButtons(const CRect& area) {
    CRect rect = area;
    rect.top += CDpiScale::ScaleY(1);
    rect.bottom -= CDpiScale::ScaleY(1);
    // Without buttons the cell width would be divided by zero.
    if (!m_buttons.empty()) {
        // Rounded, so the last cell may be clipped or leave a few pixels of background.
        const int w = static_cast<int>(static_cast<double>(rect.Width()) / m_buttons.size() + 0.5);
        // Width 100 with three buttons gives w = 33: the cells end at 33, 66 and 99, and one pixel
        // stays background. Width 101 gives w = 34: the cells end at 34 and 68, and the last is
        // cut from 102 to 101.
        int x = rect.left;
        for (const auto& button : m_buttons) {
            button->rect =
                CRect(x, rect.top, std::min(x + w, static_cast<int>(rect.right)), rect.bottom);
            x = button->rect.right;
        }
    }
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CModeSwitchBar::OnSize(UINT type, int cx, int cy) {
    CRect client;
    GetClientRect(&client);
    LayoutButtons(client);
    CWnd::OnSize(type, cx, cy);
}

void CModeSwitchBar::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_buttons.empty()) {
        // Starting from the current index makes a click that hits no cell look like one on the
        // current button, so nothing happens.
        unsigned target = m_currentIndex;
        for (unsigned i = 0; i < m_buttons.size(); ++i) {
            if (m_buttons[i]->rect.PtInRect(point)) {
                target = i;
                break;
            }
        }
        if (target != m_currentIndex) {
            // Stored before the callback runs, so that a callback asking GetCurrentIndex gets the
            // new mode. The bar is still used afterwards, so the callback must not destroy it.
            m_currentIndex = target;
            const ModeButton& button = *m_buttons[target];
            button.callback(GetParent(), static_cast<unsigned>(button.id));
            Invalidate(TRUE);
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

// Reports the erasing as done, because OnPaint covers the whole client area; a separate erase
// would flicker.
BOOL CModeSwitchBar::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CModeSwitchBar::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(CUITheme::GetColor036());
    for (unsigned j = 0; j < m_buttons.size(); ++j) {
        const CRect& r = m_buttons[j]->rect;
        dc.FillSolidRect(&r, CUITheme::GetColor040());
        if (j == m_currentIndex) {
            const CRect underline(r.left, r.bottom - CDpiScale::ScaleY(3), r.right, r.bottom);
            dc.FillSolidRect(&underline, m_underlineColor);
        }
        // The separator takes the right edge of its own cell and is left out after the last one:
        // three buttons get two.
        if (j + 1 < m_buttons.size()) {
            const CRect separator(r.right - CDpiScale::ScaleY(1), r.top, r.right, r.bottom);
            dc.FillSolidRect(&separator, m_separatorColor);
        }
        CRect text = r;
        dc.DrawText(m_buttons[j]->text, &text,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.SelectObject(oldFont);
    paint.Flush();
}

// Each button holds a copy of the same callback, which tells the phases apart by the id it is
// passed. On an empty bar In gets index 0 and is therefore current from the start.
void AddBehaviorPhaseButtons(CModeSwitchBar& bar, const ModeButtonCallback& callback) {
    struct Phase {
        int id;
        const wchar_t* textId;
        const wchar_t* english;
    };
    static constexpr Phase kPhases[] = {
        {kBehaviorIn, L"IDS_PROPERTY_BEHAVIOR_TYPE_IN", L"In"},
        {kBehaviorDuring, L"IDS_PROPERTY_BEHAVIOR_TYPE_DURING", L"During"},
        {kBehaviorOut, L"IDS_PROPERTY_BEHAVIOR_TYPE_OUT", L"Out"},
    };
    for (const Phase& phase : kPhases)
        bar.AddButton(
            phase.id,
            GetMultiLanguage()->GetString(L"PropertyBehavior", phase.textId, phase.english),
            callback);
}
