/*
 * Drives live image edits through the document as a pane would: previews while the value changes,
 * then one commit. The tests watch three things together: the animation ranges, the names in the
 * undo history and the notices with their origin. Where the edit falls inside a range, the first
 * preview splits the range and records the step, and the commit that follows adds none. Elsewhere
 * the commit records an update. Successive commits merge only when they come from the same
 * rotation spinner.
 */
#include "TimelineEditTestSupport.h"
#include "document/TAnnotationBasic.h"
#include "properties/AnimationProperty.h"
#include "properties/AnimationPropertyController.h"
#include "properties/ImageProperty.h"

#include <string>
#include <vector>

namespace {

using Range = std::shared_ptr<CAnimationProperty>;

// Two stills of 10 s lie on different tracks, so a gesture on one can be checked against a commit
// on the other. The address of pane serves as the sender of the edits and is shown as "pane" in
// the notices.
class ImageEditTest : public TimelineEditTest {
protected:
    void SetUp() override {
        TimelineEditTest::SetUp();
        still = AddStill(*At(3), Sec(0), Sec(10));
        other = AddStill(*At(2), Sec(0), Sec(10));
        observer.NameOrigin(&pane, "pane");
    }
    static CPropertyController& Controller(const CTElement& element) {
        return *element.GetPropertyController();
    }
    // A range over [from, to] whose keys rotate from `start` to `end` degrees.
    static Range AddRange(const CTElement& element, CTimeStamp from, CTimeStamp to, float start,
                          float end) {
        // The keys are set before the range goes to the controller, so it enters the list
        // complete. It is added directly and not by a command, which keeps the history free of
        // set-up steps.
        auto range = std::make_shared<CAnimationProperty>(&Controller(element), 0);
        range->SetRange(from, to);
        range->UpdateRelativeTimes();
        range->SetStartImageProperty(Rotated(start));
        range->SetEndImageProperty(Rotated(end));
        Controller(element).GetAnimationController()->AddRange(range);
        return range;
    }
    // Each call makes a new object with default values apart from the z rotation, so two edits do
    // not share state through their arguments.
    static std::shared_ptr<CImageProperty> Rotated(float degrees) {
        auto values = std::make_shared<CImageProperty>();
        values->m_transform.zrotatevalue = degrees;
        return values;
    }
    static float RotationAt(const CTElement& element, CTimeStamp t) {
        return Controller(element).GetImagePropertyAt(t)->m_transform.zrotatevalue;
    }
    // The ranges as "begin-end start..end".
    static std::vector<std::string> Ranges(const CTElement& element) {
        // The cast cuts off fractions of a degree, so this text suits whole-degree keys. A range
        // from 2 s to 6 s turning from 0 to 40 reads "2:0-6:0 0..40".
        std::vector<std::string> out;
        for (const Range& range : Controller(element).GetAnimationController()->GetRanges())
            out.push_back(Show(range->m_begin) + "-" + Show(range->m_end) + " " +
                          std::to_string(static_cast<int>(
                              range->GetStartImageProperty()->m_transform.zrotatevalue)) +
                          ".." +
                          std::to_string(static_cast<int>(
                              range->GetEndImageProperty()->m_transform.zrotatevalue)));
        return out;
    }
    // The names of the history's entries, oldest first.
    static std::vector<std::wstring> Entries() {
        // Reads the undo list, so a step that has been undone no longer counts.
        std::vector<std::wstring> names;
        for (const auto& command : CCommandHistory::Instance().GetUndoList())
            names.push_back(command->GetName().GetString());
        return names;
    }
    // One gesture as the callers make it: the snapshot as the old values, a preview per
    // value, then the commit with the last one.
    void Gesture(CTElement& element, CTimeStamp t, const std::vector<float>& values, int z = 0,
                 int y = 0) {
        // The old value has to be fetched before the first preview changes the image. The list of
        // values must not be empty, since its last entry is what gets committed. With z and y both
        // 0 the gesture counts as a slider drag.
        const auto old = Controller(element).GetImagePropertyAt(t);
        for (const float value : values)
            document.PreviewImagePropertyEdit(&element, t, Rotated(value), &pane);
        document.CommitImagePropertyEdit(&element, t, old, Rotated(values.back()), z, y, 0);
    }

