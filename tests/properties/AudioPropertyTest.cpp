/*
 * Checks the volume envelope as data, without drawing: the level it gives at a time, how points
 * are added, taken and shifted, what fades and freeze frames do to it, and how it is saved and
 * copied. Tests edit a property through its public calls and hand the result to ExpectEnvelope,
 * which compares the whole list in time order. A new envelope holds a default point at 0 s, so
 * lists start with it. A bare property is enough for plain points; fades and interactive points
 * work on a property whose controller belongs to a clip, because they depend on the clip's range.
 */
#include "properties/AudioProperty.h"

#include "PropertyTestSupport.h"
#include "document/MediaInfo.h"
#include "document/TMedia.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"

#include <atomic>
#include <cstdio>
#include <json/value.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Expected {
    CTimeStamp time;
    int percent;
    int isDefault;
};

void ExpectEnvelope(const CAudioProperty& property, const std::vector<Expected>& expected) {
    const auto& points = property.GetPoints();
    // ASSERT leaves this helper when the counts differ, so the loop cannot index past the end of
    // points. The calling test itself goes on.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Show(points[i]->time), Show(expected[i].time));
        EXPECT_EQ(points[i]->percent, expected[i].percent);
        EXPECT_EQ(points[i]->isDefault, expected[i].isDefault);
    }
}

// Reports the given length and the presence of sound without opening the file, which lets
// ProbedAudio make media of a known duration.
class FixedLengthProber : public IMediaProber {
public:
    explicit FixedLengthProber(double seconds) : m_seconds(seconds) {}
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = m_seconds;
        out.hasAudio = true;
        return true;
    }

private:
    double m_seconds;
};

