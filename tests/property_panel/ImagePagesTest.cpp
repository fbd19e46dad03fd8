// The image and annotation pages inside the pane, over a synthetic document: each control
// previews on the model while it moves and leaves one undo step when the edit ends; refreshes
// come through the page's own message; the tips and the size group's title.
#include "PropertyPanelFixture.h"
#include "SliderDrag.h"
#include "canvas/RFLayerViewTool.h"
#include "document/AppServices.h"
#include "document/TAnnotationBasic.h"
#include "document/TImage.h"
#include "platform/mfc/TipWindow.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "property_panel/PropertyAnnotationWnd.h"
#include "property_panel/PropertyImageWnd.h"
#include "property_panel/PropertyWnd.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/mfc/DialogInput.h"

#include <cmath>

namespace {

using rf::mfc::test::PumpMessages;
using Axis = CImageValuesPage::Axis;

// Drives the pane's pages with simulated mouse, keyboard and document notifications, then compares
// three things: what the controls show, what the clip's model holds and how many undo steps exist.
// Setup registers the pane with the document, places one image clip and selects it, so a test
// starts with the image page up. Value refreshes reach a page through posted messages, so the
// helpers pump the queue after acting, and a check made before pumping still sees the old
// controls. The annotation fixture further down builds on the same setup and moves the selection
// to an annotation clip.
class ImagePagesTest : public PropertyPanelTest, protected DialogInput {
protected:
    void SetUp() override {
        PropertyPanelTest::SetUp();
        ASSERT_TRUE(tip.Create(&host));
        // The pages show range warnings in this shared window, which is how the tests can read its
        // text and visibility directly.
        SetMainFrameTipWindow(&tip);
        ASSERT_TRUE(pane.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 480), 2112,
                                WS_CHILD | WS_VISIBLE));
        // Registration has to come before the first Select, because a selection reaches the pane
        // only through document.Notify.
        document.Register(&pane);
        picture = Place(std::make_shared<CTImage>(track.get(), &document, nullptr),
                        CTimeStamp(0, 0), CTimeStamp(5, 0));
        Select(*picture);
        Settle();
    }
    void TearDown() override {
        // The player and the tip window are installed through global setters, so both are cleared
        // here. Otherwise the next test would start with a pointer to a tip that died with this
        // fixture.
        SetPreviewPlayer(nullptr);
        SetMainFrameTipWindow(nullptr);
        // The pane is a child of host, so it goes before the base TearDown destroys its parent.
        pane.DestroyWindow();
        PropertyPanelTest::TearDown();
    }
    // The pane is told of the clip's selection as the document tells it.
    void Select(const CTElement& clip) {
        const CPropertyController& controller = *clip.GetPropertyController();
        std::vector<std::shared_ptr<CTObject>> shown;
        // An annotation clip is presented by its annotation property. Any other clip is presented
        // by its image property at the playhead, which for an animated clip can differ from the
        // base values that Model() returns.
        if (const auto annotation = controller.GetAnnotationProperty())
            shown.push_back(annotation);
        else
            shown.push_back(controller.GetImagePropertyAtPlayhead());
        // The last argument sets the force flag. Tests write to the model behind the page's back
        // and select the same clip again, expecting the page to read the values anew.
        CObserverNotificationData data = Selection(shown, const_cast<CTElement*>(&clip), 1);
        document.Notify(&data);
        PumpMessages();
    }
    CPropertyImageWnd& Page() {
        return *dynamic_cast<CPropertyImageWnd*>(pane.FindPage(CPropertyImageWnd::kType));
    }
    // What the clip holds now.
    CImageProperty& Model() { return *picture->GetPropertyController()->GetImageProperty(); }
    // The user puts the text into the edit (one change) and presses Enter.
    void EnterText(CRFNumberEdit& edit, const wchar_t* text) {
        // Focus comes first because the Enter that follows goes to the focused window. Taking the
        // focus also makes a previously focused edit commit its pending text, which can add an
        // undo step of its own.
        edit.SetFocus();
        edit.SetWindowText(text);
        PumpMessages();
        PressEnter();
    }
    static void PressEnter() {
        rf::mfc::test::PressKey(VK_RETURN, L"\r");
        rf::mfc::test::ReleaseKey(VK_RETURN);
        PumpMessages();
    }
    static std::wstring W(const CString& text) { return text.GetString(); }
    // The user drags the slider's thumb through the values and lets go.
    void DragSlider(CKestraFancySlider& slider, std::initializer_list<int> through) {
        // The callback samples the model while the drag is still running, so seen shows whether
        // each value was previewed and not just the final one.
        DragFancySlider(slider, through, clock, [this] { seen.push_back(ModelOpacity()); });
    }
    // Virtual so that DragSlider can sample a different clip's model in the derived fixture.
    virtual int ModelOpacity() { return Model().m_opacity; }
    // A click on the upper arrow of the spin button.
    void SpinUp(CSpinButton& spin) {
        CRect client;
        spin.GetClientRect(&client);
        // Two pixels below the top edge lies in the upper half of the control, which is the arrow
        // that counts up.
        Click(ScreenPoint(spin, client.Width() / 2, 2));
    }
    bool UndoShown(CPropertySubWnd& page) {
        // Reads the button's own style bit. IsWindowVisible would also depend on whether every
        // parent window is visible.
        return (page.GetUndoButton().GetStyle() & WS_VISIBLE) != 0;
    }
    static CString TimingTip() {
        CString text;
        // Built from the same string table entry with one decimal place, so the expected text
        // follows the language in use, for example "between -20000.0 and 20000.0" with the
        // fallback string.
        text.Format(GetMultiLanguage()->GetString(L"OptionTiming", L"IDS_TIMING_TOOLTIP_FLOAT",
                                                  L"Please enter a number between %.1f and %.1f"),
                    -20000.0, 20000.0);
        return text;
    }
    void Undo() {
        History().Undo();
        PumpMessages();
    }

    CTipWindow tip;
    CPropertyWnd pane;
    std::shared_ptr<CTImage> picture;
    // Nothing empties this between drags, so a second DragSlider in the same test appends to the
    // first one's samples.
    std::vector<int> seen;
};

