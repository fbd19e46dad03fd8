/*
 * Tests CTAudio on a track with a 20 s sound: moving, trimming, splitting, cutting, copying, the
 * engine cell, the project form and the mouse. The fixture supplies the track, the document, the
 * sound item and a recording view, and AddAudio places clips by begin, end and, where it matters,
 * in point. Track time and source time are checked side by side: in point and internal end must
 * cover as much source as begin and end cover track. The engine and view fakes log what the clip
 * calls, so a test clears that log before the step it checks.
 */
#include "FakeEngineCell.h"
#include "SoundClipTestSupport.h"
#include "document/JsonRead.h"
#include "document/MediaInfoManager.h"
#include "tests/document/JsonTestSupport.h"

#include <json/writer.h>

namespace {

// The sound item is 20 s long.
using AudioClipTest = SoundClipTest;

TEST_F(AudioClipTest, AClipOfNoLengthTakesItsMediasLengthWhenMoved) {
    // Times are seconds and frames, at 30 a second unless a rate is given fourth. 10.5 s of media
    // becomes 10 s and 15 frames, so a clip moved to 1 s ends at 11 s 15. The clip of 2 s and 10
    // frames keeps its length and ends at 12 s 10.
    const struct {
        const char* what;
        double mediaSeconds;
        CTimeStamp begin, end, moveTo, expectedEnd;
    } cases[] = {
        {"no length: the media's 20 s", 20.0, {}, {}, {3, 0}, {23, 0}},
        {"the fraction in whole frames", 10.5, {}, {}, {1, 0}, {11, 15}},
        {"a length is kept", 20.0, {2, 0}, {4, 10}, {10, 0}, {12, 10}},
        {"no length at another rate is a length",
         20.0,
         {0, 0, 0, 25},
         {0, 0, 0, 25},
         {5, 0},
         {5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMediaProbeResult facts;
        facts.duration = c.mediaSeconds;
        facts.hasAudio = true;
        sound->TakeProbeResult(facts);
        CTAudio clip(track.get(), &document, sound.get());
        clip.SetBegin(c.begin);
        clip.SetEnd(c.end);
        clip.MoveTo(c.moveTo);
        EXPECT_EQ(clip.GetBegin(), c.moveTo);
        EXPECT_EQ(clip.GetEnd().ToFrameCount(), c.expectedEnd.ToFrameCount());
    }
}

TEST_F(AudioClipTest, ConstructionGivesAnEnabledEnvelopeThatSelectionOpens) {
    // The envelope exists from the start but is open for editing only while the clip is selected;
    // the mouse tests below depend on that.
    CTAudio clip(track.get(), &document, sound.get());
    EXPECT_EQ(clip.GetType(), kElementAudio);
    EXPECT_EQ(clip.GetTypeName(), CString(L"AUDIO"));
    EXPECT_EQ(clip.GetTypeDisplayName(), CString(L"AUDIO"));
    EXPECT_EQ(clip.IsSeparated(), 0);
    EXPECT_EQ(clip.GetSourceVideo(), nullptr);
    ASSERT_NE(clip.GetAudioProperty(), nullptr);
    EXPECT_EQ(clip.IsEnvelopeActive(), 1);
    EXPECT_EQ(clip.GetAudioMediaInfo(), sound.get());
    clip.SetSelected(1);
    EXPECT_EQ(clip.IsEnvelopeEditing(), 1);
    clip.SetSelected(0);
    EXPECT_EQ(clip.IsEnvelopeEditing(), 0);
    std::shared_ptr<CTElement> asElement =
        std::make_shared<CTAudio>(track.get(), &document, sound.get());
    EXPECT_NE(CTAudio::Narrow(asElement), nullptr);
    EXPECT_EQ(CTVideo::Narrow(asElement), nullptr);
}

TEST_F(AudioClipTest, TrimsStopAtTheNeighboursAndTheSource) {
    // 100 pixels a second; the clip [10 s, 15 s] plays 4 s to 9 s of the 20 s sound and spans
    // x 1000 to 1500.
    const struct {
        // A left trim moves begin and in point by the same amount, a right trim end and internal
        // end. Only 4 s of source lie before the in point, so begin can go from 10 s back to 6 s
        // at most. With a clip ending at 8 s it stops there, and the in point goes from 4 s to 2
        // s.
        const char* what;
        int grabX, mouseX;
        bool previous, next; // [5 s, 8 s] before, [18 s, 20 s] after
        int moved;
        CTimeStamp begin, end, in, internalEnd;
    } cases[] = {
        // Where the source starts: 10 s - 4 s.
        {"left out to the source's start",
         1001,
         -499,
         false,
         false,
         1,
         {6, 0},
         {15, 0},
         {0, 0},
         {9, 0}},
        {"left out to the previous clip",
         1001,
         -499,
         true,
         false,
         1,
         {8, 0},
         {15, 0},
         {2, 0},
         {9, 0}},
        // 1001 + 500 - 1101 = 400 pixels before the end.
        {"left in by a second", 1001, 1101, false, false, 1, {11, 0}, {15, 0}, {5, 0}, {9, 0}},
        {"left in stops one frame before the end",
         1001,
         3001,
         false,
         false,
         1,
         {14, 29},
         {15, 0},
         {8, 29},
         {9, 0}},
        // Still the whole 500 pixels: the begin stays.
        {"no move does nothing", 1001, 1001, false, false, 0, {10, 0}, {15, 0}, {4, 0}, {9, 0}},
        // The room: 15 s + (20 s - 9 s).
        {"right out to the source's end",
         1499,
         36001499,
         false,
         false,
         1,
         {10, 0},
         {26, 0},
         {4, 0},
         {20, 0}},
        {"right out to the next clip",
         1499,
         36001499,
         false,
         true,
         1,
         {10, 0},
         {18, 0},
         {4, 0},
         {12, 0}},
        {"right in stops one frame after the begin",
         1499,
         0,
         false,
         false,
         1,
         {10, 0},
         {10, 1},
         {4, 0},
         {4, 1}},
        {"no handle grabbed", 1200, 1500, false, false, 0, {10, 0}, {15, 0}, {4, 0}, {9, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTrack();
        if (c.previous)
            AddAudio({5, 0}, {8, 0});
        auto clip = AddAudio({10, 0}, {15, 0}, {4, 0});
        if (c.next)
            AddAudio({18, 0}, {20, 0});
        // This call records which handle is under the mouse, and DragTrimHandle then moves that
        // one. x 1001 and 1499 lie a pixel inside the clip's ends, while 1200 hits neither, so
        // nothing moves.
        clip->HitTestTrimHandles({c.grabX, 20});
        EXPECT_EQ(clip->DragTrimHandle({c.mouseX, 20}), c.moved);
        EXPECT_EQ(clip->GetBegin(), c.begin);
        EXPECT_EQ(clip->GetEnd(), c.end);
        EXPECT_EQ(clip->GetInPoint(), c.in);
        // Pulling the end from 15 s to the next clip at 18 s plays 3 s more of the source, so the
        // internal end goes from 9 s to 12 s.
        EXPECT_EQ(clip->GetInternalEnd(), c.internalEnd);
    }
}

struct SoundPiece {
    CTimeStamp begin, end, in, internalEnd;
    int selected;
};

// A wrong count ends this helper only, and the calling test goes on with its next check.
void ExpectPieces(const std::vector<std::shared_ptr<CTElement>>& pieces,
                  const std::vector<SoundPiece>& expected) {
    ASSERT_EQ(pieces.size(), expected.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        EXPECT_NE(CTAudio::Narrow(pieces[i]), nullptr);
        EXPECT_EQ(pieces[i]->GetBegin(), expected[i].begin);
        EXPECT_EQ(pieces[i]->GetEnd(), expected[i].end);
        EXPECT_EQ(pieces[i]->GetInPoint(), expected[i].in);
        EXPECT_EQ(pieces[i]->GetInternalEnd(), expected[i].internalEnd);
        EXPECT_EQ(pieces[i]->IsSelected(), expected[i].selected);
    }
}

TEST_F(AudioClipTest, ASplitEndsTheLeftPieceWhereTheRightOneStartsInTheSource) {
    auto clip = AddAudio({10, 0}, {15, 0}, {4, 0});
    clip->SetSeparated(1);
    std::vector<std::shared_ptr<CTElement>> pieces;
    // 2 s into a clip that starts at 4 s in the source is 6 s, so the left piece ends and the
    // right one begins there.
    clip->SplitAt(pieces, {12, 0});
    ExpectPieces(pieces,
                 {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 0}, {{12, 0}, {15, 0}, {6, 0}, {9, 0}, 0}});
    EXPECT_EQ(CTAudio::Narrow(pieces[1])->IsSeparated(), 1) << "clones stay separated";
    pieces.clear();
    // Only the place on the track changes: the right piece still plays 6 s to 9 s, now from 30 s
    // to 33 s.
    clip->SplitAtAndMove(pieces, {12, 0}, {30, 0});
    ExpectPieces(pieces,
                 {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 0}, {{30, 0}, {33, 0}, {6, 0}, {9, 0}, 0}});
}

TEST_F(AudioClipTest, CutsKeepThePartsOfTheSourceOutsideTheSpan) {
    // outside and ripple are the pieces with the gap closed, staying those with it left open, and
    // part is the piece cut out. In the middle case 1 s goes, so the right piece moves from 13 s
    // to 12 s. PiecesOutside drops the selection there, while PiecesOutsideRipple keeps it on the
    // first piece.
    const struct {
        const char* what;
        CTimeStamp from, to;
        std::vector<SoundPiece> outside, ripple, staying, part;
    } cases[] = {
        {"the middle: two unselected pieces, the gap closed",
         {12, 0},
         {13, 0},
         {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 0}, {{12, 0}, {14, 0}, {7, 0}, {9, 0}, 0}},
         {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 1}, {{12, 0}, {14, 0}, {7, 0}, {9, 0}, 0}},
         {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 1}, {{13, 0}, {15, 0}, {7, 0}, {9, 0}, 0}},
         {{{12, 0}, {13, 0}, {6, 0}, {7, 0}, 0}}},
        {"the head: the tail keeps the selection",
         {5, 0},
         {12, 0},
         {{{5, 0}, {8, 0}, {6, 0}, {9, 0}, 1}},
         {{{5, 0}, {8, 0}, {6, 0}, {9, 0}, 1}},
         {{{12, 0}, {15, 0}, {6, 0}, {9, 0}, 1}},
         {{{10, 0}, {12, 0}, {4, 0}, {6, 0}, 0}}},
        {"the tail",
         {14, 0},
         {20, 0},
         {{{10, 0}, {14, 0}, {4, 0}, {8, 0}, 1}},
         {{{10, 0}, {14, 0}, {4, 0}, {8, 0}, 1}},
         {{{10, 0}, {14, 0}, {4, 0}, {8, 0}, 1}},
         {{{14, 0}, {15, 0}, {8, 0}, {9, 0}, 0}}},
        {"the whole clip", {5, 0}, {20, 0}, {}, {}, {}, {{{10, 0}, {15, 0}, {4, 0}, {9, 0}, 0}}},
    };
    auto clip = AddAudio({10, 0}, {15, 0}, {4, 0});
    clip->SetSelected(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<CTElement>> pieces;
        // The tail moves back by the whole span, not just by the part inside the clip: cutting 5 s
        // to 12 s takes off 7 s, so 12 s becomes 5 s although the clip starts at 10 s.
        clip->PiecesOutside(pieces, c.from, c.to);
        ExpectPieces(pieces, c.outside);
        pieces.clear();
        clip->PiecesOutsideRipple(pieces, c.from, c.to, 1);
        ExpectPieces(pieces, c.ripple);
        pieces.clear();
        clip->PiecesOutsideRipple(pieces, c.from, c.to, 0);
        ExpectPieces(pieces, c.staying);
        // The part is limited to the clip: 5 s to 12 s yields 10 s to 12 s.
        ExpectPieces({clip->ClonePart(0, c.from, c.to)}, c.part);
    }
    // A first argument of 1 asks for the whole clip, whatever the span says.
    ExpectPieces({clip->ClonePart(1, {12, 0}, {13, 0})}, {{{10, 0}, {15, 0}, {4, 0}, {9, 0}, 0}});
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(10, 0)) << "the clip itself is not changed";
}

