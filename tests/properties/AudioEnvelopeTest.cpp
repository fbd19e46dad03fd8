// The volume envelope on the track view: mapping, hit tests, drags and the three drawing passes.
#include "PropertyTestSupport.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinUser.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Answers a probe with the length it was given and the presence of sound, without reading the
// file, so an empty file can count as media of 60 seconds.
class EnvelopeProber : public IMediaProber {
public:
    explicit EnvelopeProber(double seconds) : m_seconds(seconds) {}
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = m_seconds;
        out.hasAudio = true;
        return true;
    }

private:
    double m_seconds;
};

// A sound item of the given length over a real (empty) file.
class EnvelopeSound {
public:
    explicit EnvelopeSound(double seconds) {
        // mkstemp writes the unique suffix over the six X's, so the name has to be a writable
        // array and not a pointer to a literal. The call also creates the file; the descriptor is
        // closed at once because the path alone is used from here on.
        char name[] = "/tmp/rf_envelope_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        m_info = std::make_unique<CAudioInfo>(CString(m_path.c_str()));
        // Probing in the constructor means that Get hands out an item whose duration is already
        // set.
        EnvelopeProber prober(seconds);
        m_info->ProbeWith(prober);
    }
    ~EnvelopeSound() { std::remove(m_path.c_str()); }
    // A plain pointer without ownership: this object has to outlive the clips built on it, as it
    // does in PointDragCases, where it is declared before them.
    CMediaInfo* Get() const { return m_info.get(); }

private:
    std::string m_path;
    std::unique_ptr<CAudioInfo> m_info;
};

// A clip with sound on a track; its media runs from in for the clip's length.
class EnvelopeClip : public CTMedia {
public:
    EnvelopeClip(CTContainer* track, CTDocument* document, CMediaInfo* info, CTimeStamp begin,
                 CTimeStamp end, CTimeStamp in)
        : CTMedia(track, document, info) {
        m_begin = begin;
        m_end = end;
        m_inPoint = in;
        // The media range is as long as the range on the track, which means normal speed. A clip
        // from 0 s to 10 s with an in point of 1 s uses the media from 1 s to 11 s.
        m_internalEnd = in.Plus(end.Minus(begin));
        // While the CTMedia constructor runs, a virtual call to HasAudio cannot reach the override
        // below. Building the controller in this body makes the override count. Audio relies on
        // the controller holding an audio property, as it dereferences it without a check.
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasAudio() const override { return 1; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    CAudioProperty& Audio() const { return *Controller().m_audioProperty; }
};

// A track view 2000 by 400 pixels showing the document from its start.
class FixedView : public RecordingTrackView {
public:
    FixedView() {
        client = CRect(0, 0, 2000, 400);
        view = CRect(0, 0, 2000, 400);
    }
};

// Zoom level 3 (100 pixels a second); every clip lies on a track row whose body is 100 pixels
// high, from y 2 to 102 in document coordinates.
class AudioEnvelopeTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        rf::mfc::test::EnsureApplication();
        // The command history is one shared instance, so undo steps left by an earlier test would
        // spoil the counts checked later. It is emptied before the document is made and again in
        // TearDown, while the document and its clips still exist.
        CCommandHistory::Destroy();
        document.NewDocument();
        // NewDocument supplies the track used here as the child at index 1. The ASSERT below keeps
        // a test body from running with a null track.
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        ASSERT_TRUE(track);
    }
    void TearDown() override {
        CCommandHistory::Destroy();
        PropertyTest::TearDown();
    }