TEST_F(ImagePagesTest, ThePagesStandInThePaneWithTheirIdsAndHeights) {
    CPropertySubWnd* image = pane.FindPage(CPropertyImageWnd::kType);
    CPropertySubWnd* annotation = pane.FindPage(CPropertyAnnotationWnd::kType);
    ASSERT_TRUE(image && annotation);
    EXPECT_EQ(image->GetDlgCtrlID(), 362);
    EXPECT_EQ(annotation->GetDlgCtrlID(), 418);
    EXPECT_EQ(image->GetLayoutHeight(), 393);
    EXPECT_EQ(annotation->GetLayoutHeight(), 325);
    // Both pages were found above, yet only one is shown: the annotation page exists in the pane
    // even while an image clip is selected.
    ASSERT_EQ(pane.GetShownPages().size(), 1u);
    EXPECT_EQ(pane.GetShownPages().front(), image);
    EXPECT_EQ(Page().GetBlendList().GetCount(), 25);
    EXPECT_EQ(W(Page().GetSizeGroupTitle()), W(CString(L"Media Dimension")));
    EXPECT_TRUE(Page().GetCloseButton().GetSafeHwnd() == nullptr);
}

TEST_F(ImagePagesTest, AScaledOrCroppedClipAtItsDefaultsHidesTheUndoButton) {
    Model().m_transform.xscale = 2;
    Model().m_transform.cropright = 0.5f;
    Select(*picture);
    // Scale and crop do not count towards the default check, so a clip changed only in these
    // leaves nothing for the page's undo button to reset.
    EXPECT_TRUE(Page().IsDefault());
    EXPECT_FALSE(UndoShown(Page()));
    Model().m_transform.yoffset = 3.7f;
    Select(*picture);
    // The position edit drops the fraction: 3.7 reads "3", where rounding would give "4". The
    // offset still counts as changed, so the button appears.
    EXPECT_EQ(W(TextOf(Page().GetPositionEdit(1))), W(CString(L"3")));
    EXPECT_TRUE(UndoShown(Page()));
}

