// The overlay clip and the annotation element: placement, engine cells, project keys,
// tooltips, mouse handling through the recording view, clones and splits.
#include "CaptionTestSupport.h"
#include "FakeEngineCell.h"
#include "MediaTestSupport.h"
#include "PaintTestSupport.h"
#include "document/AdvanceLibraryStore.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/ElementHitRecord.h"
#include "document/EngineCell.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TOverlay.h"
#include "document/TimelineItems.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/ImageProperty.h"

#include <fstream>

namespace {

// Checks how overlay clips and annotation elements behave on a track, using a fake engine that
// logs calls and keeps the cells and media it made, and a view that records what it is asked to
// do. The fixture sets up a document, its track and temporary video files; helpers then make items
// and clips with given times. Tests drive a clip through placing, layout, mouse events, engine
// cells, JSON and splitting, and compare the result or the recorded calls. Hit tests and
// rectangles need LayoutOnTrack first, and the engine log must be reset between cases that compare
// it.
std::vector<std::string>& g_calls = FakeEngineCalls();
std::vector<std::unique_ptr<FakeCellMedia>>& g_media = FakeEngineMedia();
std::vector<std::unique_ptr<FakeCell>>& g_cells = FakeEngineCells();
bool& g_failMediaCreation = FakeEngineMediaFails();
bool& g_failCellCreation = FakeEngineCellFails();

// Gives times as text such as "5:3:0@30" for 5 s 3 frames at rate 30, so a failed comparison can
// be read directly.
std::string Show(const QorVE::VETimeStamp& t) {
    return ShowEngineTime(t);
}

// These are the bits MK_SHIFT and MK_CONTROL of the Windows mouse messages, passed to the clip
// handlers as they would arrive from the window.
constexpr unsigned kShift = 0x4;
constexpr unsigned kCtrl = 0x8;

// Shows the language text it is given for one key, as an edited language file would.
class OneTextLanguage : public CMultiLanguage {
public:
    OneTextLanguage(const wchar_t* id, const wchar_t* text) : m_id(id), m_text(text) {}
    CString GetString(const CString& section, const CString& id,
                      const CString& fallback) const override {
        // The section plays no part in the match, so the text replaces this id wherever it is
        // asked for; other ids still reach the base class with their own fallback.
        if (id == m_id)
            return m_text;
        return CMultiLanguage::GetString(section, id, fallback);
    }

private:
    CString m_id;
    CString m_text;
};

// Builds on the caption fixture, from which the timing options used below come. The document, view
// and track are fresh for each test, while the overlay store, the current document and the fake
// engine are global and are put in order by SetUp and TearDown.
class LibraryClipTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        // The theme has to be there before a layout, because the picture's size in a clip is
        // worked out from the theme's bitmap.
        EnsurePaintTheme();
        ResetFakeEngine();
        document.NewDocument();
        document.SetView(&view);
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        // The document is a member and dies after this method, so the global pointer to it is
        // cleared while it is still valid.
        SetCurrentDocument(nullptr);
        // The clips that point into it are not read again.
        COverlayLibraryStore::DestroyInstance();
        CaptionSettingsTest::TearDown();
    }

    // An overlay item named "Stars" whose video is 5 s 3 frames long; the video and mask
    // files are made when asked for.
    std::unique_ptr<COverlayItem> MakeItem(bool videoExists = true, const char* mask = nullptr,
                                           bool maskExists = true, int id = 3) {
        OverlayDescriptor descriptor;
        descriptor.id = id;
        // No language text exists under this key, so the caption falls back to "Stars" and the
        // expected names do not depend on the language in use.
        descriptor.captionKey = L"IDS_NO_SUCH_KEY";
        descriptor.defaultCaption = L"Stars";
        descriptor.elementVideo = L"stars.mp4";
        // 5 x 30 + 3 = 153 frames, the 5 s 3 frames that the placement and engine tests expect.
        descriptor.elementVideoFrames = 153;
        if (mask)
            descriptor.maskVideo = CString(mask);
        // The file is only ever made here, never removed. After an earlier call has made
        // stars.mp4, passing false is not enough to get a missing video; the caller has to delete
        // the file as well.
        if (videoExists)
            Touch("stars.mp4");
        if (mask && maskExists)
            Touch(mask);
        return std::make_unique<COverlayItem>(descriptor, CString(folder.Path().c_str()), 0);
    }
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // can be found at once by the code under test.
    void Touch(const std::string& name) { std::ofstream(folder.Path() + "/" + name) << "x"; }

    // The clip keeps the raw item pointer, so the caller must hold on to the item. No layout is
    // done here: a test that needs rectangles or handles calls LayoutOnTrack itself.
    std::shared_ptr<CTOverlay> AddOverlay(COverlayItem* item, CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<CTOverlay>(track.get(), &document, item);
        clip->SetBegin(begin);
        clip->SetEnd(end);
        track->AddChild(clip);
        return clip;
    }
    std::shared_ptr<CTAnnotationBasic> AddAnnotation(CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<CTAnnotationBasic>(track.get(), &document, Mosaic());
        clip->SetBegin(begin);
        clip->SetEnd(end);
        track->AddChild(clip);
        return clip;
    }
    static const CAnnotationItem* Mosaic() {
        return CAdvanceLibraryStore::Instance()->FindAnnotationItem(CAnnotationItem::kMosaicType);
    }
    void SetAnnotationDuration(double seconds) {
        // The timing options are reached through a lock that the guard holds until the end of this
        // method, so the value is in place and the lock released before an element is moved.
        LockedHolderGuard<CTimingOptions> guard(timing);
        guard.LockOptionsGroup()->annotationDuration = seconds;
    }
    // A row of the track view: the clips lie 2 pixels inside it, 56 pixels high.
    static CRect Row() { return CRect(0, 100, 20000, 160); }

    TempFolder folder;
    CTDocument document;
    RecordingTrackView view;
    std::shared_ptr<CTTrack> track;
};

// --- overlay: placement ----------------------------------------------------------------------