    int pane = 0;
    std::shared_ptr<CTImage> still;
    std::shared_ptr<CTImage> other;
};

const std::wstring kSplit = L"COMMAND: SPLIT_ANIMATION";
const std::wstring kUpdate = L"COMMAND: UPDATE_IMAGE_PROPERTY";

// The split at 4 s turns one range into two that share the edited value: 0..40 becomes 0..90 and
// 90..40. It is recorded at the first preview, so later previews and the commit only change the
// keys on both sides of the cut.
TEST_F(ImageEditTest, AnEditInsideARangeSplitsItOnceAndThatIsTheGesturesStep) {
    AddRange(*still, Sec(2), Sec(6), 0, 40);
    const std::string before = Model();
    // Empties the observer, so that the notices read below come from the preview.
    observer.Take();
    document.PreviewImagePropertyEdit(still.get(), Sec(4), Rotated(90), &pane);
    EXPECT_EQ(Entries(), std::vector<std::wstring>{kSplit});
    EXPECT_EQ(Ranges(*still), (std::vector<std::string>{"2:0-4:0 0..90", "4:0-6:0 90..40"}));
    const auto kinds = Kinds(observer.Take());
    EXPECT_EQ(kinds.back(), 4) << "the preview's own notice comes last";
    document.PreviewImagePropertyEdit(still.get(), Sec(4), Rotated(120), &pane);
    EXPECT_EQ(Entries(), std::vector<std::wstring>{kSplit}) << "later previews record nothing";
    EXPECT_EQ(Ranges(*still), (std::vector<std::string>{"2:0-4:0 0..120", "4:0-6:0 120..40"}));
    document.CommitImagePropertyEdit(still.get(), Sec(4), Rotated(0), Rotated(150), 0, 0, 0);
    EXPECT_EQ(Entries(), std::vector<std::wstring>{kSplit}) << "the commit records nothing";
    EXPECT_EQ(RotationAt(*still, Sec(4)), 150.0f);
    ExpectOneStepSince(before, 0);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Ranges(*still), std::vector<std::string>{"2:0-6:0 0..40"});
    CCommandHistory::Instance().Redo();
    // The step was recorded while the value was 90, yet redo gives 150. The recorded split must
    // therefore end up with the committed value and not with that of the first preview.
    EXPECT_EQ(Ranges(*still), (std::vector<std::string>{"2:0-4:0 0..150", "4:0-6:0 150..40"}));
}

