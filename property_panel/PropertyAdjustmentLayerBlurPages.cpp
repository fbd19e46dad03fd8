/*
 * Builds the blur-type buttons and the two sliders, and turns their state into settings records
 * and back. A click or a loaded record changes the checked buttons; UpdateBlurType derives the
 * type from them, shows or hides the angle slider and calls PlaceForBlurType, through which the
 * blur-background page moves its text. SettingsFromControls gathers the values for previews and
 * for a choice of type. CreateControls has to run before LoadSettings, which does nothing while a
 * control is absent. The defaults appear in CreateControls, DefaultSettings and UpdateDefaultState
 * and have to agree.
 */
#include "property_panel/PropertyAdjustmentLayerBlurPages.h"

#include "controls/DpiScale.h"
#include "controls/KestraFancySlider.h"
#include "controls/UITheme.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/win/Log.h"
#include "property_panel/KeptValuesSliderPage.h"

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

} // namespace

template <class Settings>
CBlurTypeSettingsPage<Settings>::CBlurTypeSettingsPage(CPropertyWnd* pane, int type)
    : CPropertyAdjustmentLayerSettings(pane, type) {}

template <class Settings>
CBlurTypeSettingsPage<Settings>::~CBlurTypeSettingsPage() = default;

template <class Settings>
void CBlurTypeSettingsPage<Settings>::CreateControls() {
    // Horizontal places are scaled vertically here, as the page has always placed them.
    const int row = HeaderHeight() + m_smallGap;
    CreateBlurTypeButton(m_gaussian, kGaussianBlurButtonId, X(142), kGaussianBlurIconId,
                         PageText(L"IDS_PROPERTY_GAUSSIAN_BLUR", L"Gaussian Blur"));
    CreateBlurTypeButton(m_directional, kDirectionalBlurButtonId, X(140), kDirectionalBlurIconId,
                         PageText(L"IDS_PROPERTY_DIRECTIONAL_BLUR", L"Directional Blur"));
    // SWP_NOSIZE makes the zero width and height below ignored, so the buttons keep the size they
    // were created with.
    constexpr UINT kPlace = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (m_gaussian) {
        m_gaussian->SetWindowPos(nullptr, Y(8), row, 0, 0, kPlace);
        m_gaussian->SetChecked(TRUE);
    }
    if (m_directional) {
        // With both scales at 1 the Gaussian button covers 8 to 150 and this one starts at 8 + 140
        // + 8 = 156, which leaves a gap of 6.
        m_directional->SetWindowPos(nullptr, Y(8) + X(140) + Y(8), row, 0, 0, kPlace);
        m_directional->SetChecked(FALSE);
    }
    const int strengthTop = row + m_buttonRowHeight + m_narrowGap;
    const int angleTop =
        CreateSlider(m_strength, kFilterSliderId, PageText(L"IDS_PROPERTY_STRENGTH", L"Strength"),
                     1, 100, 20, strengthTop);
    // A zero result leaves the stored row top as it was, so the angle slider and whatever follows
    // it keep the earlier place.
    if (angleTop)
        m_angleRowTop = angleTop;
    CreateSlider(m_angle, kFilterSliderId, PageText(L"IDS_PROPERTY_ANGLE", L"Angle"), 0, 360, 0,
                 m_angleRowTop);
}

template <class Settings>
void CBlurTypeSettingsPage<Settings>::CreateBlurTypeButton(std::unique_ptr<CThemedButton>& holder,
                                                           UINT id, int width, UINT icon,
                                                           const CString& label) {
    // A filled holder means the button exists, so a repeated call creates no second window. The
    // holder is filled only at the end, so a refused button leaves it null and the callers' null
    // checks skip it.
    if (holder)
        return;
    auto button = std::make_unique<CThemedButton>();
    if (!button->Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, width, Y(34)), this,
                        id)) {
        LogError("property_panel", "page %d: the blur-type button %u was refused", m_type, id);
        return;
    }
    button->SetTheme(CThemedButton::kDarkTheme);
    const int side = CDpiScale::ScaleXByStep(16);
    if (auto picture = static_cast<HICON>(
            LoadImage(nullptr, MAKEINTRESOURCE(icon), IMAGE_ICON, side, side, LR_DEFAULTCOLOR)))
        button->SetIcon(picture, CSize(side, side));
    else
        LogWarning("property_panel", "page %d: no icon %u for the blur-type button", m_type, icon);
    button->SetWindowText(label);
    button->SetTooltip(label);
    button->SetFont(CUITheme::FontTahoma12, TRUE);
    holder = std::move(button);
}