TEST_F(ImagePagesTest, AnOpacityDragPreviewsEveryValueAndLeavesOneStep) {
    DragSlider(Page().GetOpacitySlider(), {80, 60, 40});
    EXPECT_EQ(seen, (std::vector<int>{80, 60, 40}));
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Model().m_opacity, 40);
    EXPECT_TRUE(UndoShown(Page()));
    Undo();
    // The step remembers the value from before the drag, so undo goes from 40 straight to 100 and
    // not to the intermediate 60.
    EXPECT_EQ(Model().m_opacity, 100);
    EXPECT_EQ(Page().GetOpacitySlider().GetPos(), 100);
    EXPECT_FALSE(UndoShown(Page()));
}

TEST_F(ImagePagesTest, SpinStepsMergeOnOneAxisAndAnotherAxisStartsANewStep) {
    EnterText(Page().GetRotationEdit(Axis::kAxisZ), L"10");
    // Taken after the typed 10 was committed, so the counts below cover the spin clicks alone.
    const size_t before = UndoCount();
    for (int i = 0; i < 3; ++i)
        SpinUp(Page().GetSpin(Axis::kAxisZ));
    // Three clicks of 0.1 each take 10.0 to 10.3, and all three share one undo step.
    EXPECT_EQ(W(TextOf(Page().GetRotationEdit(Axis::kAxisZ))), W(CString(L"10.3")));
    EXPECT_NEAR(Model().m_transform.zrotatevalue, 10.3f, 1e-4f);
    EXPECT_EQ(UndoCount(), before + 1);
    SpinUp(Page().GetSpin(Axis::kAxisY));
    EXPECT_EQ(UndoCount(), before + 2);
    EXPECT_NEAR(Model().m_transform.yrotatevalue, 0.1f, 1e-5f);
    Undo();
    EXPECT_EQ(Model().m_transform.yrotatevalue, 0.0f);
    // The first undo removed the Y step. This one removes the three merged Z clicks together,
    // landing on 10.0 and not on 10.2.
    Undo();
    EXPECT_NEAR(Model().m_transform.zrotatevalue, 10.0f, 1e-4f);
    EXPECT_EQ(W(TextOf(Page().GetRotationEdit(Axis::kAxisZ))), W(CString(L"10.0")));
}

