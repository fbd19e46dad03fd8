// CPropertyImageWnd: the page of a video or picture clip's image property: its blend mode,
// opacity, rotations about Z, Y and X, position offset, and the clip's shown size (or the crop
// area's while the canvas's crop tool is active). Every control previews on the canvas while it
// moves and commits one undo step when the edit ends. Main thread only.
#pragma once

#include "property_panel/ImageValuesPage.h"

#include <array>

class CImageProperty;

class CPropertyImageWnd : public CImageValuesPage {
public:
    static constexpr int kType = 1;
    static constexpr UINT kWindowId = 362;
    static constexpr UINT kBlendListId = 375;
    static constexpr UINT kOpacitySliderId = 376;
    static constexpr UINT kAxisLabelId = 402;
    static constexpr UINT kDialZId = 408, kDialYId = 409, kDialXId = 410;
    static constexpr UINT kEditZId = 411, kEditYId = 412, kEditXId = 413;
    static constexpr UINT kSpinZId = 414, kSpinYId = 415, kSpinXId = 416;
    static constexpr UINT kPositionXLabelId = 448, kPositionYLabelId = 449;
    static constexpr UINT kPositionXEditId = 450, kPositionYEditId = 451;
    // Media set, then crop set: "Width:", "Height:", width value, height value.
    static constexpr UINT kMediaDimensionFirstId = 452;
    static constexpr UINT kCropDimensionFirstId = 456;
    static constexpr int kPositionLimit = 9999;

    // The six groups: blend mode, opacity, rotation, position, media size, crop size.
    enum Group : int { kBlendGroup, kOpacityGroup, kRotationGroup, kPositionGroup, kSizeGroup };

    explicit CPropertyImageWnd(CPropertyWnd* pane);

    static int GetContentHeight();
    static int Height() { return GetContentHeight(); }

    bool IsDefault() override;
    void ResetToDefaults() override;
    bool SetProperties(const PropertyList& properties) override;
    // 14: the size group follows the canvas tool; 4 and 8 from another sender: a refresh.
    void OnModelChanged(const CObserverNotificationData& data) override;
    void DrawHeader(CDC* dc) override;

    void UpdateDimensionMode();
    void ShowDimensionRows();
    void DrawGroups(CDC* dc);
    void DrawRotationIcons(CDC* dc) { CImageValuesPage::DrawRotationIcons(dc); }
    void CommitPositionEdit(int which);
    void ShowPositionRangeTip(CWnd* edit, bool show);

    int GetDimensionMode() const { return m_dimensionMode; }
    std::shared_ptr<CImageProperty> GetImageProperty() const { return m_image; }
    CRFNumberEdit& GetPositionEdit(int which) { return m_positionEdits[size_t(which)]; }
    CRFStatic& GetDimensionValue(int set, int which) {
        return m_dimensions[size_t(set)][size_t(2 + which)];
    }
    // The title the size group shows now.
    CString GetSizeGroupTitle() const;
    const CRect& GetGroupRect(int group) const { return m_groups[size_t(group)]; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    std::shared_ptr<CImageProperty> EditedImage() const override { return m_image; }
    bool ClampsTypedRotation() const override { return true; }
    bool OnOtherEditEnter(HWND edit) override;
    bool OnOtherEditCommand(UINT id, UINT code) override;
    void OnRefresh() override;
    void ShowOwnEdits() override {
        ShowPosition(0);
        ShowPosition(1);
    }

private:
    float& Offset(int which) const;
    // Whether the clip holds a previewed offset that the snapshot lacks.
    bool OffsetDiffersFromSnapshot(int which) const;
    void OnPositionTyped(int which);
    void OnPositionLeft(int which);
    // "%d" of the truncated offset, written only when the edit shows another number.
    void ShowPosition(int which);
    void ShowSizes();
    void LayoutControls();

    std::shared_ptr<CImageProperty> m_image;
    std::array<CRFStatic, 2> m_positionLabels;
    std::array<CRFNumberEdit, 2> m_positionEdits;
    // [0] the media set, [1] the crop set.
    std::array<std::array<CRFStatic, 4>, 2> m_dimensions;
    std::array<CRect, 6> m_groups;
    // 1 "Media Dimension", 0 "Crop Area Size".
    int m_dimensionMode = 1;
};
