/*
 * Checks the timeline's reference-counted objects: cells, their media and the layers that list
 * them. Setters take a reference of their own, so the tests create raw objects, hand them over,
 * release the creator's reference and read the remaining count from Release.
 */
#include "engine_api/Cell.h"

#include "engine_api/ComPtr.h"

#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using namespace QorVE::layer;

// Gives 0.5 only for second 2 with a context set, so that answer proves both the time and the
// context reached the callback; 0.25 would mean one was lost, and 1 that no callback ran.
float HalfGain(VETimeStamp time, void* context) {
    return time.seconds == 2 && context ? 0.5f : 0.25f;
}

TEST(CellTest, KeepsWhatTheTimelineSets) {
    ComPtr<QorVECell> cell(CreateCell(), kAdopt);
    ASSERT_TRUE(cell);
    cell->SetId(42);
    // A time stamp starts with seconds and frames: this is second 1, frame 15.
    cell->SetBegin({1, 15, 0, 30});
    cell->SetDuration({3, 0, 0, 30});
    cell->SetRotation(90);
    cell->SetSpeed(2.0);
    cell->SetFreezeFrames({{{1, 0, 0, 30}, {0, 10, 0, 30}}});
    EXPECT_EQ(cell->GetId(), 42u);
    EXPECT_EQ(cell->GetBegin().frames, 15);
    EXPECT_EQ(cell->GetDuration().seconds, 3);
    EXPECT_EQ(cell->GetRotation(), 90u);
    EXPECT_EQ(cell->GetSpeed(), 2.0);
    ASSERT_EQ(cell->GetFreezeFrames().size(), 1u);
    EXPECT_EQ(cell->GetFreezeFrames()[0].length.frames, 10);
}

TEST(CellTest, CellHoldsItsOwnReferenceToItsMedia) {
    ComPtr<QorVECell> cell(CreateCell(), kAdopt);
    QorVECellMedia* media = CreateCellMedia();
    media->SetKind(kMediaKindVideoWithGain);
    media->SetPath(L"/tmp/clip.mp4");
    cell->SetCellMedia(media);
    // The creator's release leaves the cell's reference: 2 - 1 = 1.
    EXPECT_EQ(media->Release(), 1u);
    ASSERT_EQ(cell->GetCellMedia(), media);
    // The literal 4 pins the number behind kMediaKindVideoWithGain, so renumbering the kinds fails
    // here.
    EXPECT_EQ(cell->GetCellMedia()->GetKind(), 4);
    EXPECT_STREQ(cell->GetCellMedia()->GetPath(), L"/tmp/clip.mp4");
}

TEST(CellTest, GainIsOneWithoutCallbackAndTheCallbacksAnswerWithIt) {
    ComPtr<QorVECell> cell(CreateCell(), kAdopt);
    EXPECT_EQ(cell->GainAt({2, 0, 0, 30}), 1.0f);
    int context = 0;
    cell->SetGainCallback(&HalfGain);
    cell->SetCallbackContext(&context);
    EXPECT_EQ(cell->GainAt({2, 0, 0, 30}), 0.5f);
    EXPECT_EQ(cell->GetCallbackContext(), &context);
}

// A cell holding a reference to itself could never fall to zero and be freed. Attaching itself is
// therefore ignored, and the mask attached earlier stays.
TEST(CellTest, AttachedCellIsKeptAndACellCannotAttachItself) {
    ComPtr<QorVECell> cell(CreateCell(), kAdopt);
    QorVECell* mask = CreateCell();
    mask->SetAttached(true);
    cell->AttachCell(mask);
    EXPECT_EQ(mask->Release(), 1u);
    EXPECT_EQ(cell->GetAttachedCell(), mask);
    EXPECT_TRUE(cell->GetAttachedCell()->IsAttached());
    cell->AttachCell(cell.Get());
    EXPECT_EQ(cell->GetAttachedCell(), mask);
}

// A layer that was never given a list is told apart from one given an empty list, so SetCells must
// record the call even when there are no cells.
TEST(CellTest, LayerWithoutListDiffersFromLayerWithEmptyList) {
    ComPtr<QorVELayer> disabled(CreateLayer(), kAdopt);
    ComPtr<QorVELayer> empty(CreateLayer(), kAdopt);
    empty->SetCells({});
    EXPECT_FALSE(disabled->HasCellList());
    EXPECT_TRUE(empty->HasCellList());
    EXPECT_TRUE(empty->GetCells().empty());
}

TEST(CellTest, LayerKeepsCellsInOrderWithItsOwnReferences) {
    ComPtr<QorVELayer> layer(CreateLayer(), kAdopt);
    QorVECell* first = CreateCell();
    QorVECell* second = CreateCell();
    layer->SetId(7);
    // The null entry is dropped and the order kept: three entries go in, two cells come out.
    layer->SetCells({first, nullptr, second});
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(second->Release(), 1u);
    const auto cells = layer->GetCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], first);
    EXPECT_EQ(cells[1], second);
    EXPECT_EQ(layer->GetId(), 7);
}

} // namespace
