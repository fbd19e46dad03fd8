/*
 * Edits an annotation clip through two sources: the image values of the annotation, which the base
 * page handles through EditedImage, and the mosaic degree, which is handled here. SetProperties
 * binds the first selected property and fills the controls; later changes by other senders are
 * posted as a refresh that reads the values at the playhead. Dragging the degree slider writes
 * straight to the annotation, and only the release issues a command. m_committedDegree carries the
 * old value from one command to the next.
 */
#include "property_panel/PropertyAnnotationWnd.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "editing/ImagePropertyCommands.h"
#include "platform/mfc/DC.h"
#include "properties/AnnotationProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}

// Unscaled heights in the order of the Group enum, which also indexes m_groups.
constexpr int kGroupHeights[] = {45, 35, 100, 35};

} // namespace

CPropertyAnnotationWnd::CPropertyAnnotationWnd(CPropertyWnd* pane)
    : CImageValuesPage(pane, kType) {}

// Without scaling the groups add 45 + 35 + 100 + 35 = 215 to the header, and five gaps are added
// for the four groups. A new group changes the gap count as well as the table.
int CPropertyAnnotationWnd::Height() {
    int height = HeaderHeight();
    for (const int group : kGroupHeights)
        height += X(group);
    return height + 5 * GroupGap();
}

std::shared_ptr<CImageProperty> CPropertyAnnotationWnd::EditedImage() const {
    // Null while no annotation is bound, which callers here take as nothing to edit.
    return m_annotation ? m_annotation->GetImageProperty() : nullptr;
}

// --- creation and layout -----------------------------------------------------------------------

int CPropertyAnnotationWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CImageValuesPage::OnCreate(cs) == -1)
        return -1;
    CreateBlendList(kBlendListId);
    // Starts at 100, the value IsDefault expects for an untouched opacity.
    CreateValueSlider(m_opacitySlider, kOpacitySliderId, 100);
    CreateRotationRows({RotationRowIds{433, 432, 434, 435}, RotationRowIds{429, 428, 430, 431},
                        RotationRowIds{425, 424, 426, 427}});
    CreateValueSlider(m_degreeSlider, kDegreeSliderId, kDefaultDegree);
    return 0;
}

void CPropertyAnnotationWnd::OnSize(UINT type, int cx, int cy) {
    CImageValuesPage::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    const std::vector<CRect> stack = StackGroups(
        client, {kGroupHeights[0], kGroupHeights[1], kGroupHeights[2], kGroupHeights[3]});
    // m_groups has room for four rectangles, so passing another height above needs a larger array.
    // The rectangles are kept because DrawHeader paints the captions into them.
    for (size_t i = 0; i < stack.size(); ++i)
        m_groups[i] = stack[i];
    PlaceBlendList(m_groups[kBlendGroup]);
    PlaceSlider(m_opacitySlider, m_groups[kOpacityGroup]);
    PlaceRotationRows(m_groups[kRotationGroup]);
    PlaceSlider(m_degreeSlider, m_groups[kDegreeGroup]);
}

void CPropertyAnnotationWnd::DrawHeader(CDC* dc) {
    CImageValuesPage::DrawHeader(dc);
    DrawGroup(dc, m_groups[kBlendGroup],
              ImageText(L"IDS_PROPERTY_IMAGE_BLEND_MODE", L"Blend Mode"));
    DrawGroup(dc, m_groups[kOpacityGroup], ImageText(L"IDS_PROPERTY_IMAGE_OPACITY", L"Opacity"));
    DrawGroup(dc, m_groups[kRotationGroup],
              ImageText(L"IDS_PROPERTY_IMAGE_STATIC_ROTATION", L"Rotation"));
    DrawGroup(dc, m_groups[kDegreeGroup],
              GetMultiLanguage()->GetString(L"PropertyAnnotation",
                                            L"IDS_PROPERTY_ANNOTATION_DEGREE", L"Degree"));
    DrawRotationIcons(dc);
}

// --- the page contract -------------------------------------------------------------------------

bool CPropertyAnnotationWnd::IsDefault() {
    // Reads the controls rather than the model, so the answer already follows a slider that is
    // still being dragged.
    return m_blendList.GetCurSel() == 0 && m_opacitySlider.GetPos() == 100 && RotationsAtZero() &&
           m_degreeSlider.GetPos() == kDefaultDegree;
}