template <class Settings>
void CBlurTypeSettingsPage<Settings>::UpdateBlurType() {
    int type;
    // The Gaussian button is tested first and wins if both are checked. With neither checked the
    // method returns early, leaving the type, the angle slider's visibility and the placement as
    // they were.
    if (m_gaussian && m_gaussian->IsChecked())
        type = kGaussian;
    else if (m_directional && m_directional->IsChecked())
        type = kDirectional;
    else
        return;
    m_blurType = type;
    if (m_angle && m_angle->GetSafeHwnd())
        m_angle->ShowWindow(type == kDirectional ? SW_SHOW : SW_HIDE);
    PlaceForBlurType(type);
}

template <class Settings>
BOOL CBlurTypeSettingsPage<Settings>::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kGaussianBlurButtonId:
            ChooseBlurType(m_gaussian.get(), m_directional.get());
            return TRUE;
        case kDirectionalBlurButtonId:
            ChooseBlurType(m_directional.get(), m_gaussian.get());
            return TRUE;
        default:
            break;
        }
    }
    return CPropertyAdjustmentLayerSettings::OnCommand(wParam, lParam);
}

template <class Settings>
void CBlurTypeSettingsPage<Settings>::ChooseBlurType(CThemedButton* chosen, CThemedButton* other) {
    if (!chosen || chosen->IsChecked())
        return;
    // The other button is cleared before UpdateBlurType reads the pair. If Gaussian stayed checked
    // while directional was chosen, the type would come out as 0 and the commit would store the
    // wrong blur.
    if (other)
        other->SetChecked(FALSE);
    chosen->SetChecked(TRUE);
    UpdateBlurType();
    if (const SettingsPtr settings = SettingsFromControls())
        CommitSettings(settings);
}

template <class Settings>
SettingsPtr CBlurTypeSettingsPage<Settings>::SettingsFromControls() const {
    if (!m_strength || !m_strength->GetSafeHwnd())
        return nullptr;
    auto record = std::make_shared<Settings>();
    record->Radius = m_strength->GetPos();
    // The angle is read even while its slider is hidden, so a switch of type does not lose it:
    // directional at 90 degrees switched to Gaussian commits type 0 with angle 90, and switching
    // back finds 90 again.
    if (m_angle && m_angle->GetSafeHwnd())
        record->Angle = m_angle->GetPos();
    record->BlurType = m_blurType;
    return record;
}

template <class Settings>
SettingsPtr CBlurTypeSettingsPage<Settings>::DefaultSettings() const {
    auto record = std::make_shared<Settings>();
    record->Radius = 20;
    record->Angle = 0;
    record->BlurType = kGaussian;
    return record;
}

template <class Settings>
LRESULT CBlurTypeSettingsPage<Settings>::OnLiveValueChanged(WPARAM, LPARAM) {
    // The Undo button follows only the release.
    if (const SettingsPtr settings = SettingsFromControls())
        ApplyLiveSettings(settings);
    return 1;
}

template <class Settings>
void CBlurTypeSettingsPage<Settings>::LoadSettings(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const Settings*>(settings.get());
    if (!record || !m_gaussian || !m_directional || !m_strength || !m_angle)
        return;
    // A type other than 0 and 1 checks neither button and is written back as it is.
    m_blurType = record->BlurType;
    m_gaussian->SetChecked(record->BlurType == kGaussian);
    m_directional->SetChecked(record->BlurType == kDirectional);
    // Runs after both buttons are set, since it reads them rather than the record.
    UpdateBlurType();
    LoadSliderQuietly(*m_strength, record->Radius);
    LoadSliderQuietly(*m_angle, record->Angle);
    UpdateDefaultState(settings);
}