// A clip of a media file with a chosen range inside it.
class TestMediaClip : public CTMedia {
public:
    // The media range is given apart from the range on the track, so a clip can be slowed: 0 to 4
    // s on the track over 0 to 2 s of media. The clip stands alone, with no track or document
    // behind it.
    TestMediaClip(CMediaInfo* info, CTimeStamp begin, CTimeStamp end, CTimeStamp in,
                  CTimeStamp internalEnd)
        : CTMedia(nullptr, nullptr, info) {
        m_begin = begin;
        m_end = end;
        m_inPoint = in;
        m_internalEnd = internalEnd;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    CPropertyController& Controller() const { return *GetPropertyController(); }
};

// A media item of the given length over a real (empty) file.
class ProbedAudio {
public:
    explicit ProbedAudio(double seconds) {
        // mkstemp overwrites the X's in place, which needs a writable array, and creates the file
        // that the destructor removes.
        char name[] = "/tmp/rf_audio_prop_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        m_info = std::make_unique<CAudioInfo>(CString(m_path.c_str()));
        FixedLengthProber prober(seconds);
        m_info->ProbeWith(prober);
    }
    ~ProbedAudio() { std::remove(m_path.c_str()); }
    CMediaInfo* Get() const { return m_info.get(); }

private:
    std::string m_path;
    std::unique_ptr<CAudioInfo> m_info;
};

class AudioPropertyTest : public PropertyTest {};

TEST_F(AudioPropertyTest, NewEnvelopeHasOnlyTheDefaultPoint) {
    CAudioProperty property;
    EXPECT_EQ(property.GetType(), 35);
    EXPECT_TRUE(property.GetName().IsEmpty());
    EXPECT_EQ(property.IsSoundOn(), 1);
    EXPECT_EQ(property.IsEnvelopeEditing(), 0);
    ExpectEnvelope(property, {{Sec(0), 100, 1}});
    for (const CTimeStamp t : {Sec(0), Sec(1, 15), Sec(3600), CTimeStamp(2, 12, 0, 25)})
        EXPECT_EQ(property.GetValueAt(t), 100) << Show(t);
    EXPECT_EQ(property.GetPoints().front()->owner, &property);
}

TEST_F(AudioPropertyTest, FactoryMakesTheAudioProperty) {
    TestElement clip(7, Sec(0), Sec(10));
    const auto made = CPropertyController::CreateProperty(&clip.Controller(), 35, -1);
    ASSERT_NE(std::dynamic_pointer_cast<CAudioProperty>(made), nullptr);
    EXPECT_EQ(made->GetType(), 35);
}

// Between two points the level runs in a straight line over time: from 100 at 0 s to 0 at 2 s it
// is 75 after 15 frames and 50 after 1 s. Before the first point there is no level, and -1 says
// so.
TEST_F(AudioPropertyTest, ValuesBetweenAndAroundPoints) {
    CAudioProperty property;
    property.AddControlPoint(property.MakeControlPoint(Sec(2), 0, 0, 0));
    struct Case {
        CTimeStamp t;
        int percent;
    } const cases[] = {
        {Sec(0), 100},
        {Sec(1), 50},
        {Sec(0, 15), 75},
        {Sec(2), 0},
        {Sec(3), 0},                   // the last value holds
        {CTimeStamp(1, 0, 0, 25), 50}, // another rate, same instant
        {CTimeStamp(-1, 0), -1},       // before the first point
    };
    for (const auto& c : cases)
        EXPECT_EQ(property.GetValueAt(c.t), c.percent) << Show(c.t);
}

// 60 frames are 2 s, so this envelope has no level before that time. GetValueAt reports this as
// -1, while GetGainAt turns it into 1.0, and the sound plays unchanged there.
TEST_F(AudioPropertyTest, LaterFirstPointGivesNoValueBefore) {
    CAudioProperty property;
    Json::Value array(Json::arrayValue);
    Json::Value item(Json::objectValue);
    item["timestamp"] = 60;
    item["percent"] = 80;
    item["default"] = 1;
    array.append(item);
    property.Load(array);
    EXPECT_EQ(property.GetValueAt(Sec(1)), -1);
    EXPECT_EQ(property.GetValueAt(Sec(2)), 80);
    EXPECT_FLOAT_EQ(property.GetGainAt(Sec(1)), 1.0f) << "no negative gain";
    EXPECT_FLOAT_EQ(property.GetGainAt(Sec(5)), 0.8f);
}

TEST_F(AudioPropertyTest, SameInstantAtTwoRatesIsOnePointAndNeverDivides) {
    CAudioProperty property;
    property.AddControlPoint(property.MakeControlPoint(Sec(1), 50, 0, 0));
    // Times are compared as instants, so 1 s at 25 frames a second is taken by the point made for
    // 1 s at 30.
    EXPECT_FALSE(property.IsTimeFree(CTimeStamp(1, 0, 0, 25)));
    EXPECT_TRUE(property.IsTimeFree(Sec(1, 1)));
    // Two points at one instant, as a changed project could hold: the later wins.
    AudioControlPointList both{property.MakeControlPoint(CTimeStamp(2, 0, 0, 25), 300, 0, 0),
                               property.MakeControlPoint(Sec(2), 400, 0, 0)};
    // AddControlPoints keeps both points although they share an instant. The segment before them
    // runs to the first, so 1 s 15 frames is halfway from 50 to 300. From 2 s on the second point
    // counts, with 400. The pair itself spans no time, so a division by its length has to be
    // avoided.
    property.AddControlPoints(both);
    EXPECT_EQ(property.GetValueAt(Sec(2)), 400);
    EXPECT_EQ(property.GetValueAt(Sec(1, 15)), 175); // 50 -> 300 on the first of the pair
}

TEST_F(AudioPropertyTest, AddAndRemoveKeepTheirRules) {
    CAudioProperty property;
    CAudioProperty other;
    const auto mine = property.MakeControlPoint(Sec(4), 20, 0, 0);
    const auto foreign = other.MakeControlPoint(Sec(5), 30, 0, 0);
    // A point belongs to the property that made it. The list is filtered by owner, so the point at
    // 5 s, made by other, is left out.
    property.AddControlPoints({mine, foreign});
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(4), 20, 0}});
    // A second point at a taken time is skipped.
    property.AddControlPoint(property.MakeControlPoint(Sec(4), 70, 0, 0));
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(4), 20, 0}});
    // Removal goes by identity: an equal point that is not in the list changes nothing.
    property.RemoveControlPoint(property.MakeControlPoint(Sec(4), 20, 0, 0));
    EXPECT_EQ(property.GetPoints().size(), 2u);
    property.RemoveControlPoint(mine);
    ExpectEnvelope(property, {{Sec(0), 100, 1}});
}

