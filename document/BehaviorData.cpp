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
    return folder + L"\\" + name;
}

} // namespace

CString CBehaviorData::GetDisplayName() const {
    return GetMultiLanguage()->GetString(L"LibraryBehavior", captionKey, defaultCaption);
}

void CBehaviorData::ReadPreset(const Json::Value& object, const CString& folder) {
    id = JsonInt(object, "id");
    type = JsonInt(object, "type");
    easingId = JsonInt(object, "easingfunc");
    duration = JsonFloat(object, "duration");
    speed = std::clamp(JsonFloat(object, "speed"), 0.0f, 1.0f);
    captionKey = JsonString(object, "caption_key");
    defaultCaption = JsonString(object, "default_caption");
    previewVideo = InFolder(folder, JsonString(object, "preview_video"));
    previewThumbnail = InFolder(folder, JsonString(object, "preview_thumbnail"));
    const int frames = JsonInt(object, "preview_video_duration");
    previewDuration = CTimeStamp(frames / 30, frames % 30, 0, 30);

    positions.clear();
    const Json::Value& positionList = JsonMember(object, "motionpositions");
    for (Json::ArrayIndex i = 0; i < JsonSize(positionList); ++i) {
        const Json::Value& entry = JsonAt(positionList, i);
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
        effect.opacity = SaturatedInt32(JsonDouble(entry, "opacity"));
        effects.push_back(effect);
    }
}

std::shared_ptr<CBehaviorData> MakeSharedBehaviorData() {
    return std::make_shared<CBehaviorData>();
}

std::shared_ptr<CBehaviorData> CopyBehaviorData(const std::shared_ptr<const CBehaviorData>& data) {
    return data ? std::make_shared<CBehaviorData>(*data) : nullptr;
}