    // Puts a selected clip on the track, ready for hit tests. The track holds the shared pointer,
    // so the returned reference is good as long as the clip stays there. Without media info the
    // length of the clip's media is not known.
    EnvelopeClip& AddClip(CTimeStamp begin, CTimeStamp end, CTimeStamp in = CTimeStamp(),
                          CMediaInfo* info = nullptr) {
        auto clip = std::make_shared<EnvelopeClip>(track.get(), &document, info, begin, end, in);
        track->AddChild(clip);
        clip->LayoutOnTrack(RECT{0, 0, 100000, 104});
        clip->SetSelected(1);
        // Points answer hit tests just while envelope editing is on. The layout call that follows
        // gives the default point its pixel position.
        clip->Audio().SetEnvelopeEditing(1);
        clip->Audio().LayoutControlPoints();
        return *clip;
    }
    // The last argument of MakeControlPoint is 0, so time and level are taken as given. The
    // returned pointer is the object in the envelope itself, so a test can follow its time, level
    // and position through a drag.
    static std::shared_ptr<CAudioControlPoint> Add(CAudioProperty& audio, CTimeStamp t,
                                                   int percent) {
        auto point = audio.MakeControlPoint(t, percent, 0, 0);
        audio.AddControlPoint(point);
        return point;
    }
    // The document point at an offset from the body's top-left corner.
    static POINT At(const CTElement& clip, int x, int y) {
        // The body starts at y 2, so the offset (300, 70) on a clip that begins at 0 s becomes the
        // document point (300, 72).
        const CRect body = clip.GetBodyRect();
        return POINT{body.left + x, body.top + y};
    }

    FixedView view; // outlives the document that may show in it
    CTDocument document;
    std::shared_ptr<CTTrack> track;
};

// The scale has two straight parts: 0 to 100 % take the lower 60 % of the body and 100 to 500 %
// the upper 40 %. In a body of 100 pixels, 50 % lies at 100 - 30 = 70 and 300 % at 40 - 20 = 20.
// Levels beyond 0 or 500 are held at the ends, so 600 gives 0 and -20 gives 100. Both directions
// count from the body's top, not from the document's.
TEST_F(AudioEnvelopeTest, PercentsAndHeightsMapBothWays) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    ASSERT_EQ(clip.GetBodyRect().Height(), 100);
    struct Case {
        int percent, y;
    } const heights[] = {{500, 0}, {300, 20}, {100, 40},  {50, 70},
                         {0, 100}, {600, 0},  {-20, 100}, {180, 32}};
    for (const auto& c : heights)
        EXPECT_EQ(EnvelopeYFromPercent(clip.GetBodyRect(), c.percent), c.y) << c.percent;
    // The position scales with the height: 50 % lies seven tenths of the way down, which is 35 in
    // a body of 50.
    EXPECT_EQ(EnvelopeYFromPercent(RECT{0, 0, 10, 50}, 50), 35);

    struct Back {
        int y, percent;
    } const percents[] = {{0, 500}, {20, 300}, {32, 180}, {40, 100}, {70, 50}, {100, 0}};
    for (const auto& c : percents)
        EXPECT_EQ(clip.Audio().PercentFromY(c.y), c.percent) << c.y;
}

