/*
 * Tests pasting copied image values and a blend mode onto clips, with undo and redo. Each test
 * places its clips, issues the command directly and compares the targets' image values, mostly as
 * flat lists built by Values. A paste replaces the first part of such a list and leaves the rest,
 * which belongs to the target, so the order of that list matters to the tests.
 */
#include "editing/PastePropertiesCommand.h"

#include "CommandTestSupport.h"
#include "document/TAnnotationBasic.h"
#include "document/TImage.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"

namespace {

class PastePropertiesCommandTest : public CommandTest {
protected:
    // Each clip lasts 5 seconds, so starts at 0, 5 and 10 put three clips end to end without
    // overlap.
    std::shared_ptr<CTImage> AddImage(int from) {
        return Place(std::make_shared<CTImage>(track.get(), &document, nullptr),
                     CTimeStamp(from, 0), CTimeStamp(from + 5, 0));
    }
    // Gives a reference to the clip's own image, so writing through it changes the clip directly,
    // without a command.
    static CImageProperty& Base(const CTElement& element) {
        return *element.GetPropertyController()->GetImageProperty();
    }
    // Every value of the image, the sizes and the internal zoom and offset included.
    static std::vector<float> Values(const CImageProperty& i) {
        const CImageTransform& t = i.m_transform;
        // Index 0 is the opacity, 1 to 11 are the transform, and 12 to 17 are the sizes and
        // internal values. The first test splits the list at 12, so an added field must respect
        // that boundary or the split must move.
        return {static_cast<float>(i.m_opacity),
                t.xrotatevalue,
                t.yrotatevalue,
                t.zrotatevalue,
                t.xoffset,
                t.yoffset,
                t.xscale,
                t.yscale,
                t.cropleft,
                t.croptop,
                t.cropright,
                t.cropbottom,
                static_cast<float>(i.m_szMatrixWidth),
                static_cast<float>(i.m_szMatrixHeight),
                static_cast<float>(i.m_internalZoomNum),
                static_cast<float>(i.m_internalZoomDen),
                static_cast<float>(i.m_internalOffsetX),
                static_cast<float>(i.m_internalOffsetY)};
    }
    static CImageProperty Copied() {
        CImageProperty copied;
        copied.m_opacity = 60;
        copied.m_transform = {10, 20, 30, 40, 50, 2, 3, 0.1f, 0.2f, 0.7f, 0.8f};
        // This width and the zoom below are values that a paste must not carry over. They differ
        // from the targets' own, so taking them over would fail the comparison.
        copied.m_szMatrixWidth = 999;
        copied.m_internalZoomNum = 7;
        return copied;
    }
};

TEST_F(PastePropertiesCommandTest, OnlyTheTransformSetAndTheBlendModeArePastedAndTakenBack) {
    std::vector<std::shared_ptr<CTElement>> targets;
    std::vector<std::vector<float>> before;
    // The targets start out different, with opacities 10, 11 and 12 and widths 640, 641 and 642,
    // so undo has to restore each clip's own values and blend mode rather than one shared set.
    for (int i = 0; i < 3; ++i) {
        auto clip = AddImage(5 * i);
        Base(*clip).m_opacity = 10 + i;
        Base(*clip).m_transform.xoffset = static_cast<float>(i);
        Base(*clip).m_szMatrixWidth = 640 + i;
        Base(*clip).m_internalOffsetY = i;
        clip->GetPropertyController()->SetBlendMode(i);
        targets.push_back(clip);
        before.push_back(Values(Base(*clip)));
    }
    const CImageProperty copied = Copied();
    Settle();
    IssuePastePropertiesCommand(targets, &copied, 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<float> expected = Values(copied);
        // Puts the target's old values back from index 12 on. For the second clip the expected
        // list has opacity 60 from the copy, but width 641 and vertical internal offset 1 from the
        // clip itself.
        std::copy(before[i].begin() + 12, before[i].end(), expected.begin() + 12);
        EXPECT_EQ(Values(Base(*targets[i])), expected) << "sizes and internal values stay";
        EXPECT_EQ(targets[i]->GetPropertyController()->GetBlendMode(), 4);
    }
    History().Undo();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Values(Base(*targets[i])), before[i]);
        EXPECT_EQ(targets[i]->GetPropertyController()->GetBlendMode(), i);
    }
    History().Redo();
    EXPECT_EQ(Base(*targets[2]).m_opacity, 60);
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 4, 4}));
    ExpectEpilogue(3);
}

TEST_F(PastePropertiesCommandTest, OntoAnAnnotationItsOwnImageChanges) {
    auto annotation = Place(std::make_shared<CTAnnotationBasic>(track.get(), &document, nullptr),
                            CTimeStamp(0, 0), CTimeStamp(5, 0));
    const CImageProperty copied = Copied();
    IssuePastePropertiesCommand({annotation}, &copied, 1);
    // An annotation keeps the image in question inside its annotation property, so the result is
    // read there and not through Base.
    const auto own = annotation->GetPropertyController()->GetAnnotationProperty();
    EXPECT_EQ(own->GetImageProperty()->m_opacity, 60);
    EXPECT_EQ(own->GetImageProperty()->m_transform.zrotatevalue, 30.0f);
    History().Undo();
    EXPECT_EQ(own->GetImageProperty()->m_opacity, 100);
}

TEST_F(PastePropertiesCommandTest, BeforeAnyCopyTheValuesOfANewImageArePasted) {
    auto clip = AddImage(0);
    Base(*clip).m_opacity = 5;
    Base(*clip).m_transform = {1, 2, 3, 4, 5, 6, 7, 0.1f, 0.1f, 0.5f, 0.5f};
    clip->GetPropertyController()->SetBlendMode(9);
    // Taking a number also advances the counter. If this call gives n, the saved old values take n
    // + 1 and the last check gets n + 2; one more property made on this controller would push it
    // to n + 3.
    const int counter = clip->GetPropertyController()->TakePropertyNumber();
    // A null image does not mean that nothing changes: the clip gets the values of a default
    // CImageProperty and blend mode 0.
    IssuePastePropertiesCommand({clip}, nullptr, 0);
    EXPECT_EQ(Values(Base(*clip)), Values(CImageProperty()));
    EXPECT_EQ(clip->GetPropertyController()->GetBlendMode(), 0);
    // The target's own copy of its old values took one number; the pasted image, which has no
    // controller, took none.
    EXPECT_EQ(clip->GetPropertyController()->TakePropertyNumber(), counter + 2);
}

TEST_F(PastePropertiesCommandTest, AnAnimatedTargetGetsNewBaseValuesAndKeepsItsKeys) {
    auto clip = AddImage(0);
    CPropertyController& controller = *clip->GetPropertyController();
    auto range = std::make_shared<CAnimationProperty>(&controller, 0);
    range->SetRange(CTimeStamp(1, 0), CTimeStamp(2, 0));
    range->UpdateRelativeTimes();
    controller.AddAnimation(range);
    // Holds plain numbers, so a later change to the end image cannot alter the expected list as
    // well.
    const std::vector<float> keys = Values(*range->GetEndImageProperty());
    const CImageProperty copied = Copied();
    IssuePastePropertiesCommand({clip}, &copied, 0);
    EXPECT_EQ(Base(*clip).m_opacity, 60);
    EXPECT_EQ(Values(*range->GetEndImageProperty()), keys);
}

} // namespace