// Of the three points the default and b are selected. The two flags narrow the result
// independently: selected points alone are 2, points without the default are 2, and both
// conditions together leave just b.
TEST_F(AudioPropertyTest, GetControlPointsLeavesOutTheDefault) {
    CAudioProperty property;
    auto a = property.MakeControlPoint(Sec(1), 10, 0, 0);
    auto b = property.MakeControlPoint(Sec(2), 20, 0, 0);
    property.AddControlPoints({b, a});
    property.GetPoints().front()->selected = 1;
    b->selected = 1;
    struct Case {
        int selectedOnly, leaveOutDefault;
        size_t count;
    } const cases[] = {{0, 0, 3}, {0, 1, 2}, {1, 0, 2}, {1, 1, 1}};
    for (const auto& c : cases) {
        AudioControlPointList out;
        property.GetControlPoints(out, c.selectedOnly, c.leaveOutDefault);
        EXPECT_EQ(out.size(), c.count) << c.selectedOnly << c.leaveOutDefault;
        if (c.leaveOutDefault) {
            for (const auto& p : out)
                EXPECT_EQ(p->isDefault, 0);
        }
    }
    AudioControlPointList all;
    property.GetControlPoints(all, 0, 1);
    // Removing the list gathered without the default clears the envelope down to its starting
    // point.
    property.RemoveControlPoints(all);
    ExpectEnvelope(property, {{Sec(0), 100, 1}});
    property.ClearPointSelection();
    EXPECT_EQ(property.GetPoints().front()->selected, 0);
}

TEST_F(AudioPropertyTest, TakeAndShift) {
    CAudioProperty property;
    for (int s : {1, 2, 3, 4})
        property.AddControlPoint(property.MakeControlPoint(Sec(s), s * 10, 0, 0));
    AudioControlPointList taken;
    // Both ends of the range count, so the point at 2 s is taken along with the one at 1 s.
    property.TakeControlPointsInRange(Sec(0), Sec(2), taken);
    ASSERT_EQ(taken.size(), 2u) << "the default point stays";
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(3), 30, 0}, {Sec(4), 40, 0}});
    // The bound itself is excluded: the point at 3 s stays, while the one at 4 s goes back by 2 s
    // 15 frames to 1 s 15 frames. It passes its neighbour, so the list has to be put in time order
    // again.
    property.ShiftControlPointsAfter(Sec(3), Sec(-2, -15));
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(1, 15), 40, 0}, {Sec(3), 30, 0}});
}

TEST_F(AudioPropertyTest, InteractivePointsTakeTheCurrentValueAndZoom) {
    TestElement clip(1, Sec(10), Sec(30));
    CAudioProperty property(&clip.Controller());
    property.AddControlPoint(property.MakeControlPoint(Sec(4), 0, 0, 0));
    // The default zoom: a pixel spans less than two frames, the time is kept.
    auto point = property.MakeControlPoint(Sec(12), 0, 1, 1);
    ASSERT_TRUE(point);
    EXPECT_EQ(Show(point->time), Show(Sec(2)));
    EXPECT_EQ(point->percent, 50);
    EXPECT_EQ(point->selected, 1);
    EXPECT_EQ(point->isDefault, 0);
    EXPECT_FALSE(property.MakeControlPoint(Sec(14), 0, 0, 1)) << "a point is there";
    // The first zoom level where one pixel spans n > 2 frames: the point moves by n / 2.
    auto& timeline = CTimeline::GetInstance();
    int level = -1, n = 0;
    // Looks through the zoom levels for the smallest rounded number of frames a pixel that is
    // above 2. n / 2 is a whole-number division, so n = 3 would move the point by 1 frame and n =
    // 4 by 2.
    for (int i = 0; i < timeline.GetUnitCount(); ++i) {
        const auto& unit = timeline.GetUnit(i);
        const int frames = static_cast<int>(
            static_cast<double>(unit.GetMinorFrames()) / unit.GetMinorPixels() + 0.5);
        if (frames > 2 && (n == 0 || frames < n))
            level = i, n = frames;
    }
    ASSERT_GT(n, 2);
    timeline.SetZoomLevel(level);
    point = property.MakeControlPoint(Sec(11), 0, 0, 1);
    ASSERT_TRUE(point);
    EXPECT_EQ(Show(point->time), Show(Sec(1).Plus(CTimeStamp(0, n / 2))));
}