// x comes from the media time, put through the speed factor and then the zoom. At level 40 a
// second takes 100 pixels and at level 48 it takes 300, so a point at 2 s lies at 200 or at 600.
// With factor 2 the same media time is shown at 1 s, so x is 100.
TEST_F(AudioEnvelopeTest, LayoutFollowsZoomInPointAndSpeed) {
    struct Case {
        const char* name;
        int zoomLevel;
        double speed; // 0: no clip-speed property
        int percent;
        int x, y;
    } const cases[] = {
        {"plain", 40, 0, 150, 200, 35},
        {"another zoom", 48, 0, 100, 600, 40},
        {"speed factor 2", 40, 2.0, 0, 100, 93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTimeline::GetInstance().SetZoomLevel(c.zoomLevel);
        EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
        if (c.speed > 0) {
            auto speed = std::make_shared<CClipSpeedProperty>(&clip.Controller());
            speed->SetRange(Sec(0), Sec(10));
            speed->m_speedFactor = c.speed;
            clip.Controller().AddLayerProperty(speed, -1);
        }
        auto point = Add(clip.Audio(), Sec(2), c.percent);
        clip.Controller().LayoutAudioEnvelope();
        const CTimeStamp shown = c.speed > 0 ? Sec(1) : Sec(2);
        EXPECT_EQ(point->x, CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(shown));
        EXPECT_EQ(point->x, c.x);
        EXPECT_EQ(point->y, c.y);
        EXPECT_EQ(clip.Controller().m_waveformRescalePending, 0);
    }
}

// LayoutAudioEnvelope does two jobs: it places the control points, and it scales the waveform
// heights if m_waveformRescalePending is set, which it then puts back to 0. The single column has
// a peak 80 high in a strip of 100. At 100 % its top is at 100 - 80 = 20; at 50 % the peak shrinks
// to 40 and its top moves to 60.
TEST_F(AudioEnvelopeTest, RelayoutRescalesTheWaveformOnlyWhenAsked) {
    document.SetView(&view);
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    const std::vector<POINT> column{{300, 80}};
    audio.SetScreenPoints(column, column, 400, 100);
    audio.UpdateLinePoints(audio.GetPixelsPerPercent());
    ASSERT_EQ(audio.GetPolygonPoints().at(1).y, 20) << "a peak of 80 at 100 %";
    // Writing the level into the point moves nothing by itself; y follows at the next layout. The
    // flag is then set by hand, so that the first layout runs without a rescale whatever the setup
    // left in it.
    audio.GetPoints().front()->percent = 50;
    clip.Controller().m_waveformRescalePending = 0;
    clip.Controller().LayoutAudioEnvelope();
    EXPECT_EQ(audio.GetPoints().front()->y, 70) << "the points are laid out in any case";
    EXPECT_EQ(audio.GetPolygonPoints().at(1).y, 20) << "the heights wait for a rescale";
    clip.Controller().m_waveformRescalePending = 1;
    clip.Controller().LayoutAudioEnvelope();
    EXPECT_EQ(audio.GetPolygonPoints().at(1).y, 60);
    EXPECT_EQ(clip.Controller().m_waveformRescalePending, 0);
}

// The line is straight in pixels, not in percent. Between 0 % at x 200 (y 100) and 500 % at x 400
// (y 0) the middle is y 50; halfway in percent would be 250 %, which lies at y 25. After the last
// point its level runs on, so x 900 still gives 0.
TEST_F(AudioEnvelopeTest, LineHeightAlongTheEnvelope) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    const CRect body = clip.GetBodyRect();
    EXPECT_EQ(audio.EnvelopeYAtX(body, 500), 40) << "one point holds everywhere";
    Add(audio, Sec(2), 0);
    Add(audio, Sec(4), 500);
    struct Case {
        int x, y;
    } const cases[] = {{0, 40}, {100, 70}, {200, 100}, {300, 50}, {400, 0}, {900, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(audio.EnvelopeYAtX(body, c.x), c.y) << c.x;
}

TEST_F(AudioEnvelopeTest, TwoPointsOnOnePixelColumnGiveTheLaterLevel) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    // A tenth of a frame after the default point: the same pixel column.
    Add(audio, CTimeStamp(0, 0, 100), 0);
    Add(audio, Sec(2), 100);
    ASSERT_EQ(audio.GetPoints()[0]->x, audio.GetPoints()[1]->x);
    // The segment between the two points has no width and thus no slope to work with, so the later
    // point's y of 100 is taken. The next segment starts from there: halfway to y 40 at x 200 is
    // 70.
    EXPECT_EQ(audio.EnvelopeYAtX(clip.GetBodyRect(), 0), 100);
    EXPECT_EQ(audio.EnvelopeYAtX(clip.GetBodyRect(), 100), 70);
}

// A point answers in a square of 10 by 10 pixels, from 5 left of and above its centre to 4 right
// of and below it. The in point of 1 s takes 100 pixels off the media position, so the hit test
// has to allow for it.
TEST_F(AudioEnvelopeTest, ControlPointHitSquares) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10), Sec(1));
    CAudioProperty& audio = clip.Audio();
    auto point = Add(audio, Sec(3), 100); // media pixel 300, shown at 200 past the body's left
    struct Case {
        int dx, dy;
        bool hit;
    } const cases[] = {{0, 0, true},  {-5, -5, true}, {4, 4, true},
                       {5, 0, false}, {0, 5, false},  {-6, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(audio.HitTestControlPoint(At(clip, 200 + c.dx, 40 + c.dy)) == point, c.hit)
            << c.dx << "," << c.dy;
    // A hit needs both envelope editing and the sound to be on. Each is turned off alone here and
    // back on before the next check.
    audio.SetEnvelopeEditing(0);
    EXPECT_FALSE(audio.HitTestControlPoint(At(clip, 200, 40)));
    audio.SetEnvelopeEditing(1);
    audio.SetSoundOn(0);
    EXPECT_FALSE(audio.HitTestControlPoint(At(clip, 200, 40)));
    audio.SetSoundOn(1);
    // Outside the body rectangle (its bottom edge excluded) nothing is hit.
    Add(audio, Sec(5), 0);
    // At 0 % the centre lies at y 100, one row below the last row of the body, so just the upper
    // part of the square can be hit. y 99 is in the square and in the body; y 100 is in the square
    // alone.
    EXPECT_TRUE(audio.HitTestControlPoint(At(clip, 400, 99)));
    EXPECT_FALSE(audio.HitTestControlPoint(At(clip, 400, 100)));
}

// The line is hit up to 5 pixels above or below its height at that x, both limits included: around
// y 40, 35 and 45 count, while 34 and 46 do not. Unlike a point, the line can be grabbed outside
// the body: at x 600 it runs at y 100, and y 105 still counts.
TEST_F(AudioEnvelopeTest, LineHitBandAndSegment) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    auto middle = Add(audio, Sec(2), 100);
    auto last = Add(audio, Sec(4), 0);
    struct Case {
        int x, y;
        bool hit;
    } const cases[] = {{100, 35, true},  {100, 34, false}, {100, 45, true},
                       {100, 46, false}, {300, 70, true},  {600, 105, true}};
    for (const auto& c : cases)
        EXPECT_EQ(audio.HitTestEnvelopeLine(At(clip, c.x, c.y), false), c.hit) << c.x << "," << c.y;

    // With true as the second argument, a hit also fills the record a line drag works from: the
    // points at both ends of the segment, their levels and the time under the pointer. x 300 lies
    // between the points at 200 and 400, so these two are the ends.
    ASSERT_TRUE(audio.HitTestEnvelopeLine(At(clip, 300, 70), true));
    const LineDragState& inside = audio.GetLineDragState();
    EXPECT_EQ(inside.left, middle);
    EXPECT_EQ(inside.right, last);
    EXPECT_EQ(inside.initialLeftPercent, 100);
    EXPECT_EQ(Show(inside.grabTime), Show(Sec(3)));

    ASSERT_TRUE(audio.HitTestEnvelopeLine(At(clip, 600, 100), true));
    EXPECT_EQ(audio.GetLineDragState().left, last);
    EXPECT_FALSE(audio.GetLineDragState().right) << "after the last point";
    EXPECT_EQ(audio.GetLineDragState().initialRightPercent, 0);

    EXPECT_FALSE(audio.HitTestEnvelopeLine(At(clip, 600, 50), true));
    EXPECT_FALSE(audio.GetLineDragState().left) << "a miss clears the record";
}

