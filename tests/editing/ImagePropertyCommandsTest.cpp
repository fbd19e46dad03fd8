/*
 * Issues the commands that commit image changes and checks what they record, merge and announce.
 * For a live edit the pane has already changed the image, so running the command only marks the
 * document, and undo and redo do the writing. Blend mode and reset commands apply their values on
 * the first run too. Notices are of kind 5 for an annotation and kind 4 for an image, and a change
 * of the mosaic degree adds a 17 before the 5. Values go to the base image or, where an animation
 * range exists, into its keys.
 */
#include "editing/ImagePropertyCommands.h"

#include "CommandTestSupport.h"
#include "document/TAnnotationBasic.h"
#include "document/TImage.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"

#include <functional>

namespace {

// The image fills 0 s to 10 s and the annotation 10 s to 20 s of the same track. The base fixture
// has to be set up first, since the track and the document are used to build them.
class ImagePropertyCommandsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        image = Place(std::make_shared<CTImage>(track.get(), &document, nullptr), CTimeStamp(0, 0),
                      CTimeStamp(10, 0));
        annotation = Place(std::make_shared<CTAnnotationBasic>(track.get(), &document, nullptr),
                           CTimeStamp(10, 0), CTimeStamp(20, 0));
        observer.NameOrigin(&pane, "pane");
    }
    static CPropertyController& Controller(const CTElement& element) {
        return *element.GetPropertyController();
    }
    // A reference to the live image: writing through it is the pane's change, and a value needed
    // later must be copied first.
    static CImageProperty& Base(const CTElement& element) {
        return *Controller(element).GetImageProperty();
    }
    // One step of the Z, Y or X spinner (box 0, 1, 2; -1 a slider): the pane changes the
    // base image, then the live edit's commit issues.
    static void Step(const std::shared_ptr<CTElement>& element, int box, float by) {
        // The copy is taken before the rotation changes, because Base hands out the live object
        // and would otherwise show the new value as the old one.
        CImageProperty before;
        before.CopyFrom(&Base(*element));
        CImageTransform& t = Base(*element).m_transform;
        (box == 1 ? t.yrotatevalue : box == 2 ? t.xrotatevalue : t.zrotatevalue) += by;
        // The flags name the spinner that moved. A slider turns the z rotation as box 0 does but
        // leaves all three flags false, and that difference decides whether steps merge.
        IssueUpdateImagePropertyCommand(element, CTimeStamp(), before, Base(*element), box == 0,
                                        box == 1, box == 2);
    }

    int pane = 0;
    std::shared_ptr<CTImage> image;
    std::shared_ptr<CTAnnotationBasic> annotation;
};

