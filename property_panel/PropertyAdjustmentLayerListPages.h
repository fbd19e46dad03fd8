// The filter pages that pick from a list: photo effect (the look), TV wall (the number of
// screens) and vertical divide (the number of strips).
#pragma once

#include "controls/RFStatic.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperties.h"
#include "property_panel/ListSettingsPage.h"

#include <vector>

class CPropertyAdjustmentLayerPhotoEffectSettingsWnd
    : public CListSettingsPage<CAdjustmentLayerPhotoEffectSettings> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyPhotoEffect::kSubId);
    static constexpr UINT kWindowId = 366;
    explicit CPropertyAdjustmentLayerPhotoEffectSettingsWnd(CPropertyWnd* pane);
    // The looks of the effect table, in its order, named by the string table.
    void CreateControls() override;
};

// A labelled list of counts, right of its label.
template <class Settings>
class CCountListSettingsPage : public CListSettingsPage<Settings> {
public:
    struct Layout {
        UINT labelId;
        const wchar_t* labelTextId;
        const wchar_t* labelEnglish;
        int labelWidth; // 96-dpi pixels
        int listWidth;
    };

    CCountListSettingsPage(CPropertyWnd* pane, int type,
                           const typename CListSettingsPage<Settings>::Binding& binding,
                           const Layout& layout, std::vector<int> counts)
        : CListSettingsPage<Settings>(pane, type, binding), m_layout(layout),
          m_counts(std::move(counts)) {}

    void CreateControls() override;

    CRFStatic& GetLabel() { return m_label; }

private:
    const Layout m_layout;
    const std::vector<int> m_counts;
    CRFStatic m_label;
};

// Stores the position of the chosen count.
class CPropertyAdjustmentLayerTVWallSettingsWnd
    : public CCountListSettingsPage<CAdjustmentLayerTVWallSettings> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyTVWall::kSubId);
    static constexpr UINT kWindowId = 34056;
    static constexpr UINT kLabelId = 34057;
    explicit CPropertyAdjustmentLayerTVWallSettingsWnd(CPropertyWnd* pane);
};

// Stores the chosen count itself.
class CPropertyAdjustmentLayerVerticalDivideSettingsWnd
    : public CCountListSettingsPage<CAdjustmentLayerVerticalDivideSettings> {
public:
    static constexpr int kType = FilterLayerType(CFilterPropertyVerticalDivide::kSubId);
    static constexpr UINT kWindowId = 34058;
    static constexpr UINT kLabelId = 34059;
    explicit CPropertyAdjustmentLayerVerticalDivideSettingsWnd(CPropertyWnd* pane);
};