TEST_F(AudioClipTest, WithoutAFactoryForSoundThereAreNoCopies) {
    auto clip = AddAudio({10, 0}, {15, 0}, {4, 0});
    // Copies are made through the installed factory, and this one supplies no sound clips. A split
    // or cut must then leave the list empty and not add null entries to it.
    FakeTrackFactory other;
    SetTrackElementFactory(&other);
    EXPECT_EQ(clip->Clone(), nullptr);
    EXPECT_EQ(clip->ClonePart(0, {12, 0}, {13, 0}), nullptr);
    std::vector<std::shared_ptr<CTElement>> pieces;
    clip->SplitAt(pieces, {12, 0});
    clip->PiecesOutside(pieces, {12, 0}, {13, 0});
    clip->PiecesOutsideRipple(pieces, {12, 0}, {13, 0}, 1);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(AudioClipTest, TheCellIsASoundWhoseGainTheEnvelopeGives) {
    // The call log and media list live outside the fixture, so they are emptied first.
    FakeEngineCalls().clear();
    FakeEngineMedia().clear();
    auto clip = AddAudio({2, 0}, {5, 15}, {1, 0});
    FakeCell cell;
    clip->FillEngineCell(cell);
    // The order is compared too. The clip spans 2 s to 5 s 15, hence the duration of 3 s and 15
    // frames, and the in point of 1 s goes to the media, not to the cell.
    const std::vector<std::string> expected = {"cell.media",
                                               "media.kind 3",
                                               "cell.gain",
                                               "cell.context",
                                               "cell.speed 1.000000",
                                               "media.path",
                                               "media.in 1:0:0@30",
                                               "media.duration 3:15:0@30",
                                               "cell.id " + std::to_string(clip->GetID()),
                                               "cell.begin 2:0:0@30",
                                               "cell.duration 3:15:0@30"};
    EXPECT_EQ(FakeEngineCalls(), expected);
    EXPECT_EQ(cell.context, clip.get());
    EXPECT_FLOAT_EQ(cell.GainAt(QorVE::VETimeStamp{1, 0, 0, 30}), 1.0f);
    ASSERT_EQ(FakeEngineMedia().size(), 1u);
    EXPECT_EQ(CString(FakeEngineMedia()[0]->path.c_str()), sound->GetPath());
    EXPECT_EQ(FakeEngineMedia()[0]->refs, 1u) << "only the cell's reference is left";
}

TEST_F(AudioClipTest, TheProjectFormReadsBackEqualWithAndWithoutAnEnvelope) {
    for (const bool envelope : {true, false}) {
        SCOPED_TRACE(envelope ? "with an envelope" : "without one");
        auto clip = AddAudio({3, 10}, {9, 0}, {2, 5});
        clip->SetSeparated(1);
        if (envelope)
            clip->GetAudioProperty()->AddControlPoint(
                clip->GetAudioProperty()->MakeControlPoint({4, 0}, 60, 0, 0));
        else
            clip->GetPropertyController()->RemoveAudioProperty();
        Json::Value written;
        clip->WriteJson(written, 0);
        EXPECT_EQ(JsonString(written, "_type"), CString(L"AUDIO"));
        EXPECT_EQ(JsonInt(written, "seperatedFlag"), 1);
        // A JSON boolean would not pass isInt, so the flag has to stay a number.
        EXPECT_TRUE(written["seperatedFlag"].isInt());
        EXPECT_EQ(written["attributesAudioControlPoints"].isNull(), !envelope);

        CTAudio read(track.get(), &document, sound.get());
        // A new clip comes with an envelope; without this the two clips would not start alike.
        if (!envelope)
            read.GetPropertyController()->RemoveAudioProperty();
        read.ReadJson(written, nullptr, nullptr, CString());
        EXPECT_EQ(read.GetInPoint(), CTimeStamp(2, 5));
        EXPECT_EQ(read.GetInternalEnd(), clip->GetInternalEnd());
        EXPECT_EQ(read.IsSeparated(), 0) << "the track reader reads the flag";
        // ReadJson leaves the flag at 0, so it is set by hand to make the two written forms
        // comparable.
        read.SetSeparated(1);
        Json::Value again;
        read.WriteJson(again, 0);
        EXPECT_EQ(JsonLine(again), JsonLine(written));
    }
}

TEST_F(AudioClipTest, TheTrackReaderBindsASeparatedClipToTheVideoFilesSound) {
    CMediaInfoManager& bin = *document.GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({folder.File("speech.mp4")}, 0, items, rejected);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0]->ProbeWith(videoProber));
    // The track reader is given nothing but the document, so it can find the sound only through
    // this bin.
    bin.AddItems(items);
    const auto videoItem = std::dynamic_pointer_cast<CVideoInfo>(items[0]);
    ASSERT_TRUE(videoItem && videoItem->GetAudioInfo());

    CTAudio stored(track.get(), &document, videoItem->GetAudioInfo().get());
    stored.SetBegin({1, 0});
    stored.SetEnd({3, 0});
    stored.SetInternalEnd({2, 0});
    stored.SetSeparated(1);
    Json::Value trackJson(Json::objectValue);
    trackJson["count"] = 1;
    stored.WriteJson(trackJson["telements"][0], 0);

    auto loaded = std::make_shared<CTTrack>(&document);
    loaded->ReadJson(trackJson, nullptr, nullptr, CString());
    ASSERT_EQ(loaded->GetChildCount(), 1);
    const std::shared_ptr<CTAudio> separated = CTAudio::Narrow(loaded->GetChildAt(0));
    ASSERT_NE(separated, nullptr);
    EXPECT_EQ(separated->IsSeparated(), 1);
    // Compares addresses: the clip must hold the video item's own sound, not an equal copy.
    EXPECT_EQ(separated->GetMediaInfo(), videoItem->GetAudioInfo().get());
    EXPECT_EQ(separated->GetEnd(), CTimeStamp(3, 0));
    while (loaded->GetChildCount() > 0)
        loaded->RemoveChildAt(0);
    bin.StopWorkers();
}