TEST_F(ImagePagesTest, ATypedRotationBeyondTheRangeIsClampedWithTheTip) {
    CRFNumberEdit& z = Page().GetRotationEdit(Axis::kAxisZ);
    z.SetFocus();
    z.SetWindowText(L"25000");
    PumpMessages();
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(W(tip.GetText()), W(TimingTip()));
    // The image page clamps already in the preview: 25000 is typed, but the model receives 20000.
    // No undo step exists until Enter.
    EXPECT_EQ(Model().m_transform.zrotatevalue, 20000.0f);
    EXPECT_EQ(UndoCount(), 0u);
    PressEnter();
    // Enter rewrites the text in its display form, with a thousands separator and one decimal.
    EXPECT_EQ(W(TextOf(z)), W(CString(L"20,000.0")));
    EXPECT_EQ(UndoCount(), 1u);
    // The dial keeps the full angle with its whole turns and does not reduce it to a single
    // circle.
    EXPECT_NEAR(Page().GetDial(Axis::kAxisZ).GetAngle(), 20000.0f, 0.01f);
    // Back in range, the tip goes.
    z.SetWindowText(L"12");
    PumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(ImagePagesTest, ATypedPositionBeyondTheRangeIsClampedWithItsTip) {
    CRFNumberEdit& x = Page().GetPositionEdit(0);
    x.SetFocus();
    x.SetWindowText(L"12000");
    PumpMessages();
    EXPECT_EQ(Model().m_transform.xoffset, 9999.0f);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(W(tip.GetText()), W(CString(L"Please enter a number between -9999 and 9999")));
    PressEnter();
    EXPECT_EQ(W(TextOf(x)), W(CString(L"9999")));
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    // Undo returns to the offset from before the typing began, since the clamped preview of 9999
    // was never a step of its own.
    EXPECT_EQ(Model().m_transform.xoffset, 0.0f);
    EXPECT_EQ(W(TextOf(x)), W(CString(L"0")));
}

TEST_F(ImagePagesTest, AnEmptiedEditFallsBackToItsConfirmedText) {
    EnterText(Page().GetRotationEdit(Axis::kAxisZ), L"45");
    EnterText(Page().GetRotationEdit(Axis::kAxisX), L"30");
    CRFNumberEdit& x = Page().GetRotationEdit(Axis::kAxisX);
    x.SetWindowText(L"50");
    PumpMessages();
    EXPECT_EQ(Model().m_transform.xrotatevalue, 50.0f);
    x.SetWindowText(L"");
    PumpMessages();
    // Enter confirmed 30, while 50 was only previewed. Emptying the edit therefore puts the model
    // back to 30, neither 50 nor 0.
    EXPECT_EQ(Model().m_transform.xrotatevalue, 30.0f);
    // The fallback touches only the edited axis; Z keeps its own confirmed 45.
    EXPECT_EQ(Model().m_transform.zrotatevalue, 45.0f);
    EXPECT_TRUE(tip.IsWindowVisible());

    // An emptied position edit that loses the focus gets its text back and records nothing.
    CRFNumberEdit& y = Page().GetPositionEdit(1);
    EnterText(y, L"12");
    // Counted after Enter in this edit, so the step for 12 and anything recorded on leaving the X
    // rotation edit are already included.
    const size_t steps = UndoCount();
    y.SetWindowText(L"");
    PumpMessages();
    Page().GetRotationEdit(Axis::kAxisY).SetFocus();
    PumpMessages();
    EXPECT_EQ(W(TextOf(y)), W(CString(L"12")));
    EXPECT_EQ(UndoCount(), steps);
}

TEST_F(ImagePagesTest, LeavingATypedRotationCommitsItBeforeAnyEnter) {
    CRFNumberEdit& y = Page().GetRotationEdit(Axis::kAxisY);
    y.SetFocus();
    y.SetWindowText(L"33");
    PumpMessages();
    Page().GetPositionEdit(0).SetFocus();
    PumpMessages();
    // No Enter was pressed, so this one step can only come from the loss of focus.
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(document.IsModified(), 1);
    Undo();
    EXPECT_EQ(Model().m_transform.yrotatevalue, 0.0f);
    // Passing through without typing records nothing.
    Page().GetRotationEdit(Axis::kAxisX).SetFocus();
    PumpMessages();
    Page().GetPositionEdit(0).SetFocus();
    PumpMessages();
    // The undo above emptied the list, so a step recorded by merely focusing and leaving an edit
    // would show up here as 1.
    EXPECT_EQ(History().GetUndoCount(), 0u);
}

TEST_F(ImagePagesTest, ADialTurnedTwiceCommitsTheWholeAngleAndGivesItsEditTheFocus) {
    CRFAngleControl& dial = Page().GetDial(Axis::kAxisZ);
    const CPoint c = dial.GetCenter();
    // Gives the screen point 8 pixels from the dial's centre at an angle counted counterclockwise.
    // Y is subtracted because screen coordinates grow downwards: 0 degrees lies 8 pixels to the
    // right, 90 degrees 8 pixels above.
    const auto toward = [&](double degrees) {
        const double r = degrees * 3.14159265358979 / 180;
        return ScreenPoint(dial, c.x + int(std::lround(std::cos(r) * 8)),
                           c.y - int(std::lround(std::sin(r) * 8)));
    };
    using namespace rf::mfc::test;
    PressMouse(Button::Left, toward(0), clock += 1000);
    PumpMessages();
    // 24 moves of 30 degrees make 720. The end point is the same pixel as the start, so the two
    // turns can only be known by following the moves in between.
    for (int step = 1; step <= 24; ++step) {
        MoveMouse(toward(30.0 * step), clock += 10);
        PumpMessages();
    }
    EXPECT_EQ(UndoCount(), 0u);
    ReleaseMouse(Button::Left, toward(720), clock += 10);
    PumpMessages();
    // The tolerance allows for the mouse points being rounded to whole pixels on such a small
    // circle.
    EXPECT_NEAR(Model().m_transform.zrotatevalue, 720.0f, 3.0f);
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(CWnd::GetFocus(), &Page().GetRotationEdit(Axis::kAxisZ));
    // Leaving the edit afterwards for the page's background records nothing more.
    Click(ScreenPoint(Page(), 150, 385));
    EXPECT_NE(CWnd::GetFocus(), &Page().GetRotationEdit(Axis::kAxisZ));
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(Model().m_transform.zrotatevalue, 0.0f);
}

TEST_F(ImagePagesTest, TheResetPutsEveryValueAndTheBlendModeBackInOneStep) {
    DragSlider(Page().GetOpacitySlider(), {55});
    EnterText(Page().GetRotationEdit(Axis::kAxisZ), L"20");
    EnterText(Page().GetRotationEdit(Axis::kAxisY), L"-15");
    EnterText(Page().GetPositionEdit(0), L"40");
    Page().GetBlendList().SetCurSel(6);
    // SetCurSel does not notify the parent window, so the test sends the selection change that a
    // user's choice would cause.
    Page().SendMessage(WM_COMMAND, MAKEWPARAM(CPropertyImageWnd::kBlendListId, CBN_SELCHANGE),
                       LPARAM(Page().GetBlendList().GetSafeHwnd()));
    PumpMessages();
    EXPECT_EQ(picture->GetPropertyController()->GetBlendMode(), 6);
    const size_t steps = UndoCount();
    Click(Page().GetUndoButton());
    // Opacity, two rotations, a position and the blend mode all go back together, yet the history
    // grows by one.
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(Model().m_opacity, 100);
    EXPECT_EQ(Model().m_transform.zrotatevalue, 0.0f);
    EXPECT_EQ(Model().m_transform.yrotatevalue, 0.0f);
    EXPECT_EQ(Model().m_transform.xoffset, 0.0f);
    EXPECT_EQ(picture->GetPropertyController()->GetBlendMode(), 0);
    EXPECT_EQ(Page().GetBlendList().GetCurSel(), 0);
    EXPECT_FALSE(UndoShown(Page()));
    // A single undo must therefore bring back all five values, in the model as well as in the
    // edits.
    Undo();
    EXPECT_EQ(Model().m_opacity, 55);
    EXPECT_EQ(Model().m_transform.zrotatevalue, 20.0f);
    EXPECT_EQ(Model().m_transform.yrotatevalue, -15.0f);
    EXPECT_EQ(Model().m_transform.xoffset, 40.0f);
    EXPECT_EQ(picture->GetPropertyController()->GetBlendMode(), 6);
    EXPECT_EQ(W(TextOf(Page().GetRotationEdit(Axis::kAxisY))), W(CString(L"-15.0")));
    EXPECT_EQ(W(TextOf(Page().GetPositionEdit(0))), W(CString(L"40")));
}

TEST_F(ImagePagesTest, AChangeFromAnotherSenderRefreshesThePageAndItsOwnPreviewsDoNot) {
    auto changed = std::make_shared<CImageProperty>(Model());
    changed->m_opacity = 30;
    // Swaps in a changed copy of the base property without telling the page; only the
    // notifications below can make it look.
    picture->GetPropertyController()->SetBaseImageProperty(changed);
    // Naming the page as the sender marks the change as its own, and it skips the refresh. This
    // keeps a page from reloading its controls in answer to its own previews.
    document.NotifyImagePropertyChanged(&Page());
    PumpMessages();
    EXPECT_EQ(Page().GetOpacitySlider().GetPos(), 100) << "its own sender";
    document.NotifyImagePropertyChanged(nullptr);
    // The notification only queues the refresh, so the slider stays at 100 until the messages are
    // pumped.
    EXPECT_EQ(Page().GetOpacitySlider().GetPos(), 100) << "only through its own message";
    PumpMessages();
    EXPECT_EQ(Page().GetOpacitySlider().GetPos(), 30);
}

TEST_F(ImagePagesTest, ThePlayheadOverAnAnimatedClipShowsTheValuesBetweenTheKeys) {
    CPropertyController& controller = *picture->GetPropertyController();
    auto range = std::make_shared<CAnimationProperty>(&controller, 0);
    range->SetRange(CTimeStamp(1, 0), CTimeStamp(3, 0));
    range->UpdateRelativeTimes();
    range->SetEasingId(1);
    controller.AddAnimation(range);
    range->GetStartImageProperty()->m_opacity = 20;
    range->GetEndImageProperty()->m_opacity = 60;
    range->GetEndImageProperty()->m_transform.zrotatevalue = 90;
    // The playhead at 2 is halfway between the keys at 1 and 3, so opacity 20 to 60 shows 40 and
    // rotation 0 to 90 shows 45.0.
    document.SetPlayheadTime(CTimeStamp(2, 0));
    document.NotifyRefreshAtPlayhead();
    PumpMessages();
    EXPECT_EQ(Page().GetOpacitySlider().GetPos(), 40);
    EXPECT_EQ(W(TextOf(Page().GetRotationEdit(Axis::kAxisZ))), W(CString(L"45.0")));
}

TEST_F(ImagePagesTest, TheCanvasToolNamesTheSizeGroup) {
    auto player = std::make_shared<CRFEditablePreviewController>();
    SetPreviewPlayer(player);
    player->SetTool(CRFLayerViewTool::kCropTool);
    document.NotifyCanvasToolChanged();
    // Checked without pumping: unlike the value refreshes, the title changes within the
    // notification call itself.
    EXPECT_EQ(W(Page().GetSizeGroupTitle()), W(CString(L"Crop Area Size")));
    // The first index picks the set of values: 1 for the crop area, 0 for the media size. Only the
    // set that matches the tool is visible.
    EXPECT_TRUE(Page().GetDimensionValue(1, 0).IsWindowVisible());
    EXPECT_FALSE(Page().GetDimensionValue(0, 0).IsWindowVisible());
    // The clip is not cropped, so the crop area is as large as the media.
    EXPECT_EQ(W(TextOf(Page().GetDimensionValue(1, 0))), W(TextOf(Page().GetDimensionValue(0, 0))));
    player->SetTool(CRFLayerViewTool::kMoveTool);
    document.NotifyCanvasToolChanged();
    EXPECT_EQ(W(Page().GetSizeGroupTitle()), W(CString(L"Media Dimension")));
    EXPECT_TRUE(Page().GetDimensionValue(0, 1).IsWindowVisible());
}

// --- the annotation page -----------------------------------------------------------------------

class AnnotationPageTest : public ImagePagesTest {
protected:
    void SetUp() override {
        // The base setup leaves the image clip selected, so the annotation has to be selected
        // afterwards for its page to show.
        ImagePagesTest::SetUp();
        first = AddAnnotation(10);
        second = AddAnnotation(20);
        Select(*first);
        Settle();
    }
    std::shared_ptr<CTAnnotationBasic> AddAnnotation(int from) {
        // Each annotation lasts 5, giving 10 to 15 and 20 to 25, so neither overlaps the other or
        // the image clip at 0 to 5.
        return Place(std::make_shared<CTAnnotationBasic>(track.get(), &document, nullptr),
                     CTimeStamp(from, 0), CTimeStamp(from + 5, 0));
    }
    CPropertyAnnotationWnd& Annotation() {
        return *dynamic_cast<CPropertyAnnotationWnd*>(pane.FindPage(CPropertyAnnotationWnd::kType));
    }
    static CAnnotationProperty& Of(const CTAnnotationBasic& clip) {
        return *clip.GetPropertyController()->GetAnnotationProperty();
    }
    // Samples the first annotation whichever one is selected, so an opacity drag on the second
    // would not appear in seen.
    int ModelOpacity() override { return Of(*first).GetImageProperty()->m_opacity; }

    std::shared_ptr<CTAnnotationBasic> first;
    std::shared_ptr<CTAnnotationBasic> second;
};

TEST_F(AnnotationPageTest, AFreshAnnotationShowsItsDefaultsWithUndoHidden) {
    ASSERT_EQ(pane.GetShownPages().size(), 1u);
    EXPECT_EQ(pane.GetShownPages().front(), &Annotation());
    EXPECT_EQ(Annotation().GetBlendList().GetCurSel(), 0);
    EXPECT_EQ(Annotation().GetOpacitySlider().GetPos(), 100);
    for (const int axis : {0, 1, 2})
        EXPECT_EQ(W(TextOf(Annotation().GetRotationEdit(axis))), W(CString(L"0.0")));
    EXPECT_EQ(Annotation().GetDegreeSlider().GetPos(), 15);
    EXPECT_TRUE(Annotation().IsDefault());
    EXPECT_FALSE(UndoShown(Annotation()));
    EXPECT_TRUE(Annotation().GetCloseButton().GetSafeHwnd() == nullptr);

    DragSlider(Annotation().GetOpacitySlider(), {70});
    EXPECT_EQ(seen, std::vector<int>{70});
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_TRUE(UndoShown(Annotation()));
    Click(Annotation().GetUndoButton());
    EXPECT_EQ(ModelOpacity(), 100);
    EXPECT_FALSE(UndoShown(Annotation()));
}

TEST_F(AnnotationPageTest, TheDegreesUndoStaysWithEachAnnotation) {
    DragSlider(Annotation().GetDegreeSlider(), {40});
    EXPECT_EQ(Of(*first).GetDegree(), 40);
    Select(*second);
    // The page shows the second clip's own 15, not the 40 just set on the first.
    EXPECT_EQ(Annotation().GetDegreeSlider().GetPos(), 15);
    DragSlider(Annotation().GetDegreeSlider(), {70});
    EXPECT_EQ(Of(*second).GetDegree(), 70);
    Undo();
    EXPECT_EQ(Of(*second).GetDegree(), 15);
    EXPECT_EQ(Of(*first).GetDegree(), 40);
    // The second annotation is still selected, but this step belongs to the first and changes that
    // one from 40 back to 15.
    Undo();
    EXPECT_EQ(Of(*first).GetDegree(), 15);
}

TEST_F(AnnotationPageTest, ItsRefreshArrivesThroughItsOwnMessageOnly) {
    Of(*first).GetImageProperty()->m_transform.zrotatevalue = 12.5f;
    document.NotifyImageBlendChanged(nullptr);
    // The model already holds 12.5, but the edit keeps its old text until the queued message is
    // handled.
    EXPECT_EQ(W(TextOf(Annotation().GetRotationEdit(Axis::kAxisZ))), W(CString(L"0.0")));
    PumpMessages();
    EXPECT_EQ(W(TextOf(Annotation().GetRotationEdit(Axis::kAxisZ))), W(CString(L"12.5")));
    EXPECT_TRUE(UndoShown(Annotation()));
}

TEST_F(AnnotationPageTest, ATypedRotationIsPreviewedAsTypedAndCommittedClamped) {
    CRFNumberEdit& z = Annotation().GetRotationEdit(Axis::kAxisZ);
    z.SetFocus();
    z.SetWindowText(L"30000");
    PumpMessages();
    // Here the preview passes the typed value through unclamped, unlike the image page, which
    // limits it at once. The tip appears all the same, and Enter brings the model down to 20000.
    EXPECT_EQ(Of(*first).GetImageProperty()->m_transform.zrotatevalue, 30000.0f);
    EXPECT_EQ(W(tip.GetText()), W(TimingTip()));
    PressEnter();
    EXPECT_EQ(Of(*first).GetImageProperty()->m_transform.zrotatevalue, 20000.0f);
    EXPECT_EQ(W(TextOf(z)), W(CString(L"20,000.0")));
    // After Enter, leaving commits only a further change.
    const size_t steps = UndoCount();
    Annotation().GetRotationEdit(Axis::kAxisX).SetFocus();
    PumpMessages();
    EXPECT_EQ(UndoCount(), steps);
    // Two decimal points give the last confirmed text back.
    EnterText(z, L"1.2.3");
    // The text cannot be read as a number, so Enter restores the last confirmed value and not a
    // partial 1.2.
    EXPECT_EQ(W(TextOf(z)), W(CString(L"20,000.0")));
}

} // namespace