TEST_F(AudioPropertyTest, MediaTimeFollowsInPointAndSpeed) {
    TestMediaClip clip(nullptr, Sec(10), Sec(20), Sec(5), Sec(15));
    CAudioProperty property(&clip.Controller());
    // The clip's begin is taken off and the in point added: 12 - 10 + 5 = 7 s.
    EXPECT_EQ(Show(property.ToMediaTime(Sec(12))), Show(Sec(7)));
    EXPECT_EQ(Show(property.ToMediaTime(Sec(10))), Show(Sec(5)));
}

TEST_F(AudioPropertyTest, FadeInAtTheFileStart) {
    TestMediaClip clip(nullptr, Sec(0), Sec(10), Sec(0), Sec(10));
    CAudioProperty property(&clip.Controller());
    // The in point is 0 s, where the default point already stands, so the fade lowers that point
    // to 0 % and adds one at 3 s for the full level.
    property.ApplyFadeIn();
    ExpectEnvelope(property, {{Sec(0), 0, 1}, {Sec(3), 100, 0}});
}

TEST_F(AudioPropertyTest, FadeInInsideTheFile) {
    TestMediaClip clip(nullptr, Sec(0), Sec(10), Sec(10), Sec(20));
    CAudioProperty property(&clip.Controller());
    // The in point lies 10 s into the file. The point one frame before it holds the level, so the
    // material ahead of the clip keeps its 100 %. Without it the line would fall all the way from
    // 0 s to 10 s.
    property.ApplyFadeIn();
    ExpectEnvelope(property,
                   {{Sec(0), 100, 1}, {Sec(9, 29), 100, 0}, {Sec(10), 0, 0}, {Sec(13), 100, 0}});
}

TEST_F(AudioPropertyTest, FadeOutInsideAndAtTheEndOfTheFile) {
    ProbedAudio media(60.0);
    ASSERT_DOUBLE_EQ(media.Get()->GetDuration(), 60.0);
    {
        TestMediaClip clip(media.Get(), Sec(0), Sec(20), Sec(0), Sec(20));
        CAudioProperty property(&clip.Controller());
        // The fade takes the last 3 s, from 17 s to 20 s. The file goes on after the clip, so a
        // point one frame later brings the level back; without it the rest of the file would stay
        // at 0 %.
        property.ApplyFadeOut();
        ExpectEnvelope(
            property, {{Sec(0), 100, 1}, {Sec(17), 100, 0}, {Sec(20), 0, 0}, {Sec(20, 1), 100, 0}});
    }
    {
        TestMediaClip clip(media.Get(), Sec(0), Sec(60), Sec(0), Sec(60));
        CAudioProperty property(&clip.Controller());
        // Clip and file end together at 60 s, so no point is needed after the zero.
        property.ApplyFadeOut();
        ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(57), 100, 0}, {Sec(60), 0, 0}});
    }
}

TEST_F(AudioPropertyTest, FadeOutNeverStartsBeforeTheInPoint) {
    // A slowed clip whose media ends before three seconds.
    TestMediaClip clip(nullptr, Sec(0), Sec(4), Sec(0), Sec(2));
    CAudioProperty property(&clip.Controller());
    // Three seconds before the media end of 2 s would be -1 s. The start is held at the in point
    // of 0 s, where the default point stands, so just the zero at 2 s is added. A level looked up
    // before 0 s would be -1, and the loop below makes sure that no such value became a point.
    property.ApplyFadeOut();
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(2), 0, 0}});
    for (const auto& p : property.GetPoints())
        EXPECT_GE(p->percent, 0);
}

