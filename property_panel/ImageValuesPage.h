// CImageValuesPage: what the image and annotation pages share: the blend-mode list, the opacity
// slider and the Z, Y and X rotation rows (dial, label, number edit, spin), with their live
// previews and commits, the framed groups with their captions and the rotation icons. The live
// values sit in an image property the page edits; the clip's controller keeps the snapshot of
// the last commit, which becomes the next undo step's old value. Main thread only.
#pragma once

#include "controls/KestraFancySlider.h"
#include "controls/RFAngleControl.h"
#include "controls/RFComboBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "document/TimeStamp.h"
#include "property_panel/PropertySubWnd.h"

#include <array>
#include <memory>

class CImageProperty;
class CPropertyController;
class CTElement;

constexpr UINT WM_PROPERTY_REFRESH = WM_USER + 100; // 1124: the page's refresh from the model

// A text of section "PropertyImage".
CString ImageText(const wchar_t* id, const wchar_t* english);
// The one-decimal text of every rotation field ("%.1f").
CString FormatOneDecimal(float value);
// The float range tip of a number edit, left of it; show false hides the shared tip window.
void ShowRangeTip(CWnd* edit, float minimum, float maximum, bool show);
inline void ShowFloatRangeTip(CWnd* edit, float minimum, float maximum, bool show) {
    ShowRangeTip(edit, minimum, maximum, show);
}
// The shared tip window shows the text with its top-left corner left of the edit by the gap,
// or only takes the text when it is already showing.
void ShowEditTip(CWnd* edit, int gap, const CString& text);
void HideEditTip();
// The leading number of the text ('.' as the decimal point whatever the locale); 0 when none.
double ReadNumber(const CString& text);

class CImageValuesPage : public CPropertySubWnd {
public:
    enum Axis : int { kAxisZ = 0, kAxisY = 1, kAxisX = 2 };
    static constexpr float kRotationLimit = 20000.0f;
    static constexpr float kSpinStep = 0.1f;
    static constexpr int kBlendModeCount = 25;

    struct RotationRowIds {
        UINT dial, label, edit, spin;
    };
    // The group frames' height below the header band, for the content heights.
    static int GroupGap();

    CImageValuesPage(CPropertyWnd* pane, int type);

    CRFComboBox& GetBlendList() { return m_blendList; }
    CKestraFancySlider& GetOpacitySlider() { return m_opacitySlider; }
    CRFAngleControl& GetDial(int axis) { return m_rows[size_t(axis)].dial; }
    CRFNumberEdit& GetRotationEdit(int axis) { return m_rows[size_t(axis)].edit; }
    CSpinButton& GetSpin(int axis) { return m_rows[size_t(axis)].spin; }
    const CRect& GetIconBox(int axis) const { return m_rows[size_t(axis)].icon; }
    int GetValuesLoaded() const { return m_valuesLoaded; }

    // The snapshot, preview and commit protocol. The snapshot is taken at the first change
    // ever made through a page; CommitEdit previews, then commits.
    void TakeSnapshot();
    void PreviewEdit();
    void Commit(int zStep, int yStep, int xStep);
    void CommitEdit(int zStep, int yStep, int xStep);
    // Enter in a rotation edit, leaving it, and the confirmation the two share.
    void CommitRotationEdit(int axis);
    void OnRotationEnter(int axis);
    void OnRotationLeft(int axis);

protected:
    // The values the page edits, or null while it holds none.
    virtual std::shared_ptr<CImageProperty> EditedImage() const = 0;
    // A typed rotation beyond the range is previewed at the range's end (else as typed).
    virtual bool ClampsTypedRotation() const = 0;

    // The current document's playhead, read anew by every edit.
    static CTimeStamp PlayheadTime();
    CPropertyController* EditedController() const;
    // The edited clip, or null when the controller has none.
    CTElement* EditedClip() const;
    // The document's own pointer to the edited clip, which the commands keep; null without.
    std::shared_ptr<CTElement> SharedClip() const;

    void CreateBlendList(UINT id);
    void CreateValueSlider(CKestraFancySlider& slider, UINT id, int defaultValue);
    void CreateRotationRows(const std::array<RotationRowIds, 3>& ids);
    void PlaceBlendList(const CRect& group);
    void PlaceSlider(CKestraFancySlider& slider, const CRect& group);
    void PlaceRotationRows(const CRect& group);
    void DrawGroup(CDC* dc, const CRect& group, const CString& title) const;
    void DrawRotationIcons(CDC* dc) const;
    // A stack of groups of the heights from below the header band, each after the gap.
    static std::vector<CRect> StackGroups(const CRect& client, std::initializer_list<int> heights);

    // The slider's position with its notifications off, so that no 1074 results.
    static void SetSliderQuietly(CKestraFancySlider& slider, int value);
    // The list and slider without notifications; each only when it differs (or always).
    void ShowBlendMode(int mode, bool onlyWhenDiffering);
    void ShowOpacity(int opacity, bool onlyWhenDiffering);
    // Opacity, blend mode and rotations, and the page's own edits, with the values-loaded flag
    // down around the edits.
    void ShowImageValues(const CImageProperty& image, int blendMode, bool onlyWhenDiffering);
    virtual void ShowOwnEdits() {}
    // The dials and edits with the values-loaded flag down.
    void ShowRotations(const CImageProperty& image, bool onlyWhenDiffering);
    // The edit's text and the dial, with the values-loaded flag down.
    void ShowRotation(int axis, float degrees, bool withDial);
    bool RotationsAtZero() const;

    void OnRotationTyped(int axis);
    void OnSpinStep(int axis, int delta);
    LRESULT OnDial(HWND dial, bool released);
    LRESULT OnOpacity(HWND slider, bool released);
    void OnBlendChanged();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    // Edits other than the rotation ones: Enter, typing and leaving.
    virtual bool OnOtherEditEnter(HWND) { return false; }
    virtual bool OnOtherEditCommand(UINT, UINT) { return false; }
    virtual void OnRefresh() {}

    // 0 while the page writes into its own edits, whose change handlers then do nothing.
    int m_valuesLoaded = 0;
    CRFComboBox m_blendList;
    CKestraFancySlider m_opacitySlider;

private:
    struct RotationRow {
        CRFAngleControl dial;
        CRFStatic label;
        CRFNumberEdit edit;
        CSpinButton spin;
        CRect icon;
    };
    // The row of a dial, edit or spin button; -1 for any other window.
    int AxisOf(HWND window) const;
    int AxisOf(UINT id) const;
    bool IsEditOf(int axis, UINT id) const {
        return m_rows[size_t(axis)].edit.GetSafeHwnd() &&
               UINT(m_rows[size_t(axis)].edit.GetDlgCtrlID()) == id;
    }
    float& Rotation(CImageProperty& image, int axis) const;
    // Whether the clip holds a previewed value of the axis that the snapshot lacks.
    bool RotationDiffersFromSnapshot(int axis) const;

    std::array<RotationRow, 3> m_rows;
};
