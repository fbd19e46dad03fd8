/*
 * Runs the commands that add, remove, retime and reconfigure filters in a clip's layer stack
 * through issue, undo and redo. The tests put clips on one track, fill their stacks straight
 * through the property controller, and call Settle before they issue the first command. After that
 * they compare the stack with what it was and the observer's lines with the announcements expected
 * of each step. The command history is shared, so a test that starts a second round destroys it
 * first.
 */
#include "editing/FilterLayerCommands.h"

#include "CommandTestSupport.h"
#include "document/TImage.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyLayer.h"

namespace {

// Builds clips and their properties without commands, so the setup itself leaves no step to undo.
class FilterLayerCommandsTest : public CommandTest {
protected:
    std::shared_ptr<CTImage> AddClip(int from, int to) {
        auto clip = Place(std::make_shared<CTImage>(track.get(), &document, nullptr),
                          CTimeStamp(from, 0), CTimeStamp(to, 0));
        // The name comes from the start second, as in "clip0" or "clip5". Clips of one test need
        // different starts to be told apart in the observer's lines.
        observer.Name(clip.get(), "clip" + std::to_string(from));
        return clip;
    }
    // Gives a changeable controller even for a const clip, which lets the static helpers take
    // their clips by const reference. The clip must have a controller, as the pointer is
    // dereferenced unchecked.
    static CPropertyController& Controller(const CTElement& clip) {
        return *clip.GetPropertyController();
    }
    // A filter of the sub-id over the clip, not yet in a layer.
    static std::shared_ptr<CFilterProperty> NewFilter(const CTElement& clip, int subId) {
        auto filter = CPropertyController::CreateFilterProperty(&Controller(clip), subId);
        filter->SetRange(clip.GetBegin(), clip.GetEnd());
        return filter;
    }
    static std::shared_ptr<CFilterProperty> AddFilter(const CTElement& clip, int subId) {
        auto filter = NewFilter(clip, subId);
        // Goes straight to the controller, while NewFilter alone leaves the filter loose for a
        // test that wants the add command to place it.
        Controller(clip).AddLayerProperty(filter, -1);
        return filter;
    }
    static std::shared_ptr<CClipSpeedProperty> AddSpeed(const CTElement& clip) {
        auto speed = std::make_shared<CClipSpeedProperty>(&Controller(clip));
        speed->SetRange(clip.GetBegin(), clip.GetEnd());
        Controller(clip).AddLayerProperty(speed, -1);
        return speed;
    }
    // The stack's layer types, first row first.
    static std::vector<int> Stack(const CTElement& clip) {
        // In these tests the filter sub-ids 1, 2 and 3 appear as layer types 4, 5 and 6, and clip
        // speed as 32. A clip with sub-id 1 and a speed reads {4, 32}, in whichever order they
        // were added.
        std::vector<int> types;
        for (const auto& layer : Controller(clip).m_layers)
            types.push_back(layer->GetType());
        return types;
    }
    // The kind-50 lines since the last call.
    std::vector<std::string> LayerChanges() {
        std::vector<std::string> lines;
        for (const std::string& line : observer.Take())
            if (line.rfind("50", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    std::string Rows(int pixels) const {
        // Zero pixels give the bare "50", without scroll mode or value; 40 would give "50
        // scrollMode=4 value=40", and a negative number keeps its sign.
        return pixels ? "50 scrollMode=4 value=" + std::to_string(pixels) : "50";
    }
};

TEST_F(FilterLayerCommandsTest, AnAddOnTwoClipsIsUndoneInOneRowAndRedoneAtTheOldIndices) {
    auto first = AddClip(0, 5);
    auto second = AddClip(5, 10);
    AddSpeed(*first);
    AddFilter(*second, 2);
    const auto a = NewFilter(*first, 1);
    const auto b = NewFilter(*second, 1);
    Settle();
    // Both filters go in with one command, so the single Undo below has to take them out of both
    // clips.
    IssueAddFilterLayerPropertyCommand({a, b});
    EXPECT_EQ(Stack(*first), (std::vector<int>{4, 32}));
    EXPECT_EQ(Stack(*second), (std::vector<int>{4, 5}));
    // Remembered before the undo, to show that redo brings back this very layer object and does
    // not build a new one.
    const CPropertyLayer* firstLayer = Controller(*first).FindLayerOf(a.get());
    History().Undo();
    EXPECT_EQ(Stack(*first), (std::vector<int>{32}));
    EXPECT_EQ(Stack(*second), (std::vector<int>{5}));
    History().Redo();
    EXPECT_EQ(Stack(*first), (std::vector<int>{4, 32}));
    EXPECT_EQ(Stack(*second), (std::vector<int>{4, 5}));
    EXPECT_EQ(Controller(*first).FindLayerOf(a.get()), firstLayer) << "the same layer object";
    EXPECT_EQ(Controller(*second).FindLayerOf(b.get())->GetProperties().size(), 1u);
    // Both clips gain and lose a layer, yet undo and redo announce one row, not two. The first add
    // announces no pixels.
    EXPECT_EQ(LayerChanges(), (std::vector<std::string>{Rows(0), Rows(-Row()), Rows(Row())}));
    ExpectEpilogue(3);

    // Into a layer that stays: no row appears or goes.
    CCommandHistory::Destroy();
    // The first clip still has its layer of type 4 from the redo above, so this filter joins it as
    // the second property.
    const auto c = NewFilter(*first, 1);
    IssueAddFilterLayerPropertyCommand({c});
    History().Undo();
    History().Redo();
    EXPECT_EQ(Controller(*first).FindLayerOf(c.get())->GetProperties().size(), 2u);
    EXPECT_EQ(LayerChanges(), (std::vector<std::string>{Rows(0), Rows(0), Rows(0)}));
}

TEST_F(FilterLayerCommandsTest, TheLastPropertyTakesItsLayerAlong) {
    const struct {
        const char* what;
        int properties;
        int rows;
    } cases[] = {{"the only one", 1, 1}, {"one of two", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCommandHistory::Destroy();
        // Gives 20-30 s for the first case and 40-50 s for the second, so the clips of both cases
        // fit on the one track.
        auto clip = AddClip(20 * c.properties, 20 * c.properties + 10);
        AddFilter(*clip, 3);
        std::shared_ptr<CFilterProperty> removed = AddFilter(*clip, 1);
        // A second filter of the same sub-id shares the layer of the first. Removing the other one
        // then leaves the layer in place, and the stack keeps its size.
        if (c.properties == 2)
            AddFilter(*clip, 1)->SetRange(clip->GetBegin(), clip->GetBegin());
        const std::vector<int> before = Stack(*clip);
        removed->SetSelected(1);
        Settle();
        IssueRemoveFilterPropertyCommand(clip, removed);
        // The stack starts as {4, 6}. The only property takes layer 4 with it, 2 - 1 = 1; one of
        // two leaves it, 2 - 0 = 2.
        EXPECT_EQ(Stack(*clip).size(), before.size() - c.rows);
        History().Undo();
        EXPECT_EQ(Stack(*clip), before) << "back at its index";
        // The filter was selected when it was removed, but undo brings it back unselected.
        EXPECT_EQ(removed->IsSelected(), 0);
        EXPECT_NE(Controller(*clip).FindLayerOf(removed.get()), nullptr);
        History().Redo();
        EXPECT_EQ(Controller(*clip).FindLayerOf(removed.get()), nullptr);
        // With rows at 0 each product is 0, so the second case expects three bare "50" lines from
        // the same expression.
        EXPECT_EQ(LayerChanges(),
                  (std::vector<std::string>{Rows(-Row() * c.rows), Rows(Row() * c.rows),
                                            Rows(-Row() * c.rows)}));
    }
}

TEST_F(FilterLayerCommandsTest, RemoveAllFiltersKeepsTheClipSpeedLayer) {
    auto clip = AddClip(0, 10);
    auto other = AddClip(10, 20);
    AddFilter(*clip, 1);
    AddFilter(*clip, 2);
    AddSpeed(*clip);
    AddFilter(*other, 1);
    clip->SetPropertyRowsExpanded(1);
    other->SetPropertyRowsExpanded(0);
    Settle();
    IssueRemoveAllFilterPropertiesCommand({clip, other});
    EXPECT_EQ(Stack(*clip), (std::vector<int>{32}));
    EXPECT_EQ(Controller(*clip).m_rowsExpanded, 1) << "the stack is not empty";
    EXPECT_TRUE(Stack(*other).empty());
    History().Undo();
    EXPECT_EQ(Stack(*clip), (std::vector<int>{4, 5, 32})) << "the clip-speed layer stays last";
    EXPECT_EQ(Stack(*other), (std::vector<int>{4}));
    // One clip loses two layers and the other loses one, but the line carries two rows, not the
    // sum of three.
    EXPECT_EQ(LayerChanges(), (std::vector<std::string>{Rows(-2 * Row()), Rows(2 * Row())}));
    ExpectEpilogue(2);
}

TEST_F(FilterLayerCommandsTest, RemovingALayerPutsItBackAtItsIndex) {
    auto clip = AddClip(0, 10);
    AddFilter(*clip, 1);
    auto middle = AddFilter(*clip, 2);
    AddFilter(*clip, 3);
    // Type 5 is the layer of sub-id 2. Holding it lets the test check after the undo that the same
    // object is back between 4 and 6.
    const std::shared_ptr<CPropertyLayer> layer = Controller(*clip).FindLayer(5);
    middle->SetSelected(1);
    Settle();
    IssueRemovePropertyLayerCommand(clip, layer);
    EXPECT_EQ(Stack(*clip), (std::vector<int>{4, 6}));
    EXPECT_EQ(middle->IsSelected(), 0);
    History().Undo();
    EXPECT_EQ(Stack(*clip), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(Controller(*clip).FindLayer(5), layer);
    const std::vector<int> kinds = Kinds();
    // Two steps were run, the removal and its undo, so each kind has to appear twice.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 50), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 30), 2);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 7), 2) << "30 brings its selection pass only";
    ExpectEpilogue(2);
}

TEST_F(FilterLayerCommandsTest, ResizeAndMoveSwapTheDraggedTimesBack) {
    auto clip = AddClip(0, 10);
    auto filter = AddFilter(*clip, 1);
    filter->SetRange(CTimeStamp(2, 0), CTimeStamp(6, 0));
    // A drag of the right edge from 6 s to 7 s.
    filter->SaveAnchor(0);
    // The end is written straight to the member, as a drag leaves it. The anchor has to be saved
    // before this, since undo goes back to the saved times.
    filter->m_end = CTimeStamp(7, 0);
    Settle();
    IssueResizeFilterLayerPropertyCommand(filter);
    History().Undo();
    EXPECT_EQ(Show(filter->m_end), "6:0:0");
    History().Redo();
    EXPECT_EQ(Show(filter->m_begin), "2:0:0");
    EXPECT_EQ(Show(filter->m_end), "7:0:0");
    // A move from 2 s to 3 s.
    filter->SaveAnchor(1);
    // The resize left 2 to 7 s, and that is what the new anchor holds. Undoing the move therefore
    // ends at 7 s, not at the 6 s from before the resize.
    filter->SetRange(CTimeStamp(3, 0), CTimeStamp(8, 0));
    IssueMoveFilterLayerPropertyCommand(filter);
    History().Undo();
    EXPECT_EQ(Show(filter->m_begin), "2:0:0");
    EXPECT_EQ(Show(filter->m_end), "7:0:0") << "the duration stays";
    History().Redo();
    EXPECT_EQ(Show(filter->m_begin), "3:0:0");
    EXPECT_EQ(Show(filter->m_end), "8:0:0");
    std::vector<int> retimed;
    // Two commands with issue, undo and redo make six steps, and each announces 51 and then 17.
    for (int i = 0; i < 6; ++i)
        retimed.insert(retimed.end(), {51, 17});
    EXPECT_EQ(Kinds(), retimed);
    ExpectEpilogue(6);
}

TEST_F(FilterLayerCommandsTest, ASettingsCommitPairsEachFilterWithItsOwnOldSettings) {
    auto clip = AddClip(0, 10);
    auto first = AddFilter(*clip, 1);
    auto speed = AddSpeed(*clip);
    auto second = AddFilter(*clip, 1);
    // The version numbers 1, 2, 7 and 3 serve as marks that tell the settings records apart.
    first->SetSettings(std::make_shared<CAdjustmentLayerSettings>(1), 1);
    second->SetSettings(std::make_shared<CAdjustmentLayerSettings>(2), 1);
    // A slider moved live: the record changed, the committed copy did not.
    second->SetSettings(std::make_shared<CAdjustmentLayerSettings>(7), 0);
    int window = 0;
    observer.NameOrigin(&window, "window");
    Settle();
    const auto fresh = std::make_shared<CAdjustmentLayerSettings>(3);
    // The clip speed stands between the filters on purpose: it is no filter, and it must not shift
    // which old settings belong to which filter.
    IssueUpdateFilterLayerPropertySettingCommand({first, speed, second}, fresh, &window);
    EXPECT_EQ(first->GetSettings(), fresh);
    EXPECT_EQ(second->GetSettings(), fresh);
    History().Undo();
    EXPECT_EQ(first->GetCommittedSettings()->GetVersionMajor(), 1u);
    // Undo returns to the committed 2, not to the 7 of the live change.
    EXPECT_EQ(second->GetCommittedSettings()->GetVersionMajor(), 2u);
    History().Redo();
    EXPECT_EQ(second->GetSettings(), fresh);
    // Only the first commit names the window as its origin; undo and redo announce the same change
    // without one.
    EXPECT_EQ(observer.Take(), (std::vector<std::string>{"13 value=4 origin=window", "17",
                                                         "13 value=4", "17", "13 value=4", "17"}));
    // The same values again are a step of their own.
    IssueUpdateFilterLayerPropertySettingCommand({first}, fresh, &window);
    // The first commit is back in place after its redo, so a second step means that equal values
    // were not merged into it.
    EXPECT_EQ(UndoCount(), 2u);
    // Counts the steps taken: commit, undo, redo and the second commit.
    ExpectEpilogue(4);
}

} // namespace