TEST_F(AudioPropertyTest, FreezeFramesKeepTheSoundFlatAndShiftTheRest) {
    TestMediaClip clip(nullptr, Sec(0), Sec(20), Sec(0), Sec(20));
    CAudioProperty property(&clip.Controller());
    property.AddControlPoint(property.MakeControlPoint(Sec(10), 0, 0, 0));
    CFreezeFrameProperty freeze;
    freeze.SetRange(Sec(5), Sec(7));
    // The level is 58 and not the 50 that stood at 5 s before. With the point at 10 s moved to 12
    // s to make room for the 2 s freeze, the line at 5 s is at 100 - 100 * 5 / 12. Both freeze
    // points get this level, so the sound stays flat between them.
    property.OnFreezeFrameAdded(freeze);
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(5), 58, 0}, {Sec(7), 58, 0}, {Sec(12), 0, 0}});
    ASSERT_TRUE(freeze.GetBeginControlPoint());
    ASSERT_TRUE(freeze.GetEndControlPoint());
    EXPECT_EQ(freeze.GetBeginControlPoint()->addedByFreezeFrame, 1);
    EXPECT_EQ(freeze.GetEndControlPoint(), property.GetPoints()[2]);

    // The old end has to be kept before SetRange overwrites it, since the shift is the difference
    // of the two ends. Here 8 - 7 = 1 s moves the end point to 8 s and the later point to 13 s.
    // The level of 58 is kept and not read anew from the longer line.
    const CTimeStamp previousEnd = freeze.GetEnd();
    freeze.SetRange(Sec(5), Sec(8));
    property.OnFreezeFrameResized(freeze, previousEnd);
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(5), 58, 0}, {Sec(8), 58, 0}, {Sec(13), 0, 0}});

    // Takes out both freeze points and moves what follows back by the length of the freeze, 8 - 5
    // = 3 s, so 13 s becomes 10 s again.
    property.OnFreezeFrameRemoved(freeze);
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(10), 0, 0}});

    // Closes a gap of 1 s at 5 s without a freeze property at hand: the later point moves from 10
    // s to 9 s.
    property.CloseFreezeFrameGap(Sec(5), Sec(1));
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(9), 0, 0}});
}

// Times are saved as a whole number of frames at 30 a second, whatever rate the point was made
// with. 2 s 15 frames becomes 75.
TEST_F(AudioPropertyTest, ProjectFileForm) {
    CAudioProperty property;
    property.AddControlPoint(property.MakeControlPoint(Sec(2, 15), 150, 0, 0));
    property.AddControlPoint(property.MakeControlPoint(CTimeStamp(4, 12, 500, 25), 60, 0, 0));
    Json::Value saved;
    property.Save(saved);
    ASSERT_TRUE(saved.isArray());
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]["timestamp"].asInt(), 0);
    EXPECT_EQ(saved[0]["default"].asInt(), 1);
    EXPECT_EQ(saved[1]["percent"].asInt(), 150);
    EXPECT_EQ(saved[1]["timestamp"].asInt(), 75);
    EXPECT_EQ(saved[1]["default"].asInt(), 0);
    // 4.5 s at 25 per second is written as 4 s 15 frames at 30, not as 112 frames.
    EXPECT_EQ(saved[2]["timestamp"].asInt(), 135);

    CAudioProperty read;
    read.Load(saved);
    ExpectEnvelope(read, {{Sec(0), 100, 1}, {Sec(2, 15), 150, 0}, {Sec(4, 15), 60, 0}});
    // A second load into the same property still leaves three points: the envelope is replaced,
    // not added to.
    read.LoadV3(saved);
    EXPECT_EQ(read.GetPoints().size(), 3u);
}

TEST_F(AudioPropertyTest, EmptyOrMissingEnvelopeReadsAsTheDefault) {
    const Json::Value inputs[] = {Json::Value(Json::arrayValue), Json::Value(),
                                  Json::Value("text")};
    for (const auto& input : inputs) {
        CAudioProperty property;
        // The extra point shows that Load drops the old envelope even when the input holds no
        // points.
        property.AddControlPoint(property.MakeControlPoint(Sec(3), 0, 0, 0));
        property.Load(input);
        ExpectEnvelope(property, {{Sec(0), 100, 1}});
        EXPECT_EQ(property.GetValueAt(Sec(5)), 100);
    }
}

TEST_F(AudioPropertyTest, LoadSortsThePoints) {
    Json::Value array(Json::arrayValue);
    // The items stand at 3 s, 0 s and 1 s. Looking up a level between neighbours needs time order,
    // so the order in the file cannot be relied on.
    for (const auto& [frames, percent] :
         {std::pair{90, 10}, std::pair{0, 100}, std::pair{30, 40}}) {
        Json::Value item(Json::objectValue);
        item["timestamp"] = frames;
        item["percent"] = percent;
        item["default"] = frames == 0;
        array.append(item);
    }
    CAudioProperty property;
    property.Load(array);
    ExpectEnvelope(property, {{Sec(0), 100, 1}, {Sec(1), 40, 0}, {Sec(3), 10, 0}});
}