bool CPropertyAnnotationWnd::SetProperties(const PropertyList& properties) {
    if (!CImageValuesPage::SetProperties(properties)) {
        // Dropping the annotation makes the refresh and degree handlers return early after a
        // refused selection.
        m_annotation.reset();
        return false;
    }
    // Only the first property is edited. If it is of another type the cast gives null, EditedImage
    // gives null as well and the page is refused.
    m_annotation = std::dynamic_pointer_cast<CAnnotationProperty>(properties.front());
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (!image)
        return false;
    const CPropertyController* controller = m_annotation->GetOwner();
    // The blend mode belongs to the owning controller, not to the image values; without an owner
    // the list shows entry 0.
    ShowImageValues(*image, controller ? controller->GetBlendMode() : 0, false);
    ShowDegree(m_annotation->GetDegree());
    UpdateUndoButton();
    SetWindowText(m_annotation->GetName());
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return true;
}

void CPropertyAnnotationWnd::ShowDegree(int degree) {
    // The slider is moved without reporting a change, as a report would be taken for the user
    // dragging it.
    if (m_degreeSlider.GetPos() != degree)
        SetSliderQuietly(m_degreeSlider, degree);
    // Set even when the slider did not move, so that the next command starts from the degree
    // shown.
    m_committedDegree = degree;
}

void CPropertyAnnotationWnd::OnModelChanged(const CObserverNotificationData& data) {
    // Changes sent by this page are ignored. Others are posted, so the refresh runs after the
    // notification has returned and not in the middle of it.
    if (data.origin != static_cast<void*>(this) && GetSafeHwnd())
        PostMessage(WM_PROPERTY_REFRESH, 0, 0);
}

void CPropertyAnnotationWnd::OnRefresh() {
    if (!m_annotation)
        return;
    CPropertyController* controller = m_annotation->GetOwner();
    const std::shared_ptr<CImageProperty> current =
        controller ? controller->GetImagePropertyAtPlayhead() : nullptr;
    if (!current)
        return;
    // The values at the playhead may be a different object from the one bound before. The
    // annotation is pointed at it first, so that the next edit changes what is on show.
    m_annotation->SetImageProperty(current);
    ShowImageValues(*current, controller->GetBlendMode(), true);
    ShowDegree(m_annotation->GetDegree());
    UpdateUndoButton();
}

void CPropertyAnnotationWnd::ResetToDefaults() {
    const std::shared_ptr<CTElement> shared = SharedClip();
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (!shared || !image)
        return;
    // The snapshot has to be taken before any value changes, because it becomes the old state of
    // the undo step.
    TakeSnapshot();
    CPropertyController* controller = EditedController();
    // The old blend mode and degree are read from the controls now, as the snapshot covers only
    // the image values.
    const int oldBlendMode = m_blendList.GetCurSel();
    const int oldDegree = m_degreeSlider.GetPos();
    ApplyImagePropertyResetValues(*image, 1);
    m_annotation->SetDegree(kDefaultDegree);
    m_annotation->SyncMosaicSettings();
    // The reset values are already applied when the command is issued, so it receives the state
    // before and the state after.
    IssueResetAnnotationPropertyValueCommand(
        shared, PlayheadTime(), *controller->GetImageSnapshot(), oldBlendMode, oldDegree, *image);
    // The next edit is measured from the reset values instead of the ones just replaced.
    controller->SetImageSnapshot(image);
    UpdateUndoButton();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// --- the degree --------------------------------------------------------------------------------

LRESULT CPropertyAnnotationWnd::OnDegree(bool released) {
    if (!m_annotation)
        return 1;
    const int degree = m_degreeSlider.GetPos();
    // A drag from 15 to 40 writes every degree on the way while m_committedDegree stays 15. The
    // release then issues one command from 15 to 40 and makes 40 the new starting value.
    if (!released) {
        m_annotation->SetDegree(degree);
        m_annotation->SyncMosaicSettings();
    } else if (EditedClip()) {
        IssueUpdateAnnotationMosaicDegreeCommand(m_annotation, m_committedDegree, degree);
        m_committedDegree = degree;
    }
    UpdateUndoButton();
    return 1;
}

LRESULT CPropertyAnnotationWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The second test matters before the slider exists: its null handle would otherwise equal a
    // wParam of 0.
    const bool degree = reinterpret_cast<HWND>(wParam) == m_degreeSlider.GetSafeHwnd() &&
                        m_degreeSlider.GetSafeHwnd();
    switch (message) {
    case WM_FANCYSLIDER_CHANGED:
        if (degree)
            return OnDegree(false);
        break;
    case WM_FANCYSLIDER_RELEASED:
        if (degree)
            return OnDegree(true);
        // The release of any slider other than opacity and degree only updates the Undo button and
        // ends here; opacity goes on to the base page.
        if (reinterpret_cast<HWND>(wParam) != m_opacitySlider.GetSafeHwnd()) {
            UpdateUndoButton();
            return 0;
        }
        break;
    default:
        break;
    }
    return CImageValuesPage::WindowProc(message, wParam, lParam);
}