// An edit at the edge of a range, outside the ranges or without any leaves the ranges uncut, and
// two previews with one commit make a single update step. The cases lie around ranges of 2 s to 4
// s and 6 s to 8 s, so 4 s is an edge and 5 s is the gap.
TEST_F(ImageEditTest, EditsOutsideEveryRangeOrWithoutRangesAreOneUpdateStep) {
    const struct {
        const char* name;
        bool ranges;
        CTimeStamp at;
    } cases[] = {
        {"at a range boundary", true, Sec(4)},  {"before the first range", true, Sec(1)},
        {"after the last range", true, Sec(9)}, {"in the gap between two ranges", true, Sec(5)},
        {"without ranges", false, Sec(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty history, no ranges and a rotation of 0, so nothing
        // carries over from the case before.
        CCommandHistory::Destroy();
        Controller(*still).GetAnimationController()->ClearRanges();
        Controller(*still).SetBaseImageProperty(Rotated(0));
        if (c.ranges) {
            AddRange(*still, Sec(2), Sec(4), 0, 10);
            AddRange(*still, Sec(6), Sec(8), 20, 30);
        }
        const auto ranges = c.ranges ? Ranges(*still) : std::vector<std::string>{};
        ExpectOneStep([&] { Gesture(*still, c.at, {45, 60}); });
        EXPECT_EQ(Entries(), std::vector<std::wstring>{kUpdate});
        EXPECT_EQ(RotationAt(*still, c.at), 60.0f);
        if (c.ranges) {
            EXPECT_EQ(Ranges(*still).size(), 2u) << "nothing was split";
        } else {
            // With no range to hold it, the value lands in the base image.
            EXPECT_EQ(Controller(*still).GetImageProperty()->m_transform.zrotatevalue, 60.0f);
        }
    }
}

// The same preview is sent to an annotation and to a still. The element decides the kind in the
// notice, and the sender's address comes back as the origin.
TEST_F(ImageEditTest, AnAnnotationIsToldAsKind5AndTheSenderTravelsAsTheOrigin) {
    const auto mosaic = std::make_shared<CTAnnotationBasic>(At(1).get(), &document, nullptr);
    mosaic->SetBegin(Sec(0));
    mosaic->SetEnd(Sec(5));
    At(1)->AddChild(mosaic);
    for (const auto& [element, kind] :
         {std::pair<CTElement*, std::string>{mosaic.get(), "5"}, {still.get(), "4"}}) {
        observer.Take();
        // The mark is cleared for each element, so the check below sees the effect of this preview
        // alone.
        document.SetModified(0);
        document.PreviewImagePropertyEdit(element, Sec(1), Rotated(5), &pane);
        EXPECT_EQ(observer.Take(), std::vector<std::string>{kind + " origin=pane"});
        EXPECT_EQ(document.IsModified(), 0) << "a preview alone marks nothing";
    }
}

// Three z steps share one entry, a y step starts a second, and two slider gestures add one each,
// four in all. Undo therefore passes through 50, 40 and 30, and the last one jumps to 0 because it
// takes all three z steps at once.
TEST_F(ImageEditTest, SpinStepsMergePerRotationAndGesturesStaySeparate) {
    Gesture(*still, Sec(1), {10}, 1);
    Gesture(*still, Sec(1), {20}, 1);
    Gesture(*still, Sec(1), {30}, 1);
    EXPECT_EQ(Entries(), std::vector<std::wstring>{kUpdate}) << "three z steps, one entry";
    Gesture(*still, Sec(1), {40}, 0, 1);
    EXPECT_EQ(Entries().size(), 2u) << "a y step after z steps";
    Gesture(*still, Sec(1), {50});
    Gesture(*still, Sec(1), {60});
    EXPECT_EQ(Entries().size(), 4u) << "slider gestures never merge";
    for (const float expected : {50.0f, 40.0f, 30.0f, 0.0f}) {
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(RotationAt(*still, Sec(1)), expected);
    }
    // An unchanged value is still a step.
    Gesture(*still, Sec(1), {0});
    EXPECT_EQ(Entries().size(), 1u);
}

// The first step splits the range at 4 s and carries the value 10. From then on 4 s is an edge
// between two ranges, so the steps to 20 and 30 are plain updates and merge. One undo returns to
// 10, the next to the uncut range.
TEST_F(ImageEditTest, SpinStepsInsideARangeRecordTheSplitThenMergedUpdates) {
    AddRange(*still, Sec(2), Sec(6), 0, 40);
    for (const float value : {10.0f, 20.0f, 30.0f})
        Gesture(*still, Sec(4), {value}, 1);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{kSplit, kUpdate}));
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(RotationAt(*still, Sec(4)), 10.0f) << "the merged steps go together";
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Ranges(*still), std::vector<std::string>{"2:0-6:0 0..40"});
}

// A split that is never committed must not stay open for whichever commit comes next. If it did,
// that commit would be taken for part of the split and its edit could not be undone alone.
TEST_F(ImageEditTest, AnAbandonedSplitAbsorbsNoOtherElementsCommit) {
    AddRange(*still, Sec(2), Sec(6), 0, 40);
    // A gesture on the still splits and never commits.
    document.PreviewImagePropertyEdit(still.get(), Sec(4), Rotated(90), &pane);
    ASSERT_EQ(Entries(), std::vector<std::wstring>{kSplit});
    Gesture(*other, Sec(1), {45});
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{kSplit, kUpdate}))
        << "the other element's edit has its step";
    // At 8 s the edit lies outside the old range, so it needs an update entry although it is on
    // the element that was split.
    Gesture(*still, Sec(8), {15});
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{kSplit, kUpdate, kUpdate}))
        << "and the still's next gesture too";
}

} // namespace