TEST_F(AudioPropertyTest, CopyMakesNewPlainPoints) {
    CAudioProperty source;
    auto point = source.MakeControlPoint(Sec(1), 30, 0, 0);
    point->selected = 1;
    point->addedByFreezeFrame = 1;
    source.AddControlPoint(point);
    source.SetSoundOn(0);
    source.SetEnvelopeEditing(1);
    CAudioProperty copy;
    // The copy takes over times, levels and the default mark in points of its own. Selection, the
    // freeze mark, the sound switch and the editing mode stay with the source, and the copy keeps
    // its own values for them.
    copy.CopyFrom(&source);
    ExpectEnvelope(copy, {{Sec(0), 100, 1}, {Sec(1), 30, 0}});
    EXPECT_NE(copy.GetPoints()[1], point);
    EXPECT_EQ(copy.GetPoints()[1]->owner, &copy);
    EXPECT_EQ(copy.GetPoints()[1]->selected, 0);
    EXPECT_EQ(copy.GetPoints()[1]->addedByFreezeFrame, 0);
    EXPECT_EQ(copy.IsSoundOn(), 1);
    EXPECT_EQ(copy.IsEnvelopeEditing(), 0);
    // A null source leaves the envelope as it is.
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.GetPoints().size(), 2u);
}

// The engine's threads read the gain while the UI edits the envelope.
TEST_F(AudioPropertyTest, GainReadsAConsistentCopyWhileTheEnvelopeChanges) {
    CAudioProperty property;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const float gain = property.GetGainAt(Sec(1));
            // Every envelope below gives 100 % or 0..100 % at one second.
            if (gain < 0.0f || gain > 1.0f)
                bad.fetch_add(1);
        }
    });
    // At 1 s the envelope gives 100 % without the added point and the mean of 100 and the point's
    // level with it, so each expected gain lies between 0.5 and 1.0, inside the limits the reader
    // checks.
    for (int i = 0; i < 2000; ++i) {
        auto point = property.MakeControlPoint(Sec(2), i % 101, 0, 0);
        property.AddControlPoint(point);
        // This write takes no lock, so the reader must not depend on the live points.
        // SortAndLayout comes after it so that the new level is taken over.
        point->percent = (i * 7) % 101;
        property.SortAndLayout();
        property.RemoveControlPoint(point);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace

namespace {

class SoundElement : public TestElement {
public:
    SoundElement() : TestElement(3, Sec(0), Sec(10), 0) {
        // Set again at this level, because a call to HasAudio during the TestElement constructor
        // would not reach the override below. A controller made here can see that the element has
        // sound.
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasAudio() const override { return 1; }
};

TEST_F(AudioPropertyTest, ControllerMakesCopiesAndDropsTheEnvelope) {
    SoundElement source, target;
    ASSERT_TRUE(source.Controller().m_audioProperty);
    EXPECT_EQ(source.Controller().m_audioProperty->GetOwner(), &source.Controller());
    CAudioProperty& audio = *source.Controller().m_audioProperty;
    audio.AddControlPoint(audio.MakeControlPoint(Sec(2), 40, 0, 0));
    audio.SetSoundOn(0);
    // The source's sound is off, so its envelope is not copied and the target keeps its single
    // default point. The same call with the sound on brings both points across.
    target.Controller().CopyFrom(source.Controller());
    EXPECT_EQ(target.Controller().m_audioProperty->GetPoints().size(), 1u) << "sound off";
    audio.SetSoundOn(1);
    target.Controller().CopyFrom(source.Controller());
    ExpectEnvelope(*target.Controller().m_audioProperty, {{Sec(0), 100, 1}, {Sec(2), 40, 0}});
    target.Controller().RemoveAudioProperty();
    EXPECT_FALSE(target.Controller().m_audioProperty);
    // The target has no audio property any more. Copying from such a controller leaves the
    // receiver's own envelope in place, so its two points stay.
    source.Controller().CopyFrom(target.Controller());
    EXPECT_EQ(source.Controller().m_audioProperty->GetPoints().size(), 2u);
}

} // namespace
