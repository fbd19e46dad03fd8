// CBehaviorData: one behaviour preset, a canned motion for one phase of a clip.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/String.h"
#include "properties/MotionEffect.h"

#include <json/value.h>
#include <memory>
#include <vector>

// A position key: normalised canvas position (0.5 the centre, y growing downwards) at a point
// of the phase (0..1).
struct MotionPosition {
    float keyframe = 0.0f;
    float xpos = 0.5f;
    float ypos = 0.5f;

    friend bool operator==(const MotionPosition&, const MotionPosition&) = default;
};

enum : int { kBehaviorIn = 0, kBehaviorDuring = 1, kBehaviorOut = 2 };

struct CBehaviorData {
    int id = 0;
    // kBehaviorIn, kBehaviorDuring or kBehaviorOut; other values belong to no phase.
    int type = 0;
    int easingId = 0;
    // Seconds: the preset's base length.
    float duration = 0.0f;
    // 0..1: shortens the phase to (1 - speed) x duration.
    float speed = 0.0f;
    CString captionKey;
    CString defaultCaption;
    CString previewVideo;
    CString previewThumbnail;
    CTimeStamp previewDuration;
    std::vector<MotionPosition> positions;
    std::vector<MotionEffect> effects;
    // Set on a clip's own copy: the phase covers begin <= t < end, relative to the clip's begin.
    CTimeStamp phaseBegin;
    CTimeStamp phaseEnd;

    // The name shown to the user: the caption key's text in "LibraryBehavior", else the default.
    CString GetDisplayName() const;
    // The preset file's keys; a member missing in a key object reads as 0. The two preview
    // names are joined to the folder the file came from. False, with the record partly
    // filled, for a preset that can't be converted: a text key missing or not a text, a
    // number key holding a text, array or object, or a preview name that is not a plain file
    // name of the folder.
    bool ReadPreset(const Json::Value& object, const CString& folder);
};

std::shared_ptr<CBehaviorData> MakeSharedBehaviorData();
// A deep copy (the vectors included), or empty for empty input.
std::shared_ptr<CBehaviorData> CopyBehaviorData(const std::shared_ptr<const CBehaviorData>& data);