// One press, one move and the release of a point drag, with the keys held throughout.
struct PointDragCase {
    const char* name;
    int grabbed; // index in the envelope
    unsigned keys;
    POINT to; // from the body's top-left corner
    // From here on the fields hold what the point must show after the move: the time within its
    // bounds, the level after any locking, and the offset in the body that belongs to this level.
    CTimeStamp time;
    int percent;
    int y;
};

// A drag takes the time from x and the level from y, then applies the limits. A point stays at
// least one frame after its predecessor: x 100 asks for 1 s, but the point at 2 s holds it at 2 s
// 1 frame. It also stays one frame short of the clip's end, so x 1500 gives 9 s 29 frames. The
// default point takes the new level and keeps its time of 0 s. Shift or Ctrl switches off the
// locking onto 100 %.
TEST_F(AudioEnvelopeTest, PointDragCases) {
    // The media is longer than the clip, so the end bound in these cases is the clip's 10 s and
    // not the end of the file.
    EnvelopeSound media(60.0);
    const PointDragCase cases[] = {
        {"180 % locks onto 100 %", 1, 0, {300, 32}, Sec(3), 100, 40},
        {"Shift keeps 180 %", 1, MK_SHIFT, {300, 32}, Sec(3), 180, 32},
        {"Ctrl keeps 180 %", 1, MK_CONTROL, {300, 32}, Sec(3), 180, 32},
        {"the first point keeps its time", 0, 0, {500, 70}, Sec(0), 50, 70},
        {"not before its predecessor", 2, 0, {100, 100}, Sec(2, 1), 0, 100},
        {"not past the clip's end", 2, 0, {1500, 0}, Sec(9, 29), 500, 0},
        {"above and below the body are clamped", 1, MK_SHIFT, {300, -40}, Sec(3), 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeClip& clip = AddClip(Sec(0), Sec(10), Sec(0), media.Get());
        CAudioProperty& audio = clip.Audio();
        Add(audio, Sec(2), 100);
        Add(audio, Sec(4), 100);
        const auto point = audio.GetPoints()[static_cast<size_t>(c.grabbed)];
        // The press goes to the point's own position. Its x is a media pixel, which equals the
        // offset in the body because the in point is 0.
        ASSERT_TRUE(audio.BeginPointDrag(c.keys, At(clip, point->x, point->y)));
        EXPECT_EQ(audio.GetPointDragState().point, point);
        EXPECT_EQ(audio.IsPointDragInProgress(), 1);
        ASSERT_TRUE(audio.DragPoint(c.keys, At(clip, c.to.x, c.to.y)));
        EXPECT_EQ(Show(point->time), Show(c.time));
        EXPECT_EQ(point->percent, c.percent);
        EXPECT_EQ(point->y, c.y);
        EXPECT_EQ(point->x, CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(c.time));
        // The gain is read before the button is released, so a move has to reach GetGainAt at once
        // and not at the end of the drag.
        EXPECT_FLOAT_EQ(audio.GetGainAt(c.time), c.percent / 100.0f) << "the engine hears it";
        EXPECT_TRUE(audio.EndDrag(c.keys));
        EXPECT_FALSE(audio.GetPointDragState().point);
        EXPECT_EQ(audio.IsPointDragInProgress(), 0);
        // Empties the track so that the next clip is child 0 again. AddClip keeps no pointer of
        // its own, so clip and audio must not be used after this.
        track->RemoveChild(track->GetChildAt(0));
    }
}

TEST_F(AudioEnvelopeTest, PointDragLandsMidPixelWhenPixelsSpanFrames) {
    // 30 frames in 8 pixels: a pixel spans about 4 frames, so 2 are added.
    CTimeline::GetInstance().SetZoomLevel(21);
    EnvelopeClip& clip = AddClip(Sec(0), Sec(60));
    CAudioProperty& audio = clip.Audio();
    auto point = Add(audio, Sec(2), 100);
    Add(audio, Sec(50), 100);
    ASSERT_TRUE(audio.BeginPointDrag(0, At(clip, point->x, point->y)));
    ASSERT_TRUE(audio.DragPoint(0, At(clip, 100, 40)));
    EXPECT_EQ(Show(point->time), Show(Sec(12, 17))) << "100 pixels are 12 s 15 frames";
    EXPECT_EQ(point->x, 101) << "12 s 17 frames are 100.5 pixels, rounded";
    // Held at the end bound, the time is not moved further.
    ASSERT_TRUE(audio.DragPoint(0, At(clip, 400, 40)));
    // x 400 is exactly 50 s, where the next point lies, so the bound puts the time one frame
    // before it. Adding the 2 frames after that would carry the point to 50 s 1 frame, past its
    // neighbour.
    EXPECT_EQ(Show(point->time), Show(Sec(49, 29)));
}

// No media info is passed, so there is no file length to limit the drag. x 2000 asks for 20 s, and
// the point stops one frame before the clip's 10 s.
TEST_F(AudioEnvelopeTest, PointDragWithoutKnownMediaLengthStopsAtTheClipEnd) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    auto point = Add(clip.Audio(), Sec(4), 100);
    ASSERT_TRUE(clip.Audio().BeginPointDrag(0, At(clip, point->x, point->y)));
    ASSERT_TRUE(clip.Audio().DragPoint(0, At(clip, 2000, 40)));
    EXPECT_EQ(Show(point->time), Show(Sec(9, 29)));
}