// --- mouse ------------------------------------------------------------------------------------

TEST_F(AudioClipTest, APressSelectsTheClipAloneAndAModifierReleaseDeselectsIt) {
    auto other = AddAudio({0, 0}, {5, 0});
    auto clip = AddAudio({10, 0}, {15, 0});
    other->SetSelected(1);
    // Below the envelope's line, which an open envelope would take.
    EXPECT_EQ(clip->OnLButtonDown({1200, 45}, 0), 1);
    EXPECT_EQ(clip->IsSelected(), 1);
    EXPECT_EQ(other->IsSelected(), 0);
    EXPECT_EQ(clip->OnLButtonUp({1200, 45}, 0), 1);
    EXPECT_EQ(clip->IsSelected(), 1);

    // 0x8 is MK_CONTROL, the Ctrl bit of the Windows mouse flags.
    EXPECT_EQ(clip->OnLButtonDown({1200, 45}, 0x8), 1);
    EXPECT_EQ(clip->OnLButtonUp({1200, 45}, 0x8), 1);
    EXPECT_EQ(clip->IsSelected(), 0) << "Ctrl on a selected clip toggles it off";

    view.ClearRecord();
    // x 1001 is on the left trim handle, so this press starts a resize.
    EXPECT_EQ(clip->OnLButtonDown({1001, 45}, 0), 1);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragResize);
    EXPECT_EQ(clip->IsDragging(), 1);
    EXPECT_TRUE(view.Called("ShowToolTip"));

    // A locked clip returns 0 for both buttons, even at a point that took the press before.
    clip->SetLocked(1);
    EXPECT_EQ(clip->OnLButtonDown({1200, 20}, 0), 0);
    EXPECT_EQ(clip->OnRButtonDown({1200, 20}, 0), 0);
}

