/*
 * Checks how behavior presets are read from JSON, given defaults, copied and found by id. The
 * reading tests turn a literal into a Json::Value, pass it to ReadPreset with a folder, and
 * compare the fields it filled in. The lookup test works on one store shared by the whole process,
 * so it empties the store before its first check and again at the end.
 */
#include "document/BehaviorPresetManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

Json::Value Parse(const char* text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The reader takes a begin and end pointer. A parse error is reported with the reader's
    // message, but the helper still returns root, so the caller's own checks run on whatever was
    // read.
    EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &root, &errors)) << errors;
    return root;
}

TEST(BehaviorData, ReadsThePresetKeys) {
    CBehaviorData data;
    EXPECT_TRUE(data.ReadPreset(Parse(R"({"id": 12, "type": 1, "easingfunc": 3, "duration": 2.5,
        "speed": 1.7, "caption_key": "IDS_BOUNCE", "default_caption": "Bounce",
        "preview_video": "bounce.mp4", "preview_thumbnail": "bounce.png",
        "preview_video_duration": 75,
        "motionpositions": [{"keyframe": 0.5, "ypos": 0.25}],
        "motioneffects": [{"keyframe": 1, "xscale": 2, "opacity": 49.9}]})"),
                                L"/presets"));
    EXPECT_EQ(data.id, 12);
    EXPECT_EQ(data.type, kBehaviorDuring);
    EXPECT_EQ(data.easingId, 3);
    EXPECT_FLOAT_EQ(data.duration, 2.5f);
    EXPECT_FLOAT_EQ(data.speed, 1.0f);
    EXPECT_EQ(data.captionKey, CString(L"IDS_BOUNCE"));
    EXPECT_EQ(data.GetDisplayName(), CString(L"Bounce"));
    EXPECT_EQ(data.previewVideo, CString(L"/presets/bounce.mp4"));
    // The 75 is a count of frames at 30 a second: 75 = 2 x 30 + 15, so 2 seconds and 15 frames.
    EXPECT_EQ(data.previewDuration, CTimeStamp(2, 15, 0, 30));
    ASSERT_EQ(data.positions.size(), 1u);
    EXPECT_FLOAT_EQ(data.positions[0].xpos, 0.0f) << "a missing member reads as 0";
    EXPECT_FLOAT_EQ(data.positions[0].ypos, 0.25f);
    ASSERT_EQ(data.effects.size(), 1u);
    EXPECT_FLOAT_EQ(data.effects[0].xscale, 2.0f);
    EXPECT_FLOAT_EQ(data.effects[0].yscale, 0.0f);
    EXPECT_EQ(data.effects[0].opacity, 49);

    // Reads into the same object again: the position from the first read must be gone, and -0.2 is
    // raised to 0 just as 1.7 was lowered to 1.
    EXPECT_TRUE(data.ReadPreset(Parse(R"({"speed": -0.2, "motionpositions": "wrong",
        "caption_key": "k", "default_caption": "d", "preview_video": "v.mp4",
        "preview_thumbnail": "t.jpg"})"),
                                CString()));
    EXPECT_FLOAT_EQ(data.speed, 0.0f);
    EXPECT_TRUE(data.positions.empty());
    EXPECT_FALSE(data.ReadPreset(Parse(R"({"speed": 0.5})"), CString())) << "texts required";
}

TEST(BehaviorData, DefaultsAndDeepCopies) {
    const CBehaviorData empty;
    EXPECT_EQ(empty.previewDuration, CTimeStamp(0, 0, 0, 30));
    EXPECT_EQ(MotionPosition{}, (MotionPosition{0.0f, 0.5f, 0.5f}));
    auto preset = MakeSharedBehaviorData();
    preset->positions.push_back({});
    auto copy = CopyBehaviorData(preset);
    ASSERT_NE(copy, preset);
    // Writing to the copy must leave the source at its default of 0.5, which a copy sharing the
    // vector would not.
    copy->positions[0].xpos = 1.0f;
    EXPECT_FLOAT_EQ(preset->positions[0].xpos, 0.5f);
    EXPECT_EQ(CopyBehaviorData(nullptr), nullptr);
}

TEST(BehaviorPresetManager, FindsThePresetStoredLastUnderAnId) {
    CBehaviorPresetManager& store = CBehaviorPresetManager::Instance();
    store.RemoveAll();
    EXPECT_EQ(store.FindPreset(5), nullptr);
    auto first = MakeSharedBehaviorData();
    first->id = 5;
    auto second = MakeSharedBehaviorData();
    second->id = 5;
    second->type = 5; // in no phase, still found
    store.AddPreset(first);
    store.AddPreset(second);
    EXPECT_EQ(store.FindPreset(5), second);
    EXPECT_EQ(&CBehaviorPresetManager::Instance(), &store);
    store.RemoveAll();
    EXPECT_EQ(store.FindPreset(5), nullptr);
}

} // namespace
