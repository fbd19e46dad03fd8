/*
 * Turns the JSON of one behaviour preset into a CBehaviorData record. ReadPreset first checks the
 * number keys, then reads the texts, checks the two preview names, and only then converts numbers
 * and fills the key lists. The small helpers above it do the type checks and the joining of names
 * to the folder.
 */
#include "document/BehaviorData.h"

#include "document/JsonRead.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

float JsonFloat(const Json::Value& object, const char* key) {
    return static_cast<float>(JsonDouble(object, key));
}

CString InFolder(const CString& folder, const CString& name) {
    if (folder.IsEmpty())
        return name;
    return folder + L"/" + name;
}

// Numbers, booleans and null convert; texts, arrays and objects don't.
bool IsNumberKey(const Json::Value& object, const char* key) {
    const Json::Value& v = JsonMember(object, key);
    return v.isNull() || v.isNumeric() || v.isBool();
}

// On failure out keeps its previous value.
bool ReadText(const Json::Value& object, const char* key, CString& out) {
    if (!JsonMember(object, key).isString())
        return false;
    out = JsonString(object, key);
    return true;
}

// A name inside the folder itself: no separator (so not absolute), no "..", not empty.
bool IsPlainFileName(const CString& name) {
    // Two dots are refused anywhere in the name, so "a..b.mp4" fails as well.
    return !name.IsEmpty() && name.Find(L'/') < 0 && name.Find(L'\\') < 0 && name.Find(L"..") < 0;
}

} // namespace

CString CBehaviorData::GetDisplayName() const {
    return GetMultiLanguage()->GetString(L"LibraryBehavior", captionKey, defaultCaption);
}

bool CBehaviorData::ReadPreset(const Json::Value& object, const CString& folder) {
    if (!object.isObject())
        return false;
    // Checked before anything is written, so a number key of the wrong kind leaves the record
    // untouched. A failure further down may leave the captions already replaced.
    for (const char* key :
         {"id", "type", "easingfunc", "duration", "speed", "preview_video_duration"})
        if (!IsNumberKey(object, key))
            return false;
    // The names stay in locals until they pass the check below. The record's preview paths are set
    // only from names that stay inside the folder.
    CString videoName;
    CString thumbnailName;
    if (!ReadText(object, "caption_key", captionKey) ||
        !ReadText(object, "default_caption", defaultCaption) ||
        !ReadText(object, "preview_video", videoName) ||
        !ReadText(object, "preview_thumbnail", thumbnailName))
        return false;
    if (!IsPlainFileName(videoName) || !IsPlainFileName(thumbnailName))
        return false;
    id = JsonInt(object, "id");
    type = JsonInt(object, "type");
    easingId = JsonInt(object, "easingfunc");
    duration = JsonFloat(object, "duration");
    // The phase lasts (1 - speed) x duration, so a speed above 1 would make it negative and one
    // below 0 would lengthen it. A value of 1.5 is stored as 1.
    speed = std::clamp(JsonFloat(object, "speed"), 0.0f, 1.0f);
    previewVideo = InFolder(folder, videoName);
    previewThumbnail = InFolder(folder, thumbnailName);
    const int frames = JsonInt(object, "preview_video_duration");
    // The file counts the preview in frames at 30 per second: 95 becomes 95 / 30 = 3 seconds and
    // 95 % 30 = 5 frames.
    previewDuration = CTimeStamp(frames / 30, frames % 30, 0, 30);

    // Both lists are emptied before filling, so reading into a used record doesn't append to its
    // old keys.
    positions.clear();
    const Json::Value& positionList = JsonMember(object, "motionpositions");
    for (Json::ArrayIndex i = 0; i < JsonSize(positionList); ++i) {
        const Json::Value& entry = JsonAt(positionList, i);
        // A missing xpos or ypos is stored as 0, the canvas edge, and not as the struct's default
        // of 0.5.
        positions.push_back(
            {JsonFloat(entry, "keyframe"), JsonFloat(entry, "xpos"), JsonFloat(entry, "ypos")});
    }
    effects.clear();
    const Json::Value& effectList = JsonMember(object, "motioneffects");
    for (Json::ArrayIndex i = 0; i < JsonSize(effectList); ++i) {
        const Json::Value& entry = JsonAt(effectList, i);
        MotionEffect effect;
        effect.keyframe = JsonFloat(entry, "keyframe");
        effect.xscale = JsonFloat(entry, "xscale");
        effect.yscale = JsonFloat(entry, "yscale");
        effect.xrotate = JsonFloat(entry, "xrotate");
        effect.yrotate = JsonFloat(entry, "yrotate");
        effect.zrotate = JsonFloat(entry, "zrotate");
        // Opacity is the whole-number field of the effect. It is read as a double and goes through
        // SaturatedInt32, since a plain cast of a double outside the int range is undefined in
        // C++.
        effect.opacity = SaturatedInt32(JsonDouble(entry, "opacity"));
        effects.push_back(effect);
    }
    return true;
}

std::shared_ptr<CBehaviorData> MakeSharedBehaviorData() {
    return std::make_shared<CBehaviorData>();
}

std::shared_ptr<CBehaviorData> CopyBehaviorData(const std::shared_ptr<const CBehaviorData>& data) {
    return data ? std::make_shared<CBehaviorData>(*data) : nullptr;
}