// A line grabbed at grabX on the line and moved to the pointer's y.
struct LineDragCase {
    const char* name;
    std::vector<int> percents; // of the points at 0, 2 and 4 s
    int grabX;
    unsigned keys;
    int toY;
    std::vector<int> expected;
    // 1 if the drag changes a level: EndDrag then returns true and the history gains a step. With
    // 0 neither happens.
    int moved;
};

// Both ends of the grabbed segment change by the same percentage, cut to what the end nearer its
// limit can take. With 60 % and 20 % the line stands at 40 % at x 300, and a drag to 0 % asks for
// -40. The right end can lose just 20, so the ends become 40 and 0. Likewise 450 and 300 rise by
// 50, to 500 and 350. The point at 0 s is outside the segment and keeps its level.
TEST_F(AudioEnvelopeTest, LineDragCases) {
    const LineDragCase cases[] = {
        {"both ends follow the pointer", {100, 100, 100}, 300, MK_SHIFT, 70, {100, 50, 50}, 1},
        {"80..200 % locks onto 100 %", {100, 50, 50}, 300, 0, 32, {100, 100, 100}, 1},
        {"already at 500 % and moving up", {100, 500, 300}, 300, 0, 0, {100, 500, 300}, 0},
        {"the right end stops at 0 %", {100, 60, 20}, 300, 0, 100, {100, 40, 0}, 1},
        {"the left end stops at 500 %", {100, 450, 300}, 300, 0, 0, {100, 500, 350}, 1},
        {"after the last point only it moves",
         {100, 100, 100},
         600,
         MK_CONTROL,
         20,
         {100, 100, 300},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
        CAudioProperty& audio = clip.Audio();
        audio.GetPoints().front()->percent = c.percents[0];
        Add(audio, Sec(2), c.percents[1]);
        Add(audio, Sec(4), c.percents[2]);
        // Selected beforehand, so that grabbing the line has something to clear.
        audio.GetPoints()[1]->selected = 1;
        // The height depends on the levels of the case, so it is asked for. With 60 % and 20 % at
        // the ends, y 64 and 88, the line at x 300 is grabbed at 76.
        const int grabY = audio.EnvelopeYAtX(clip.GetBodyRect(), c.grabX);
        ASSERT_TRUE(audio.BeginLineDrag(At(clip, c.grabX, grabY)));
        EXPECT_EQ(audio.GetPoints()[1]->selected, 0) << "grabbing the line clears the selection";
        ASSERT_TRUE(audio.DragLine(c.keys, At(clip, c.grabX, c.toY)));
        std::vector<int> percents;
        for (const auto& p : audio.GetPoints())
            percents.push_back(p->percent);
        EXPECT_EQ(percents, c.expected);
        EXPECT_EQ(audio.GetPoints()[2]->y, EnvelopeYFromPercent(clip.GetBodyRect(), c.expected[2]))
            << "laid out again";
        // A line that was pressed but did not change ends with false, whereas a click on a point
        // ends with true even without a move.
        EXPECT_EQ(audio.EndDrag(c.keys), c.moved == 1);
        EXPECT_FALSE(audio.GetLineDragState().left);
        EXPECT_EQ(CCommandHistory::Instance().GetUndoList().size(), static_cast<size_t>(c.moved))
            << "a line that moved is one undo step";
        // Emptied while the clip is still on the track, and so that the next case counts its undo
        // steps from zero.
        CCommandHistory::Destroy();
        track->RemoveChild(track->GetChildAt(0));
    }
}

// The steps build on each other, each starting from the selection the one before it left. With
// Shift or Ctrl the other point keeps its state: with a selected alone, Shift on b gives 1 and 1,
// and Ctrl on a then gives 0 and 1. A plain click leaves the clicked point as the sole selection.
TEST_F(AudioEnvelopeTest, ClicksSelectAndModifierClicksToggle) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    auto a = Add(audio, Sec(2), 100);
    auto b = Add(audio, Sec(4), 100);
    // A click is a press and a release at the same spot with no move between them. It changes the
    // selection but adds nothing to the undo list.
    const auto click = [&](const std::shared_ptr<CAudioControlPoint>& p, unsigned keys) {
        EXPECT_TRUE(audio.BeginPointDrag(keys, At(clip, p->x, p->y)));
        EXPECT_TRUE(audio.EndDrag(keys)) << "a press on a point ends as an envelope drag";
    };
    struct Step {
        const char* name;
        std::shared_ptr<CAudioControlPoint> point;
        unsigned keys;
        int aSelected, bSelected;
    } const steps[] = {
        {"plain click selects alone", a, 0, 1, 0},
        {"Shift click adds", b, MK_SHIFT, 1, 1},
        {"Ctrl click on a selected point deselects it", a, MK_CONTROL, 0, 1},
        {"plain click on a selected point keeps it alone", b, 0, 0, 1},
        {"Ctrl click on an unselected point selects it", a, MK_CONTROL, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        click(s.point, s.keys);
        EXPECT_EQ(a->selected, s.aSelected);
        EXPECT_EQ(b->selected, s.bSelected);
    }
    EXPECT_TRUE(CCommandHistory::Instance().GetUndoList().empty()) << "nothing moved";
    // A press beside the points grabs nothing and its release is not an envelope drag.
    EXPECT_FALSE(audio.BeginPointDrag(0, At(clip, 700, 90)));
    // The press failed, so no drag is open, and the release and both kinds of move have to report
    // false.
    EXPECT_FALSE(audio.EndDrag(0));
    EXPECT_FALSE(audio.DragPoint(0, At(clip, 700, 90)));
    EXPECT_FALSE(audio.DragLine(0, At(clip, 700, 90)));
}

// The engine reads the gain on its own thread while the pointer drags a point and the line.
TEST_F(AudioEnvelopeTest, GainStaysConsistentDuringDrags) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    auto point = Add(audio, Sec(4), 100);
    Add(audio, Sec(8), 100);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // The reader touches the envelope through GetGainAt alone. It counts bad values in an atomic,
    // which the main thread checks after the join.
    std::thread engine([&] {
        while (!stop.load()) {
            // Every envelope of the drags stays within 0..500 % everywhere.
            const float gain = audio.GetGainAt(Sec(3));
            if (gain < 0.0f || gain > 5.0f)
                bad.fetch_add(1);
        }
    });
    // Each round moves the point between 3 s and just under 5 s and then the line behind the last
    // point, so both kinds of drag run against the reader. Shift keeps the levels from locking
    // onto 100 %, so they spread over the range.
    for (int i = 0; i < 300; ++i) {
        // The row at y 100 is outside the body and would miss. y 98 is inside it and still in the
        // square of a point centred at 100, which begins at 95.
        ASSERT_TRUE(audio.BeginPointDrag(0, At(clip, point->x, point->y > 99 ? 98 : point->y)));
        ASSERT_TRUE(audio.DragPoint(MK_SHIFT, At(clip, 300 + i % 200, i % 100)));
        audio.EndDrag(MK_SHIFT);
        // x 900 is behind the last point at 800, so this drag changes the level of that point
        // alone.
        ASSERT_TRUE(
            audio.BeginLineDrag(At(clip, 900, audio.EnvelopeYAtX(clip.GetBodyRect(), 900))));
        ASSERT_TRUE(audio.DragLine(MK_SHIFT, At(clip, 900, (i * 7) % 100)));
        audio.EndDrag(MK_SHIFT);
    }
    stop.store(true);
    engine.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoList().size(), 200u) << "the history's limit";
}