template <class Settings>
void CBlurTypeSettingsPage<Settings>::UpdateDefaultState(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const Settings*>(settings.get());
    if (!record)
        return;
    // The angle counts for Gaussian too: radius 20 with type 0 and a hidden angle of 90 is not the
    // default state.
    m_isDefault = record->BlurType == kGaussian && record->Radius == 20 && record->Angle == 0;
    UpdateUndoButton();
}

template <class Settings>
int CBlurTypeSettingsPage<Settings>::GetContentHeight() {
    // Both slider rows are counted whatever the type, so hiding the angle slider does not change
    // the page's height.
    return m_fixedContent + 2 * m_sliderRowHeight + m_buttonRowHeight;
}

// The member templates are defined only in this source file, so each settings class a page uses
// needs an explicit instantiation here, after the definitions. A new blur page with another record
// class needs its own line, or linking fails.
template class CBlurTypeSettingsPage<CAdjustmentLayerBlurSettings>;
template class CBlurTypeSettingsPage<CAdjustmentLayerBlurrSettings>;

// --- blur background ---------------------------------------------------------------------------

CPropertyAdjustmentLayerBlurrSettingsWnd::~CPropertyAdjustmentLayerBlurrSettingsWnd() {
    if (m_info.GetSafeHwnd())
        m_info.DestroyWindow();
}

int CPropertyAdjustmentLayerBlurrSettingsWnd::SliderLeft() const {
    CRect client;
    // The slider's real width is preferred; SliderWidth stands in while there is no window. The
    // result centres that width: a page 300 wide with a slider of 260 gives 20.
    if (CKestraFancySlider* strength = GetStrengthSlider(); strength && strength->GetSafeHwnd())
        strength->GetClientRect(&client);
    else
        client.right = SliderWidth();
    return (PageWidth() - client.Width()) / 2;
}

void CPropertyAdjustmentLayerBlurrSettingsWnd::CreateControls() {
    // The base goes first because the text's position needs the angle row's top and the strength
    // slider's width, both set there.
    CBlurTypeSettingsPage::CreateControls();
    if (m_info.GetSafeHwnd())
        return;
    if (!m_info.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                       kInfoTextId)) {
        LogError("property_panel", "page %d: the explanation was refused", m_type);
        return;
    }
    m_info.SetText(PageText(L"IDS_PROPERTY_BLURR_TOOLTIP",
                            L"You can frame your video with a blurred background. Reduce the "
                            L"size of your video to utilize the effect."));
    m_info.SetBkColor(CUITheme::GetColor086());
    m_info.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
    m_info.SetFont(CUITheme::FontTahoma15);
    const int left = SliderLeft();
    // This place holds until UpdateBlurType next finds a checked button and calls
    // PlaceForBlurType, which computes its own top instead of using m_angleRowTop.
    m_info.MoveWindow(left - Y(10), m_angleRowTop + Y(5), PageWidth() - 2 * (Y(10) + left), Y(75),
                      TRUE);
}

void CPropertyAdjustmentLayerBlurrSettingsWnd::PlaceForBlurType(int blurType) {
    if (!m_info.GetSafeHwnd())
        return;
    // At a vertical scale of 1 this is 10 + 10 + 29 + 34 + 30 = 113, and 142 for the directional
    // blur, whose extra 29 makes room for the angle slider. The sum is written out separately from
    // the row heights CreateControls uses, so a change to the layout there has to be repeated
    // here.
    const int gaussianTop = Y(10) + 2 * Y(5) + Y(29) + Y(34) + Y(30);
    const int top = blurType == kDirectional ? gaussianTop + Y(29) : gaussianTop;
    const int left = SliderLeft();
    m_info.MoveWindow(left + X(10) - Y(10), top, PageWidth() - 2 * (left + X(10)), Y(75), TRUE);
}

int CPropertyAdjustmentLayerBlurrSettingsWnd::GetContentHeight() {
    // The 70 scaled units for the text are added for both types, on top of the base's two slider
    // rows.
    return Y(70) + CBlurTypeSettingsPage::GetContentHeight();
}