TEST_F(LibraryClipTest, AnOverlayWithoutLengthTakesItsVideosLength) {
    const auto item = MakeItem();
    const struct Case {
        const char* what;
        CTimeStamp begin, end;
        CTimeStamp length;
    } cases[] = {
        {"a new clip", CTimeStamp(), CTimeStamp(), CTimeStamp(5, 3)},
        // Only rate x seconds + frames counts, so half a frame is still no length.
        {"half a frame", CTimeStamp(), CTimeStamp(0, 0, 500, 30), CTimeStamp(5, 3)},
        {"three seconds", CTimeStamp(1, 0), CTimeStamp(4, 0), CTimeStamp(3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTOverlay clip(track.get(), &document, item.get());
        clip.SetBegin(c.begin);
        clip.SetEnd(c.end);
        // The length is settled at the move. The new clip has none and ends at 10 s + 5 s 3 frames
        // = 15 s 3 frames, while the clip from 1 to 4 s keeps its 3 s and ends at 13 s.
        clip.MoveTo(CTimeStamp(10, 0));
        EXPECT_EQ(clip.GetBegin(), CTimeStamp(10, 0));
        EXPECT_EQ(clip.GetEnd(), CTimeStamp(10, 0).Plus(c.length));
    }
}

TEST_F(LibraryClipTest, AnOverlayIsALibraryClipWithoutProperties) {
    const auto item = MakeItem();
    CTOverlay clip(track.get(), &document, item.get());
    EXPECT_EQ(clip.GetType(), kElementOverlay);
    EXPECT_EQ(clip.GetTypeName(), CString(L"OVERLAY"));
    EXPECT_EQ(clip.GetTypeDisplayName(), CString(L"OVERLAY"));
    EXPECT_EQ(clip.GetDisplayName(), CString(L"Stars"));
    EXPECT_EQ(clip.ShowsHighlight(), 1);
    EXPECT_EQ(clip.HasFreeDuration(), 1);
    EXPECT_EQ(clip.HasImageProperty(), 0);
    EXPECT_EQ(clip.IsAnnotation(), 0);
    EXPECT_EQ(clip.IsMediaElement(), 0);
    EXPECT_EQ(clip.CanAddTransition(), 0);
    EXPECT_EQ(clip.CanAddAnimation(), 0);
    // The controller exists although the clip has no image property, so code that asks it for an
    // image must be ready for null from both getters.
    ASSERT_NE(clip.GetPropertyController(), nullptr);
    EXPECT_EQ(clip.GetPropertyController()->GetImageProperty(), nullptr);
    EXPECT_EQ(clip.GetPropertyController()->GetImagePropertyAt(CTimeStamp(1, 0)), nullptr);
    // Both rectangles stay empty until the clip has been laid out.
    EXPECT_TRUE(clip.GetThumbnailRect().IsRectEmpty());
    EXPECT_TRUE(clip.GetNameRect().IsRectEmpty());
}

TEST_F(LibraryClipTest, LayoutMarksTheItemAndFitsThePictureInASixteenByNineBox) {
    // The theme's overlay picture is 120 x 68 at 100 %. Box height h = 55 - 15 = 40, width
    // trunc(40 / 9 x 16) = 71; scale = min(71 / 120, 40 / 68) = 40 / 68, so the picture is
    // trunc(120 x 40 / 68) = 70 wide and 40 high.
    const auto present = MakeItem();
    auto clip = AddOverlay(present.get(), CTimeStamp(2, 0), CTimeStamp(6, 0));
    clip->LayoutOnTrack(Row());
    // Layout is also the point at which the item's state reflects whether its video file is there,
    // and the picture depends on that answer.
    EXPECT_EQ(present->GetState(), COverlayItem::kElementPresent);
    // The clip: x = 200, y = 102, 400 x 56; the picture 6 in and centred: top 102 + 8.
    EXPECT_EQ(clip->GetThumbnailRect(), CRect(206, 110, 276, 150));
    // The name from 10 past the picture to the clip's end, the body less 3 above and below.
    EXPECT_EQ(clip->GetNameRect(), CRect(286, 105, 600, 155));

    const auto missing = MakeItem(false);
    // The first item made this file, and making the second without one does not take it away. It
    // is deleted only after the first clip was laid out, so that clip's result stands.
    std::remove((folder.Path() + "/stars.mp4").c_str());
    auto orphan = AddOverlay(missing.get(), CTimeStamp(7, 0), CTimeStamp(9, 0));
    orphan->LayoutOnTrack(Row());
    EXPECT_EQ(missing->GetState(), COverlayItem::kElementMissing);
    EXPECT_TRUE(orphan->GetThumbnailRect().IsRectEmpty());
    EXPECT_EQ(orphan->GetNameRect().left, 700 + 10) << "the name starts at the clip's edge";

    // A clip may have no item at all; layout then has to give an empty picture rectangle without
    // reading the item.
    CTOverlay itemless(track.get(), &document, nullptr);
    itemless.SetEnd(CTimeStamp(1, 0));
    itemless.LayoutOnTrack(Row());
    EXPECT_TRUE(itemless.GetThumbnailRect().IsRectEmpty());
}

// --- overlay: engine cell --------------------------------------------------------------------

TEST_F(LibraryClipTest, TheOverlayCellPlaysTheVideoNoLongerThanItLasts) {
    const auto item = MakeItem();
    const struct Case {
        const char* what;
        CTimeStamp end;
        const char* played;
    } cases[] = {
        {"a 20 s clip of a 5 s 3 frame video", CTimeStamp(20, 0), "5:3:0@30"},
        {"a 3 s clip", CTimeStamp(3, 0), "3:0:0@30"},
        {"exactly the video", CTimeStamp(5, 3), "5:3:0@30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and the media list are compared as a whole below, so each case has to start with
        // both empty.
        ResetFakeEngine();
        CTOverlay clip(track.get(), &document, item.get());
        clip.SetEnd(c.end);
        FakeCell cell;
        clip.FillEngineCell(cell);
        // The order is part of the check: identifier and times first, then the media. The cell
        // lasts as long as the clip, while the media is cut to the shorter of clip and video: a 20
        // s clip has a cell of 20 s and media of 5 s 3 frames.
        const std::vector<std::string> expected = {"cell.id " + std::to_string(clip.GetID()),
                                                   "cell.begin 0:0:0@30",
                                                   "cell.duration " + Show(ToEngineTime(c.end)),
                                                   "cell.media",
                                                   "media.kind 5",
                                                   "media.path",
                                                   "media.in 0:0:0@30",
                                                   std::string("media.duration ") + c.played};
        EXPECT_EQ(g_calls, expected);
        ASSERT_EQ(g_media.size(), 1u);
        // The log notes that a path was set but not which one, so the path is compared separately.
        EXPECT_EQ(CString(g_media[0]->path.c_str()), item->GetElementClipPath());
        // The clip drops its own reference after handing the media over; a count of 2 would mean a
        // leak, and 0 a cell left with freed media.
        EXPECT_EQ(g_media[0]->refs, 1u) << "only the cell's reference is left";
        EXPECT_TRUE(g_cells.empty()) << "no mask";
        EXPECT_EQ(cell.attachedCell, nullptr);
    }
}

TEST_F(LibraryClipTest, AMaskVideoThatExistsPlaysInAnAttachedSecondCell) {
    const auto item = MakeItem(true, "mask.mp4");
    CTOverlay clip(track.get(), &document, item.get());
    // A begin other than zero shows that the mask cell takes over the clip's begin, and the 20 s
    // length is again longer than the video.
    clip.SetBegin(CTimeStamp(1, 0));
    clip.SetEnd(CTimeStamp(21, 0));
    FakeCell cell;
    clip.FillEngineCell(cell);
    ASSERT_EQ(g_cells.size(), 1u);
    ASSERT_EQ(g_media.size(), 2u);
    const FakeCell& mask = *g_cells[0];
    // The link runs from the main cell to the mask cell, and only the mask is marked as attached.
    // Both share one identifier, so they belong to the same clip.
    EXPECT_EQ(cell.attachedCell, &mask);
    EXPECT_TRUE(mask.attached);
    EXPECT_FALSE(cell.attached);
    EXPECT_EQ(mask.id, cell.id);
    EXPECT_EQ(Show(mask.begin), "1:0:0@30");
    EXPECT_EQ(Show(mask.duration), "20:0:0@30");
    // The clip's own media is made first, at index 0, so the mask's media is the second one.
    const FakeCellMedia& media = *g_media[1];
    EXPECT_EQ(mask.media, &media);
    EXPECT_EQ(media.kind, QorVE::layer::kMediaKindOverlay);
    EXPECT_EQ(CString(media.path.c_str()), item->GetMaskClipPath());
    EXPECT_EQ(Show(media.inPoint), "0:0:0@30");
    EXPECT_EQ(Show(media.duration), "5:3:0@30") << "the same length rule";
    // The clip released what it made: the cells hold the rest.
    EXPECT_EQ(mask.refs, 1u);
    EXPECT_EQ(media.refs, 1u);
    EXPECT_EQ(g_media[0]->refs, 1u);
    // Attaching comes last, when the mask cell already has its times and media, so the main cell
    // never receives a half-filled one.
    EXPECT_EQ(g_calls.back(), "cell.attach");
}

TEST_F(LibraryClipTest, NoSecondCellWithoutAMaskFileOrWithoutEngineObjects) {
    const struct Case {
        const char* what;
        const char* mask;
        bool maskExists;
        bool failCell;
    } cases[] = {
        {"a mask file that is gone", "gone.mp4", false, false},
        {"no cell to be had", "mask.mp4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeEngine();
        // Set after the reset and on each pass, so the flag is the one this case asks for and not
        // one left from the case before.
        g_failCellCreation = c.failCell;
        const auto item = MakeItem(true, c.mask, c.maskExists);
        CTOverlay clip(track.get(), &document, item.get());
        clip.SetEnd(CTimeStamp(2, 0));
        FakeCell cell;
        clip.FillEngineCell(cell);
        EXPECT_EQ(cell.attachedCell, nullptr);
        // One media in both cases: when no second cell can be made, none is created for the mask
        // either, so nothing is left without an owner. The main cell keeps its times regardless.
        EXPECT_EQ(g_media.size(), 1u);
        EXPECT_EQ(Show(cell.duration), "2:0:0@30");
    }
    // Without any cell media the cell still has its identifier and times.
    ResetFakeEngine();
    g_failMediaCreation = true;
    // The missing item and the failing engine are tried together; filling must go on past both and
    // still set the times.
    CTOverlay itemless(track.get(), &document, nullptr);
    itemless.SetEnd(CTimeStamp(2, 0));
    FakeCell cell;
    itemless.FillEngineCell(cell);
    EXPECT_EQ(cell.media, nullptr);
    EXPECT_EQ(Show(cell.duration), "2:0:0@30");
}

// --- overlay: project keys, tooltip ---------------------------------------------------------

TEST_F(LibraryClipTest, AnOverlayWritesTheElementKeysAndItsNumberAndReadsThemBack) {
    const auto item = MakeItem(true, nullptr, true, 7);
    auto clip = AddOverlay(item.get(), CTimeStamp(1, 15), CTimeStamp(4, 15));
    Json::Value object(Json::objectValue);
    clip->WriteJson(object, 0);
    EXPECT_EQ(object["_type"].asString(), "OVERLAY");
    // Times are stored as frame counts at 30 a second: 1 s 15 frames is 45, and the 3 s from there
    // to the end are 90. The length is written, not the end.
    EXPECT_EQ(object["begintimestamp"].asInt(), 45);
    EXPECT_EQ(object["duration"].asInt(), 90);
    EXPECT_EQ(object["id"].asInt(), 7);

    // The reader is given the item up front; choosing one from the stored number is left to
    // whoever creates the clip, as in the whole-track test at the end.
    CTOverlay read(track.get(), &document, item.get());
    read.ReadJson(object, nullptr, nullptr, L"/tmp/p.rfpjx");
    EXPECT_EQ(read.GetBegin(), CTimeStamp(1, 15));
    EXPECT_EQ(read.GetEnd(), CTimeStamp(4, 15));
    Json::Value again(Json::objectValue);
    read.WriteJson(again, 0);
    // Comparing the whole objects also catches a key that is written once but lost or added on the
    // second pass.
    EXPECT_EQ(again, object);
}

TEST_F(LibraryClipTest, TheOverlayTooltipLinesUpPaddedLabelsAndValues) {
    const auto item = MakeItem();
    // 1 min 2 s 3 frames, 4 s long; the longest English label "Start time:" gives width 11.
    auto clip = AddOverlay(item.get(), CTimeStamp(62, 3), CTimeStamp(66, 3));
    EXPECT_EQ(clip->GetTooltipText().ToUtf8(), "Name:        Stars\n"
                                               "Start time:  0:01:02;03\n"
                                               "Duration:    0:00:04;00\n"
                                               "Media type:  OVERLAY");
    // The label holds printf conversions and has to appear unchanged. It is six characters long,
    // so seven spaces bring its value to the same column 13 as the others.
    SetMultiLanguage(std::make_shared<OneTextLanguage>(L"IDS_MEDIA_ELEMENT_NAME", L"%s%n%d"));
    EXPECT_EQ(clip->GetTooltipText().ToUtf8(), "%s%n%d       Stars\n"
                                               "Start time:  0:01:02;03\n"
                                               "Duration:    0:00:04;00\n"
                                               "Media type:  OVERLAY")
        << "a language text is never a format";
}

// --- both: mouse handling -------------------------------------------------------------------

// What a press does to the clip and to another selected clip of the document, for both kinds.
TEST_F(LibraryClipTest, PressesSelectWithAndWithoutShiftOrCtrl) {
    const auto item = MakeItem();
    auto overlay = AddOverlay(item.get(), CTimeStamp(0, 0), CTimeStamp(4, 0));
    auto annotation = AddAnnotation(CTimeStamp(10, 0), CTimeStamp(14, 0));
    auto other = AddAnnotation(CTimeStamp(20, 0), CTimeStamp(22, 0));
    // Each row gives the selection of the clip and of a second clip before the press, then the
    // return value and both selections after it. A plain left press on an already selected clip
    // leaves the others selected, so that a group can still be dragged.
    const struct Case {
        const char* what;
        bool right;
        unsigned flags;
        int clipBefore, otherBefore;
        int handled, clipAfter, otherAfter;
    } cases[] = {
        {"left alone selects the clip alone", false, 0, 0, 1, 1, 1, 0},
        {"left with Shift adds the clip", false, kShift, 0, 1, 1, 1, 1},
        {"left with Ctrl on a selected clip keeps both", false, kCtrl, 1, 1, 1, 1, 1},
        {"left alone on a selected clip keeps the others until release", false, 0, 1, 1, 1, 1, 1},
        {"right alone selects the clip alone", true, 0, 0, 1, 1, 1, 0},
        {"right with Ctrl keeps the others", true, kCtrl, 0, 1, 1, 1, 1},
        {"right on a selected clip changes nothing", true, 0, 1, 1, 0, 1, 1},
    };
    for (CTElement* clip :
         {static_cast<CTElement*>(overlay.get()), static_cast<CTElement*>(annotation.get())}) {
        clip->LayoutOnTrack(Row());
        // Half way along the clip and at mid-height, far from both trim handles, so the press can
        // only select. For the annotation from 10 to 14 s this is x 1200.
        const POINT inside{clip->GetX() + clip->GetWidth() / 2, 130};
        for (const Case& c : cases) {
            SCOPED_TRACE(clip->GetTypeName().ToUtf8() + ": " + c.what);
            // Clears the whole document, including the clip of the other kind, so no selection
            // from an earlier case leaks into this one.
            document.SetSelected(0);
            clip->SetSelected(c.clipBefore);
            other->SetSelected(c.otherBefore);
            view.ClearRecord();
            const int handled = c.right ? clip->OnRButtonDown(inside, c.flags)
                                        : clip->OnLButtonDown(inside, c.flags);
            EXPECT_EQ(handled, c.handled);
            EXPECT_EQ(clip->IsSelected(), c.clipAfter);
            EXPECT_EQ(other->IsSelected(), c.otherAfter);
            EXPECT_TRUE(view.calls.empty()) << "no trim: the view is left alone";
        }
    }
}

TEST_F(LibraryClipTest, ReleasesKeepOrDropTheSelectionAsThePressFoundIt) {
    auto annotation = AddAnnotation(CTimeStamp(10, 0), CTimeStamp(14, 0));
    auto other = AddAnnotation(CTimeStamp(20, 0), CTimeStamp(22, 0));
    annotation->LayoutOnTrack(Row());
    const POINT inside{1200, 130};
    const struct Case {
        const char* what;
        unsigned flags;
        int clipBefore;
        int handled, clipAfter, otherAfter;
    } cases[] = {
        // Ctrl on a clip selected before the press: the release takes it out.
        {"Ctrl on a selected clip", kCtrl, 1, 1, 0, 1},
        // Ctrl on a clip the press selected: the release keeps it.
        {"Ctrl on an unselected clip", kCtrl, 0, 0, 1, 1},
        {"alone on a selected clip", 0, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetSelected(0);
        other->SetSelected(1);
        annotation->SetSelected(c.clipBefore);
        // The release depends on what the press found, so the two are always sent as a pair here.
        // With Ctrl on a selected clip, the press leaves it selected and the release takes it out;
        // on an unselected clip, the press selects it and the release must not undo that.
        annotation->OnLButtonDown(inside, c.flags);
        EXPECT_EQ(annotation->OnLButtonUp(inside, c.flags), c.handled);
        EXPECT_EQ(annotation->IsSelected(), c.clipAfter);
        EXPECT_EQ(other->IsSelected(), c.otherAfter);
    }
    // A release on an unselected clip without Shift or Ctrl is not handled.
    annotation->SetSelected(0);
    EXPECT_EQ(annotation->OnLButtonUp(inside, 0), 0);
    // A locked clip handles nothing.
    annotation->SetLocked(1);
    EXPECT_EQ(annotation->OnLButtonDown(inside, 0), 0);
    EXPECT_EQ(annotation->OnLButtonUp(inside, 0), 0);
    EXPECT_EQ(annotation->OnRButtonDown(inside, 0), 0);
}

TEST_F(LibraryClipTest, ATrimGrabSetsTheResizeModeAndShowsTheTimesBelowTheEdge) {
    const auto item = MakeItem();
    auto clip = AddOverlay(item.get(), CTimeStamp(2, 0), CTimeStamp(6, 0));
    clip->LayoutOnTrack(Row());
    // The clip's client rectangle is its track rectangle below the 46-pixel ruler band:
    // x 200 to 600, y 148 to 204.
    const struct Case {
        // The tip point follows the clip and not the mouse: 8 pixels inward from the grabbed edge
        // and 8 below the bottom. For the client rectangle 200..600 by 148..204 that gives x 200 +
        // 8 or 600 - 8, and y 204 + 8.
        const char* what;
        POINT point;
        unsigned flags;
        bool trims;
        POINT tip;
    } cases[] = {
        {"left handle", {201, 130}, 0, true, {208, 212}},
        {"right handle", {598, 130}, 0, true, {592, 212}},
        {"left handle with Shift", {201, 130}, kShift, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.ClearRecord();
        clip->SetSelected(0);
        // The case before may have left the clip dragging, which would hide whether this press
        // starts a drag.
        clip->SetDragging(0);
        EXPECT_EQ(clip->OnLButtonDown(c.point, c.flags), 1);
        EXPECT_EQ(clip->IsSelected(), 1);
        // With Shift the press counts as a selection even on a handle: the clip is selected, but
        // no drag starts and the view is not called.
        if (!c.trims) {
            EXPECT_TRUE(view.calls.empty());
            EXPECT_EQ(clip->IsDragging(), 0);
            continue;
        }
        // The view is switched to resizing before the tip is shown, and nothing else is asked of
        // it.
        EXPECT_EQ(view.calls, (std::vector<std::string>{"SetDragMode", "ShowToolTip"}));
        EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragResize);
        EXPECT_EQ(clip->IsDragging(), 1);
        ASSERT_EQ(view.toolTips.size(), 1u);
        EXPECT_EQ(view.toolTips[0].text, clip->GetTooltipTimes());
        EXPECT_EQ(view.toolTips[0].point.x, c.tip.x);
        EXPECT_EQ(view.toolTips[0].point.y, c.tip.y);
        EXPECT_EQ(view.toolTips[0].anchor, clip->GetClientRect());
    }
}

TEST_F(LibraryClipTest, RightReleaseOpensTheTimeSelectionOrTheElementMenu) {
    auto annotation = AddAnnotation(CTimeStamp(10, 0), CTimeStamp(14, 0));
    annotation->LayoutOnTrack(Row());
    const POINT inside{1200, 130};
    // The document has no time selection around this point yet, so the element's own menu opens
    // and the view is told which element it is for.
    EXPECT_EQ(annotation->OnRButtonUp(inside, 0), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupElementMenu"});
    EXPECT_EQ(view.menuElement, annotation.get());

    // Inside a time selection the selection's menu comes first.
    view.ClearRecord();
    // The two handles bound the time selection. The point at x 1200 is 12 s, between 11 and 13 s,
    // so the same release now opens the other menu and only that one.
    document.GetLeftHandle()->SetTime(CTimeStamp(11, 0));
    document.GetRightHandle()->SetTime(CTimeStamp(13, 0));
    EXPECT_EQ(annotation->OnRButtonUp(inside, 0), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupTimeSelectionMenu"});
}

TEST_F(LibraryClipTest, HoverReportsTheTrimCursorOnlyOnAnEditableHandle) {
    const auto item = MakeItem();
    auto clip = AddOverlay(item.get(), CTimeStamp(2, 0), CTimeStamp(6, 0));
    clip->LayoutOnTrack(Row());
    const struct Case {
        const char* what;
        POINT point;
        int locked;
        int mode;
    } cases[] = {
        {"middle", {400, 130}, 0, CElementHitRecord::kNone},
        {"left handle", {201, 130}, 0, CElementHitRecord::kTrim},
        {"locked left handle", {201, 130}, 1, CElementHitRecord::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clip->SetLocked(c.locked);
        // A fresh record for each case, so a mode left by the previous hit cannot pass for a new
        // one.
        CElementHitRecord record;
        clip->HitTest(c.point, record);
        // The element is reported even when it is locked or hit in the middle; the lock takes away
        // only the trim mode.
        EXPECT_EQ(record.element, clip.get());
        EXPECT_EQ(record.mode, c.mode);
    }
}

// --- both: clones and splits ----------------------------------------------------------------

TEST_F(LibraryClipTest, ClonesAndPiecesCutTheTimes) {
    const auto item = MakeItem();
    auto clip = AddOverlay(item.get(), CTimeStamp(10, 0), CTimeStamp(20, 0));
    clip->SetName(L"named");
    clip->SetSelected(1);
    using Pieces = std::vector<std::shared_ptr<CTElement>>;
    // Reduces the pieces to their begin and end times, so one comparison covers their number,
    // order and places.
    const auto ranges = [](const Pieces& pieces) {
        std::vector<std::pair<CTimeStamp, CTimeStamp>> out;
        for (const auto& piece : pieces)
            out.emplace_back(piece->GetBegin(), piece->GetEnd());
        return out;
    };
    using R = std::vector<std::pair<CTimeStamp, CTimeStamp>>;
    const CTimeStamp s12(12, 0), s15(15, 0), s18(18, 0), s5(5, 0), s25(25, 0);

    const auto copy = std::dynamic_pointer_cast<CTOverlay>(clip->Clone());
    ASSERT_TRUE(copy);
    // The copy points to the same item and does not own one, so the item must outlive the copy as
    // well.
    EXPECT_EQ(copy->GetOverlayItem(), item.get());
    EXPECT_EQ(copy->GetName(), CString(L"named"));
    EXPECT_EQ(copy->GetParent(), track.get());
    // The original is selected and its copy is not, so adding a clone to the track does not
    // enlarge the selection.
    EXPECT_EQ(copy->IsSelected(), 0);

    // With the first value set, the range is ignored and the whole clip is copied. Otherwise the
    // part is the overlap of clip and range: 5 to 15 s against 10 to 20 s gives 10 to 15 s.
    const struct PartCase {
        int whole;
        CTimeStamp from, to;
        CTimeStamp begin, end;
    } parts[] = {
        {1, s12, s18, CTimeStamp(10, 0), CTimeStamp(20, 0)},
        {0, s5, s25, CTimeStamp(10, 0), CTimeStamp(20, 0)},
        {0, s5, s15, CTimeStamp(10, 0), s15},
        {0, s15, s25, s15, CTimeStamp(20, 0)},
        {0, s12, s18, s12, s18},
    };
    for (const PartCase& c : parts) {
        const auto part = clip->ClonePart(c.whole, c.from, c.to);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->GetBegin(), c.begin);
        EXPECT_EQ(part->GetEnd(), c.end);
    }

    Pieces outside;
    clip->PiecesOutside(outside, s12, s18);
    // Taking 12 to 18 s out of 10 to 20 s leaves 10 to 12 and 18 to 20. The right remainder is
    // pulled back to the start of the range and so lies at 12 to 14.
    EXPECT_EQ(ranges(outside), (R{{CTimeStamp(10, 0), s12}, {s12, CTimeStamp(14, 0)}}));
    outside.clear();
    clip->PiecesOutside(outside, s5, s15);
    // Here only 15 to 20 s remains, and its 5 s are moved to the start of the range, 5 s, even
    // though that is before the old begin of the clip.
    EXPECT_EQ(ranges(outside), (R{{s5, CTimeStamp(10, 0)}}));
    // A lone remainder keeps the selection of the clip it came from.
    EXPECT_EQ(outside[0]->IsSelected(), 1);
    outside.clear();
    // A range that covers the clip leaves no piece, so callers have to accept an empty list.
    clip->PiecesOutside(outside, s5, s25);
    EXPECT_TRUE(outside.empty());

    Pieces ripple;
    // The last argument decides about the gap: with 0 the right piece stays at 18 to 20 s, with 1
    // it closes up to 12 to 14 s.
    clip->PiecesOutsideRipple(ripple, s12, s18, 0);
    EXPECT_EQ(ranges(ripple), (R{{CTimeStamp(10, 0), s12}, {s18, CTimeStamp(20, 0)}}));
    EXPECT_EQ(ripple[0]->IsSelected(), 1);
    EXPECT_EQ(ripple[1]->IsSelected(), 0) << "the right piece of two is deselected";
    ripple.clear();
    clip->PiecesOutsideRipple(ripple, s12, s18, 1);
    EXPECT_EQ(ranges(ripple)[1], std::make_pair(s12, CTimeStamp(14, 0)));

    Pieces split;
    clip->SplitAt(split, s15);
    EXPECT_EQ(ranges(split), (R{{CTimeStamp(10, 0), s15}, {s15, CTimeStamp(20, 0)}}));
    split.clear();
    clip->SplitAtAndMove(split, s15, s25);
    // The right half keeps its length of 5 s and starts at the given time, so it runs from 25 to
    // 30 s while the left half stays where it was.
    EXPECT_EQ(ranges(split), (R{{CTimeStamp(10, 0), s15}, {s25, CTimeStamp(30, 0)}}));
}

// --- annotation ------------------------------------------------------------------------------

TEST_F(LibraryClipTest, AnAnnotationCarriesItsAnnotationPropertyAndNoImageProperty) {
    CTAnnotationBasic element(track.get(), &document, Mosaic());
    EXPECT_EQ(element.GetType(), kElementAnnotation);
    EXPECT_EQ(element.GetTypeName(), CString(L"BLUR"));
    EXPECT_EQ(element.GetTypeDisplayName(), CString(L"BLUR"));
    EXPECT_EQ(element.GetDisplayName(), CString(L"Mosaic"));
    EXPECT_EQ(element.IsAnnotation(), 1);
    EXPECT_EQ(element.ShowsHighlight(), 1);
    EXPECT_EQ(element.HasFreeDuration(), 1);
    // The element reports no image property of its own, yet its controller does return one: the
    // image that belongs to the annotation property.
    EXPECT_EQ(element.HasImageProperty(), 0);
    EXPECT_EQ(element.IsMediaElement(), 0);
    const CPropertyController* controller = element.GetPropertyController();
    ASSERT_NE(controller, nullptr);
    const auto annotation = controller->GetAnnotationProperty();
    ASSERT_TRUE(annotation);
    EXPECT_EQ(controller->GetImageProperty(), annotation->GetImageProperty());
    EXPECT_NE(controller->GetAnimationController(), nullptr);
    EXPECT_NE(controller->GetBehaviorController(), nullptr);
    EXPECT_NE(controller->GetTransitionController(), nullptr);
    // The mosaic layer lives in the annotation property, so it is not counted among the
    // controller's own layers; it turns up only when layers are collected.
    EXPECT_EQ(controller->GetLayerCount(), 0);
}

TEST_F(LibraryClipTest, AnAnnotationsImageIsItsOwnAndNeverAnimated) {
    auto element = AddAnnotation(CTimeStamp(0, 0), CTimeStamp(10, 0));
    CPropertyController& controller = *element->GetPropertyController();
    const auto own = controller.GetAnnotationProperty()->GetImageProperty();
    own->m_opacity = 80;
    auto range = std::dynamic_pointer_cast<CAnimationProperty>(
        CPropertyController::CreateProperty(&controller, kAnimationPropertyType, 0));
    ASSERT_TRUE(range);
    range->SetRange(CTimeStamp(2, 0), CTimeStamp(4, 0));
    // The end image is a copy of the element's own with only the opacity changed, so a reading
    // other than 80 can come only from the animation.
    auto faded = std::make_shared<CImageProperty>(*own);
    faded->m_opacity = 10;
    range->SetEndImageProperty(faded);
    controller.AddAnimation(range);
    ASSERT_EQ(controller.GetAnimationController()->GetRanges().size(), 1u);
    // Without this check the constant 80 below would prove nothing, as it would also hold if the
    // range had never been added.
    EXPECT_NE(controller.GetAnimationImagePropertyAt(CTimeStamp(4, 0))->m_opacity, 80)
        << "the ranges do hold another value";
    // One time before the range from 2 to 4 s, one inside it and one after it.
    for (const CTimeStamp t : {CTimeStamp(1, 0), CTimeStamp(3, 0), CTimeStamp(5, 0)}) {
        const auto at = controller.GetImagePropertyAt(t);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->m_opacity, 80);
        // Each reading yields a new object, so changing the result does not change the element.
        EXPECT_NE(at, own) << "a copy for the reading thread";
    }
    std::vector<std::shared_ptr<CPropertyLayer>> filters;
    // Collecting the filter layers does include the annotation's mosaic, and it is the same
    // object, not a copy.
    controller.CollectLayers(filters, kFilterLayersKey);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], controller.GetAnnotationProperty()->GetMosaicLayer());
}

TEST_F(LibraryClipTest, AnAnnotationWithoutLengthTakesTheAnnotationDurationSetting) {
    const struct Case {
        double setting;
        CTimeStamp begin, end;
        CTimeStamp placedEnd;
    } cases[] = {
        {5.0, CTimeStamp(), CTimeStamp(), CTimeStamp(7, 0)},         // placed at 2 s: 2 + 5
        {2.5, CTimeStamp(), CTimeStamp(), CTimeStamp(4, 15)},        // 2 s 15 frames
        {2.5, CTimeStamp(1, 0), CTimeStamp(2, 0), CTimeStamp(3, 0)}, // keeps its 1 s
        // A zero length at another rate stays zero.
        {2.5, CTimeStamp(0, 0, 0, 25), CTimeStamp(0, 0, 0, 25), CTimeStamp(2, 0)},
    };
    // The first two rows have no length and take the setting; the third has 1 s and ends at 2 + 1
    // = 3 s. In the last row begin and end are equal at rate 25, and the setting is not used, so
    // the clip ends where it begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        SetAnnotationDuration(c.setting);
        CTAnnotationBasic element(track.get(), &document, Mosaic());
        element.SetBegin(c.begin);
        element.SetEnd(c.end);
        element.MoveTo(CTimeStamp(2, 0));
        EXPECT_EQ(element.GetBegin(), CTimeStamp(2, 0));
        EXPECT_EQ(element.GetEnd(), c.placedEnd);
    }
}

TEST_F(LibraryClipTest, TheMosaicFollowsMovesAndTrims) {
    auto element = AddAnnotation(CTimeStamp(2, 0), CTimeStamp(6, 0));
    const auto layer = element->GetPropertyController()->GetAnnotationProperty()->GetMosaicLayer();
    // The reference stays bound to one property object throughout, so the checks also require that
    // moves and trims update it in place and do not replace it.
    const CLayerProperty& mosaic = *layer->GetProperties().at(0);
    EXPECT_EQ(mosaic.GetBegin(), CTimeStamp(2, 0));
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(6, 0));
    element->MoveTo(CTimeStamp(10, 0));
    EXPECT_EQ(mosaic.GetBegin(), CTimeStamp(10, 0));
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(14, 0));
    element->SetEnd(CTimeStamp(12, 0));
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(12, 0));
    // The trim handles are found from the laid-out rectangle. The clip now ends at 12 s, so its
    // right edge is at x 1200 and the press at 1198 lies on the handle.
    element->LayoutOnTrack(Row());
    // A trim drag of the right handle 50 pixels (half a second) out.
    ASSERT_EQ(element->HitTestTrimHandles(POINT{1198, 130}), 1);
    EXPECT_EQ(element->DragTrimHandle(POINT{1248, 130}), 1);
    // 1248 - 1198 = 50 pixels, or half a second at 100 pixels a second, which is 15 frames.
    EXPECT_EQ(element->GetEnd(), CTimeStamp(12, 15));
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(12, 15));
}