// The sender is named only on the first run; undo and redo tell the same kind without an origin.
// That makes three notices and three epilogues for each element.
TEST_F(ImagePropertyCommandsTest, BlendModeTellsAnnotationsAsKind5AndOthersAsKind4) {
    const struct {
        const char* what;
        bool onAnnotation;
        int kind;
    } cases[] = {{"image", false, 4}, {"annotation", true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast gives both branches a common type, as pointers to an annotation and to an image
        // do not convert into each other.
        const std::shared_ptr<CTElement> element =
            c.onAnnotation ? std::static_pointer_cast<CTElement>(annotation) : image;
        Settle();
        IssueUpdateImageBlendModeCommand(element, 0, 6, &pane);
        EXPECT_EQ(Controller(*element).GetBlendMode(), 6);
        History().Undo();
        EXPECT_EQ(Controller(*element).GetBlendMode(), 0);
        History().Redo();
        EXPECT_EQ(Controller(*element).GetBlendMode(), 6);
        const std::string kind = std::to_string(c.kind);
        EXPECT_EQ(observer.Take(), (std::vector<std::string>{kind + " origin=pane", kind, kind}));
        ExpectEpilogue(3);
    }
}

// Five z steps of 10 degrees make one entry that goes from 0 to 50, so merging keeps the first old
// value and the last new one. A change of box, of element or to a slider must start a new entry.
TEST_F(ImagePropertyCommandsTest, SpinnerRunsMergeOnOneElementAndOneBoxOnly) {
    for (int i = 0; i < 5; ++i)
        Step(image, 0, 10.0f);
    ASSERT_EQ(UndoCount(), 1u);
    History().Undo();
    EXPECT_EQ(Base(*image).m_transform.zrotatevalue, 0.0f);
    History().Redo();
    EXPECT_EQ(Base(*image).m_transform.zrotatevalue, 50.0f);

    const struct {
        const char* what;
        std::function<void()> second;
    } cases[] = {
        {"another box", [this] { Step(image, 1, 5.0f); }},
        {"a slider", [this] { Step(image, -1, 5.0f); }},
        {"another element", [this] { Step(annotation, 0, 5.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the history so that the count of 2 comes from this case's own two steps.
        CCommandHistory::Destroy();
        Step(image, 0, 10.0f);
        c.second();
        EXPECT_EQ(UndoCount(), 2u);
    }
    // Two slider drags in a row are two steps as well.
    CCommandHistory::Destroy();
    Step(image, -1, 1.0f);
    Step(image, -1, 1.0f);
    EXPECT_EQ(UndoCount(), 2u);
}

// The command trusts that the edit has been made: the new opacity is 30, but after issuing it the
// image still has 100 and no notice was sent. Redo is the first to write the 30.
TEST_F(ImagePropertyCommandsTest, ALiveEditsExecuteOnlyMarksTheDocument) {
    Settle();
    CImageProperty before;
    CImageProperty after;
    after.m_opacity = 30;
    IssueUpdateImagePropertyCommand(image, CTimeStamp(), before, after, 0, 0, 0);
    EXPECT_EQ(Base(*image).m_opacity, 100);
    EXPECT_TRUE(observer.Take().empty());
    ExpectEpilogue(1);
    after.m_opacity = 70; // the caller's object never reaches the command
    History().Undo();
    History().Redo();
    EXPECT_EQ(Base(*image).m_opacity, 30);
    EXPECT_EQ(Controller(*image).GetImageSnapshot()->m_opacity, 30);
    // Together with the undo and redo above this gives three notices of kind 4. The annotation's
    // step is silent when issued and tells a 5 only when undone.
    History().Undo();
    Step(annotation, -1, 1.0f);
    History().Undo();
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 4, 4, 5}));
}

// For an image the first five transform values go to 0; for an annotation only the first three do,
// and 4 and 5 stay. The last six values are kept for both, and the opacity of the image goes from
// 20 to 100.
TEST_F(ImagePropertyCommandsTest, TheResetValuesOfBothPanes) {
    CImageProperty moved;
    moved.m_opacity = 20;
    moved.m_transform = {1, 2, 3, 4, 5, 0.5f, 0.6f, 0.1f, 0.2f, 0.8f, 0.9f};
    // Both cases work on copies, so the second starts from the same moved values as the first.
    CImageProperty forImage;
    forImage.CopyFrom(&moved);
    ApplyImagePropertyResetValues(forImage, 0);
    EXPECT_EQ(forImage.m_opacity, 100);
    EXPECT_EQ(forImage.m_transform,
              (CImageTransform{0, 0, 0, 0, 0, 0.5f, 0.6f, 0.1f, 0.2f, 0.8f, 0.9f}));
    CImageProperty forAnnotation;
    forAnnotation.CopyFrom(&moved);
    ApplyImagePropertyResetValues(forAnnotation, 1);
    EXPECT_EQ(forAnnotation.m_transform,
              (CImageTransform{0, 0, 0, 4, 5, 0.5f, 0.6f, 0.1f, 0.2f, 0.8f, 0.9f}));
}

// With a range from 1 s to 2 s, a reset at 3 s acts on the range's end key and not on the base
// image. Undo has to write to that key as well.
TEST_F(ImagePropertyCommandsTest, AnImageResetUndoneAfterAnAnimationGoesIntoItsKeys) {
    CPropertyController& controller = Controller(*image);
    auto range = std::make_shared<CAnimationProperty>(&controller, 0);
    range->SetRange(CTimeStamp(1, 0), CTimeStamp(2, 0));
    range->UpdateRelativeTimes();
    controller.AddAnimation(range);
    const CTimeStamp at(3, 0); // after the range: its end key holds the image there
    // These old values are handed to the command and never set on the image, so the 40 and the 12
    // seen after undo can only come from the command's record.
    CImageProperty before;
    before.m_opacity = 40;
    before.m_transform.xoffset = 12;
    CImageProperty after;
    after.CopyFrom(&before);
    ApplyImagePropertyResetValues(after, 0);
    controller.SetBlendMode(3);
    Settle();
    IssueResetImagePropertyValueCommand(image, at, before, 3, after);
    EXPECT_EQ(controller.GetBlendMode(), kResetBlendMode);
    EXPECT_EQ(range->GetEndImageProperty()->m_opacity, 100);
    History().Undo();
    EXPECT_EQ(controller.GetBlendMode(), 3);
    EXPECT_EQ(range->GetEndImageProperty()->m_opacity, 40);
    EXPECT_EQ(controller.GetImagePropertyAt(at)->m_transform.xoffset, 12.0f);
    EXPECT_EQ(Base(*image).m_opacity, 100) << "the base stays";
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 4}));
    ExpectEpilogue(2);
}