TEST_F(AudioClipTest, TheRightButtonSelectsAndOpensTheElementMenu) {
    auto other = AddAudio({0, 0}, {5, 0});
    auto clip = AddAudio({10, 0}, {15, 0});
    other->SetSelected(1);
    EXPECT_EQ(clip->OnRButtonDown({1200, 20}, 0), 1);
    EXPECT_EQ(clip->IsSelected(), 1);
    EXPECT_EQ(other->IsSelected(), 0);
    // Returns 0 when the selection needs no change; the release below opens the menu all the same.
    EXPECT_EQ(clip->OnRButtonDown({1200, 20}, 0), 0) << "already selected";
    view.ClearRecord();
    EXPECT_EQ(clip->OnRButtonUp({1200, 20}, 0), 1);
    EXPECT_TRUE(view.Called("PopupElementMenu"));
    EXPECT_EQ(view.menuElement, clip.get());
    EXPECT_EQ(clip->GetLastMenuPoint().x, 1200);
}

TEST_F(AudioClipTest, HoverReportsTrimHandles) {
    auto clip = AddAudio({10, 0}, {15, 0});
    CElementHitRecord onHandle;
    clip->HitTest({1001, 20}, onHandle);
    EXPECT_EQ(onHandle.element, clip.get());
    EXPECT_EQ(onHandle.mode, CElementHitRecord::kTrim);
    // Away from the handles the mode stays kNone: the clip is not selected, so no open envelope
    // can offer a point.
    CElementHitRecord inside;
    clip->HitTest({1200, 20}, inside);
    EXPECT_EQ(inside.mode, CElementHitRecord::kNone);
}

TEST_F(AudioClipTest, APressOnTheOpenEnvelopesLineTakesItAndHoverOffersAPoint) {
    auto clip = AddAudio({10, 0}, {15, 0});
    clip->SetSelected(1);
    ASSERT_EQ(clip->IsEnvelopeEditing(), 1);
    const CRect body = clip->GetBodyRect();
    // EnvelopeYFromPercent counts from the body's top, so that is added. The line of an envelope
    // without points runs at 100 percent.
    const int y = body.top + EnvelopeYFromPercent(body, 100);
    CElementHitRecord hover;
    clip->HitTest({1200, y}, hover);
    EXPECT_EQ(hover.mode, CElementHitRecord::kAddEnvelopePoint);
    view.ClearRecord();
    // The open envelope gets the press ahead of the clip's own drag handling, so the press counts
    // as handled though no clip drag starts.
    EXPECT_EQ(clip->OnLButtonDown({1200, y}, 0), 1);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragNone) << "the envelope took the press";
    EXPECT_EQ(clip->IsDragging(), 0);
}

} // namespace