TEST_F(LibraryClipTest, TheAnnotationCellHoldsOnlyItsIdentifierAndTimes) {
    auto element = AddAnnotation(CTimeStamp(2, 0), CTimeStamp(5, 15));
    FakeCell cell;
    element->FillEngineCell(cell);
    // The duration is the difference of the times: 5 s 15 frames - 2 s = 3 s 15 frames. No media
    // is made, so the cell alone carries no trace of the mosaic.
    const std::vector<std::string> expected = {"cell.id " + std::to_string(element->GetID()),
                                               "cell.begin 2:0:0@30", "cell.duration 3:15:0@30"};
    EXPECT_EQ(g_calls, expected);
    EXPECT_TRUE(g_media.empty());
}

TEST_F(LibraryClipTest, AnAnnotationWritesItsOwnKeysAndReadsThemBackEqual) {
    auto element = AddAnnotation(CTimeStamp(1, 15), CTimeStamp(4, 15));
    CPropertyController& controller = *element->GetPropertyController();
    // Values chosen to stand out from a fresh element, so that a key that is not written or not
    // read shows up after the round trip.
    controller.SetBlendMode(12);
    const auto annotation = controller.GetAnnotationProperty();
    annotation->SetDegree(40);
    annotation->SetInvert(1);
    annotation->GetImageProperty()->m_opacity = 70;
    Json::Value object(Json::objectValue);
    element->WriteJson(object, 0);
    // The names come back sorted, so the list is alphabetical. The spelling of the annotation key
    // is part of the project format and must match on writing and reading.
    EXPECT_EQ(object.getMemberNames(),
              (std::vector<std::string>{"_type", "annotationstyle", "annotationtype",
                                        "atrributesAnnotation", "begintimestamp", "blendmode",
                                        "duration", "internalbegintimestamp", "internalduration"}))
        << "no element property arrays";
    EXPECT_EQ(object["_type"].asString(), "BLUR");
    EXPECT_EQ(object["begintimestamp"].asInt(), 45);
    EXPECT_EQ(object["duration"].asInt(), 90);
    EXPECT_EQ(object["internalbegintimestamp"].asInt(), 0);
    EXPECT_EQ(object["internalduration"].asInt(), 0);
    EXPECT_EQ(object["annotationtype"].asUInt(), 6u);
    EXPECT_EQ(object["annotationstyle"].asUInt(), 0u);
    EXPECT_EQ(object["blendmode"].asInt(), 12);
    EXPECT_EQ(object["atrributesAnnotation"]["degree"].asInt(), 40);

    CTAnnotationBasic read(track.get(), &document, Mosaic());
    // The reader starts with internal times that are not zero, so finding zero afterwards shows
    // that they were taken from the object and not just left alone.
    read.SetInPoint(CTimeStamp(3, 0));
    read.SetInternalEnd(CTimeStamp(9, 0));
    read.ReadJson(object, nullptr, nullptr, L"/tmp/p.rfpjx");
    EXPECT_EQ(read.GetBegin(), CTimeStamp(1, 15));
    EXPECT_EQ(read.GetEnd(), CTimeStamp(4, 15));
    EXPECT_EQ(read.GetInPoint(), CTimeStamp());
    EXPECT_EQ(read.GetInternalEnd(), CTimeStamp());
    EXPECT_EQ(read.GetPropertyController()->GetBlendMode(), 12);
    const auto reread = read.GetPropertyController()->GetAnnotationProperty();
    EXPECT_EQ(reread->GetDegree(), 40);
    EXPECT_EQ(reread->GetInvert(), 1);
    // Reading moves the mosaic along with the element; its times are not stale ones from before
    // the read.
    const CLayerProperty& mosaic = *reread->GetMosaicLayer()->GetProperties().at(0);
    EXPECT_EQ(mosaic.GetBegin(), CTimeStamp(1, 15));
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(4, 15));
    Json::Value again(Json::objectValue);
    read.WriteJson(again, 0);
    EXPECT_EQ(again, object);
}