// The reset covers opacity, rotation, blend mode and mosaic degree in one step. The offset of 7
// lies outside it, and undo must return each value to its own old setting: degree 40, blend mode 2
// and rotation 30.
TEST_F(ImagePropertyCommandsTest, AnAnnotationResetKeepsOffsetsAndPutsTheDegreeBack) {
    CAnnotationProperty& own = *Controller(*annotation).GetAnnotationProperty();
    CImageProperty before;
    before.m_opacity = 50;
    before.m_transform.zrotatevalue = 30;
    before.m_transform.xoffset = 7;
    // The annotation gets its own copy of the old values, so the reset cannot alter the object
    // passed to the command.
    own.SetImageProperty(std::make_shared<CImageProperty>(before));
    own.SetDegree(40);
    Controller(*annotation).SetBlendMode(2);
    CImageProperty after;
    after.CopyFrom(&before);
    ApplyImagePropertyResetValues(after, 1);
    Settle();
    IssueResetAnnotationPropertyValueCommand(annotation, CTimeStamp(), before, 2, 40, after);
    EXPECT_EQ(own.GetDegree(), kResetMosaicDegree);
    EXPECT_EQ(Controller(*annotation).GetBlendMode(), kResetBlendMode);
    EXPECT_EQ(own.GetImageProperty()->m_opacity, 100);
    EXPECT_EQ(own.GetImageProperty()->m_transform.xoffset, 7.0f);
    History().Undo();
    EXPECT_EQ(own.GetDegree(), 40);
    EXPECT_EQ(Controller(*annotation).GetBlendMode(), 2);
    EXPECT_EQ(own.GetImageProperty()->m_transform.zrotatevalue, 30.0f);
    History().Redo();
    EXPECT_EQ(own.GetDegree(), kResetMosaicDegree);
    // The mosaic's settings tell their own change (17) first.
    EXPECT_EQ(Kinds(), (std::vector<int>{17, 5, 17, 5, 17, 5}));
    ExpectEpilogue(3);
}

// The slider has already set 60, so issuing the command tells nothing, yet it still counts as an
// edit: one silent run plus undo and redo make three epilogues.
TEST_F(ImagePropertyCommandsTest, TheDegreeSliderCommitIsUndoneAndRedone) {
    const std::shared_ptr<CAnnotationProperty> own =
        Controller(*annotation).GetAnnotationProperty();
    own->SetDegree(60); // the slider moved
    // Comes after the slider's change, so that a notice from that change is not taken for one from
    // the command.
    Settle();
    IssueUpdateAnnotationMosaicDegreeCommand(own, 15, 60);
    EXPECT_TRUE(observer.Take().empty());
    History().Undo();
    EXPECT_EQ(own->GetDegree(), 15);
    History().Redo();
    EXPECT_EQ(own->GetDegree(), 60);
    EXPECT_EQ(Kinds(), (std::vector<int>{17, 5, 17, 5}));
    ExpectEpilogue(3);
}

} // namespace
