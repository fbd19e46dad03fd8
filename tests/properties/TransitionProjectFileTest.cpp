/*
 * Checks that transitions survive being written to a project's JSON and read back. A clip's
 * controller saves them into the list "attributesTransitions", with times as whole frames at 30
 * per second counted from the clip's begin, and loading adds the clip's begin again. Which clip a
 * half is paired with is found again after loading, from the saved key and the touching clips. The
 * tests save a and b and load into a2 and b2 on a track of their own, or load hand-written JSON to
 * cover the version 3 reader and entries with missing or mistyped values.
 */
#include "TransitionTestSupport.h"

#include <json/reader.h>

namespace {

Json::Value Parse(const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// a [0, 2 s] and b [2 s, 6 s] are saved, then read into fresh clips with the same ranges.
class TransitionProjectFileTest : public TransitionTest {
protected:
    // Starts from an empty object, so whatever the tests find in it was written by Save.
    static Json::Value SaveClip(const TransitionClip& clip) {
        Json::Value object(Json::objectValue);
        clip.Controller().Save(object);
        return object;
    }

    // Separate from the track of a and b, so a reloaded half cannot take an original one for its
    // partner. Each test adds the clips it needs before loading.
    CTTrack reloadedTrack{nullptr};
    std::shared_ptr<TransitionClip> a2 = std::make_shared<TransitionClip>(1, Sec(0), Sec(2));
    std::shared_ptr<TransitionClip> b2 = std::make_shared<TransitionClip>(2, Sec(2), Sec(6));
};

TEST_F(TransitionProjectFileTest, APairAcrossACutReloadsAsAPair) {
    AddHalf(*a, 1, Sec(0, 20), 13, L"2:-17:1");
    AddHalf(*b, 0, Sec(0, 20), 13, L"2:-17:1");
    // Detaching the key in place leaves it on the transition in memory; saving then has to drop
    // it.
    AddHalf(*b, 1, Sec(1, 5), 4, L"2:99:3")->GetConnectionKey()->m_detached = 1;

    const Json::Value savedA = SaveClip(*a);
    const Json::Value savedB = SaveClip(*b);
    const Json::Value& list = savedB["attributesTransitions"];
    // The begin transition is written first and the end transition second, which the indexes below
    // rely on.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["type"].asInt(), 13);
    EXPECT_EQ(list[0]["direction"].asInt(), 0);
    EXPECT_EQ(list[0]["begintimestamp"].asInt(), 0) << "relative to the clip's begin";
    EXPECT_EQ(list[0]["endtimestamp"].asInt(), 20);
    EXPECT_EQ(list[0]["connectionkey"].asString(), "2:-17:1");
    EXPECT_EQ(list[1]["direction"].asInt(), 1);
    // 1 s 5 f back from 6 s is 4 s 25 f, which is 2 s 25 f after b's begin: 2 * 30 + 25 = 85
    // frames. The clip's end at 4 s gives 120.
    EXPECT_EQ(list[1]["begintimestamp"].asInt(), 85);
    EXPECT_EQ(list[1]["endtimestamp"].asInt(), 120);
    EXPECT_FALSE(list[1].isMember("connectionkey")) << "a detached key is not saved";
    // 20 frames before a's end at 2 s is 1 s 10 f, or 40 frames.
    EXPECT_EQ(savedA["attributesTransitions"][0]["begintimestamp"].asInt(), 40);

    reloadedTrack.AddChild(a2);
    reloadedTrack.AddChild(b2);
    a2->Controller().Load(savedA);
    b2->Controller().Load(savedB);
    const Transition begin = b2->Transitions().GetBegin();
    const Transition end = b2->Transitions().GetEnd();
    const Transition before = a2->Transitions().GetEnd();
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(a2->Transitions().GetBegin(), nullptr);
    // Frames 0 to 20 are added to b2's begin at 2 s.
    EXPECT_EQ(Range(begin), std::make_pair(Sec(2), Sec(2, 20)));
    EXPECT_EQ(Range(end), std::make_pair(Sec(4, 25), Sec(6)));
    EXPECT_EQ(Range(before), std::make_pair(Sec(1, 10), Sec(2)));
    EXPECT_EQ(begin->GetTransitionType(), 13);
    EXPECT_EQ(end->GetTransitionType(), 4);
    EXPECT_EQ(begin->IsPending(), 0);
    EXPECT_EQ(end->GetConnectionKey(), nullptr);
    // The list names no partner. The halves find each other because the keys came back equal and
    // a2 ends where b2 begins.
    EXPECT_EQ(begin->FindPartnerTransition(), before.get());
    EXPECT_EQ(before->FindPartnerTransition(), begin.get());
    // The detached key was already dropped by the first save, so the second one has nothing more
    // to lose.
    EXPECT_EQ(SaveClip(*b2), savedB) << "saved again unchanged";
}

TEST_F(TransitionProjectFileTest, AClipWithoutTransitionsWritesNoKey) {
    const Json::Value saved = SaveClip(*b);
    EXPECT_FALSE(saved.isMember("attributesTransitions"));
    // Shows that Save did write the clip, so the absent list is not just the sign of an empty
    // object.
    EXPECT_TRUE(saved.isMember("attributesLayers"));
}

TEST_F(TransitionProjectFileTest, TimesAtAnotherRateAreWrittenAsFramesAt30) {
    const Transition half = AddHalf(*b, 1, Sec(1));
    // 2 s 5 frames at 25 per second after the clip's begin is 2 s 6 frames at 30: 66 frames.
    half->SetRange(CTimeStamp(4, 5, 0, 25), CTimeStamp(6, 0, 0, 25));
    const Json::Value saved = SaveClip(*b);
    EXPECT_EQ(saved["attributesTransitions"][0]["begintimestamp"].asInt(), 66);
    EXPECT_EQ(saved["attributesTransitions"][0]["endtimestamp"].asInt(), 120);

    reloadedTrack.AddChild(b2);
    b2->Controller().Load(saved);
    // The times come back at 30 per second whatever rate they had before: 66 frames after 2 s is 4
    // s 6 f.
    EXPECT_EQ(Range(b2->Transitions().GetEnd()), std::make_pair(Sec(4, 6), Sec(6)));
    // After loading, the times are whole frames at 30 and convert to the same numbers again.
    EXPECT_EQ(SaveClip(*b2), saved) << "a second round trip changes nothing";
}

TEST_F(TransitionProjectFileTest, VersionThreeProjectsReadTheSameList) {
    // The end transition is listed first here, so the side has to come from "direction" and not
    // from the place in the list.
    const Json::Value object = Parse(R"({
        "attributesImage": {"blendmode": 2},
        "attributesTransitions": [
            {"type": 5, "direction": 1, "begintimestamp": 90, "endtimestamp": 120,
             "connectionkey": "2:1:3"},
            {"type": 6, "direction": 0, "begintimestamp": 0, "endtimestamp": 15}
        ]})");
    reloadedTrack.AddChild(b2);
    b2->Controller().LoadV3(object);
    ASSERT_NE(b2->Transitions().GetEnd(), nullptr);
    ASSERT_NE(b2->Transitions().GetBegin(), nullptr);
    // 90 and 120 frames are 3 s and 4 s, counted from b2's begin at 2 s.
    EXPECT_EQ(Range(b2->Transitions().GetEnd()), std::make_pair(Sec(5), Sec(6)));
    EXPECT_EQ(b2->Transitions().GetEnd()->GetConnectionKey()->m_text, CString(L"2:1:3"));
    EXPECT_EQ(Range(b2->Transitions().GetBegin()), std::make_pair(Sec(2), Sec(2, 15)));
    EXPECT_EQ(b2->Transitions().GetBegin()->GetTransitionType(), 6);
    EXPECT_EQ(b2->Controller().GetBlendMode(), 2);
}

TEST_F(TransitionProjectFileTest, OddEntriesReadWithDefaults) {
    const Json::Value object = Parse(R"({"attributesTransitions": [
        {"type": 3, "direction": 0, "begintimestamp": 0, "endtimestamp": 10},
        {"type": 4, "direction": 0, "endtimestamp": 20, "connectionkey": null},
        {"type": "x", "direction": 7, "begintimestamp": "y", "endtimestamp": 120,
         "connectionkey": "\u00e9t\u00e9"}
    ]})");
    reloadedTrack.AddChild(b2);
    b2->Controller().Load(object);
    const Transition begin = b2->Transitions().GetBegin();
    const Transition end = b2->Transitions().GetEnd();
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(begin->GetTransitionType(), 4) << "a later entry of a side replaces an earlier one";
    EXPECT_EQ(begin->GetConnectionKey(), nullptr);
    // The entry has no "begintimestamp", which reads as 0 and so as the clip's begin.
    EXPECT_EQ(Range(begin), std::make_pair(Sec(2), Sec(2, 20)));
    // A text where a number is expected reads as 0, for the type as well as for the begin time.
    EXPECT_EQ(end->GetTransitionType(), 0);
    // A direction other than 0 and 1 goes to the end side and keeps its value.
    EXPECT_EQ(end->GetDirection(), 7);
    EXPECT_EQ(Range(end), std::make_pair(Sec(2), Sec(6)));
    EXPECT_EQ(end->GetConnectionKey()->m_text, CString(L"\u00e9t\u00e9"));
    const Json::Value saved = SaveClip(*b2);
    // In JSON the key is UTF-8, where each accented letter takes two bytes; in memory it is wide
    // text.
    EXPECT_EQ(saved["attributesTransitions"][1]["connectionkey"].asString(), "\xc3\xa9t\xc3\xa9");
}

} // namespace