TEST_F(LibraryClipTest, AnAnnotationReadsMissingKeysAsZeroAndIgnoresItsStyle) {
    Json::Value object(Json::objectValue);
    object["begintimestamp"] = 60;
    object["annotationstyle"] = 9;
    CTAnnotationBasic read(track.get(), &document, Mosaic());
    // Set beforehand to show that a missing blend mode is put back to 0 and does not keep the old
    // value.
    read.GetPropertyController()->SetBlendMode(3);
    read.ReadJson(object, nullptr, nullptr, L"/tmp/p.rfpjx");
    EXPECT_EQ(read.GetBegin(), CTimeStamp(2, 0));
    EXPECT_EQ(read.GetEnd(), CTimeStamp(2, 0)) << "no duration: end = begin";
    EXPECT_EQ(read.GetPropertyController()->GetBlendMode(), 0);
    Json::Value written(Json::objectValue);
    read.WriteJson(written, 0);
    // The 9 that was in the input is neither kept nor passed on.
    EXPECT_EQ(written["annotationstyle"].asUInt(), 0u);
}

TEST_F(LibraryClipTest, AnAnnotationCloneCopiesItsAnnotationButNotItsMosaicLayer) {
    auto element = AddAnnotation(CTimeStamp(2, 0), CTimeStamp(6, 0));
    element->SetName(L"blurred");
    CPropertyController& controller = *element->GetPropertyController();
    // Three settings held in different places, the controller, the annotation and its image, so
    // the clone is checked at each level.
    controller.SetBlendMode(5);
    controller.GetAnnotationProperty()->SetDegree(33);
    controller.GetAnnotationProperty()->GetImageProperty()->m_opacity = 20;

    const auto copy = std::dynamic_pointer_cast<CTAnnotationBasic>(element->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetAnnotationItem(), Mosaic());
    EXPECT_EQ(copy->GetName(), CString(L"blurred"));
    EXPECT_EQ(copy->GetBegin(), CTimeStamp(2, 0));
    EXPECT_EQ(copy->GetEnd(), CTimeStamp(6, 0));
    const CPropertyController& copied = *copy->GetPropertyController();
    EXPECT_EQ(copied.GetBlendMode(), 5);
    EXPECT_EQ(copied.GetAnnotationProperty()->GetDegree(), 33);
    EXPECT_EQ(copied.GetAnnotationProperty()->GetImageProperty()->m_opacity, 20);
    // A shared layer would make a trim of one element move the mosaic of the other, so the copy
    // has to have its own.
    EXPECT_NE(copied.GetAnnotationProperty()->GetMosaicLayer(),
              controller.GetAnnotationProperty()->GetMosaicLayer());

    std::vector<std::shared_ptr<CTElement>> split;
    // Cutting 2 to 6 s at 3 s makes a right piece of 3 to 6 s; its mosaic must take that range and
    // not the range of the original.
    element->SplitAt(split, CTimeStamp(3, 0));
    ASSERT_EQ(split.size(), 2u);
    const auto right = std::dynamic_pointer_cast<CTAnnotationBasic>(split[1]);
    const CLayerProperty& mosaic = *right->GetPropertyController()
                                        ->GetAnnotationProperty()
                                        ->GetMosaicLayer()
                                        ->GetProperties()[0];
    EXPECT_EQ(mosaic.GetBegin(), CTimeStamp(3, 0)) << "each piece's mosaic spans the piece";
    EXPECT_EQ(mosaic.GetEnd(), CTimeStamp(6, 0));
}