// Offscreen renders: a 1100 x 200 white surface; the body at 0..1000 x 48..148 below the ruler.
class AudioEnvelopeRenderTest : public AudioEnvelopeTest {
protected:
    void SetUp() override {
        AudioEnvelopeTest::SetUp();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1100, 200);
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 1100, 200, kPaper);
    }
    void TearDown() override {
        // bitmap is declared after dc and is therefore destroyed first. It must not be selected in
        // the dc by then, so the old bitmap goes back here.
        dc.SelectObject(previous);
        AudioEnvelopeTest::TearDown();
    }
    COLORREF Pixel(int x, int y) const { return dc.GetPixel(x, y); }
    // The colour at alpha 50 over the paper.
    static COLORREF OverPaper(COLORREF colour, int alpha) {
        // A blend in whole numbers; the 127 added before the division rounds to the nearest value.
        // A channel of 0 at alpha 50 gives (0 + 255 * 205 + 127) / 255 = 205.
        const auto mix = [&](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
        return RGB(mix(GetRValue(colour)), mix(GetGValue(colour)), mix(GetBValue(colour)));
    }
    static bool Near(COLORREF a, COLORREF b, int tolerance = 3) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
               std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
               std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
    }

    static constexpr COLORREF kPaper = RGB(255, 255, 255);
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

