// CPropertyAnnotationWnd: the page of an annotation clip: the clip's blend mode, the opacity and
// the Z, Y and X rotations of the annotation's own image values, and the degree its mosaic
// filters apply. Moving controls preview on the canvas; each release is one undo step, and the
// header's Undo button resets all four groups in one. Main thread only.
#pragma once

#include "property_panel/ImageValuesPage.h"

#include <array>

class CAnnotationProperty;

class CPropertyAnnotationWnd : public CImageValuesPage {
public:
    static constexpr int kType = 37;
    static constexpr UINT kWindowId = 418;
    static constexpr UINT kBlendListId = 420;
    static constexpr UINT kOpacitySliderId = 422;
    static constexpr UINT kDegreeSliderId = 437;
    static constexpr int kDefaultDegree = 15;

    enum Group : int { kBlendGroup, kOpacityGroup, kRotationGroup, kDegreeGroup };

    explicit CPropertyAnnotationWnd(CPropertyWnd* pane);

    static int Height();

    bool IsDefault() override;
    void ResetToDefaults() override;
    bool SetProperties(const PropertyList& properties) override;
    // Anything from another sender comes back as a refresh.
    void OnModelChanged(const CObserverNotificationData& data) override;
    void DrawHeader(CDC* dc) override;

    std::shared_ptr<CAnnotationProperty> GetAnnotation() const { return m_annotation; }
    CKestraFancySlider& GetDegreeSlider() { return m_degreeSlider; }
    int GetCommittedDegree() const { return m_committedDegree; }
    const CRect& GetGroupRect(int group) const { return m_groups[size_t(group)]; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::shared_ptr<CImageProperty> EditedImage() const override;
    bool ClampsTypedRotation() const override { return false; }
    void OnRefresh() override;

private:
    LRESULT OnDegree(bool released);
    void ShowDegree(int degree);

    std::shared_ptr<CAnnotationProperty> m_annotation;
    CKestraFancySlider m_degreeSlider;
    // The degree of the last commit: the old value of the next degree step.
    int m_committedDegree = kDefaultDegree;
    std::array<CRect, 4> m_groups;
};