TEST_F(LibraryClipTest, TheAnnotationTooltipNamesTheItem) {
    auto element = AddAnnotation(CTimeStamp(1, 15), CTimeStamp(6, 15));
    EXPECT_EQ(element->GetTooltipText().ToUtf8(), "Name:        Mosaic\n"
                                                  "Start time:  0:00:01;15\n"
                                                  "Duration:    0:00:05;00\n"
                                                  "Media type:  BLUR");
}

TEST_F(LibraryClipTest, TheDefaultSizeIsAQuarterOfTheCanvas) {
    // The second canvas shows the rounding: 1366 / 4 = 341.5 is cut to 341.
    const struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    } cases[] = {{1920, 1080, 480, 270}, {1366, 768, 341, 192}};
    CTAnnotationBasic element(track.get(), &document, Mosaic());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The settings object is shared, so writing to it is enough. The one element made above
        // gives both sizes because it looks at the canvas when asked.
        const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting();
        ASSERT_TRUE(canvas);
        canvas->width = c.width;
        canvas->height = c.height;
        EXPECT_EQ(element.GetDefaultSize(), std::make_pair(c.expectedWidth, c.expectedHeight));
    }
}

TEST_F(LibraryClipTest, AnAnnotationLaysOutItsPictureWithoutAFileTest) {
    auto element = AddAnnotation(CTimeStamp(2, 0), CTimeStamp(6, 0));
    element->LayoutOnTrack(Row());
    // The theme's mosaic picture is 120 x 68 like the overlay picture: 70 x 40.
    EXPECT_EQ(element->GetThumbnailRect(), CRect(206, 110, 276, 150));
    EXPECT_EQ(element->GetNameRect(), CRect(286, 105, 600, 155));

    // Annotation kinds without a picture start their name at the left edge.
    CAnnotationItem blur(nullptr, nullptr, 0, 4);
    blur.SetCaption(L"Blur");
    CTAnnotationBasic pictureless(track.get(), &document, &blur);
    // The clip starts at 0 and has only an end, so its left edge is x 0 and the name begins at 10.
    pictureless.SetEnd(CTimeStamp(1, 0));
    pictureless.LayoutOnTrack(Row());
    EXPECT_TRUE(pictureless.GetThumbnailRect().IsRectEmpty());
    EXPECT_EQ(pictureless.GetNameRect().left, 10);
}