// The line runs through (0, 88), (200, 118) and (500, 68) and then level to the right edge. At x
// 60 it is at y 97, so 130 lies in the filled area and 70 above it; at x 400 it is near 85, so 120
// lies in the area. The probes keep their distance from edges, where colours may mix.
TEST_F(AudioEnvelopeRenderTest, AreaLineAndPointsAtInteriorProbes) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    CAudioProperty& audio = clip.Audio();
    Add(audio, Sec(2), 50);
    auto selected = Add(audio, Sec(5), 300);
    selected->selected = 1;
    clip.Controller().DrawAudioEnvelope(dc, POINT{0, 0});

    // If the environment variable names a path, the surface is also written there as a binary PPM,
    // three bytes a pixel from the top row down. The checks do not depend on it.
    if (const char* dump = std::getenv("RF_ENVELOPE_DUMP")) {
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fprintf(f, "P6 1100 200 255\n");
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 1100; ++x) {
                    const COLORREF c = Pixel(x, y);
                    const unsigned char rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
                    std::fwrite(rgb, 1, 3, f);
                }
            std::fclose(f);
        }
    }

    // The body 48..148: 100 % at 88, 50 % at 118, 300 % at 68.
    const COLORREF area = OverPaper(CUITheme::GetColor107(), 50);
    struct Probe {
        const char* name;
        int x, y;
        COLORREF expected;
    } const probes[] = {
        {"area under the first segment", 60, 130, area},
        {"paper above the first segment", 60, 70, kPaper},
        {"area under the rising segment", 400, 120, area},
        {"area after the last point", 800, 100, area},
        {"paper above the last level", 800, 60, kPaper},
        {"nothing below the body", 500, 150, kPaper},
        {"nothing right of the body", 1050, 100, kPaper},
        {"line after the last point", 800, 68, CUITheme::GetColor108()},
        {"unselected point's centre", 200, 118, CUITheme::GetColor108()},
        {"selected point's centre", 500, 68, CUITheme::GetColor108()},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(Near(Pixel(p.x, p.y), p.expected, 6))
            << p.name << ": " << std::hex << Pixel(p.x, p.y) << " not " << p.expected;

    // The rings, 5 pixels left of each centre: slot 110 marks the selected point, 109 the other.
    EXPECT_TRUE(Near(Pixel(195, 118), CUITheme::GetColor109(), 4)) << std::hex << Pixel(195, 118);
    EXPECT_TRUE(Near(Pixel(495, 68), CUITheme::GetColor110(), 24)) << std::hex << Pixel(495, 68);
    EXPECT_TRUE(Near(Pixel(500, 62), kPaper, 0)) << "the selected point's top edge";
}

// Each probe lies where something would show with the sound on: in the area, on the 100 % line at
// y 88, and on the default point at the left edge.
TEST_F(AudioEnvelopeRenderTest, NothingIsDrawnWhileTheSoundIsOff) {
    EnvelopeClip& clip = AddClip(Sec(0), Sec(10));
    clip.Audio().SetSoundOn(0);
    clip.Controller().DrawAudioEnvelope(dc, POINT{0, 0});
    for (const POINT p : {POINT{60, 130}, POINT{500, 88}, POINT{0, 88}})
        EXPECT_EQ(Pixel(p.x, p.y), kPaper);
    // The paint origin moves everything: the area now starts 40 pixels higher.
    clip.Audio().SetSoundOn(1);
    // The origin is subtracted, so the body moves from 48..148 to 8..108 and the 100 % line from
    // 88 to 48. y 100 is then in the area, while y 120, which an origin of 0 would fill, is paper.
    clip.Controller().DrawAudioEnvelope(dc, POINT{0, 40});
    EXPECT_TRUE(Near(Pixel(500, 100), OverPaper(CUITheme::GetColor107(), 50), 6));
    EXPECT_EQ(Pixel(500, 120), kPaper);
}

} // namespace