// --- both: through the track's part of the project file ------------------------------------

TEST_F(LibraryClipTest, ATrackOfBothKindsIsWrittenAndReadBackEqual) {
    // The overlay library of the run holds one item, number 1, with a mask.
    std::ofstream(folder.Path() + "/stars.json")
        << "{\"id\": 1, \"blend_mode\": 3, \"category\": 1, \"caption_key\": "
           "\"IDS_NO_SUCH_KEY\", \"default_caption\": \"Stars\", \"preview_video\": "
           "\"p.mp4\", \"preview_thumbnail\": \"none.png\", \"preview_video_duration\": 75, "
           "\"element_video\": \"stars.mp4\", \"element_video_duration\": 153, "
           "\"mask_video\": \"mask.mp4\"}";
    Touch("stars.mp4");
    Touch("mask.mp4");
    // The items come from the descriptor file in the folder and belong to the global store, which
    // TearDown destroys so that the next test does not find them.
    COverlayLibraryStore::Instance()->LoadDescriptors(CString(folder.Path().c_str()));
    COverlayItem* item = COverlayLibraryStore::Instance()->GetItemById(1);
    ASSERT_NE(item, nullptr);
    AddOverlay(item, CTimeStamp(1, 0), CTimeStamp(4, 10));
    auto annotation = AddAnnotation(CTimeStamp(5, 0), CTimeStamp(9, 0));
    annotation->GetPropertyController()->SetBlendMode(7);
    annotation->GetPropertyController()->GetAnnotationProperty()->SetDegree(22);
    Json::Value written(Json::objectValue);
    // The clips are written through the track, so this also covers the choice of clip class by the
    // stored type on reading.
    track->WriteJson(written, 0);

    // Reading needs the factories, which turn each stored entry into a clip of the right class;
    // for the overlay the item has to be found again in the store by its number.
    InstallElementFactories();
    CTDocument other;
    other.NewDocument();
    auto reread = std::static_pointer_cast<CTTrack>(other.GetChildAt(1));
    reread->ReadJson(written, nullptr, nullptr, L"/tmp/p.rfpjx");
    // The factory is global, so it is taken out before the checks, where a failed assertion could
    // end the test early.
    SetTrackElementFactory(nullptr);

    ASSERT_EQ(reread->GetChildCount(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<CTOverlay>(reread->GetChildAt(0)));
    const auto read = std::dynamic_pointer_cast<CTAnnotationBasic>(reread->GetChildAt(1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPropertyController()->GetAnnotationProperty()->GetDegree(), 22);
    Json::Value again(Json::objectValue);
    reread->WriteJson(again, 0);
    // Only the clip arrays are compared, so other keys of the two tracks have no bearing on the
    // result.
    EXPECT_EQ(again["telements"], written["telements"]);
}

} // namespace
